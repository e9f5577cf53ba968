#pragma once

// Qt
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QPushButton;
class SearchBox;
class SearchBoxCompleter;

/// A one-line field that offers completions from a list while the user
/// types; with a map of display text to value it also gives the value of the
/// entry whose text is in the field.
class SearchBoxWidget final : public QWidget
{
    Q_OBJECT

public:
    explicit SearchBoxWidget(QWidget *parent = nullptr);
    ~SearchBoxWidget() override;

    void SetData(const QStringList &list);
    void SetData(const QMap<QString, QVariant> &map);
    /// The value of the entry whose text is exactly the field's text; null when there is none.
    QVariant GetData() const;
    QString GetText() const;
    void SetText(const QString &text);
    void Clear();
    void SetFocus();
    void SetUI(const QString &placeholder, const QString &tooltip);

    SearchBox *lineEdit() const { return m_text; }
    SearchBoxCompleter *completer() const { return m_completer; }

signals:
    void selected(QString text);

public slots:
    void OnClick();

private:
    friend class SearchBoxCompleter;

    SearchBox *m_text = nullptr;
    QPushButton *m_show = nullptr;
    SearchBoxCompleter *m_completer = nullptr;
    QMap<QString, QVariant> m_map;
};
