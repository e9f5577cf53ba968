/*
 * Keeps a live table of agents inside an embedded web page by sending it script calls. Signals
 * from the call-centre manager and the PBX session lead to methods that build one script each from
 * the agent's current state and pass it to Issue. Once the page has loaded, the script runs at
 * once; before that, the caller files it in m_pending under a key, and the first successful load
 * runs what was kept. m_shown holds the ids of the rows inserted, decides which updates are sent
 * and supplies the count in the bottom bar.
 */
#include "ui/supervisor/agentsview.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "ui/common/webview.h"
#include "ui/supervisor/consolefont.h"
#include "ui/supervisor/pagescript.h"
#include "ui/supervisor/searchagentsdialog.h"
#include "ui/supervisor/supervisorwindow.h"

// Qt
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AgentsView *g_pAgentsView = nullptr;

namespace {

const char kFontFamily[] = "Helvetica Neue";

// Callers put the result between backquotes, so agent names, reasons and numbers enter the scripts
// as JavaScript template literals. New script arguments holding text need the same treatment.
QString Lit(const QString &text)
{
    return pagescript::Literal(text);
}

} // namespace

AgentsView::AgentsView(QWidget *parent)
    : QWidget(parent)
{
    g_pAgentsView = this;
    setObjectName(QStringLiteral("AgentsView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new WebView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    m_webView->setStyleSheet(QStringLiteral("background:transparent"));
    layout->addWidget(m_webView);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedHeight(100);
    widget->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    auto *bar = new QHBoxLayout(widget);
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    label->setPixmap(QPixmap(QStringLiteral(":/images3/info_1.png")));
    label->setMaximumSize(20, 20);
    label->setScaledContents(true);
    lblAgents = new QLabel(widget);
    lblAgents->setObjectName(QStringLiteral("lblAgents"));
    btnSearch = new QPushButton(widget);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setMinimumSize(150, 35);
    btnSearch->setCursor(Qt::PointingHandCursor);
    btnSearch->setStyleSheet(QStringLiteral(
        "background-color: #E7E3E7;\nborder: none;\ncolor: black;\nborder-radius: 15px;\nfont-size:17px;"));
    btnClose = new QPushButton(widget);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(120, 35);
    btnClose->setCursor(Qt::PointingHandCursor);
    btnClose->setStyleSheet(QStringLiteral(
        "background-color: #1588C9;\nborder: none;\ncolor: white;\nborder-radius: 15px;\nfont-size:17px;"));
    bar->addWidget(label);
    bar->addWidget(lblAgents);
    bar->addStretch();
    bar->addWidget(btnSearch);
    bar->addWidget(btnClose);
    layout->addWidget(widget);
    RetranslateUi();
    lblAgents->setText(tr("Logged in agents:"));

    // Connected before the lambda below, and Qt calls slots in connection order. On the first load
    // the blink times are therefore still filed in m_pending, and the lambda then runs them with
    // the rest.
    connect(m_webView, &WebView::loadFinished, this, &AgentsView::initialQueuesLayoutCompleted);
    // Acts on the first successful load only. A failed load leaves the waiting scripts in place
    // for a later one, and m_loaded is set before they run so that new scripts go straight to the
    // page.
    connect(m_webView, &WebView::loadFinished, this, [this](bool ok) {
        if (!ok || m_loaded)
            return;
        m_loaded = true;
        for (const QString &script : m_pending.Take())
            pagescript::Run(m_webView, script);
    });
    // The page reaches the call-centre manager as "Server" (agent card, chat).
    if (g_CallCenterManager)
        m_webView->LoadWithObject(QStringLiteral("qrc:/web/supervisor/agents.html"), QStringLiteral("Server"),
                                  g_CallCenterManager);
    else
        m_webView->loadUrl(QStringLiteral("qrc:/web/supervisor/agents.html"));
    connect(btnClose, &QPushButton::clicked, this, []() {
        // The window is looked up at the time of the click, so it may be created after this view
        // or already be gone.
        if (g_pSupervisorWindow)
            g_pSupervisorWindow->close();
    });
    connect(btnSearch, &QPushButton::clicked, this, &AgentsView::onSearch);
}

AgentsView::~AgentsView()
{
    if (g_pAgentsView == this)
        g_pAgentsView = nullptr;
}

void AgentsView::RetranslateUi()
{
    btnSearch->setText(tr("Search agents"));
    btnClose->setText(tr("Close"));
}

void AgentsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

void AgentsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

// Signals are connected only for the objects that exist at the time of the call.
// Qt::UniqueConnection with member functions makes a repeated call harmless, so a later one can
// add the half that was missing.
void AgentsView::ConnectSignals()
{
    if (g_pServer) {
        connect(g_pServer, &Server::agentCallChanged, this, &AgentsView::updateAgentCall, Qt::UniqueConnection);
        connect(g_pServer, &Server::agentStatusChanged, this, &AgentsView::updateAgentStatus, Qt::UniqueConnection);
    }
    if (g_CallCenterManager) {
        CallCenterManager *core = g_CallCenterManager;
        connect(core, &CallCenterManager::agentShown, this, &AgentsView::onAgentShown, Qt::UniqueConnection);
        connect(core, &CallCenterManager::agentHidden, this, &AgentsView::removeAgentFromWebView, Qt::UniqueConnection);
        connect(core, &CallCenterManager::agentStatusUpdated, this, &AgentsView::updateAgentStatus,
                Qt::UniqueConnection);
        connect(core, &CallCenterManager::agentNameUpdated, this, &AgentsView::updateAgentName, Qt::UniqueConnection);
        connect(core, &CallCenterManager::agentsPageScript, this, &AgentsView::evaluateJavaScript,
                Qt::UniqueConnection);
        connect(core, &CallCenterManager::supervisorAgentsChanged, this, &AgentsView::updateAgents,
                Qt::UniqueConnection);
    }
}

void AgentsView::evaluateJavaScript(const QString &script)
{
    // Scripts from elsewhere set the page's options: of each function the latest call.
    if (!Issue(script))
        m_pending.Setting(script.left(script.indexOf(QLatin1Char('('))).trimmed(), script);
}

bool AgentsView::Issue(const QString &script)
{
    // The signal is sent before the load check, so listeners also see scripts that are only filed
    // for later. A caller that gets false back must store the script itself, since only it knows
    // the right kind of m_pending entry.
    emit scriptIssued(script);
    if (!m_loaded)
        return false;
    pagescript::Run(m_webView, script);
    return true;
}

void AgentsView::updateAgents()
{
    if (!IsSupervisorEdition())
        return;
    // The clearing script has to come before the captions and rows. When the page is not ready it
    // is filed as the start of a new table instead of as a row update.
    const QString clear = QStringLiteral("ClearQueuesAndAgents();");
    if (!Issue(clear))
        m_pending.NewTable(clear);
    const QStringList captions{tr("Agent Name"),     tr("Agent ID"),       tr("State"),     tr("Time in State"),
                               tr("Unique Call ID"), tr("Call Direction"), tr("Call Type"), tr("Call Info"),
                               tr("Login Time"),     tr("Login Type"),     tr("Assistance Request")};
    // Builds a call such as UpdateJSAgents(`Agent Name`,`Agent ID`, ...); with the captions in the
    // current language. Their order matches the fields of AgentRecord from the name to the
    // assistance request.
    QString script = QStringLiteral("UpdateJSAgents(");
    for (int i = 0; i < captions.size(); ++i) {
        if (i)
            script.append(QLatin1Char(','));
        script.append(QLatin1Char('`') + Lit(captions.at(i)) + QLatin1Char('`'));
    }
    script.append(QStringLiteral(");"));
    if (!Issue(script))
        m_pending.Row(QString(), QStringLiteral("captions"), script);
    // Emptied before the agents are added. Otherwise addAgentToWebView would take them for
    // repeated insertions and send a RemoveAgent for rows the page has just cleared.
    m_shown.clear();
    if (g_CallCenterManager) {
        const auto &agents = g_CallCenterManager->agents();
        // The count label is left alone for each agent and written once after the loop.
        for (auto it = agents.constBegin(); it != agents.constEnd(); ++it)
            addAgentToWebView(it.value(), false);
    }
    setFont(SupervisorConsoleFont());
    updateAgentCountLabel();
}

void AgentsView::addAgentToWebView(Agent *agent, bool refreshCount)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    // Without a settings manager no agent is filtered out. Returning here or below does not take
    // away a row that is already shown; removeAgentFromWebView does that.
    if (g_pSupervisorSettingsManager && !g_pSupervisorSettingsManager->IsAgentVisible(agent->id))
        return;
    // Agents of type 1 appear only while logged in. Agents of other types are listed even when
    // logged out and then read "Offline".
    if (agent->agent_type == 1 && !agent->isLoggedIn())
        return;
    // The page keys rows by id: a repeated insertion replaces the row.
    if (m_shown.contains(agent->id)) {
        const QString remove = QStringLiteral("RemoveAgent(`%1`);").arg(Lit(agent->id));
        if (!Issue(remove))
            m_pending.DropRow(agent->id);
    }
    m_shown.insert(agent->id);
    // The text is encoded twice: AgentRecord encodes each field for the record, and Lit then
    // prepares the joined record for the backquotes.
    const QString insert = QStringLiteral("InsertAgent(`%1`);").arg(Lit(AgentRecord(agent)));
    if (!Issue(insert))
        m_pending.NewRow(agent->id, insert);
    if (refreshCount)
        updateAgentCountLabel();
}

void AgentsView::onAgentShown(Agent *agent)
{
    addAgentToWebView(agent, true);
}

void AgentsView::removeAgentFromWebView(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent)
        return;
    // The id is dropped before the script is sent, so later updates for this agent stop at the
    // m_shown check. Removing an id that was not shown changes nothing in the set.
    m_shown.remove(agent->id);
    const QString remove = QStringLiteral("RemoveAgent(`%1`);").arg(Lit(agent->id));
    if (!Issue(remove))
        m_pending.DropRow(agent->id);
    updateAgentCountLabel();
}

