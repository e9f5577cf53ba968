#include "ui/calls/callwindow.h"

#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/calls/keypadwidget.h"
#include "ui/calls/participantwidget.h"
#include "ui/calls/transferdialog.h"
#include "ui/calls/videodialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/moduleheaderbar.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/modules/meetmeinvitedialog.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/personaldialer.h"

// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

bool CallWindow::m_bSupervisedTransferDragOperationActive = false;

namespace {

constexpr int kEndCallHangupDelayMs = 1000;
constexpr int kParticipantRowsMaxHeight = 300;

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

QString ElapsedText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

QPushButton *GridButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(80, 36);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QTaveloLabel *IconLabel(const char *name, const QString &picture, QWidget *parent)
{
    auto *label = new QTaveloLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(picture));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

CallWindow::CallWindow(const QString &callId, QWidget *parent)
    : QTaveloDialog(parent)
    , m_callId(callId)
{
    setObjectName(QStringLiteral("CallWindow"));
    BuildForm();
    m_transferDialog = new TransferDialog(nullptr);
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

    for (QAction *action : {m_answerOnSoftphone, m_answerOnPolycom, m_completeAtxfer, m_cancelAtxfer, m_endCall})
        connect(action, &QAction::triggered, this, &CallWindow::OnButtonClicked);
    for (QPushButton *button : {BtnVideo, BtnAnswer, BtnHangup, BtnTransfer, BtnHold, BtnVoicemail, BtnPark})
        connect(button, &QPushButton::clicked, this, &CallWindow::OnButtonClicked);
    for (QTaveloLabel *clickable : {BtnSwitchDevice, lblStartRec, lblPauseRec, lblVolume, lblHideVolume})
        connect(clickable, &QTaveloLabel::clicked, this, &CallWindow::OnButtonClicked);
    connect(lblShowKeypad, &QPushButton::clicked, this, &CallWindow::OnShowHideKeypadClicked);
    connect(keypad, &KeypadWidget::keypadPress, this, &CallWindow::OnKeypadClicked);
    connect(volumeSliderSpeaker, &QSlider::sliderReleased, this, &CallWindow::OnVolumeSliderChanged);
    connect(volumeSliderMic, &QSlider::sliderReleased, this, &CallWindow::OnVolumeSliderChanged);
    connect(lblInvite, &QTaveloLabel::clicked, this, &CallWindow::OnInvite);
    connect(lblChat, &QTaveloLabel::clicked, this, &CallWindow::OnChat);
    connect(lblAttachDialog, &QTaveloLabel::clicked, this, &QTaveloDialog::OnAttachDialogClicked);
    BtnSwitchDevice->setFocusPolicy(Qt::NoFocus);
    volumeSliderSpeaker->setValue(GetSettingsValue(QStringLiteral("tx_level2"), 80).toInt());
    volumeSliderMic->setValue(GetSettingsValue(QStringLiteral("rx_level2"), 80).toInt());
    keypad->hide();
    connect(lblActivateDTMF, &QTaveloLabel::clicked, this, &CallWindow::OnActivateDTMFClicked);
    // The dynamic agent's own call shows the agent's pause and log-in.
    if (g_CallCenterManager) {
        connect(g_CallCenterManager, &CallCenterManager::ownAgentInfoChanged, this, [this] {
            if (m_agentMode)
                updateCall();
        });
        connect(g_CallCenterManager, &CallCenterManager::agentChanged, this, [this](const QString &agentId) {
            if (m_agentMode && agentId == m_agentInfo.id)
                updateCall();
        });
    }

    m_durationBase = uint(QDateTime::currentSecsSinceEpoch());
    m_ownDragRunning = false;
    lblTransfer->hide();
    BtnVideo->hide();

    // 5. An outgoing call shows whether its caller ID is hidden; the one-call
    // mark of the phone is used up by the window that reads it.
    if (Call *call = FindCall()) {
        connect(call, &Call::callUpdated, this, &CallWindow::updateCall);
        connect(call, &Call::error, this, &CallWindow::OnError);
        connect(call, &Call::conferenceLeave, this, &CallWindow::conferenceLeave);
        connect(call, &Call::recordingStateChanged, this, &CallWindow::updateRecordingState);
        if (!call->incoming) {
            m_callerIDHidden = gPhone->callerIDBlockStatus() != 0 || gPhone->m_bCallerIDHiddenOnLastCall;
            gPhone->m_bCallerIDHiddenOnLastCall = false;
        }
    }
    lblCallerIDHidden->setVisible(m_callerIDHidden);

    updateCall();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CallWindow::onTimer);
    m_timer.start();

    if (g_pServer && !m_numberText.isEmpty() &&
        m_numberText == g_pServer->GetAccessCode(QStringLiteral("cmd_voicemail")))
        OnShowHideKeypadClicked();

    lblChat->setVisible(!(g_pServer && g_pServer->isFeatureDisabled(Server::FeatureChat)));
    widgetParticipants->hide();
    lblDropIndicator->setStyleSheet(
        QStringLiteral("font-size: 17px; font-style: italic; color: #AAAAAA;margin-top: 8px;margin-bottom: "
                       "12px;font-weight:100;font-family:%1;")
            .arg(QStringLiteral("Helvetica Neue")));
    lblAttachDialog->hide();
    keypad->showDTMFLabel();
}

