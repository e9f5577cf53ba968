#pragma once

// Qt
#include <QTimer>
#include <QWidget>

#include <functional>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The frame of the supervisor console's call lists: the list, the panel below
/// it with the count label, the action buttons and "Close", a context menu
/// whose entries run the same actions, and a one-second timer for the
/// durations. A page adds its actions, fills its rows and counts them.
class SupervisorCallList : public QWidget
{
    Q_OBJECT

public:
    ~SupervisorCallList() override;

    QTreeWidget *tree() const { return m_tree; }
    QLabel *countLabel() const { return m_countLabel; }
    QTimer *timer() { return &m_timer; }
    QMenu *contextMenu() const { return m_menu; }

    /// Empties the list, stops the timer and shows the count.
    void clearList();
    /// The check before every call action: a message and true when the list
    /// is empty or nothing is selected.
    bool DisplayNotification();
    void updateHeaderStyle(const QString &styleSheet);
    /// Writes the page's count label.
    virtual void updateCallsLabel() = 0;

public slots:
    /// Refreshes the durations of the rows, once a second while rows exist.
    virtual void OnTimer() = 0;
    void OnCustomContextMenuRequested(const QPoint &pos);
    /// Every column gets the same width.
    void resizeList();

protected:
    /// A list of `columns` columns named "tree" and the bottom panel with the
    /// count label `labelName`. With `evenColumns` the columns share the
    /// width whenever the page is resized.
    SupervisorCallList(const QString &objectName, const QString &labelName, int columns, bool evenColumns,
                       QWidget *parent);

    /// One action: a button on the bottom row and an entry of the context
    /// menu, both running `handler`.
    struct Control final {
        QPushButton *button = nullptr;
        QAction *action = nullptr;
    };
    Control AddControl(const QString &buttonName, const QString &icon, std::function<void()> handler);
    /// Adds "Close" after the actions, and the panel below the list.
    void FinishPanel();
    /// The control's button and entry texts.
    static void SetControlText(const Control &control, const QString &text);
    static void SetControlEnabled(const Control &control, bool enabled);
    QPushButton *closeButton() const { return m_btnClose; }

    /// The texts of the page (also after a language change).
    virtual void RetranslateUi() = 0;
    /// Enables the actions the supervisor's rights allow (before the context menu opens).
    virtual void ApplyPermissions() = 0;

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

    QTreeWidget *m_tree = nullptr;
    QLabel *m_countLabel = nullptr;
    QTimer m_timer;

private:
    QWidget *m_panel = nullptr;
    QHBoxLayout *m_row = nullptr;
    QPushButton *m_btnClose = nullptr;
    QMenu *m_menu = nullptr;
    QList<QPushButton *> m_buttons;
    bool m_evenColumns = false;
};
