#pragma once

#include "ui/common/autocloselock.h"
#include "ui/common/qtavelodialog.h"

// Qt
#include <QStringList>

// std
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTaveloLabel;
class QWidget;

/// The "Conference" module window: the user picks a conference room of the
/// PBX or an instant conference, gathers the people to invite (users and
/// contacts dropped from the people lists, numbers typed in), picks the phone
/// device and presses Join, which hands everything to Phone::startConf. The
/// room list follows the PBX's conference changes, also while the window is
/// hidden.
class ConferenceModuleDialog final : public QTaveloDialog
{
    Q_OBJECT

public:
    /// The window's fixed width.
    static constexpr int kWidth = 292;
    /// Height beyond which the chips scroll.
    static constexpr int kListMaxHeight = 200;
    /// A chosen room's participants shown as chips at most.
    static constexpr int kMaxParticipantChips = 100;
    /// Delay between a drop and the refresh of the window.
    static constexpr int kDropRefreshMs = 250;
    /// Data of the "Instant conference" entry.
    static const char kDynamicMeetme[];

    explicit ConferenceModuleDialog(QWidget *parent = nullptr);
    ~ConferenceModuleDialog() override;

    /// Rebuilds the room list: the prompt, "Instant conference", the static
    /// rooms and then the running dynamic conferences, each group sorted; the
    /// room chosen before stays chosen while it exists.
    void UpdateConferences();
    /// No invitees, no room chosen, the devices loaded again.
    void Reset();
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    /// The invitees (extensions and normalised numbers), in the order they came.
    QStringList Invitees() const { return m_invitees; }
    QComboBox *roomSelector() const { return cboConference; }
    QComboBox *deviceSelector() const { return cboAccounts; }

public slots:
    void OnRemoveUser(QString number);
    void OnInvite();
    void OnDropUserTimer();
    void OnAddCustomNumber();
    void onLockWindowClicked();
    /// Redraws the chips (invitees, then the chosen room's participants) and resizes the window.
    void UpdateWindowContents();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildForm();
    void RetranslateUi();
    void AddInvitee(const QString &number);
    /// A chip row of the list.
    void AddChip(const QString &number, bool removable);

    QStringList m_invitees;

    QWidget *widgetTop = nullptr;
    QTaveloLabel *lblLockWindow = nullptr;
    QLabel *label_2 = nullptr;
    QTaveloLabel *lblInvite = nullptr;
    QComboBox *cboConference = nullptr;
    QComboBox *cboAccounts = nullptr;
    QLabel *lblDropIndicator = nullptr;
    QListWidget *listParticipants = nullptr;
    QPushButton *BtnInvite = nullptr;
    QPushButton *BtnClose = nullptr;
    std::unique_ptr<AutoCloseLock> m_lock;
};

/// The one conference window (published by its constructor).
extern ConferenceModuleDialog *g_pConfModuleWindow;