CallWindow::~CallWindow()
{
    delete m_transferDialog;
    delete m_inviteDialog;
    delete m_messageBox.data();
}

void CallWindow::BuildForm()
{
    setFixedWidth(292);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 8);
    root->setSpacing(4);

    QHBoxLayout *top = nullptr;
    widgetTop = CreateModuleHeaderBar(this, &top);
    label = new QLabel(widgetTop);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    top->addWidget(label);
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
    for (QLabel *line : {static_cast<QLabel *>(lblCallerIDHidden), static_cast<QLabel *>(lblName), lblNumber,
                         lblStatus, lblQueue})
        texts->addWidget(line);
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

    widgetParticipants = new QWidget(this);
    widgetParticipants->setObjectName(QStringLiteral("widgetParticipants"));
    auto *participants = new QVBoxLayout(widgetParticipants);
    participants->setContentsMargins(0, 0, 0, 0);
    lblParticipants = new QLabel(widgetParticipants);
    lblParticipants->setObjectName(QStringLiteral("lblParticipants"));
    lblParticipants->setFixedHeight(30);
    listParticipants = new QListWidget(widgetParticipants);
    listParticipants->setObjectName(QStringLiteral("listParticipants"));
    listParticipants->setStyleSheet(QStringLiteral("background: transparent;"));
    listParticipants->setFocusPolicy(Qt::NoFocus);
    participants->addWidget(lblParticipants);
    participants->addWidget(listParticipants);
    root->addWidget(widgetParticipants);

    widgetButtons = new QWidget(this);
    widgetButtons->setObjectName(QStringLiteral("widgetButtons"));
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
    RetranslateForm();
}

