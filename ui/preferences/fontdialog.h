#pragma once

// Qt
#include <QDialog>
#include <QFontDatabase>

class QComboBox;
class QDialogButtonBox;
class QListWidget;
class QPushButton;
class QTaveloLabel;
class QTextEdit;

/// The chat font: family, style, point size and colour, with a live sample.
/// OK writes "font_family2", "font_style2", "font_size2", "font_color2" and
/// "font_weight2" (global keys) before the dialog returns; Cancel writes
/// nothing. The Chat page of Preferences and the chat window open it.
class FontDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit FontDialog(QWidget *parent = nullptr);
    ~FontDialog() override;

    /// Selects the given values in the lists (not a slot).
    void SelectFontProperties(const QString &family, const QString &style, int size, const QString &color);

    QListWidget *families() const { return m_families; }
    QListWidget *styles() const { return m_styles; }
    QComboBox *sizes() const { return m_sizes; }
    QTextEdit *sample() const { return m_sample; }
    /// Asks for a colour; tests replace it (an invalid colour: cancelled).
    std::function<QColor(const QColor &initial, QWidget *parent)> pickColor;

public slots:
    void LoadFonts();
    void UpdateFontStyles();
    void setFontSampleText();
    void UpdateFontSizes();
    void onFontFamilyChanged();
    void onFontStyleChanged();
    void onFontSizeChanged(int index);
    void onColorClicked();
    void onDefaultFontClicked();
    void onAccept();

private:
    void SetColor(const QString &color);

    QFontDatabase m_database;
    /// False while the dialog itself refills or reselects its lists.
    bool m_guard = false;
    /// The size the user last had selected.
    int m_rememberedSize = -1;
    QListWidget *m_families = nullptr;
    QListWidget *m_styles = nullptr;
    QTaveloLabel *m_color = nullptr;
    QComboBox *m_sizes = nullptr;
    QPushButton *m_default = nullptr;
    QTextEdit *m_sample = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
