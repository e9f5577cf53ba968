// The call window's refresh from its call: the labels, the agent's lines, the participants, the clock and the recording marks.

#include "ui/calls/callwindow.h"

#include "core/callcenter/callcentermanager.h"
#include "core/crm/crm.h"
#include "core/base/desktophelpers.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/calls/participantwidget.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/modules/personaldialer.h"

// Qt
#include <QDateTime>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>

namespace {

// Upper limit in pixels for the participants' rows; UpdateParticipants() stops growing the list
// there, so a large conference does not stretch the window without end.
constexpr int kParticipantRowsMaxHeight = 300;

// Formats seconds as hours, minutes and seconds: 3725 gives "1:02:05". Hours are not wrapped into
// days, so 90000 gives "25:00:00". A start time ahead of the local clock yields a negative value,
// which is shown as zero.
QString ElapsedText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

} // namespace

// Refreshes the whole window from its call, in an order that matters: agent data first, then the
// labels that depend on it, then the clock, the actions and the buttons. Without a call it returns
// and leaves the window as it was.
void CallWindow::updateCall()
{
    Call *call = FindCall();
    if (!call)
        return;
    // Ringing, the window floats on top of the client's other windows (the
    // window manager keeps a transient window just above its main window
    // otherwise, under whatever window the user works in); answered, it
    // follows the user's setting again.
    UpdateAlwaysOnTop();

    label->setText(g_pPersonalDialer && g_pPersonalDialer->IsPersonalDialerCall(call->number) ? tr("Dialer Call")
                                                                                               : tr("Ongoing Call"));

    // m_conference still holds the value of the previous refresh, so this block runs only when the
    // call has just become a conference. Updating the flag earlier would skip the connections; not
    // updating it would connect the signals again at each refresh.
    if (call->isConference && !m_conference) {
        if (AstConf *conf = call->getAstConf()) {
            m_conferenceConnections << connect(conf, &AstConf::participantsUpdated, this, &CallWindow::updateCall)
                                    << connect(conf, &AstConf::talkStatus, this, &CallWindow::conferenceTalkStatus);
        }
        // A second refresh shortly afterwards picks up conference data that was not there yet. It
        // does not schedule another one, because m_conference is true by then.
        QTimer::singleShot(100, this, &CallWindow::updateCall);
    }
    // Cleared before the labels and buttons are updated, since UpdateAgentLabels() sets it for a
    // paused agent and UpdateButtons() for a call that can be resumed.
    m_statusHighlight = false;
    m_conference = call->isConference != 0;

    // Must be copied before OwnDynamicAgent() runs, because that method compares m_agentInfo.id
    // with the user's own agent.
    m_agentInfo = call->agentInfo;
    const Agent *agent = OwnDynamicAgent();
    m_agentMode = agent != nullptr;
    const bool agentIdle = m_agentMode && !m_agentInfo.onCall;

    QString name;
    m_numberText = call->number;
    if (agentIdle) {
        m_numberText.clear();
    } else if (!m_numberText.isEmpty()) {
        // A name equal to the number is dropped so that the same text does not appear twice. With
        // no number at all, the name takes the number's place in m_numberText and the name line
        // stays empty. The avatar lookup and OnChat() use m_numberText too.
        name = call->name.compare(m_numberText, Qt::CaseInsensitive) == 0 ? QString() : call->name;
    } else {
        m_numberText = call->name.isEmpty() ? tr("Unknown") : call->name;
    }

    // 7-8.
    if (m_agentMode)
        UpdateAgentLabels(call, agent, name);
    else
        UpdateLabels(call, name);

    // The label methods have just written the bare status text; this adds the duration at once
    // instead of leaving it out until the timer next runs.
    onTimer();
    // Has to be stored before UpdateButtons(), which reads only this copy to decide what the
    // buttons offer.
    m_actions = call->actions;
    UpdateButtons();
    updateRecordingState(qnpapi::RecordingState(call->getRecordState()));
    UpdateSwitchDevice(call);

    const CRM::ContactInfo *crm = call->getCrmContactInfo();
    if (crm && !m_conference) {
        // The address makes the name clickable: OnContactNameClicked() does nothing while it is
        // empty, as it is for a conference or an unknown contact.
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
        // The picture is looked up by the displayed number, with the default one for strangers and
        // for users without a picture. Scaling keeps the proportions, so 140 x 70 becomes 70 x 35
        // inside the fixed 70 x 70 label.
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

    // Runs after the widgets were shown, hidden and filled, so that the window manager places the
    // call windows by their new size.
    adjustSize();
    updateGeometry();
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

// Builds the list anew at each refresh. m_participantRows points at the row widgets of the list,
// so both are emptied together; a kept entry would refer to a row that is gone. Outside a
// conference both stay empty.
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
        // The row's whole hint: a hint without a width is no hint at all to
        // the list, which then gives the row the height of a line of text.
        const QSize hint = row->sizeHint();
        item->setSizeHint(hint);
        m_participantRows.insert(participant->uid, row);
        rowsHeight += hint.height();
    }
    const int spacing = widgetParticipants->layout()->spacing();
    // Four rows of 40 pixels give a list of 164; ten rows would need 400, are cut to 300 and give
    // 304. The surrounding widget adds the heading's height, 12 and the layout spacing, where a
    // negative spacing counts as 0.
    listParticipants->setFixedHeight(qMin(rowsHeight, kParticipantRowsMaxHeight) + 4);
    widgetParticipants->setFixedHeight(qMin(rowsHeight, kParticipantRowsMaxHeight) + lblParticipants->height() + 12 +
                                       qMax(spacing, 0));
}