void AgentsView::updateAgentStatus(Agent *agent)
{
    // An agent without a row is ignored. Its state is not lost, because InsertAgent carries the
    // full current record when the row is created.
    if (!IsSupervisorEdition() || !agent || !m_shown.contains(agent->id))
        return;
    QString text;
    QString css;
    unsigned int timestamp = 0;
    getAgentStatusTextAndCSS(agent, text, css, timestamp);
    const QString script = QStringLiteral("SetAgentStatus(`%1`, `%2`, `%3`, %4);")
                               .arg(Lit(agent->id), Lit(text), Lit(css))
                               .arg(timestamp);
    // Filed by agent and cell group, so a waiting status does not displace a waiting name or call
    // of the same agent.
    if (!Issue(script))
        m_pending.Row(agent->id, QStringLiteral("status"), script);
}

void AgentsView::updateAgentName(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent || !m_shown.contains(agent->id))
        return;
    const QString script = QStringLiteral("SetAgentName(`%1`, `%2`);").arg(Lit(agent->id), Lit(agent->name));
    if (!Issue(script))
        m_pending.Row(agent->id, QStringLiteral("name"), script);
}

void AgentsView::updateAgentCall(Agent *agent)
{
    if (!IsSupervisorEdition() || !agent || !m_shown.contains(agent->id))
        return;
    QString uid;
    QString direction;
    QString kind;
    QString info;
    getAgentCallInfo(agent, uid, direction, kind, info);
    const QString script = QStringLiteral("SetAgentCall(`%1`, `%2`, `%3`, `%4`, `%5`);")
                               .arg(Lit(agent->id), Lit(uid), Lit(direction), Lit(kind), Lit(info));
    if (!Issue(script))
        m_pending.Row(agent->id, QStringLiteral("call"), script);
    // The call decides between Talking, Ringing and the states without a call, so the status cell
    // has to be rewritten as well.
    updateAgentStatus(agent);
}