void CallWindow::RetranslateForm()
{
    label->setText(tr("Ongoing Call"));
    lblTransfer->setToolTip(tr("Drag icon to start transfer"));
    lblInvite->setToolTip(tr("Invite people to the call"));
    lblChat->setToolTip(tr("Chat"));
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

Call *CallWindow::FindCall() const
{
    return gPhone ? gPhone->FindCall(m_callId) : nullptr;
}

void CallWindow::deleteDialog()
{
    m_deletion.Request();
    if (m_messageBox && m_messageBox->isVisible())
        m_messageBox->reject();
    if (m_transferDialog && m_transferDialog->isVisible())
        m_transferDialog->reject();
    if (m_inviteDialog && m_inviteDialog->isVisible())
        m_inviteDialog->reject();
    const QList<QDialog *> children = findChildren<QDialog *>();
    for (QDialog *child : children) {
        if (child->isVisible())
            child->reject();
    }
    m_timer.stop();
    if (Call *call = FindCall())
        call->disconnect(this);
    for (const QMetaObject::Connection &connection : qAsConst(m_conferenceConnections))
        QObject::disconnect(connection);
    m_conferenceConnections.clear();
    disconnect();
}

// ---------------------------------------------------------------------------
// Refresh

void CallWindow::updateCall()
{
    Call *call = FindCall();
    if (!call)
        return;

    label->setText(g_pPersonalDialer && g_pPersonalDialer->IsPersonalDialerCall(call->number) ? tr("Dialer Call")
                                                                                               : tr("Ongoing Call"));

    if (call->isConference && !m_conference) {
        if (AstConf *conf = call->getAstConf()) {
            m_conferenceConnections << connect(conf, &AstConf::participantsUpdated, this, &CallWindow::updateCall)
                                    << connect(conf, &AstConf::talkStatus, this, &CallWindow::conferenceTalkStatus);
        }
        QTimer::singleShot(100, this, &CallWindow::updateCall);
    }
    m_statusHighlight = false;
    m_conference = call->isConference != 0;

    m_agentInfo = call->agentInfo;
    const Agent *agent = OwnDynamicAgent();
    m_agentMode = agent != nullptr;
    const bool agentIdle = m_agentMode && !m_agentInfo.onCall;

    QString name;
    m_numberText = call->number;
    if (agentIdle) {
        m_numberText.clear();
    } else if (!m_numberText.isEmpty()) {
        name = call->name.compare(m_numberText, Qt::CaseInsensitive) == 0 ? QString() : call->name;
    } else {
        m_numberText = call->name.isEmpty() ? tr("Unknown") : call->name;
    }

    // 7-8.
    if (m_agentMode)
        UpdateAgentLabels(call, agent, name);
    else
        UpdateLabels(call, name);

    onTimer();
    m_actions = call->actions;
    UpdateButtons();
    updateRecordingState(qnpapi::RecordingState(call->getRecordState()));
    UpdateSwitchDevice(call);

    const CRM::ContactInfo *crm = call->getCrmContactInfo();
    if (crm && !m_conference) {
        m_crmAddress = crm->webpage;
        lblName->setToolTip(tr("Open contact details: %1").arg(call->name));
        lblName->setCursor(Qt::PointingHandCursor);
    } else {
        m_crmAddress.clear();
        lblName->setToolTip(QString());
        lblName->setCursor(Qt::ArrowCursor);
    }

    if (m_conference) {
        lblAvatar->setPixmap(QPixmap(QStringLiteral(":/images2/audioconf.png")));
        lblAvatar->setFixedSize(63, 58);
    } else {
        QPixmap avatar;
        if (const User *user = g_pServer ? g_pServer->FindUser(m_numberText) : nullptr)
            avatar = QPixmap::fromImage(user->GetAvatar());
        if (avatar.isNull())
            avatar = QPixmap(QStringLiteral(":/images2/default_avatar.png"));
        if (!avatar.isNull()) {
            avatar = avatar.scaled(70, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            addCircleMask(avatar);
        }
        lblAvatar->setPixmap(avatar);
        lblAvatar->setFixedSize(70, 70);
    }

    widgetParticipants->setVisible(m_conference);
    lblActivateDTMF->setVisible(!m_conference);

    UpdateParticipants(call);

    adjustSize();
    updateGeometry();
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

void CallWindow::UpdateParticipants(const Call *call)
{
    listParticipants->clear();
    m_participantRows.clear();
    if (!m_conference)
        return;
    int rowsHeight = 0;
    const QList<AstConf::Participant *> participants = call->getConfParticipants();
    for (AstConf::Participant *participant : participants) {
        auto *item = new QListWidgetItem(listParticipants);
        auto *row = new ParticipantWidget(listParticipants, participant, this);
        listParticipants->setItemWidget(item, row);
        item->setSizeHint(QSize(item->sizeHint().width(), row->sizeHint().height()));
        m_participantRows.insert(participant->uid, row);
        rowsHeight += row->sizeHint().height();
    }
    const int spacing = widgetParticipants->layout()->spacing();
    listParticipants->setFixedHeight(qMin(rowsHeight, kParticipantRowsMaxHeight) + 4);
    widgetParticipants->setFixedHeight(qMin(rowsHeight, kParticipantRowsMaxHeight) + lblParticipants->height() + 12 +
                                       qMax(spacing, 0));
}

void CallWindow::UpdateLabels(const Call *call, const QString &name)
{
    // Outside agent mode: the call's state and the remote-party lines.
    m_durationBase = call->stateChangedTime;
    m_statusText = call->stateText;
    lblStatus->setText(m_statusText);
    if (m_conference) {
        const AstConf *conf = call->getAstConf();
        lblNumber->setText(!conf || conf->dynamic ? QStringLiteral("#") + m_numberText
                                                  : tr("Ext: %1").arg(m_numberText));
        lblName->setText(name.isEmpty() ? tr("Conference Call") : name);
        lblName->show();
    } else if (m_agentInfo.id.isEmpty()) {
        const bool directoryUser = g_pServer && g_pServer->FindUser(m_numberText);
        lblNumber->setText(directoryUser ? tr("Ext: %1").arg(m_numberText) : m_numberText);
        lblName->setText(name);
        lblName->setVisible(!name.isEmpty());
    } else if (!name.isEmpty()) {
        lblName->setText(tr("%1 @ %2 Queue").arg(name, m_agentInfo.queue));
        lblNumber->setText(m_numberText);
        lblName->show();
    } else {
        lblNumber->setText(tr("%1 @ %2 Queue").arg(m_numberText, m_agentInfo.queue));
        lblName->hide();
    }
}

const Agent *CallWindow::OwnDynamicAgent() const
{
    if (!g_CallCenterManager || g_CallCenterManager->ownAgentId.isEmpty() ||
        g_CallCenterManager->ownAgentId != m_agentInfo.id)
        return nullptr;
    const Agent *agent = g_CallCenterManager->taveloAgent();
    if (!agent || agent->agent_type != 1 || agent->login_type != qnpapi::AgentDynamic)
        return nullptr;
    return agent;
}

void CallWindow::UpdateAgentLabels(const Call *call, const Agent *agent, const QString &name)
{
    // Status: the hold state, else on call, paused or idle.
    const bool paused = agent->paused;
    if (call->state == OnHold) {
        m_statusText = call->stateText;
    } else if (m_agentInfo.onCall) {
        m_statusText = tr("On Call");
    } else if (paused) {
        m_statusText = tr("Paused");
        m_durationBase = agent->paused_time;
        m_statusHighlight = true;
    } else {
        m_statusText = tr("Idle");
    }
    if (!m_agentInfo.onCall) {
        lblName->setText(tr("Agent: %1").arg(agent->name));
        lblNumber->setText(QStringLiteral("---"));
    } else if (!name.isEmpty()) {
        lblName->setText(tr("%1 @ %2 Queue").arg(name, m_agentInfo.queue));
        lblNumber->setText(m_numberText);
    } else {
        lblName->setText(tr("Agent: %1").arg(agent->name));
        lblNumber->setText(tr("%1 @ %2 Queue").arg(m_numberText, m_agentInfo.queue));
    }
    lblStatus->setText(m_statusText);
    // The duration counts from the last change of the agent's status.
    const QString previous = lblStatus->property("dynamic_agent_status").toString();
    if (!paused && (previous.isEmpty() || previous != m_statusText))
        m_durationBase = uint(QDateTime::currentSecsSinceEpoch());
    lblStatus->setProperty("dynamic_agent_status", m_statusText);
    lblName->show();
}

void CallWindow::PauseAgentRequested(QWidget *button)
{
    const Agent *agent = g_CallCenterManager ? g_CallCenterManager->taveloAgent() : nullptr;
    if (!agent) {
        MsgBoxError(tr("Agent not found."));
        return;
    }
    if (!agent->isLoggedIn()) {
        MsgBoxInformation(tr("Agent is not logged in."));
        return;
    }
    if (agent->paused) {
        g_CallCenterManager->pause(false, QString());
        return;
    }
    const QStringList reasons = g_CallCenterManager->pauseReasons;
    if (reasons.isEmpty()) {
        g_CallCenterManager->pause(true, QString());
        return;
    }
    m_pauseMenu->clear();
    for (const QString &reason : reasons) {
        connect(m_pauseMenu->addAction(reason), &QAction::triggered, this, [reason] {
            if (g_CallCenterManager)
                g_CallCenterManager->pause(true, reason);
        });
    }
    PopupBelow(m_pauseMenu, button);
}

void CallWindow::onTimer()
{
    const qint64 elapsed = QDateTime::currentSecsSinceEpoch() - qint64(m_durationBase);
    if (m_statusHighlight) {
        lblStatus->setStyleSheet(QStringLiteral("font-size: 13px; color: red;"));
    } else {
        lblStatus->setStyleSheet(QStringLiteral("font-size: 13px; color: #1588C9;"));
        lblStatus->setProperty("hold_color", 0);
    }
    lblStatus->setText(QStringLiteral("%1 (%2)").arg(m_statusText, ElapsedText(elapsed)));
    if (!m_conference)
        return;
    if (Call *call = FindCall()) {
        const QList<AstConf::Participant *> participants = call->getConfParticipants();
        for (AstConf::Participant *participant : participants) {
            ParticipantWidget *row = m_participantRows.value(participant->uid);
            if (row && row->isTalking()) {
                ++participant->speakTime;
                row->updateSpeakTime(participant->speakTime);
            }
        }
    }
}

void CallWindow::updateRecordingState(qnpapi::RecordingState state)
{
    const int value = int(state);
    if (value == 0) {
        lblRecStatus->setPixmap(QPixmap(QStringLiteral(":/images2/record_new.png")));
        lblRecStatus->setToolTip(tr("This call is not recorded"));
        lblStartRec->setPixmap(QPixmap(QStringLiteral(":/images2/play_32_new.png")));
        lblStartRec->setToolTip(tr("Start call recording"));
        lblPauseRec->hide();
    } else if (value == 2) {
        lblRecStatus->setPixmap(QPixmap(QStringLiteral(":/images2/away_im_new.png")));
        lblRecStatus->setToolTip(tr("Call recording is paused"));
        lblStartRec->setPixmap(QPixmap(QStringLiteral(":/images2/stop_24_new.png")));
        lblStartRec->setToolTip(tr("Stop call recording"));
        lblPauseRec->setPixmap(QPixmap(QStringLiteral(":/images2/play_32_new.png")));
        lblPauseRec->setToolTip(tr("Resume call recording."));
        lblPauseRec->show();
    } else {
        lblRecStatus->setPixmap(QPixmap(QStringLiteral(":/images2/redled_new.png")));
        lblRecStatus->setToolTip(tr("Call is being recorded"));
        lblStartRec->setPixmap(QPixmap(QStringLiteral(":/images2/stop_24_new.png")));
        lblStartRec->setToolTip(tr("Stop call recording"));
        lblPauseRec->setPixmap(QPixmap(QStringLiteral(":/images2/pause_24_new.png")));
        lblPauseRec->setToolTip(tr("Pause call recording."));
        lblPauseRec->show();
    }
}

void CallWindow::conferenceLeave(AstConf *conf)
{
    Q_UNUSED(conf)
    for (const QMetaObject::Connection &connection : qAsConst(m_conferenceConnections))
        QObject::disconnect(connection);
    m_conferenceConnections.clear();
}

void CallWindow::conferenceTalkStatus(QString uid, bool talking)
{
    for (ParticipantWidget *row : qAsConst(m_participantRows))
        row->setTalking(talking, uid);
}

void CallWindow::OnError(QString msg)
{
    MsgBoxError(msg);
}

// ---------------------------------------------------------------------------
// Buttons

void CallWindow::UpdateButtons()
{
    BtnAnswer->setStyleSheet(QString());
    if (m_actions.contains(Call::Answer)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("ANSWER"));
        BtnAnswer->setProperty("action", int(Call::Answer));
    } else if (m_actions.contains(Call::Mute)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("MUTE"));
        BtnAnswer->setProperty("action", int(Call::Mute));
    } else if (m_actions.contains(Call::Unmute)) {
        BtnAnswer->setEnabled(true);
        BtnAnswer->setText(tr("UN-MUTE"));
        BtnAnswer->setProperty("action", int(Call::Unmute));
        BtnAnswer->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        BtnAnswer->setEnabled(false);
    }

    const Call *call = FindCall();
    const bool atxfer = call && call->atxferInProgress;
    if (atxfer == m_attendedTransferMode) {
        if (!atxfer)
            BtnHangup->setText(m_actions.contains(Call::Reject) ? tr("REJECT") : tr("HANGUP"));
    } else if (atxfer) {
        m_attendedTransferMode = true;
        buttonsLayout->removeWidget(BtnTransfer);
        BtnTransfer->hide();
        buttonsLayout->removeWidget(BtnHangup);
        buttonsLayout->addWidget(BtnHangup, 1, 1, 1, 2);
        BtnHangup->setText(tr("END CALL / ATXFER"));
    } else {
        m_attendedTransferMode = false;
        buttonsLayout->removeWidget(BtnHangup);
        buttonsLayout->addWidget(BtnHangup, 1, 1);
        buttonsLayout->addWidget(BtnTransfer, 1, 2);
        BtnHangup->setText(tr("HANGUP"));
        BtnTransfer->show();
    }

    if (m_agentMode && !m_agentInfo.onCall) {
        BtnTransfer->setEnabled(false);
        BtnVoicemail->setEnabled(true);
        BtnPark->setEnabled(false);
    } else {
        const bool transferAllowed = m_actions.contains(Call::Transfer) && !m_attendedTransferMode;
        BtnTransfer->setEnabled(transferAllowed);
        BtnVoicemail->setEnabled(transferAllowed);
        BtnPark->setEnabled(m_actions.contains(Call::Park) && !m_attendedTransferMode);
    }
    lblTransfer->hide();

    BtnSwitchDevice->setEnabled(!m_attendedTransferMode && m_actions.contains(Call::SwitchDevice));

    if (m_actions.contains(Call::Hold)) {
        BtnHold->setText(tr("HOLD"));
        BtnHold->setEnabled(true);
        BtnHold->setProperty("action", int(Call::Hold));
    } else if (m_actions.contains(Call::Resume)) {
        BtnHold->setText(tr("RESUME"));
        BtnHold->setEnabled(true);
        BtnHold->setProperty("action", int(Call::Resume));
        m_statusHighlight = true;
    } else {
        BtnHold->setText(tr("HOLD"));
        BtnHold->setEnabled(false);
    }

    if (m_actions.contains(Call::AnswerVideo)) {
        BtnAnswer->setText(tr("AUDIO"));
        BtnVideo->show();
    } else {
        if (!BtnVideo->isHidden())
            BtnVideo->hide();
        if (BtnAnswer->text() == tr("AUDIO"))
            BtnAnswer->setText(tr("ANSWER"));
    }

    // 7. The dynamic agent's own call: log-off and pause.
    if (m_agentMode) {
        if (m_attendedTransferMode)
            BtnHangup->setText(tr("END CALL / AtXfer"));
        else
            BtnHangup->setText(m_agentInfo.onCall ? tr("HANGUP") : tr("LOGOFF"));
        const Agent *agent = OwnDynamicAgent();
        BtnVoicemail->setText(agent && agent->paused ? tr("UNPAUSE") : tr("PAUSE"));
        if (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAgentPause))
            BtnVoicemail->setEnabled(false);
    } else {
        BtnVoicemail->setText(tr("VOICEMAIL"));
    }
}