// Distinguishes a conference, a call outside a queue, and a queue call with or without a name. The
// name line is shown or hidden explicitly in each case, because an earlier refresh may have left
// it either way.
void CallWindow::UpdateLabels(const Call *call, const QString &name)
{
    // Outside agent mode: the call's state and the remote-party lines.
    m_durationBase = call->stateChangedTime;
    m_statusText = call->stateText;
    lblStatus->setText(m_statusText);
    if (m_conference) {
        const AstConf *conf = call->getAstConf();
        // A dynamic conference, or one whose data has not arrived, shows its number with "#";
        // another one is shown as an extension.
        lblNumber->setText(!conf || conf->dynamic ? QStringLiteral("#") + m_numberText
                                                  : tr("Ext: %1").arg(m_numberText));
        lblName->setText(name.isEmpty() ? tr("Conference Call") : name);
        lblName->show();
    } else if (m_agentInfo.id.isEmpty()) {
        // A number found in the server's directory is a colleague and is labelled as an extension;
        // other numbers are shown as they are.
        const bool directoryUser = g_pServer && g_pServer->FindUser(m_numberText);
        lblNumber->setText(directoryUser ? tr("Ext: %1").arg(m_numberText) : m_numberText);
        lblName->setText(name);
        lblName->setVisible(!name.isEmpty());
    } else if (!name.isEmpty()) {
        lblName->setText(tr("%1 @ %2 Queue").arg(name, m_agentInfo.queue));
        lblNumber->setText(m_numberText);
        lblName->show();
    } else {
        // Without a name the queue moves to the number line, as in "5551234 @ Sales Queue", and
        // the name line is hidden.
        lblNumber->setText(tr("%1 @ %2 Queue").arg(m_numberText, m_agentInfo.queue));
        lblName->hide();
    }
}

// Returns the user's own agent if this call belongs to it and it is logged in dynamically,
// otherwise null. updateCall() turns the result into m_agentMode, so these conditions decide
// whether the window offers pause and log-off.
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

// The agent must not be null, which updateCall() ensures by calling this only in agent mode. Hold
// comes before on call, and on call before paused, so an agent who is paused but talking is shown
// as "On Call".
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
        // A pause is timed from the moment stored with the agent, so refreshing the window does
        // not restart its clock.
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
    // The label's property remembers the status of the previous refresh. The clock restarts only
    // when the status differs: "Idle" to "On Call" starts at zero, while "On Call" twice keeps
    // running. The comparison has to come before the new value is stored below.
    if (!paused && (previous.isEmpty() || previous != m_statusText))
        m_durationBase = uint(QDateTime::currentSecsSinceEpoch());
    lblStatus->setProperty("dynamic_agent_status", m_statusText);
    lblName->show();
}

// Switches between pause and work. A paused agent resumes at once and an agent without configured
// reasons is paused at once; otherwise a menu below the button asks for the reason and the pause
// follows from the choice.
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
        // The reason is captured by value because the menu is used after this loop has ended. The
        // manager is tested again for the same cause: it may have gone while the menu was open.
        connect(m_pauseMenu->addAction(reason), &QAction::triggered, this, [reason] {
            if (g_CallCenterManager)
                g_CallCenterManager->pause(true, reason);
        });
    }
    PopupBelow(m_pauseMenu, button);
}

// Redraws the status with its duration. The time is worked out from the clock and m_durationBase
// and not counted up, so a late or missed run causes no drift.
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
                // The count is kept on the participant and not on the row, because
                // UpdateParticipants() replaces the rows at each refresh. A participant who has no
                // row yet is skipped.
                ++participant->speakTime;
                row->updateSpeakTime(participant->speakTime);
            }
        }
    }
}

// State 0 is no recording, 2 is a paused one, and any other value is shown as running. The icons
// match what OnButtonClicked() does in the same state: lblStartRec starts at 0 and stops
// otherwise, and lblPauseRec is hidden when there is nothing to pause.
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

// Drops the connections that updateCall() made for the conference, using the stored handles, so
// other connections of the window remain. The list is cleared so that the next conference starts
// with a fresh set.
void CallWindow::conferenceLeave(AstConf *conf)
{
    Q_UNUSED(conf)
    for (const QMetaObject::Connection &connection : qAsConst(m_conferenceConnections))
        QObject::disconnect(connection);
    m_conferenceConnections.clear();
}

// The rows are not filtered here: each gets the uid along with the flag and has to compare it with
// its own participant.
void CallWindow::conferenceTalkStatus(QString uid, bool talking)
{
    for (ParticipantWidget *row : qAsConst(m_participantRows))
        row->setTalking(talking, uid);
}

void CallWindow::OnError(QString msg)
{
    MsgBoxError(msg);
}
