#pragma once

#include "ui/common/qtavelodialog.h"

// Qt
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTaveloLabel;
class QWidget;

/// The "Group Chat" module window: the user gathers people by dragging them
/// in from any people list, or picks one department, and presses Start; the
/// chat engine then creates the room and invites them. The room arrives in
/// the chat window as a group-chat tab.
class MUCModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    /// Delay between a drop and the refresh of the window.
    static constexpr int kDropRefreshMs = 250;
    /// Height of the participants list's bottom margin, and of the list without chips.
    static constexpr int kListMargin = 22;
    /// Height beyond which the list scrolls.
    static constexpr int kListMaxHeight = 300;

    explicit MUCModuleDialog(QWidget *parent = nullptr);
    ~MUCModuleDialog() override;

    /// Refills the department chooser: the prompt entry, then the session's departments.
    void UpdateDepartments();
    /// No chosen people, department mode off, the drop hint and the list shown.
    void Reset();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    QStringList chosenExtensions() const { return m_extensions; }
    bool IsDepartmentMode() const { return m_departmentMode; }
    QComboBox *departmentSelector() const { return cboDepartments; }

public slots:
    void OnInvite();
    void OnRemoveUser(QString number);
    void OnDropUserTimer();
    void onShowDepartments();
    void onLockWindowClicked();
    void UpdateWindowContents();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    void ShowLockState(bool autoClose);
    bool ChatRunning() const;
    /// After a request or a "not connected" message: close, or empty the window.
    void FinishStart();

    QStringList m_extensions;
    bool m_departmentMode = false;

    QWidget *widgetTop = nullptr;
    QTaveloLabel *lblLockWindow = nullptr;
    QLabel *label_2 = nullptr;
    QTaveloLabel *lblDepartments = nullptr;
    QWidget *widgetDepartments = nullptr;
    QComboBox *cboDepartments = nullptr;
    QLabel *lblDropIndicator = nullptr;
    QListWidget *listParticipants = nullptr;
    QWidget *widgetButtons = nullptr;
    QPushButton *BtnInvite = nullptr;
    QPushButton *BtnClose = nullptr;
};

extern MUCModuleDialog *g_pMUCModuleDialog;