void CallWindow::UpdateSwitchDevice(const Call *call)
{
    QString device;
    QString colour;
    QString tooltip;
    if (call->getDevice() == 0) {
        device = tr("SOFTPHONE");
        tooltip = tr("You are currently talking on the softphone. Click here to switch device.");
    } else if (call->ownDeviceLeg) {
        device = tr("CALLBACK");
        colour = QStringLiteral("color: red;");
        tooltip = tr("You are currently talking using callback. Click here to switch device.");
    } else {
        device = tr("DESKPHONE");
        tooltip = tr("You are currently talking on the deskphone. Click here to switch device.");
    }
    QString text = QStringLiteral("<html><head/><body><p><span style=\" font-size:10px; %COLOR%\">%DEVICE% "
                                  "</span><img src=\":/images2/switch phone.png\"/></p></body></html>");
    text.replace(QLatin1String("%COLOR%"), colour);
    text.replace(QLatin1String("%DEVICE%"), device);
    BtnSwitchDevice->setText(text);
    BtnSwitchDevice->setToolTip(tooltip);
}

void CallWindow::PopupBelow(QMenu *menu, QWidget *button)
{
    const QPoint below = button->pos() + QPoint(2, button->height() + 2);
    const QPoint global = button->parentWidget() ? button->parentWidget()->mapToGlobal(below) : below;
    menu->popup(global);
}

