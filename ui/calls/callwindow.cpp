// The call window: its form, its message boxes, the remote DTMF switch and its window events.

#include "ui/calls/callwindow.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/transferdialog.h"
#include "ui/common/moduleheaderbar.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/refusallines.h"
#include "ui/modules/meetmeinvitedialog.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// One flag for the whole class, not one per window, so any call window can tell that a drag is
// under way in another.
bool CallWindow::m_bSupervisedTransferDragOperationActive = false;

namespace {

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// NoFocus leaves the keyboard with the window itself, so digits typed after a click on a button
// still reach CallWindow::keyPressEvent. The caption is missing on purpose: RetranslateForm sets
// it.
QPushButton *GridButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(80, 36);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// An empty picture path gives a blank label; the two recording icons start that way.
QTaveloLabel *IconLabel(const char *name, const QString &picture, QWidget *parent)
{
    auto *label = new QTaveloLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(picture));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

// BuildForm has to run first, because everything after it touches the form. The signals are
// connected next, then the first updateCall fills the window, and only then does the one-second
// timer start.
CallWindow::CallWindow(const QString &callId, QWidget *parent)
    : QTaveloDialog(parent)
    , m_callId(callId)
{
    setObjectName(QStringLiteral("CallWindow"));
    BuildForm();
    // Made without a parent, so Qt does not delete it with the window; the destructor does.
    m_transferDialog = new TransferDialog(nullptr);
    // Built once and reused. closeEvent opens it without blocking, so the answer arrives through
    // buttonClicked and not as a return value.
    m_hangupConfirmation = new QMessageBox(QMessageBox::Information, DisplayName(),
                                           tr("Do you want to hangup the call?"), QMessageBox::Yes | QMessageBox::No,
                                           this);
    m_hangupConfirmation->setObjectName(QStringLiteral("hangupConfirmation"));
    connect(m_hangupConfirmation, &QMessageBox::buttonClicked, this, &CallWindow::OnCloseMessageBoxButtonClicked);

    m_answerMenu = new QMenu(this);
    m_answerMenu->setObjectName(QStringLiteral("answerMenu"));
    m_answerOnSoftphone = m_answerMenu->addAction(QIcon(QStringLiteral(":/app/app.png")), tr("On Softphone"));
    m_answerOnPolycom = m_answerMenu->addAction(QIcon(QStringLiteral(":/images/polycom.png")), tr("On Polycom"));
    m_atxferMenu = new QMenu(this);
    m_atxferMenu->setObjectName(QStringLiteral("atxferMenu"));
    m_completeAtxfer = m_atxferMenu->addAction(tr("Complete attended transfer"));
    m_cancelAtxfer = m_atxferMenu->addAction(tr("Cancel attended transfer and return to previous call"));
    m_endCall = m_atxferMenu->addAction(tr("End call"));
    m_parkingMenu = new QMenu(this);
    m_parkingMenu->setObjectName(QStringLiteral("parkingMenu"));
    m_pauseMenu = new QMenu(this);
    m_pauseMenu->setObjectName(QStringLiteral("pauseReasonMenu"));

    lblAttachDialog->setToolTip(tr("Attach to %1 window").arg(DisplayName()));
    // The window takes the focus that its buttons refuse, which is what lets it receive typed DTMF
    // digits.
    setFocusPolicy(Qt::StrongFocus);
    lblQueue->hide();
    widgetVolume->hide();
    listParticipants->setAttribute(Qt::WA_MacShowFocusRect, false);
    setAcceptDrops(true);
    setWindowTitle(DisplayName());
    lblStatus->clear();
    lblName->clear();
    lblNumber->clear();
    connect(lblName, &QTaveloLabel::clicked, this, &CallWindow::OnContactNameClicked);

    // Menu actions, buttons and clickable labels all end in the same slot, which gets no argument
    // saying who called. A new control needs an entry in one of these three lists to be heard.
    for (QAction *action : {m_answerOnSoftphone, m_answerOnPolycom, m_completeAtxfer, m_cancelAtxfer, m_endCall})
        connect(action, &QAction::triggered, this, &CallWindow::OnButtonClicked);
    for (QPushButton *button : {BtnVideo, BtnAnswer, BtnHangup, BtnTransfer, BtnHold, BtnVoicemail, BtnPark})
        connect(button, &QPushButton::clicked, this, &CallWindow::OnButtonClicked);
    for (QTaveloLabel *clickable : {BtnSwitchDevice, lblStartRec, lblPauseRec, lblVolume, lblHideVolume})
        connect(clickable, &QTaveloLabel::clicked, this, &CallWindow::OnButtonClicked);
    connect(lblShowKeypad, &QPushButton::clicked, this, &CallWindow::OnShowHideKeypadClicked);
    connect(keypad, &KeypadWidget::keypadPress, this, &CallWindow::OnKeypadClicked);
    // sliderReleased comes only when the user lets go of the handle, so restoring the saved values
    // below does not count as a volume change.
    connect(volumeSliderSpeaker, &QSlider::sliderReleased, this, &CallWindow::OnVolumeSliderChanged);
    connect(volumeSliderMic, &QSlider::sliderReleased, this, &CallWindow::OnVolumeSliderChanged);
    connect(lblInvite, &QTaveloLabel::clicked, this, &CallWindow::OnInvite);
    connect(lblChat, &QTaveloLabel::clicked, this, &CallWindow::OnChat);
    connect(lblAttachDialog, &QTaveloLabel::clicked, this, &QTaveloDialog::OnAttachDialogClicked);
    BtnSwitchDevice->setFocusPolicy(Qt::NoFocus);
    // The sliders clamp to the 1 to 100 range set in BuildForm: a stored 0 shows as 1, a stored
    // 150 as 100, and a missing setting as 80.
    volumeSliderSpeaker->setValue(GetSettingsValue(QStringLiteral("tx_level2"), 80).toInt());
    volumeSliderMic->setValue(GetSettingsValue(QStringLiteral("rx_level2"), 80).toInt());
    keypad->hide();
    connect(lblActivateDTMF, &QTaveloLabel::clicked, this, &CallWindow::OnActivateDTMFClicked);
    // The dynamic agent's own call shows the agent's pause and log-in.
    if (g_CallCenterManager) {
        // The mode is tested when the signal arrives, not when it is connected, because a window
        // can enter or leave agent mode during its life. Passing the window as context ends the
        // connection when it is destroyed.
        connect(g_CallCenterManager, &CallCenterManager::ownAgentInfoChanged, this, [this] {
            if (m_agentMode)
                updateCall();
        });
        // This signal is raised for any agent, so the id is compared to keep other agents' changes
        // from redrawing this window.
        connect(g_CallCenterManager, &CallCenterManager::agentChanged, this, [this](const QString &agentId) {
            if (m_agentMode && agentId == m_agentInfo.id)
                updateCall();
        });
    }

    // Start of the running duration in whole seconds, set before the first updateCall so that it
    // never sees the initial 0.
    m_durationBase = uint(QDateTime::currentSecsSinceEpoch());
    m_ownDragRunning = false;
    lblTransfer->hide();
    BtnVideo->hide();

    // An outgoing call shows whether its caller ID is hidden; the one-call
    // mark of the phone is used up by the window that reads it.
    // The PBX's refusals of the commands given for the call.
    if (g_pServer)
        connect(g_pServer, &Server::commandRefused, this, &CallWindow::OnCommandRefused);
    // The call may already be gone here. The window is then still built, but without the call's
    // signals. A call that is found also proves that gPhone is not null, which the block below
    // relies on.
    if (Call *call = FindCall()) {
        connect(call, &Call::callUpdated, this, &CallWindow::updateCall);
        connect(call, &Call::error, this, &CallWindow::OnError);
        connect(call, &Call::conferenceLeave, this, &CallWindow::conferenceLeave);
        connect(call, &Call::recordingStateChanged, this, &CallWindow::updateRecordingState);
        if (!call->incoming) {
            m_callerIDHidden = gPhone->callerIDBlockStatus() != 0 || gPhone->m_bCallerIDHiddenOnLastCall;
            // Cleared even when the permanent block alone already hid the number, so the mark
            // cannot carry over to the next outgoing call. An incoming call leaves it untouched
            // for the outgoing call it was meant for.
            gPhone->m_bCallerIDHiddenOnLastCall = false;
        }
    }
    // Stays hidden for incoming and missing calls, since m_callerIDHidden starts false and is set
    // for outgoing calls only.
    lblCallerIDHidden->setVisible(m_callerIDHidden);

    // The first fill is made directly; waiting for the timer would leave the labels blank for a
    // second.
    updateCall();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CallWindow::onTimer);
    m_timer.start();