// Hides QWidget::setFont and does not call it, so the font goes to the page and the count label,
// not to the view itself.
void AgentsView::setFont(const QFont &font)
{
    // The page is the supervisor's; in the other roles it shows nothing.
    if (IsSupervisorEdition())
        evaluateJavaScript(QStringLiteral("UpdateFontSizeAndFamily(`%1`,`%2`);")
                               .arg(QFontInfo(font).pixelSize())
                               .arg(QString::fromLatin1(kFontFamily)));
    lblAgents->setFont(font);
    lblAgents->setStyleSheet(QStringLiteral("font-family:%1;font-weight:200;font-size:18px;color:#292727")
                                 .arg(QString::fromLatin1(kFontFamily)));
}

void AgentsView::setNotReadyBlinkTime(int seconds)
{
    evaluateJavaScript(QStringLiteral("SetAgentNotReadyBlinkTime(%1);").arg(seconds));
}

void AgentsView::updateAgentCountLabel()
{
    // The number is that of the rows inserted, so it includes listed agents of other types even
    // when they are logged out.
    lblAgents->setText(tr("Logged in agents and extensions: %1").arg(m_shown.size()));
}

void AgentsView::getAgentStatusTextAndCSS(Agent *agent, QString &text, QString &css, unsigned int &timestamp)
{
    // A current call takes precedence over every other state, and its own time becomes the
    // timestamp. A pause during a call is added to the text, while the style class stays talking
    // or ringing.
    if (const AstCall *call = agent->getCall()) {
        timestamp = call->time;
        if (call->answered) {
            text = QObject::tr("Talking");
            css = QStringLiteral("talking");
        } else {
            text = QObject::tr("Ringing");
            css = QStringLiteral("ringing");
        }
        if (agent->paused) {
            // The two-argument arg() assigns its values to the markers in ascending order, so the
            // second one goes to %3. A ringing agent paused for "Lunch" reads "Ringing (Paused -
            // Lunch)".
            text = agent->pausereason.isEmpty() ? QStringLiteral("%1 (Paused)").arg(text)
                                                : QStringLiteral("%1 (Paused - %3)").arg(text, agent->pausereason);
        }
        return;
    }
    timestamp = agent->paused ? agent->paused_time : agent->status_time;
    const User *user = agent->getUser();
    // The order decides when several conditions hold: offline comes before paused, paused before
    // DND, and Idle is what remains. DND can be reported only if the agent has a user.
    if (!agent->isLoggedIn()) {
        text = QObject::tr("Offline");
        css = QStringLiteral("offline");
    } else if (agent->paused) {
        text = agent->pausereason.isEmpty() ? QObject::tr("Paused") : QObject::tr("Paused (%1)").arg(agent->pausereason);
        css = QStringLiteral("not_ready");
    } else if (user && user->IsPhoneDND()) {
        text = QObject::tr("DND");
        css = QStringLiteral("dnd");
    } else {
        text = QObject::tr("Idle");
        css = QStringLiteral("idle");
    }
}