void CallWindow::OnButtonClicked()
{
    QObject *source = sender();
    Call *call = FindCall();
    if (!call) {
        MsgBoxError(tr("Internal error: call not found."));
        return;
    }

    if (source == BtnAnswer) {
        const int action = BtnAnswer->property("action").toInt();
        if (action != Call::Answer) {
            gPhone->muteMicrophone(action == Call::Mute, false);
        } else if (m_actions.contains(Call::AnswerOnSoftphone) && m_actions.contains(Call::AnswerOnPolycom)) {
            PopupBelow(m_answerMenu, BtnAnswer);
        } else {
            call->answer(false);
        }
    } else if (source == m_answerOnSoftphone) {
        call->answerOnSoftphone();
    } else if (source == m_answerOnPolycom) {
        call->answerOnPolycom();
    } else if (source == BtnVideo) {
        if (Softphone::VideoAvailable()) {
            if (g_pVideoDialog)
                g_pVideoDialog->show();
            call->answer(true);
        } else {
            MsgBoxError(tr("Video call can't be established. SDL error: %1. Please try audio call.")
                            .arg(Softphone::m_SDLError));
        }
    } else if (source == BtnHangup) {
        if (m_attendedTransferMode)
            PopupBelow(m_atxferMenu, BtnHangup);
        else
            call->hangup();
    } else if (source == BtnTransfer) {
        transfer();
    } else if (source == BtnVoicemail && m_agentMode) {
        PauseAgentRequested(BtnVoicemail);
    } else if (source == BtnVoicemail) {
        const QString code = g_pServer ? g_pServer->GetAccessCode(QStringLiteral("cmd_vm_transfer")) : QString();
        call->transfer(code + (g_pServer ? g_pServer->GetUsername(false) : QString()), false);
    } else if (source == BtnPark) {
        Park(call);
    } else if (source == BtnHold) {
        if (BtnHold->property("action").toInt() == Call::Hold)
            call->hold();
        else
            call->resume();
    } else if (source == BtnSwitchDevice) {
        switchDevice();
    } else if (source == lblStartRec) {
        call->startRecording(call->getRecordState() == 0);
    } else if (source == lblPauseRec) {
        const int state = call->getRecordState();
        if (state == 0)
            MsgBoxInformation(tr("This call is not being recorded."));
        else
            call->pauseRecording(state == 1);
    } else if (source == m_endCall) {
        call->cancelAtxfer();
        QPointer<Call> guarded(call);
        QTimer::singleShot(kEndCallHangupDelayMs, call, [guarded] {
            if (guarded)
                guarded->hangup();
        });
    } else if (source == m_cancelAtxfer) {
        call->cancelAtxfer();
    } else if (source == m_completeAtxfer) {
        call->completeAtxfer();
    } else if (source == lblVolume || source == lblHideVolume) {
        widgetVolume->setVisible(widgetVolume->isHidden());
        lblVolume->setToolTip(!widgetVolume->isHidden() ? tr("Hide volume controls") : tr("Adjust volume"));
    }
}