    // Has to follow updateCall, because m_numberText is empty until then. The keypad was hidden
    // above, so the toggle opens it for a call to voicemail. The emptiness test keeps a call
    // without a number from matching an access code that is empty too.
    if (g_pServer && !m_numberText.isEmpty() &&
        m_numberText == g_pServer->GetAccessCode(QStringLiteral("cmd_voicemail")))
        OnShowHideKeypadClicked();

    // Without a session there is no feature list to ask, and the icon stays visible.
    lblChat->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat)));
    widgetParticipants->hide();
    lblDropIndicator->setStyleSheet(
        QStringLiteral("font-size: 17px; font-style: italic; color: #AAAAAA;margin-top: 8px;margin-bottom: "
                       "12px;font-weight:100;font-family:%1;")
            .arg(QStringLiteral("Helvetica Neue")));
    lblAttachDialog->hide();
    keypad->showDTMFLabel();
}

// Deletes the dialogs that are not left to Qt's parent ownership. m_messageBox is a QPointer, so a
// box that is already gone reads as null and the delete does nothing. The refusal box is a child
// and goes with the window.
CallWindow::~CallWindow()
{
    delete m_transferDialog;
    delete m_inviteDialog;
    delete m_messageBox.data();
}

// Builds the form from top to bottom: header, identity row with the volume sliders, drop hint,
// participants, button grid, keypad. It creates widgets and layouts only; signals are connected in
// the constructor and texts come from RetranslateForm.
void CallWindow::BuildForm()
{
    setFixedWidth(292);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(4);

    QHBoxLayout *top = nullptr;
    // The header bar hands back its layout through the second argument, and the title and icons
    // are added to that.
    widgetTop = CreateModuleHeaderBar(this, &top);
    label = new QLabel(widgetTop);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    top->addWidget(label);
    // The stretch takes the free width, so the title stays on the left and the icons sit at the
    // right edge.
    top->addStretch();
    lblTransfer = IconLabel("lblTransfer", QStringLiteral(":/images3/module-transfer.png"), widgetTop);
    lblInvite = IconLabel("lblInvite", QStringLiteral(":/images3/module-add.png"), widgetTop);
    lblChat = IconLabel("lblChat", QStringLiteral(":/images3/module-chat.png"), widgetTop);
    lblVolume = IconLabel("lblVolume", QStringLiteral(":/images3/module-equilizer.png"), widgetTop);
    lblActivateDTMF = IconLabel("lblActivateDTMF", QStringLiteral(":/images3/dtmf_turn_on.svg"), widgetTop);
    lblAttachDialog = IconLabel("lblAttachDialog", QStringLiteral(":/images2/attach.png"), widgetTop);
    for (QTaveloLabel *icon : {lblTransfer, lblInvite, lblChat, lblVolume, lblActivateDTMF, lblAttachDialog}) {
        icon->setMinimumSize(16, 16);
        top->addWidget(icon);
    }
    root->addWidget(widgetTop);

    auto *identity = new QHBoxLayout;
    identity->setContentsMargins(12, 6, 12, 0);
    lblAvatar = new QLabel(this);
    lblAvatar->setObjectName(QStringLiteral("lblAvatar"));
    lblAvatar->setFixedSize(70, 70);
    identity->addWidget(lblAvatar);
    auto *texts = new QVBoxLayout;
    lblCallerIDHidden = new QLabel(this);
    lblCallerIDHidden->setObjectName(QStringLiteral("lblCallerIDHidden"));
    lblCallerIDHidden->setStyleSheet(QStringLiteral("color: red;"));
    lblName = new QTaveloLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    // Plain text shows a name that contains HTML tags as it was received instead of rendering it.
    // The number and status lines are set the same way.
    lblName->setTextFormat(Qt::PlainText);
    lblName->setWordWrap(true);
    lblName->setCursor(Qt::PointingHandCursor);
    lblNumber = new QLabel(this);
    lblNumber->setObjectName(QStringLiteral("lblNumber"));
    lblNumber->setTextFormat(Qt::PlainText);
    lblNumber->setStyleSheet(QStringLiteral("font-size: 13px;"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblQueue = new QLabel(this);
    lblQueue->setObjectName(QStringLiteral("lblQueue"));
    // A braced list in a range-based for needs a single element type, so lblName, which is a
    // QTaveloLabel, is cast to its QLabel base.
    for (QLabel *line : {static_cast<QLabel *>(lblCallerIDHidden), static_cast<QLabel *>(lblName), lblNumber,
                         lblStatus, lblQueue})
        texts->addWidget(line);
    // Stretch 1 gives the texts all the width that the avatar and the volume column leave, so a
    // long name wraps there.
    identity->addLayout(texts, 1);
    widgetVolume = new QWidget(this);
    widgetVolume->setObjectName(QStringLiteral("widgetVolume"));
    widgetVolume->setMaximumWidth(60);
    auto *volume = new QGridLayout(widgetVolume);
    volume->setContentsMargins(0, 0, 0, 0);
    lblHideVolume = IconLabel("lblHideVolume", QStringLiteral(":/images2/reject_gray.png"), widgetVolume);
    volume->addWidget(lblHideVolume, 0, 0, 1, 2, Qt::AlignRight);
    volumeSliderSpeaker = new QSlider(Qt::Vertical, widgetVolume);
    volumeSliderSpeaker->setObjectName(QStringLiteral("volumeSliderSpeaker"));
    volumeSliderMic = new QSlider(Qt::Vertical, widgetVolume);
    volumeSliderMic->setObjectName(QStringLiteral("volumeSliderMic"));
    // The lowest position is 1, so a slider cannot be dragged to 0.
    for (QSlider *slider : {volumeSliderSpeaker, volumeSliderMic})
        slider->setRange(1, 100);
    volume->addWidget(volumeSliderSpeaker, 1, 0);
    volume->addWidget(volumeSliderMic, 1, 1);
    auto *speakerIcon = new QLabel(widgetVolume);
    speakerIcon->setPixmap(QPixmap(QStringLiteral(":/images2/mute_new.png")));
    auto *micIcon = new QLabel(widgetVolume);
    micIcon->setPixmap(QPixmap(QStringLiteral(":/images2/mic_new.png")));
    volume->addWidget(speakerIcon, 2, 0);
    volume->addWidget(micIcon, 2, 1);
    identity->addWidget(widgetVolume);
    root->addLayout(identity);

    lblDropIndicator = new QLabel(this);
    lblDropIndicator->setObjectName(QStringLiteral("lblDropIndicator"));
    lblDropIndicator->setAlignment(Qt::AlignCenter);
    root->addWidget(lblDropIndicator);

    // The title and the list share one container, so hiding it removes both and closes the gap in
    // the layout.
    widgetParticipants = new QWidget(this);
    widgetParticipants->setObjectName(QStringLiteral("widgetParticipants"));
    auto *participants = new QVBoxLayout(widgetParticipants);
    participants->setContentsMargins(0, 0, 0, 0);
    lblParticipants = new QLabel(widgetParticipants);
    lblParticipants->setObjectName(QStringLiteral("lblParticipants"));
    lblParticipants->setFixedHeight(30);
    // In line with the window's other texts, not at its very edge.
    lblParticipants->setContentsMargins(12, 0, 12, 0);
    listParticipants = new QListWidget(widgetParticipants);
    listParticipants->setObjectName(QStringLiteral("listParticipants"));
    listParticipants->setStyleSheet(QStringLiteral("background: transparent;"));
    listParticipants->setFocusPolicy(Qt::NoFocus);
    participants->addWidget(lblParticipants);
    participants->addWidget(listParticipants);
    root->addWidget(widgetParticipants);

    widgetButtons = new QWidget(this);
    widgetButtons->setObjectName(QStringLiteral("widgetButtons"));
    // Three columns: row 0 holds the video button across all of them, rows 1 and 2 hold the six
    // call buttons, and row 4 the keypad, recording and device controls. Row 3 is left empty and
    // takes no button height.
    buttonsLayout = new QGridLayout(widgetButtons);
    buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
    buttonsLayout->setContentsMargins(10, 0, 10, 0);
    BtnVideo = GridButton("BtnVideo", widgetButtons);
    BtnAnswer = GridButton("BtnAnswer", widgetButtons);
    BtnHangup = GridButton("BtnHangup", widgetButtons);
    BtnTransfer = GridButton("BtnTransfer", widgetButtons);
    BtnHold = GridButton("BtnHold", widgetButtons);
    BtnVoicemail = GridButton("BtnVoicemail", widgetButtons);
    BtnPark = GridButton("BtnPark", widgetButtons);
    // Set on the container, the rule reaches each push button inside it, lblShowKeypad included;
    // the labels in the grid are not affected.
    widgetButtons->setStyleSheet(QStringLiteral("QPushButton { border-radius: 4px; border: 1px solid #CCCCCC; }\n"
                                                "QPushButton:disabled { color: #BBBBBB; }"));
    buttonsLayout->addWidget(BtnVideo, 0, 0, 1, 3);
    buttonsLayout->addWidget(BtnAnswer, 1, 0);
    buttonsLayout->addWidget(BtnHangup, 1, 1);
    buttonsLayout->addWidget(BtnTransfer, 1, 2);
    buttonsLayout->addWidget(BtnHold, 2, 0);
    buttonsLayout->addWidget(BtnVoicemail, 2, 1);
    buttonsLayout->addWidget(BtnPark, 2, 2);
    lblShowKeypad = new QPushButton(widgetButtons);
    lblShowKeypad->setObjectName(QStringLiteral("lblShowKeypad"));
    lblShowKeypad->setFlat(true);
    lblShowKeypad->setMinimumSize(36, 36);
    lblShowKeypad->setFocusPolicy(Qt::NoFocus);
    lblShowKeypad->setIcon(QIcon(QStringLiteral(":/images2/dialpad.png")));
    buttonsLayout->addWidget(lblShowKeypad, 4, 0);
    widgetRecording = new QWidget(widgetButtons);
    widgetRecording->setObjectName(QStringLiteral("widgetRecording"));
    auto *recording = new QHBoxLayout(widgetRecording);
    recording->setContentsMargins(0, 0, 0, 0);
    lblRecStatus = new QLabel(widgetRecording);
    lblRecStatus->setObjectName(QStringLiteral("lblRecStatus"));
    lblRecStatus->setFixedSize(16, 16);
    lblStartRec = IconLabel("lblStartRec", QString(), widgetRecording);
    lblPauseRec = IconLabel("lblPauseRec", QString(), widgetRecording);
    recording->addWidget(lblRecStatus);
    recording->addWidget(lblStartRec);
    recording->addWidget(lblPauseRec);
    buttonsLayout->addWidget(widgetRecording, 4, 1);
    BtnSwitchDevice = new QTaveloLabel(widgetButtons);
    BtnSwitchDevice->setObjectName(QStringLiteral("BtnSwitchDevice"));
    BtnSwitchDevice->setTextFormat(Qt::RichText);
    BtnSwitchDevice->setCursor(Qt::PointingHandCursor);
    buttonsLayout->addWidget(BtnSwitchDevice, 4, 2);
    root->addWidget(widgetButtons);

    keypad = new KeypadWidget(this);
    root->addWidget(keypad, 0, Qt::AlignHCenter);
    // Comes last because it writes to nearly every widget made above and also reads the state of
    // the volume column and the keypad.
    RetranslateForm();
}

// Sets the texts that do not depend on the call, at build time and again after a language change.
// It puts standard captions on the buttons and a placeholder in lblQueue, so a window already
// showing a call needs updateCall afterwards.
void CallWindow::RetranslateForm()
{
    label->setText(tr("Ongoing Call"));
    lblTransfer->setToolTip(tr("Drag icon to start transfer"));
    lblInvite->setToolTip(tr("Invite people to the call"));
    lblChat->setToolTip(tr("Chat"));
    // isHidden looks at the widget's own flag. isVisible would also be false while the whole
    // window is off screen and would then pick the wrong tooltip.
    lblVolume->setToolTip(!widgetVolume->isHidden() ? tr("Hide volume controls") : tr("Adjust volume"));
    if (!lblActivateDTMF->property("activated").toBool())
        lblActivateDTMF->setToolTip(tr("Turn on remote DTMF input"));
    lblCallerIDHidden->setText(tr("Your Caller ID is set to Anonymous"));
    lblName->setToolTip(tr("Open contact details"));
    lblQueue->setText(tr("Queue Name"));
    lblDropIndicator->setText(tr("Drop contacts or calls here"));
    lblParticipants->setText(tr("Participants"));
    lblHideVolume->setToolTip(tr("Hide volume controls"));
    BtnVideo->setText(tr("VIDEO"));
    BtnAnswer->setText(tr("ANSWER"));
    BtnHangup->setText(tr("HANGUP"));
    BtnTransfer->setText(tr("TRANSFER"));
    BtnHold->setText(tr("HOLD"));
    BtnVoicemail->setText(tr("VOICEMAIL"));
    BtnPark->setText(tr("PARK"));
    lblShowKeypad->setText(tr("DIALPAD"));
    lblShowKeypad->setToolTip(keypad && !keypad->isHidden() ? tr("Hide keypad") : tr("Show keypad"));
    BtnSwitchDevice->setToolTip(tr("Switch device"));
}

// The result is null without a phone or once the call has ended, so callers have to test it. Look
// the call up again after a modal loop instead of keeping the pointer, since the call can end
// while the loop runs.
Call *CallWindow::FindCall() const
{
    return gPhone ? gPhone->FindCall(m_callId) : nullptr;
}

void CallWindow::deleteDialog()
{
    // The request comes before the dialogs are rejected. Code that resumes after a rejected box
    // then finds ended() true and leaves the call alone.
    m_deletion.Request();
    if (m_messageBox && m_messageBox->isVisible())
        m_messageBox->reject();
    if (m_transferDialog && m_transferDialog->isVisible())
        m_transferDialog->reject();
    if (m_inviteDialog && m_inviteDialog->isVisible())
        m_inviteDialog->reject();
    // Catches the dialogs parented to the window, such as the hang-up question and the refusal
    // box. The message box and the transfer dialog have no parent, so this search cannot find them
    // and they are rejected separately above.
    const QList<QDialog *> children = findChildren<QDialog *>();
    for (QDialog *child : children) {
        if (child->isVisible())
            child->reject();
    }
    // The object can live on for a while when a drag or modal loop delays its deletion, so the
    // timer and the call's signals are cut now.
    m_timer.stop();
    if (Call *call = FindCall())
        call->disconnect(this);
    // These connections are kept as handles so that they can be dropped one by one without looking
    // up the conference again.
    for (const QMetaObject::Connection &connection : qAsConst(m_conferenceConnections))
        QObject::disconnect(connection);
    m_conferenceConnections.clear();
    // Without arguments this cuts everything connected to the window's own signals, destroyed
    // included, so nobody should wait for that signal to learn of the window's end.
    disconnect();
}

// ---------------------------------------------------------------------------
// Message boxes

void CallWindow::OnCloseMessageBoxButtonClicked(QAbstractButton *button)
{
    activateWindow();
    // Goes through the button, so confirming takes the same path as a click on HANGUP; click()
    // does nothing if the button is disabled. With No, only the question closes.
    if (button == m_hangupConfirmation->button(QMessageBox::Yes))
        BtnHangup->click();
}

// Shows a box and blocks in a nested event loop until it is answered. Cancel stands for no answer:
// another box was already open, or the window ended meanwhile. The box itself offers only OK.
QMessageBox::StandardButton CallWindow::ShowBox(int icon, const QString &text)
{
    if (m_messageBox && m_messageBox->isVisible())
        return QMessageBox::Cancel;
    // Removes the previous box, which has been answered and hidden by now; on first use the
    // pointer is null.
    delete m_messageBox.data();
    m_messageBox = new QMessageBox(QMessageBox::Icon(icon), DisplayName(), text, QMessageBox::Ok);
    m_messageBox->setObjectName(QStringLiteral("callWindowMessageBox"));
    QPointer<QMessageBox> box = m_messageBox;
    // The scope must exist before exec starts. It holds back the window's deletion while the loop
    // runs, so the members are still valid when exec returns.
    const ModalLoop loop(m_deletion);
    const int result = box->exec();
    if (loop.ended())
        return QMessageBox::Cancel;
    return QMessageBox::StandardButton(result);
}

QMessageBox::StandardButton CallWindow::MsgBoxInformation(const QString &text)
{
    return ShowBox(QMessageBox::Information, text);
}

QMessageBox::StandardButton CallWindow::MsgBoxError(const QString &text)
{
    return ShowBox(QMessageBox::Critical, text);
}

// True only while the call is ringing in; an answered, outgoing or ended call gives false.
bool CallWindow::FloatsAboveAll() const
{
    const Call *call = FindCall();
    return call && call->state == RingIn;
}

// window() is the top-level widget, so a docked call window is judged by the visibility of the
// window that holds it.
bool CallWindow::ShowsRefusalOf(const QVariantMap &request) const
{
    const Call *call = FindCall();
    return call && call->IsNamedBy(request) && window()->isVisible();
}

// Each open call window receives the signal, and this test leaves the message to the one whose
// call the request names.
void CallWindow::OnCommandRefused(const QVariantMap &request, const QString &message)
{
    if (ShowsRefusalOf(request))
        ShowRefusal(message);
}

void CallWindow::ShowRefusal(const QString &text)
{
    // An open box takes the text as a further line, and nothing else is to be done. Only when
    // there is none is a new box built.
    if (RefusalLines::AddTo(m_refusalBox, text))
        return;
    // A closed box may still be waiting for its deferred deletion. Once it is gone the QPointer is
    // null and the delete has no effect.
    delete m_refusalBox.data();
    // A child of the window: centred over it, and gone with it. It leaves
    // the window usable (Hangup, Transfer and the rest act while it shows).
    m_refusalBox = new QMessageBox(QMessageBox::Warning, DisplayName(), QString(), QMessageBox::Ok, this);
    m_refusalBox->setObjectName(QStringLiteral("callWindowRefusal"));
    m_refusalBox->setWindowModality(Qt::NonModal);
    // The PBX's wording is shown literally, markup characters included.
    m_refusalBox->setTextFormat(Qt::PlainText);
    m_refusalBox->setAttribute(Qt::WA_DeleteOnClose);
    RefusalLines::Open(m_refusalBox, text);
}

// ---------------------------------------------------------------------------
// Remote DTMF

bool CallWindow::IsRemoteDTMFEnabled() const
{
    // The property on the label is the only place where this state is kept. Before it is first set
    // it reads as an invalid variant, which converts to false, so a new window starts with the
    // input off.
    return lblActivateDTMF->property("activated").toBool();
}

// Changes the icon, its tooltip and the stored state only. Starting and stopping the input itself
// is done in OnActivateDTMFClicked.
void CallWindow::SetRemoteDTMFEnabled(bool enabled)
{
    if (!enabled) {
        DisableRemoteDTMF();
        return;
    }
    // The picture shows what the next click will do, not the current state: turn_off while the
    // input is on, turn_on while it is off.
    lblActivateDTMF->setPixmap(QPixmap(QStringLiteral(":/images3/dtmf_turn_off.svg")));
    lblActivateDTMF->setToolTip(tr("Turn off remote DTMF input"));
    lblActivateDTMF->setProperty("activated", true);
}

void CallWindow::DisableRemoteDTMF()
{
    lblActivateDTMF->setPixmap(QPixmap(QStringLiteral(":/images3/dtmf_turn_on.svg")));
    lblActivateDTMF->setToolTip(tr("Turn on remote DTMF input"));
    lblActivateDTMF->setProperty("activated", false);
}

void CallWindow::OnActivateDTMFClicked()
{
    // No session counts as an unsupported server. Protocol 5.2 is refused with the message, 5.3
    // goes on.
    if (!g_pServer || g_pServer->GetQNProxyProtocolVersion() < 5.3) {
        MsgBoxError(tr("Your server does not support 'Remote DTMF' feature. Please contact your Administrator."));
        return;
    }
    // A click while the input is on asks it to stop and leaves the toggle as it is;
    // DisableRemoteDTMF is what puts the toggle back.
    if (IsRemoteDTMFEnabled()) {
        if (g_pDTMFRemoteInput)
            g_pDTMFRemoteInput->stopRemoteDTMFInput();
        return;
    }
    const Call *call = FindCall();
    if (!call)
        return;
    // 5-6.
    const QString party = call->name.isEmpty() ? call->number : call->name;
    // The call is identified by its Asterisk id, and the party text is the name or, when that is
    // empty, the number: a nameless call from 204 is started as 204.
    if (g_pDTMFRemoteInput)
        g_pDTMFRemoteInput->startRemoteDTMFInput(call->getAstUid(), party);
    // Switched on before the manager is told, so IsRemoteDTMFEnabled already answers true when it
    // refreshes the windows.
    SetRemoteDTMFEnabled(true);
    if (gModuleWindowManager)
        gModuleWindowManager->RefreshCallWindowRemoteDTMF(this);
}

void CallWindow::UpdateDropIndication(bool show)
{
    Q_UNUSED(show)
}

// ---------------------------------------------------------------------------
// Window events

void CallWindow::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Exactly one character is accepted, a digit, * or #, and it takes the same path as a press on
    // the on-screen keypad. Any other key, a letter for instance, goes on to the base class.
    if (text.size() == 1 && (text.at(0).isDigit() || text == QLatin1String("*") || text == QLatin1String("#"))) {
        OnKeypadClicked(text);
        return;
    }
    // Swallowed here because a QDialog answers Escape with reject, which would take the window
    // away while the call goes on.
    if (event->key() == Qt::Key_Escape)
        return;
    QTaveloDialog::keyPressEvent(event);
}

void CallWindow::closeEvent(QCloseEvent *event)
{
    // Spontaneous means that the close came from the window system, such as the title bar's close
    // button. The window then stays and asks whether to hang up. A close() made by the program is
    // not spontaneous and goes through without the question.
    if (event->spontaneous()) {
        event->ignore();
        m_hangupConfirmation->open();
        return;
    }
    QTaveloDialog::closeEvent(event);
}

void CallWindow::showEvent(QShowEvent *event)
{
    // The refresh re-docks the windows; a new call window floats as the
    // user's stay-on-top setting asks from its first show on.
    event->accept();
    UpdateAlwaysOnTop();
    // Runs once control is back in the event loop, after the show has been handled. With the
    // window as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &CallWindow::updateCall);
}

void CallWindow::changeEvent(QEvent *event)
{
    QTaveloDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The order matters: the standard captions are written first, and updateCall then applies
        // the call's current state over them.
        RetranslateForm();
        updateCall();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
               GetSettingsValue(QStringLiteral("activate_app_on_inbound_call"), 0).toInt() == 1) {
        if (gModuleWindowManager) {
            // With the setting at 1, activating this window brings the client's other visible
            // dialogs forward too. raise() changes the stacking order without activating a window,
            // so the others do not answer with a round of their own. Docked windows are not
            // top-level and are skipped.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window != this && window->isVisible() && qobject_cast<QTaveloDialog *>(window))
                    window->raise();
            }
        }
    }
}
