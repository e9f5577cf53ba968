#pragma once

#include "core/phone/call.h"
#include "core/qnproxy/parkinglot.h"
#include "core/qnproxy/qnpapi.h"
#include "ui/common/deferreddelete.h"
#include "ui/common/qtavelodialog.h"

// Qt
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class Agent;
class AstConf;
class KeypadWidget;
class ParticipantWidget;
class QAbstractButton;
class QGridLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTaveloLabel;
class MeetmeInviteDialog;
class TransferDialog;

/// The window of one call: who is on the other end, the state with its
/// running duration, the recording state, the conference participants and a
/// grid of buttons that follows the call's allowed actions. It keeps only
/// the call id and looks the call up in `Phone` whenever it needs it; a
/// missing call means the call has ended. The module-window manager
/// creates, docks and deletes it.
class CallWindow final : public QTaveloDialog
{
    Q_OBJECT

public:
    CallWindow(const QString &callId, QWidget *parent = nullptr);
    ~CallWindow() override;

    /// The call id the window was created for.
    QString GetCallId() const { return m_callId; }

    /// Ends the window: rejects its open dialogs, drops its connections and
    /// deletes it later (after its own drag, when one runs).
    void deleteDialog();
    /// Re-texts the open parking-lot menu with the current free slots.
    void RefreshParkingLotsPopup();
    /// Puts the remote-DTMF toggle back to off.
    void DisableRemoteDTMF();
    /// The drop highlight of a people drag; call windows show none.
    void UpdateDropIndication(bool show);
    /// Moves the call to the user's other phone device.
    void switchDevice();
    /// Runs the transfer dialog and carries out the choice.
    void transfer();
    /// Adds one number to the call.
    void invite(const QString &number);
    /// Adds the items of a drop ("user | ext", "contact | name", "transfer_call | id") to
    /// the call in one request; a user outside the directory abandons the whole drop.
    void AddDroppedItems(const QStringList &items);

    /// Parking changes that reached the window while it was visible.
    int ParkingRefreshCount() const { return m_parkingRefreshCount; }
    /// Whether remote DTMF input is switched on for this call's window.
    bool IsRemoteDTMFEnabled() const;
    void SetRemoteDTMFEnabled(bool enabled);

    /// Whether the window shows the hidden-caller-ID mark (outgoing call with the caller ID hidden).
    bool IsCallerIDHiddenMarkShown() const { return m_callerIDHidden; }
    /// Whether the buttons are laid out for an attended transfer.
    bool IsAttendedTransferMode() const { return m_attendedTransferMode; }
    /// The menu of the parking lots (rebuilt at each park with several lots).
    QMenu *ParkingLotMenu() const { return m_parkingMenu; }
    QMenu *AnswerMenu() const { return m_answerMenu; }
    /// The own agent's pause reasons (filled when the PAUSE button opens it).
    QMenu *PauseReasonMenu() const { return m_pauseMenu; }
    /// Whether the window shows the dynamic agent's own call.
    bool IsAgentMode() const { return m_agentMode; }
    QMenu *AttendedTransferMenu() const { return m_atxferMenu; }
    TransferDialog *transferDialog() const { return m_transferDialog; }
    /// The invitation dialog, once the "+" icon has been used.
    MeetmeInviteDialog *inviteDialog() const { return m_inviteDialog; }

    /// The window's own boxes: one at a time; a second one while the first
    /// shows returns Cancel at once.
    QMessageBox::StandardButton MsgBoxInformation(const QString &text);
    QMessageBox::StandardButton MsgBoxError(const QString &text);

    /// Whether the window shows the PBX's refusals of this request: it was
    /// given for the window's call, and the window is on screen.
    bool ShowsRefusalOf(const QVariantMap &request) const;
    /// Shows the PBX's refusal over the window without waiting for the user
    /// (the session goes on reading the PBX meanwhile); while the box is open
    /// a further refusal adds its line to it.
    void ShowRefusal(const QString &text);
    /// The box of the PBX's refusals while it is open, else null.
    QMessageBox *RefusalBox() const { return m_refusalBox; }

    /// The drag payload of a call window.
    static QString DragPayload(const QString &callId);
    /// Free slots of a parking lot with that many parked calls.
    static int FreeSlots(uint first, uint last, int occupied);