int CallWindow::FreeSlots(uint first, uint last, int occupied)
{
    return int(last) - int(first) + 1 - occupied;
}

int CallWindow::OccupiedSlots(const ParkingLot &lot)
{
    return g_pParkingDialog ? int(g_pParkingDialog->GetOccupiedLotsCount().value(lot.ext)) : 0;
}

QString CallWindow::ParkingLotText(const ParkingLot &lot, int lotIndex)
{
    Q_UNUSED(lotIndex)
    return tr("%1 (ext: %2, free slots: %3)")
        .arg(lot.name, lot.ext)
        .arg(FreeSlots(lot.start, lot.end, OccupiedSlots(lot)));
}

void CallWindow::Park(Call *call)
{
    const QList<ParkingLot> lots = g_pServer ? g_pServer->GetParkingLots() : QList<ParkingLot>();
    if (lots.size() <= 1) {
        call->park(QString());
        return;
    }
    // 2-3.
    m_parkingMenu->clear();
    const QString prefix = g_pServer->IsTenantMode()
                               ? QStringLiteral("parkinglot_t%1_").arg(g_pServer->GetTenantCode())
                               : QStringLiteral("parkinglot_");
    for (int i = 0; i < lots.size(); ++i) {
        QAction *item = m_parkingMenu->addAction(ParkingLotText(lots.at(i), i));
        item->setProperty("parkinglot", i == 0 ? QString() : prefix + lots.at(i).ext);
        connect(item, &QAction::triggered, this, &CallWindow::OnParkingLotClicked);
    }
    PopupBelow(m_parkingMenu, BtnPark);
}

void CallWindow::OnParkingLotClicked()
{
    const QObject *item = sender();
    Call *call = FindCall();
    if (!call || !item)
        return;
    call->park(item->property("parkinglot").toString());
}

void CallWindow::RefreshParkingLotsPopup()
{
    if (isVisible() && g_bLeastFormsRecord)
        ++m_parkingRefreshCount;
    const QList<ParkingLot> lots = g_pServer ? g_pServer->GetParkingLots() : QList<ParkingLot>();
    const QList<QAction *> items = m_parkingMenu->actions();
    if (!m_parkingMenu->isVisible() || items.size() != lots.size())
        return;
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setText(ParkingLotText(lots.at(i), i));
}

void CallWindow::switchDevice()
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxError(tr("Call not found."));
        return;
    }
    call->switchDevice();
}

void CallWindow::OnVolumeSliderChanged()
{
    const QObject *slider = sender();
    SipStack *stack = gSoftphone ? gSoftphone->Stack() : nullptr;
    if (slider == volumeSliderSpeaker) {
        if (stack)
            stack->SetSpeakerLevel(volumeSliderSpeaker->value() / 100.0);
        SetSettingsValue(QStringLiteral("tx_level2"), volumeSliderSpeaker->value());
    } else if (slider == volumeSliderMic) {
        if (stack && !gSoftphone->IsMuted())
            stack->SetMicLevel(volumeSliderMic->value() / 100.0);
        SetSettingsValue(QStringLiteral("rx_level2"), volumeSliderMic->value());
    }
}

