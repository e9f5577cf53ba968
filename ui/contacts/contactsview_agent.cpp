// The agent strip of the contacts page: the own call-centre agent's state
// and pause clock under the header, and the agent menu (log in as callback
// or dynamic agent, log off, pause with a reason, un-pause). Every command
// goes to the call-centre manager; the strip changes only when the manager
// reports the agent's new state.

#include "ui/contacts/contactsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMovie>

namespace {

// Red serves two states, logged off and paused; the blue style below serves the logged-in text and
// the running pause clock.
const QString kLoggedOffStyle = QStringLiteral("color: red; font-size: 12px;");
const QString kLoggedInStyle = QStringLiteral("color: #1588C9; font-size: 12px;");

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Null without a manager or without an own agent. The pointer is fetched anew at each use and
// never stored in the view, so every caller tests it first.
Agent *OwnAgent()
{
    return g_CallCenterManager ? g_CallCenterManager->taveloAgent() : nullptr;
}

} // namespace

QString ContactsView::AgentPauseClock(quint32 seconds)
{
    return FormatTime(int(seconds), true, QString(), true);
}

// Must run once, before the other agent methods: they use these actions, the submenu and the movie
// without a null test, and a second call would add every entry again.
void ContactsView::BuildAgentMenu()
{
    m_agentCallbackLogin = m_agentMenu.addAction(tr("Login as Callback agent"));
    m_agentDynamicLogin = m_agentMenu.addAction(tr("Login as Dynamic agent"));
    // Two entries carry the same text, but UpdateAgentDeviceMenu shows just one of them: the plain
    // entry, or this submenu when there are several devices to choose from.
    m_agentDynamicMenu = m_agentMenu.addMenu(tr("Login as Dynamic agent"));
    m_agentDynamicMenu->menuAction()->setVisible(false);
    m_agentLogoff = m_agentMenu.addAction(tr("Logoff agent"));
    m_agentPauseReasons.setTitle(tr("Pause"));
    m_agentPause = m_agentMenu.addAction(tr("Pause"));
    m_agentUnpause = m_agentMenu.addAction(tr("Un-pause"));
    // One slot serves all three entries and tells them apart by sender().
    for (QAction *action : {m_agentCallbackLogin, m_agentDynamicLogin, m_agentLogoff})
        connect(action, &QAction::triggered, this, &ContactsView::OnAgentLoginClicked);
    connect(m_agentPause, &QAction::triggered, this, &ContactsView::OnAgentPauseReasonClicked);
    connect(m_agentUnpause, &QAction::triggered, this, &ContactsView::OnAgentUnpauseClicked);
    // Half a second rather than a whole one, so that a change of the second shows with little
    // delay even when a tick comes late.
    m_agentPauseTimer.setInterval(500);
    // QLabel does not take ownership of a movie set on it, so the view is its parent and deletes
    // it.
    m_agentPauseMovie = new QMovie(QStringLiteral(":/images2/paused.gif"), QByteArray(), this);
}

void ContactsView::ConnectAgentStrip()
{
    // Outside the agent role the strip stays hidden and its menu out of reach.
    if (!IsCallCenterEdition())
        return;
    // Unique connections let this method run again, for instance once the manager or the main
    // window exists, without a slot being called twice for one signal.
    connect(&m_agentPauseTimer, &QTimer::timeout, this, &ContactsView::OnAgentPauseTimer, Qt::UniqueConnection);
    connect(ui->lblAgentStatus, &QTaveloLabel::clicked, this, &ContactsView::OnAgentStatusClicked,
            Qt::UniqueConnection);
    connect(ui->lblAgentImage, &QTaveloLabel::clicked, this, &ContactsView::OnAgentStatusClicked,
            Qt::UniqueConnection);
    if (g_CallCenterManager) {
        connect(g_CallCenterManager, &CallCenterManager::ownAgentInfoChanged, this, &ContactsView::UpdateAgentInfo,
                Qt::UniqueConnection);
        connect(g_CallCenterManager, &CallCenterManager::pauseReasonsChanged, this,
                &ContactsView::UpdateAgentPauseReasonsMenu, Qt::UniqueConnection);
    }
    if (g_pMainWindow) {
        const MainWindowForm &window = g_pMainWindow->form();
        for (QAction *action : {window.actionCallbackLogin, window.actionDynamicLogin, window.actionLogoffAgent}) {
            if (action)
                connect(action, &QAction::triggered, this, &ContactsView::OnAgentLoginClicked, Qt::UniqueConnection);
        }
        // The window has a single pause action for both directions: OnAgentUnpauseClicked
        // recognises it as the sender and pauses or un-pauses by the agent's state.
        if (window.actionPauseAgent)
            connect(window.actionPauseAgent, &QAction::triggered, this, &ContactsView::OnAgentUnpauseClicked,
                    Qt::UniqueConnection);
    }
}