void AgentsView::getAgentCallInfo(Agent *agent, QString &uid, QString &direction, QString &kind, QString &info)
{
    // The outputs are emptied first, so an agent without a call yields four empty strings and
    // updateAgentCall blanks the cells of the previous call.
    uid.clear();
    direction.clear();
    kind.clear();
    info.clear();
    const AstCall *call = agent->getCall();
    if (!call)
        return;
    uid = call->cdrUid;
    direction = call->incoming ? tr("Incoming") : tr("Outgoing");
    if (call->ctype == 2) {
        kind = tr("Conference Call");
        // Without a server session, or when the conference is not found, the kind is still
        // reported and the information stays empty. A dynamic conference is shown by its number,
        // another one by its name.
        if (const AstConf *conf = g_pServer ? g_pServer->findAstConfByUid(call->confId) : nullptr)
            info = conf->dynamic ? tr("Instant (%1)").arg(conf->number) : conf->name;
        return;
    }
    // A call from the queue "Sales" gives "Queue (Sales)". With connected number 204 and name
    // "Reception" the information becomes "204 (Reception)", and without a name just "204".
    kind = call->agentQueue.isEmpty() ? tr("Regular Call") : tr("Queue (%1)").arg(call->agentQueue);
    info = call->connectedNum;
    if (!call->connectedName.isEmpty())
        info += QStringLiteral(" (%1)").arg(call->connectedName);
}

// Uses the same two helpers as the single-cell updates, so a freshly inserted row and a later
// update show the same texts for the same state.
QString AgentsView::AgentRecord(Agent *agent)
{
    QString status;
    QString css;
    unsigned int timestamp = 0;
    getAgentStatusTextAndCSS(agent, status, css, timestamp);
    QString uid;
    QString direction;
    QString kind;
    QString info;
    getAgentCallInfo(agent, uid, direction, kind, info);
    const bool queueAgent = agent->agent_type == 1;
    const QString loginType = !queueAgent ? QStringLiteral("Member")
                              : agent->login_type == qnpapi::AgentDynamic ? QStringLiteral("Dynamic")
                                                                          : QStringLiteral("Callback");
    // The position of a field is its meaning, so the order must not change without the page
    // changing too. The first field is the row's id and the last the style class; the eleven
    // between them follow the captions sent by updateAgents.
    const QStringList fields{agent->id,
                             agent->name,
                             agent->number,
                             status,
                             QString::number(timestamp),
                             uid,
                             direction,
                             kind,
                             info,
                             QString::number(queueAgent ? agent->loginTime : 0u),
                             loginType,
                             QStringLiteral("0"),
                             css};
    QStringList encoded;
    for (const QString &field : fields)
        encoded.append(pagescript::RecordField(field));
    // The separator is added after the fields are encoded, so it is not encoded itself.
    return encoded.join(QStringLiteral(" | "));
}

void AgentsView::initialQueuesLayoutCompleted(bool ok)
{
    Q_UNUSED(ok)
    if (!IsSupervisorEdition())
        return;
    // The signal can come more than once and also for the blank page. The property marks that the
    // blink times have been sent, so later loads do not send the stored settings again.
    if (m_webView->url().toString() == QLatin1String("about:blank") || m_webView->property("webview_loaded").isValid())
        return;
    m_webView->setProperty("webview_loaded", true);
    setNotReadyBlinkTime(GetSettingsValue(QStringLiteral("supervisor/AgentNotReadyBlinkTime"), 300).toInt());
    evaluateJavaScript(QStringLiteral("SetAgentTalkingBlinkTime(%1);")
                           .arg(GetSettingsValue(QStringLiteral("supervisor/AgentTalkingBlinkTime"), 0).toInt()));
}

void AgentsView::onSearch()
{
    // The dialog lives on the stack and exec() blocks until it is closed, while its event loop
    // keeps delivering agent updates to the table.
    SearchAgentsDialog dialog;
    dialog.exec();
}