void CallWindow::OnShowHideKeypadClicked()
{
    // isHidden, not isVisible: the window itself may not be shown yet.
    keypad->setVisible(keypad->isHidden());
    if (!keypad->isHidden()) {
        lblShowKeypad->setToolTip(tr("Hide keypad"));
        lblShowKeypad->setIcon(QIcon(QStringLiteral(":/images2/dialpad-up.png")));
    } else {
        lblShowKeypad->setToolTip(tr("Show keypad"));
        lblShowKeypad->setIcon(QIcon(QStringLiteral(":/images2/dialpad.png")));
    }
    updateCall();
}

void CallWindow::OnKeypadClicked(QString text)
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->sendDTMF(text);
    keypad->updateDTMFLabel(text);
}

void CallWindow::OnCloseMessageBoxButtonClicked(QAbstractButton *button)
{
    activateWindow();
    if (button == m_hangupConfirmation->button(QMessageBox::Yes))
        BtnHangup->click();
}

QMessageBox::StandardButton CallWindow::ShowBox(int icon, const QString &text)
{
    if (m_messageBox && m_messageBox->isVisible())
        return QMessageBox::Cancel;
    delete m_messageBox.data();
    m_messageBox = new QMessageBox(QMessageBox::Icon(icon), DisplayName(), text, QMessageBox::Ok);
    m_messageBox->setObjectName(QStringLiteral("callWindowMessageBox"));
    QPointer<QMessageBox> box = m_messageBox;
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

// ---------------------------------------------------------------------------
// Transfer, drag and drop, invite, chat

void CallWindow::transfer()
{
    m_transferDialog->initTransfer(m_callId);
    const ModalLoop loop(m_deletion);
    if (m_transferDialog->exec() != QDialog::Accepted || loop.ended())
        return;
    // 2. The dialog ran its own event loop: the call is looked up again.
    const int kind = m_transferDialog->GetTransferType();
    if (kind == 0 || kind == 3 || kind == 4) {
        Call *call = FindCall();
        if (m_transferDialog->m_bSupervised) {
            if (call)
                call->transfer(m_transferDialog->m_TransferNumber, true);
        } else if (call) {
            call->transfer(m_transferDialog->m_TransferNumber, false);
        } else {
            MsgBoxError(tr("Call not found."));
        }
    } else if (kind == 1) {
        Call *other = gPhone ? gPhone->FindCall(m_transferDialog->GetOtherCallID()) : nullptr;
        if (other)
            other->add(QStringList(), QStringList{m_callId});
        else
            MsgBoxError(tr("Could not join calls. Internal error."));
    } else if (kind == 2) {
        switchDevice();
    }
}

QString CallWindow::DragPayload(const QString &callId)
{
    return QStringLiteral("transfer_call | %1").arg(callId);
}

void CallWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->pos();
}

void CallWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!BtnTransfer->isEnabled() || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->pos() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;

    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setText(DragPayload(m_callId));
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap(QStringLiteral(":/images2/transfer_call_new.png")));
    m_bSupervisedTransferDragOperationActive = true;
    m_ownDragRunning = true;
    m_deletion.Hold();
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(true, this);
    drag->exec(Qt::MoveAction);
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(false, this);
    delete drag;
    m_bSupervisedTransferDragOperationActive = false;
    m_ownDragRunning = false;
    // The people lists draw transfer targets while the drag runs; they learn that it ended.
    if (g_pContactsView && g_pContactsView->metaObject()->indexOfMethod("OnDropTransferFinished()") >= 0)
        QMetaObject::invokeMethod(g_pContactsView, "OnDropTransferFinished", Qt::DirectConnection);
    m_deletion.Release();
}

void CallWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
    else
        event->ignore();
}

Call *CallWindow::CallToAddInto()
{
    if (m_agentMode && !m_agentInfo.onCall) {
        MsgBoxInformation(tr("You can use this option only while you are on call with someone."));
        return nullptr;
    }
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return nullptr;
    }
    if (call->isEnteringConference()) {
        MsgBoxInformation(tr("You can not use this option until you've joined the conference"));
        return nullptr;
    }
    return call;
}

bool CallWindow::CollectDrop(const QStringList &items, QStringList *numbers, QStringList *calls)
{
    for (const QString &item : items) {
        const QStringList parts = item.split(QStringLiteral(" | "));
        if (parts.size() < 2)
            return false;
        const QString &kind = parts.at(0);
        const QString &id = parts.at(1);
        if (kind == QLatin1String("user")) {
            if (!g_pServer || !g_pServer->FindUser(id))
                return false;
            numbers->append(id);
        } else if (kind == QLatin1String("contact")) {
            const Contact *contact = g_pContactManager ? g_pContactManager->FindContact(id) : nullptr;
            if (!contact)
                continue;
            if (contact->numbers.isEmpty()) {
                MsgBoxInformation(tr("Contact does not have phone numbers."));
                return false;
            }
            QString number;
            if (contact->numbers.size() == 1) {
                number = contact->numbers.first();
            } else {
                QMenu chooser(this);
                for (auto it = contact->numbers.constBegin(); it != contact->numbers.constEnd(); ++it)
                    chooser.addAction(QStringLiteral("%1 (%2)").arg(it.value(), it.key()));
                const ModalLoop loop(m_deletion);
                const QAction *chosen = chooser.exec(QCursor::pos());
                // The call may have ended while the menu was open.
                if (!chosen || loop.ended())
                    return false;
                number = chosen->text().left(chosen->text().lastIndexOf(QLatin1String(" (")));
            }
            PhoneUtils::FormatNumber(number);
            numbers->append(number);
        } else if (kind == QLatin1String("transfer_call")) {
            calls->append(id);
            break;
        }
    }
    return true;
}