void ContactsView::UpdateAgentDeviceMenu()
{
    // The devices an agent can log in from: the phone's, numbered below 20.
    m_agentDynamicMenu->clear();
    QMap<int, QString> devices;
    if (gPhone)
        devices = gPhone->getDevices(true);
    // erase() returns the next entry, so the iterator is advanced only when nothing was removed.
    // Devices 1, 2 and 25 leave two and the submenu shows; devices 3 and 20 leave one and the
    // plain entry stays.
    for (auto it = devices.begin(); it != devices.end();) {
        if (it.key() >= 20)
            it = devices.erase(it);
        else
            ++it;
    }
    const bool several = devices.size() > 1;
    m_agentDynamicMenu->menuAction()->setVisible(several);
    m_agentDynamicLogin->setVisible(!several);
    if (!several)
        return;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        QAction *action = m_agentDynamicMenu->addAction(QIcon(QStringLiteral(":/images2/call_new.png")), it.value());
        action->setData(it.key());
        // OnAgentLoginClicked reads the device number from this property; an action without it
        // logs in with device -1.
        action->setProperty("action_dynamic_agent_login_from", it.key());
        connect(action, &QAction::triggered, this, &ContactsView::OnAgentLoginClicked);
    }
}

// Can be called at any time and repeatedly: it derives the whole strip from the agent's present
// state. The pause timer doubles as the mark that a pause is already on show.
void ContactsView::UpdateAgentInfo(bool hide)
{
    if (!IsCallCenterEdition())
        return;
    // The name follows the own agent too: its record may come after the log-in named the header.
    SetName();
    UpdatePersonalMessage();
    const Agent *agent = OwnAgent();
    if (!agent || hide) {
        ui->widgetAgentInfo->hide();
        // With the timer stopped, a pause that is still on when the strip comes back counts as new
        // and its clock starts again at 00:00.
        m_agentPauseTimer.stop();
        if (g_pMainWindow)
            g_pMainWindow->UpdateApplicationIcon();
        return;
    }
    ui->widgetAgentInfo->show();
    // Cleared first, because only the case of a differing extension below sets a tooltip.
    ui->lblAgentImage->setToolTip(QString());
    const bool loggedIn = agent->isLoggedIn();
    if (!loggedIn) {
        ui->lblAgentStatus->setText(tr("Logged off"));
        ui->lblAgentStatus->setStyleSheet(kLoggedOffStyle);
        ui->lblAgentImage->setMovie(nullptr);
        ui->lblAgentImage->setPixmap(QPixmap(QStringLiteral(":/images2/paused2.png")));
        ui->lblAgentImage->setProperty("agent_icon", QStringLiteral(":/images2/paused2.png"));
    } else if (!agent->paused) {
        ui->lblAgentStatus->setText(tr("Logged in"));
        ui->lblAgentStatus->setStyleSheet(kLoggedInStyle);
        ui->lblAgentImage->setMovie(nullptr);
        // Without a server this is empty, so an agent with any extension gets the alert icon and
        // the tooltip.
        const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
        const QString icon = agent->ext == own ? QStringLiteral(":/images2/active.png")
                                               : QStringLiteral(":/images3/sync alert-8.png");
        ui->lblAgentImage->setPixmap(QPixmap(icon));
        ui->lblAgentImage->setProperty("agent_icon", icon);
        if (agent->ext != own)
            ui->lblAgentImage->setToolTip(
                QStringLiteral("<p>%1</p>")
                    .arg(tr("Agent is logged on extension %1, and your %2 extension is %3.")
                             .arg(agent->ext, DisplayName(), own)
                             .toHtmlEscaped()));
    } else if (!m_agentPauseTimer.isActive()) {
        // A pause already on show keeps its clock and its text.
        ui->lblAgentStatus->setText(agent->pausereason.isEmpty() ? tr("Paused") : agent->pausereason);
        ui->lblAgentStatus->setStyleSheet(kLoggedOffStyle);
        ui->lblAgentImage->setMovie(m_agentPauseMovie);
        ui->lblAgentImage->setProperty("agent_icon", QStringLiteral(":/images2/paused.gif"));
        // The clock counts from the moment the strip first shows the pause, not from a time held
        // in the agent's record.
        m_agentPauseStart = quint32(QDateTime::currentSecsSinceEpoch());
        ui->lblAgentPausedTime->show();
        ui->lblAgentPausedTime->setText(QStringLiteral("00:00"));
        ui->lblAgentPausedTime->setStyleSheet(kLoggedInStyle);
        m_agentPauseTimer.start();
        m_agentPauseMovie->start();
    }
    // Logged off outranks paused: a record with both shows no clock. Stopping the timer here is
    // what lets the next pause set its text and start time.
    if (!loggedIn || !agent->paused) {
        m_agentPauseMovie->stop();
        ui->lblAgentPausedTime->hide();
        m_agentPauseTimer.stop();
    }
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ContactsView::OnAgentPauseTimer()
{
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    // The values are unsigned: if the system clock is set back, from 1005 to 1000 say, the plain
    // difference would wrap to over four billion, so 0 is shown instead.
    ui->lblAgentPausedTime->setText(AgentPauseClock(now >= m_agentPauseStart ? now - m_agentPauseStart : 0));
}

void ContactsView::OnAgentStatusClicked()
{
    const Agent *agent = OwnAgent();
    const bool loggedIn = agent && agent->isLoggedIn();
    const bool pauseOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureAgentPause);
    // loggedIn is false for a missing agent, which keeps agent->paused from being read through
    // null. The disabled feature blocks only pausing; a paused agent can still un-pause.
    m_agentPause->setEnabled(loggedIn && !agent->paused && !pauseOff);
    m_agentUnpause->setEnabled(loggedIn && agent->paused);
    for (QAction *action : {m_agentCallbackLogin, m_agentDynamicLogin, m_agentLogoff})
        action->setEnabled(true);
    auto *label = qobject_cast<QWidget *>(sender());
    if (!label)
        label = ui->lblAgentStatus;
    // x() and y() are relative to the parent, hence the parent does the mapping below. A label at
    // (10, 40) and 16 high opens the menu at (12, 58).
    const QPoint corner(label->x() + 2, label->y() + label->height() + 2);
    m_agentMenu.popup(label->parentWidget() ? label->parentWidget()->mapToGlobal(corner) : label->mapToGlobal(corner));
}