    /// True while a call is being dragged out of its call window.
    static bool m_bSupervisedTransferDragOperationActive;

public slots:
    void updateCall();
    void updateRecordingState(qnpapi::RecordingState state);
    void conferenceLeave(AstConf *conf);
    void conferenceTalkStatus(QString uid, bool talking);
    void onTimer();
    void OnError(QString msg);
    void OnCommandRefused(const QVariantMap &request, const QString &message);
    void OnButtonClicked();
    void OnParkingLotClicked();
    void OnInvite();
    void OnChat();
    void OnKeypadClicked(QString text);
    void OnVolumeSliderChanged();
    void OnShowHideKeypadClicked();
    void OnCloseMessageBoxButtonClicked(QAbstractButton *button);
    void OnContactNameClicked();
    void OnActivateDTMFClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    /// A call ringing in floats on top of the client's other windows.
    bool FloatsAboveAll() const override;
    void changeEvent(QEvent *event) override;

private:
    Call *FindCall() const;
    void BuildForm();
    void RetranslateForm();
    void UpdateButtons();
    void UpdateSwitchDevice(const Call *call);
    void UpdateParticipants(const Call *call);
    void Park(Call *call);
    /// Text of one parking-lot entry with the current occupancy.
    static QString ParkingLotText(const ParkingLot &lot, int lotIndex);
    /// Number of calls parked in the lot's slots.
    static int OccupiedSlots(const ParkingLot &lot);
    void PopupBelow(QMenu *menu, QWidget *button);
    /// The call that people may be added into now; null (after the user was told why) when none.
    Call *CallToAddInto();
    /// The drop's items as numbers and calls; false when the drop is abandoned.
    bool CollectDrop(const QStringList &items, QStringList *numbers, QStringList *calls);
    QMessageBox::StandardButton ShowBox(int icon, const QString &text);
    /// A modal loop of the window (a box, a dialog, a menu): a call that
    /// ends meanwhile ends the window only after the loop, and ended() tells
    /// the code after the loop to leave the dead call alone.
    using ModalLoop = DeferredDelete::Scope;
    /// The own agent when this is its dynamic agent's call, else null.
    const Agent *OwnDynamicAgent() const;
    /// Name, number and status lines of any other call.
    void UpdateLabels(const Call *call, const QString &name);
    /// Name, number and status lines of the dynamic agent's own call.
    void UpdateAgentLabels(const Call *call, const Agent *agent, const QString &name);
    /// The PAUSE button: un-pauses the own agent, or pauses it (with a
    /// reason from a menu below the button when the PBX gave reasons).
    void PauseAgentRequested(QWidget *button);

    QString m_callId;
    QTimer m_timer;
    TransferDialog *m_transferDialog = nullptr;
    /// The invitation dialog of OnInvite, made at its first use.
    MeetmeInviteDialog *m_inviteDialog = nullptr;
    QMap<QString, ParticipantWidget *> m_participantRows;
    Call::AgentInfo m_agentInfo;
    bool m_agentMode = false;
    bool m_statusHighlight = false;
    QPoint m_pressPosition;
    QMessageBox *m_hangupConfirmation = nullptr;
    QPointer<QMessageBox> m_messageBox;
    QPointer<QMessageBox> m_refusalBox;
    QMenu *m_answerMenu = nullptr;
    QMenu *m_atxferMenu = nullptr;
    QMenu *m_parkingMenu = nullptr;
    QMenu *m_pauseMenu = nullptr;
    QList<Call::Action> m_actions;
    QString m_statusText;
    QString m_numberText;
    QString m_crmAddress;
    uint m_durationBase = 0;
    bool m_ownDragRunning = false;
    bool m_conference = false;
    /// deleteDialog asked for the window's end; it waits for the own drag and the modal loops.
    DeferredDelete m_deletion{this};
    bool m_attendedTransferMode = false;
    bool m_callerIDHidden = false;
    int m_parkingRefreshCount = 0;
    QList<QMetaObject::Connection> m_conferenceConnections;

    // Form.
    QWidget *widgetTop = nullptr;
    QLabel *label = nullptr;
    QTaveloLabel *lblTransfer = nullptr;
    QTaveloLabel *lblInvite = nullptr;
    QTaveloLabel *lblChat = nullptr;
    QTaveloLabel *lblVolume = nullptr;
    QTaveloLabel *lblActivateDTMF = nullptr;
    QTaveloLabel *lblAttachDialog = nullptr;
    QLabel *lblAvatar = nullptr;
    QLabel *lblCallerIDHidden = nullptr;
    QTaveloLabel *lblName = nullptr;
    QLabel *lblNumber = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblQueue = nullptr;
    QLabel *lblDropIndicator = nullptr;
    QWidget *widgetVolume = nullptr;
    QTaveloLabel *lblHideVolume = nullptr;
    QSlider *volumeSliderSpeaker = nullptr;
    QSlider *volumeSliderMic = nullptr;
    QWidget *widgetParticipants = nullptr;
    QLabel *lblParticipants = nullptr;
    QListWidget *listParticipants = nullptr;
    QWidget *widgetButtons = nullptr;
    QGridLayout *buttonsLayout = nullptr;
    QPushButton *BtnVideo = nullptr;
    QPushButton *BtnAnswer = nullptr;
    QPushButton *BtnHangup = nullptr;
    QPushButton *BtnTransfer = nullptr;
    QPushButton *BtnHold = nullptr;
    QPushButton *BtnVoicemail = nullptr;
    QPushButton *BtnPark = nullptr;
    QPushButton *lblShowKeypad = nullptr;
    QWidget *widgetRecording = nullptr;
    QLabel *lblRecStatus = nullptr;
    QTaveloLabel *lblStartRec = nullptr;
    QTaveloLabel *lblPauseRec = nullptr;
    QTaveloLabel *BtnSwitchDevice = nullptr;
    KeypadWidget *keypad = nullptr;
    QAction *m_answerOnSoftphone = nullptr;
    QAction *m_answerOnPolycom = nullptr;
    QAction *m_completeAtxfer = nullptr;
    QAction *m_cancelAtxfer = nullptr;
    QAction *m_endCall = nullptr;
};