void CallWindow::dropEvent(QDropEvent *event)
{
    if (event->source() == this)
        return;
    // 3-4.
    if (!CallToAddInto())
        return;
    // 5-6.
    event->acceptProposedAction();
    AddDroppedItems(GetDraggedUsers(event->mimeData()));
}

void CallWindow::AddDroppedItems(const QStringList &items)
{
    QStringList numbers;
    QStringList calls;
    if (!CollectDrop(items, &numbers, &calls))
        return;
    // A chooser menu or a box may have run: the call is looked up again.
    if (Call *again = FindCall())
        again->add(numbers, calls);
}

void CallWindow::invite(const QString &number)
{
    Call *call = FindCall();
    if (!call) {
        MsgBoxInformation(tr("Call not found."));
        return;
    }
    call->add(QStringList{number}, QStringList());
}

void CallWindow::OnInvite()
{
    // 1-2.
    if (!CallToAddInto())
        return;
    // The window's invitation dialog, kept between uses: it shows the number
    // typed the time before.
    if (!m_inviteDialog)
        m_inviteDialog = new MeetmeInviteDialog(nullptr);
    const ModalLoop loop(m_deletion);
    const bool accepted = m_inviteDialog->exec() == QDialog::Accepted;
    // The call may have ended while the dialog was open: nothing is added then.
    if (!accepted || loop.ended())
        return;
    QString number;
    QString name;
    bool external = false;
    m_inviteDialog->GetInputFields(number, name, external);
    PhoneUtils::FormatNumber(number);
    if (number.isEmpty()) {
        MsgBoxInformation(tr("The phone number is invalid."));
        return;
    }
    invite(number);
}

void CallWindow::OnChat()
{
    if (m_numberText.isEmpty()) {
        MsgBoxInformation(tr("Remote party is not available."));
        return;
    }
    JabberClient *jabber = g_pServer ? g_pServer->jabberClient() : nullptr;
    if (!jabber || !jabber->isRunning()) {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."));
        return;
    }
    if (m_conference) {
        Call *call = FindCall();
        if (!call) {
            MsgBoxError(tr("Call not found."));
            return;
        }
        QStringList extensions;
        const QList<AstConf::Participant *> participants = call->getConfParticipants();
        for (const AstConf::Participant *participant : participants) {
            const User *user = g_pServer->FindUser(participant->number);
            if (user && user->IsJabberOnline() && !g_pServer->IsOurUser(participant->number))
                extensions << participant->number;
        }
        if (extensions.isEmpty()) {
            MsgBoxInformation(tr("There are no users available for group chat."));
            return;
        }
        if (g_pChatWindow)
            g_pChatWindow->BringToFront();
        QMetaObject::invokeMethod(jabber, "createMUC", Qt::QueuedConnection, Q_ARG(QStringList, extensions));
        return;
    }
    if (!g_pServer->FindUser(m_numberText)) {
        MsgBoxInformation(tr("User not found."));
        return;
    }
    // An open conversation comes to the front; otherwise the chat engine starts one.
    if (g_pChatWindow && g_pChatWindow->SelectConversation(m_numberText, false))
        return;
    QMetaObject::invokeMethod(jabber, "startNewMessageSession", Qt::QueuedConnection, Q_ARG(QString, m_numberText));
}

void CallWindow::OnContactNameClicked()
{
    // The CRM opens only web pages of its service.
    if (!m_crmAddress.isEmpty() && g_pCRM)
        g_pCRM->OpenContactRecord(m_crmAddress);
}

// ---------------------------------------------------------------------------
// Remote DTMF

bool CallWindow::IsRemoteDTMFEnabled() const
{
    return lblActivateDTMF->property("activated").toBool();
}

void CallWindow::SetRemoteDTMFEnabled(bool enabled)
{
    if (!enabled) {
        DisableRemoteDTMF();
        return;
    }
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
    if (!g_pServer || g_pServer->GetQNProxyProtocolVersion() < 5.3) {
        MsgBoxError(tr("Your server does not support 'Remote DTMF' feature. Please contact your Administrator."));
        return;
    }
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
    if (g_pDTMFRemoteInput)
        g_pDTMFRemoteInput->startRemoteDTMFInput(call->getAstUid(), party);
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
    if (text.size() == 1 && (text.at(0).isDigit() || text == QLatin1String("*") || text == QLatin1String("#"))) {
        OnKeypadClicked(text);
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return;
    QTaveloDialog::keyPressEvent(event);
}

void CallWindow::closeEvent(QCloseEvent *event)
{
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
    QTimer::singleShot(0, this, &CallWindow::updateCall);
}

void CallWindow::changeEvent(QEvent *event)
{
    QTaveloDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        RetranslateForm();
        updateCall();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
               GetSettingsValue(QStringLiteral("activate_app_on_inbound_call"), 0).toInt() == 1) {
        if (gModuleWindowManager) {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window != this && window->isVisible() && qobject_cast<QTaveloDialog *>(window))
                    window->raise();
            }
        }
    }
}
