#pragma once

// Qt
#include <QObject>
#include <QStringList>
#include <QTimer>

class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTreeWidget;

/// The completion popup of a search box: 100 ms after the last keystroke it
/// lists the entries that match the typed text (case-insensitive, the text
/// read as a pattern), at most seven rows visible, 400 px wide.
class SearchBoxCompleter final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSuggestDelayMs = 100;
    static constexpr int kVisibleRows = 7;
    static constexpr int kPopupWidth = 400;

    SearchBoxCompleter(QWidget *widget, QLineEdit *edit, QPushButton *button);
    ~SearchBoxCompleter() override;

    void SetEntries(const QStringList &entries) { m_entries = entries; }
    /// The entries that match the pattern ".*" + text + ".*" ignoring case, in list order.
    static QStringList Matches(const QStringList &entries, const QString &text);
    QTreeWidget *popup() const { return m_popup; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void selected(QString text);

public slots:
    void autoSuggest();
    void OnSelected();
    void showCompletion(const QStringList &entries);

private:
    void ReconnectButton();
    // Closes the list and gives a press made outside it to the window under the pointer.
    void PassOnPress(const QMouseEvent &press);

    QWidget *m_widget;
    QLineEdit *m_edit;
    QPushButton *m_button;
    QTreeWidget *m_popup;
    QTimer m_timer;
    QStringList m_entries;
    QMetaObject::Connection m_buttonConnection;
};