void ContactsView::OnAgentLoginClicked()
{
    if (!OwnAgent() || !g_CallCenterManager) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, DisplayName());
        return;
    }
    QObject *source = sender();
    const MainWindowForm *window = g_pMainWindow ? &g_pMainWindow->form() : nullptr;
    if (source == m_agentLogoff || (window && source == window->actionLogoffAgent)) {
        g_CallCenterManager->logoff(true);
        return;
    }
    // Whatever is neither log-off nor callback counts as a dynamic log-in, including the device
    // entries of the submenu.
    const bool callback = source == m_agentCallbackLogin || (window && source == window->actionCallbackLogin);
    // Stored before the device check below, so the chosen type is kept even when the dynamic
    // log-in is refused.
    SetSettingsValue(QStringLiteral("agent_type"), callback ? 0 : 1);
    if (g_pLoginView)
        g_pLoginView->UpdateAgentType();
    if (!callback && (!gPhone || gPhone->m_defaultDevice == -1)) {
        MsgBoxInformation(tr("You can login as dynamic agent only if you use %1 as softphone or deskphone.")
                              .arg(DisplayName()),
                          QMessageBox::Ok, DisplayName());
        return;
    }
    const QVariant from = source ? source->property("action_dynamic_agent_login_from") : QVariant();
    const int device = from.isValid() ? from.toInt() : -1;
    g_CallCenterManager->login(callback ? qnpapi::AgentCallback : qnpapi::AgentDynamic, device);
}

void ContactsView::UpdateAgentPauseReasonsMenu()
{
    // Deletes the old entries, which the menu owns, and their connections with them.
    m_agentPauseReasons.clear();
    const QStringList reasons = g_CallCenterManager ? g_CallCenterManager->pauseReasons : QStringList();
    for (const QString &reason : reasons) {
        QAction *action = m_agentPauseReasons.addAction(reason);
        connect(action, &QAction::triggered, this, &ContactsView::OnAgentPauseReasonClicked);
    }
    // Without reasons the submenu is detached, and Pause becomes a plain entry that pauses
    // directly.
    m_agentPause->setMenu(reasons.isEmpty() ? nullptr : &m_agentPauseReasons);
}

void ContactsView::OnAgentPauseReasonClicked()
{
    if (!g_CallCenterManager)
        return;
    auto *action = qobject_cast<QAction *>(sender());
    if (action == m_agentPause) {
        // With a submenu attached, Pause itself sends nothing; the command comes from the reason
        // chosen in it.
        if (!m_agentPause->menu())
            g_CallCenterManager->pause(true, QString());
        return;
    }
    if (action)
        g_CallCenterManager->pause(true, action->text());
}

void ContactsView::OnAgentUnpauseClicked()
{
    if (!g_CallCenterManager)
        return;
    const Agent *agent = OwnAgent();
    // Only the window's action can pause here, and it does so without a reason. Any other case, a
    // missing or logged-off agent included, sends an un-pause.
    if (g_pMainWindow && sender() == g_pMainWindow->form().actionPauseAgent && agent && agent->isLoggedIn() &&
        !agent->paused) {
        g_CallCenterManager->pause(true, QString());
        return;
    }
    g_CallCenterManager->pause(false, QString());
}

void ContactsView::PauseAgentRequested(const QPoint &pos)
{
    const Agent *agent = OwnAgent();
    if (!agent || !g_CallCenterManager) {
        MsgBoxError(tr("Agent not found."), QMessageBox::Ok, DisplayName());
        return;
    }
    if (!agent->isLoggedIn()) {
        MsgBoxInformation(tr("Agent is not logged in."), QMessageBox::Ok, DisplayName());
        return;
    }
    // A toggle. popup() returns at once, so with reasons present nothing is sent here: the chosen
    // entry sends the pause through OnAgentPauseReasonClicked, and closing the menu leaves the
    // agent as is.
    if (agent->paused)
        g_CallCenterManager->pause(false, QString());
    else if (!m_agentPauseReasons.actions().isEmpty())
        m_agentPauseReasons.popup(pos);
    else
        g_CallCenterManager->pause(true, QString());
}
