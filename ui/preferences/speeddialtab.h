#pragma once

// Qt
#include <QWidget>

class QPushButton;
class QTreeWidget;

/// The Phone page's Speed dial tab: the login profile's speed dials sorted
/// by code, added, edited and removed one at a time; every change is
/// written at once ("speed_dial_list"), whatever the dialog's outcome. The
/// page builds it only while a user is logged in.
class SpeedDialTab final : public QWidget
{
    Q_OBJECT

public:
    explicit SpeedDialTab(QWidget *parent = nullptr);
    ~SpeedDialTab() override;

    /// Refills the list from "speed_dial_list".
    void UpdateSpeedDialTree();

    QTreeWidget *tree() const { return m_tree; }

public slots:
    /// Add, Edit or Remove, by the button that sent the signal.
    void OnButtonClicked();

private:
    void EditSpeedDial(bool add);
    void RemoveSpeedDial();

    QTreeWidget *m_tree = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_remove = nullptr;
};
