/*
 * Runs a login session with the PBX: commands go out through the QNClient connection, and the
 * lines that come back become directory data, call state and signals. A login passes from Connect
 * to connectionStateChanged, then to one batched configuration request, whose replies are
 * collected and applied by LoadQuarnexConfiguration; OnLoginFinished follows at once unless the
 * chat thread is awaited. Lines enter at DispatchLine, which routes events by class, gathers
 * configuration replies and hands other replies to DispatchReply. One object serves several logins
 * in turn, so Connect, Disconnect and the first load clear what must not carry over.
 */
#include "core/qnproxy/server.h"

#include "core/callcenter/agent.h"
#include "core/callcenter/callcentermanager.h"
#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/modulebarmanager.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/directoryline.h"
#include "core/qnproxy/linemasking.h"
#include "core/qnproxy/proxyline.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/qnproxy/user.h"
#include "core/base/reportservice.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"

// Qt
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSystemTrayIcon>
#include <QThreadPool>

// std
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

// Null until a Server has been constructed, so code that can run earlier has to test it, as Recent
// does.
Server *g_pServer = nullptr;

namespace {

// DispatchLine drops replies whose id starts with this prefix. The two ids below are compared
// whole and tell a first load from a reload when the closing line of a batch arrives.
const char *const kSyncActionIdPrefix = "tavelo_sync_actionid";
const char *const kInitActionId = "tavelo_init";
const char *const kReloadActionId = "tavelo_reload";

/// Lines from this size on are masked for the log while they are parsed.
constexpr int kMaskWhileParsingFrom = 256 * 1024;

/// Waits of the log-out for the chat thread to end: 500 ms, then
/// further slices before the log-out gives up waiting.
constexpr unsigned long kChatStopWaitMs = 500;
// With the first wait this makes 21 slices of 500 ms, about 10.5 seconds, after which
// StopChatThread asks for interruption and waits without limit.
constexpr int kChatStopExtraWaits = 20;

/// Drops the last references to parsed data on a thread of the global pool
/// (inline when none is free). The caller keeps no other reference.
template <typename Parsed>
void ReleaseOnWorker(Parsed &&parsed)
{
    // The shared pointer makes the closure copyable, as std::function requires, even when the
    // parsed data is move-only. If the pool refuses the job, the closure dies here and the data is
    // freed on the calling thread.
    auto holder = std::make_shared<std::decay_t<Parsed>>(std::forward<Parsed>(parsed));
    QThreadPool::globalInstance()->tryStart([holder = std::move(holder)]() mutable { holder.reset(); });
}

QVariantMap SubRequest(const char *action)
{
    return QVariantMap{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

void OpenEditionDialog()
{
    // Without installed prompts nothing opens, and the caller simply goes on.
    if (SessionPrompts *prompts = SessionPrompts::Installed())
        prompts->ChooseEdition();
}

} // namespace

Server::Server(QObject *parent)
    : QObject(parent)
{
    // The types the session's signals carry, for queued connections and signal spies.
    qRegisterMetaType<AstCall *>();
    qRegisterMetaType<Agent *>();
    qRegisterMetaType<QSystemTrayIcon::MessageIcon>();
    m_qnClient = new QNClient(QString(), QString(), QString(), QString(), QNClient::kDefaultPort, this);
    m_qnClient->m_bMainSession = true;
    m_jabberClient = new JabberClient;
    m_chatHistory = new ChatHistory(this, m_jabberClient);
    g_pServer = this;
    // The module bar leaves out the modules of the features the PBX switches off.
    if (g_pModuleBarManager)
        g_pModuleBarManager->SetFeatureQuery(
            [this](int feature) { return isFeatureDisabled(static_cast<Feature>(feature)); });

    connect(&m_asyncReqCleanupTimer, &QTimer::timeout, this, &Server::onAsyncReqCleanupTimer);
    // Only the interval is set here; the timer is not running yet. FreeResources stops it when a
    // session's data is dropped.
    m_asyncReqCleanupTimer.setInterval(60000);
    connect(m_qnClient, &QNClient::connectionFailed, this, &Server::connectionFailed);
    connect(m_qnClient, &QNClient::connectionStateChanged, this, &Server::connectionStateChanged);
    connect(m_qnClient, &QNClient::lineReceived, this, &Server::dataReceived);
    connect(m_jabberClient, &JabberClient::connected, this, &Server::jabberConnected);
    connect(m_jabberClient, &JabberClient::disconnected, this, &Server::jabberDisconnected);
    connect(m_jabberClient->rosterListener(), &JabberRosterListener::rosterPresenceChanged, this,
            &Server::jabberPresenceChanged);
    connect(m_jabberClient->rosterListener(), &JabberRosterListener::selfPresenceChanged, this,
            &Server::jabberSelfPresenceChanged);
    connect(m_jabberClient, &JabberClient::rosterPresenceCompleted, this, &Server::jabberRosterPresenceCompleted);
    connect(m_jabberClient, &JabberClient::privacyListReceived, this, &Server::jabberPrivacyListReceived);
    connect(m_qnClient, &QNClient::loginPasswordChanged, this, &Server::loginPasswordChanged);
    connect(&m_configTimeoutTimer, &QTimer::timeout, this, &Server::onLoginPbxConfigTimeout);

    m_jabberReconnectTimer.setInterval(60000);
    m_jabberReconnectTimer.setProperty("counter", 0);
    connect(&m_jabberReconnectTimer, &QTimer::timeout, this, &Server::onJabberReconnectTimer);

    m_networkManager = new QNetworkAccessManager(this);
    connect(m_networkManager, &QNetworkAccessManager::finished, this, &Server::onNetworkRequestFinished);
    connect(m_networkManager, &QNetworkAccessManager::sslErrors, this, &Server::sslErrors);

    // Starting a pending timer again begins its wait afresh, so several triggers close together
    // end in a single reload request.
    m_reloadTimer.setSingleShot(true);
    connect(&m_reloadTimer, &QTimer::timeout, this, &Server::onReloadTimer);

    FillEventClasses();
}

Server::~Server()
{
    // The query is a lambda that holds this object's pointer, so it has to be withdrawn before the
    // object is gone.
    if (g_pModuleBarManager)
        g_pModuleBarManager->SetFeatureQuery(nullptr);
    // The chat thread must have ended before its object goes.
    if (m_jabberClient->isRunning()) {
        m_jabberClient->Stop();
        m_jabberClient->requestInterruption();
        m_jabberClient->wait();
    }
    // The call-centre model and the supervisor views are gone by now.
    FreeCallsAndConferences(false);
    // The directory goes after the calls and conferences, the same order that FreeResources uses.
    FreeDirectory();
    // The chat object lives in its own (now finished) thread, so it has no
    // parent here and goes with the session.
    delete m_jabberClient;
    m_jabberClient = nullptr;
}

// Lists only the events that do not belong to the session itself. DispatchLine falls back to
// EventClassSession for a name it does not find, so a new call-centre or SMS event has to be
// entered here to reach its manager.
void Server::FillEventClasses()
{
    static const char *const kCallCenterEvents[] = {
        "event_agent_created",      "event_agent_removed",     "event_agent_status",
        "event_agent_name_changed", "event_agent_logged_in",   "event_agent_logged_off",
        "event_queue_status",       "event_queue_call_join",   "event_queue_call_leave",
        "event_queue_call_answer",  "event_reset_stats",       "event_changed_stats",
        "event_update_graph_stats", "event_queue_call_complete",
    };
    static const char *const kSmsEvents[] = {
        "event_sms_received",
        "event_sms_sent",
        "event_sms_delivered",
        "event_sms_failed",
    };
    for (const char *name : kCallCenterEvents)
        m_eventClasses.insert(QString::fromLatin1(name), EventClassCallCenter);
    for (const char *name : kSmsEvents)
        m_eventClasses.insert(QString::fromLatin1(name), EventClassSMS);
}

// ---------------------------------------------------------------------------
// Login and log-out

void Server::Connect(const QString &host, const QString &email, const QString &password, const QString &sipProxy)
{
    LogGeneral(QStringLiteral("Logging in: %1").arg(email), LogInfo);
    // Extension and secret begin as the typed login data. Once connected, connectionStateChanged
    // replaces them with the values the proxy returned, while m_loginEmail keeps what was typed.
    m_extension = email;
    m_loginEmail = email;
    m_secret = password;
    m_loginPassword = password;
    m_serverHost = host;
    m_sipProxy = sipProxy;
    m_sipProxyTyped = sipProxy;
    m_pin.clear();
    m_sipConfig.clear();
    m_sipProxyUri.clear();

    if (g_CallCenterManager)
        g_CallCenterManager->init();
    m_jabberLostWithError = false;
    m_realTimeStateLoaded = false;
    // Commands left from an earlier session must not be matched with replies of this one.
    m_pendingCommands.Clear();
    // An invalid clock lets the first refusal of the new session show its notice at once, however
    // recent the last notice of the previous session was.
    m_refusalNoticeClock.invalidate();
    emit loginStarted();

    QVariantMap extraKeys;
    extraKeys.insert(QStringLiteral("edition"), gEdition);
    extraKeys.insert(QStringLiteral("capabilities"), QVariantList{gEdition});
    if (IsSupervisorEdition())
        extraKeys.insert(QStringLiteral("requires_qn_deamon"), 1);

    // The rest of the login is driven by signals: success arrives in connectionStateChanged,
    // failure in connectionFailed.
    m_qnClient->Connect(host, email, password, extraKeys, false, QNClient::ProxyPort(), QString());
}

// Reacts to two transitions only: connecting to connected starts the configuration load, connected
// to disconnected asks for a log-out. It relies on sender(), so a direct call does nothing; it has
// to be reached through the client's signal.
void Server::connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                    QString description, int error)
{
    Q_UNUSED(description)
    Q_UNUSED(error)
    if (sender() != m_qnClient)
        return;

    if (oldState == QNClient::StateConnecting && newState == QNClient::StateConnected) {
        m_tenantCode = m_qnClient->GetTenantCode();
        m_loginPassword = m_qnClient->GetLoginPassword();
        // An empty host from the proxy means that the typed one stays in use.
        if (!m_qnClient->m_PbxHost.isEmpty()) {
            LogGeneral(QStringLiteral("Replacing original hostname %1 with %2 as provided from qnproxy.")
                           .arg(m_serverHost, m_qnClient->m_PbxHost),
                       LogInfo);
            m_serverHost = m_qnClient->m_PbxHost;
        }
        // Extension, secret and host have to be final before the configuration is requested,
        // because the load passes all three to the chat client.
        m_extension = m_qnClient->GetUsername();
        m_secret = m_qnClient->GetPassword();
        LogGeneral(QStringLiteral("Our extension is: %1").arg(m_extension), LogInfo);
        if (!m_tenantCode.isEmpty())
            LogGeneral(QStringLiteral("Tenant code: %1").arg(m_tenantCode), LogInfo);
        GetQuarnexConfiguration(false);
    } else if (oldState == QNClient::StateConnected && newState == QNClient::StateDisconnected) {
        if (m_logoutInProgress)
            return;
        // A handler of logOutRequired may close the connection itself, which can bring the same
        // transition back here. The flag keeps that from raising the signal a second time.
        m_logoutInProgress = true;
        emit logOutRequired();
        m_logoutInProgress = false;
    }
}

// Ends the login attempt and tells the user why, according to the error code and the editions the
// account has. Like connectionStateChanged it works only when called through the client's signal.
void Server::connectionFailed(QString reason, int error)
{
    if (sender() != m_qnClient)
        return;
    // Comes before the message boxes and dialogs below, which would otherwise hold up the log-out
    // until the user has answered them.
    emit logOutRequired();

    const QList<int> editions = GetAvailableEditions();
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    // For error 3 loginFailed is not emitted: the user is offered the choice of edition, or is
    // told that the account has none.
    if (error == 3) {
        if (!editions.isEmpty())
            OpenEditionDialog();
        else
            MsgBoxInformation(tr("Your account is not permitted any editions. Please contact your administrator."),
                              QMessageBox::Ok, title);
        return;
    }

    emit loginFailed(reason, QNClient::UpdateRequired);
    if (error == 1 && !QNClient::UpdateRequired && !editions.isEmpty()) {
        // With a shared configuration the user gets the message alone; the edition dialog is
        // opened only in the other branch.
        if (SharedConfig::IsEnabled()) {
            MsgBoxInformation(tr("Your account does not support %1 edition. For more information please contact your "
                                 "Administrator.")
                                  .arg(GetEditionName(gEdition)),
                              QMessageBox::Ok, title);
        } else {
            MsgBoxInformation(tr("Your account does not support %1 edition. Press OK to select one of the available "
                                 "editions for your account. For more information please contact your Administrator.")
                                  .arg(GetEditionName(gEdition)),
                              QMessageBox::Ok, title);
            OpenEditionDialog();
        }
    }
}

// Reached when the first load has not begun to be applied within m_configTimeoutMs.
// LoadQuarnexConfiguration stops the timer as its first step, so the time spent on applying the
// replies does not count.
void Server::onLoginPbxConfigTimeout()
{
    // The constructor does not make this timer single-shot, so it is stopped by hand to keep it
    // from firing again.
    m_configTimeoutTimer.stop();
    emit logOutRequired();
    emit loginFailed(tr("Timeout reached for PBX configuration."), false);
}

void Server::onReloadTimer()
{
    // The wait may outlast the session, so the login is checked again before anything is
    // requested.
    if (IsLoggedIn())
        GetQuarnexConfiguration(true);
}

void Server::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // The standard verification stays in force: the reply fails with its error.
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}

// Starts what needs a complete session: CRM, phone, call centre, caller numbers, SMS and contacts.
// LoadQuarnexConfiguration calls it at the end of a first load that does not wait for chat, never
// after a reload.
void Server::OnLoginFinished()
{
    LogGeneral(QStringLiteral("Login completed, application is ready."), LogInfo);
    if (g_pCRM)
        g_pCRM->UpdateSession();
    // The contacts page shows, the avatars and the personal dialer start.
    emit loginFinished();
    if (gPhone)
        gPhone->Initialize();
    if (g_CallCenterManager)
        g_CallCenterManager->onLoginFinished();

    // Both commands are answered later through DispatchReply, which publishes the numbers by a
    // signal and passes the messages to the SMS module.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_callerid_numbers")}};
    SendCommand(request);
    request.insert(QStringLiteral("action"), QStringLiteral("cmd_get_sms"));
    SendCommand(request);

    if (g_pContactManager)
        g_pContactManager->RefreshContacts(true);

    // The directory's parse has left free heap in the arenas of the threads
    // that read it: it goes back once the login's deferred work has settled.
    m_heapTrim.Schedule();

    if (g_pReportService && g_pReportService->HasReportExpired()) {
        // Waits a random whole number of seconds from 0 to 599, so clients that log in together do
        // not all report at once. A random value of 1250 leaves 50 and gives 50000 ms. With the
        // service as context object, the call is dropped if the service is destroyed first.
        const int delayMs = int(QRandomGenerator::global()->generate() % 600) * 1000;
        QTimer::singleShot(delayMs, g_pReportService, &ReportService::SendReport);
    }

    if (GetSettingsValue(QStringLiteral("install_browser_addons"), 1).toInt() == 1) {
        // Cleared before the question is shown, so the offer is made once, whatever the answer and
        // even if the program ends while the box is open.
        SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
        const QString displayName = QString::fromLatin1(tavelo::kDisplayName);
        const auto answer = MsgBoxInformation(
            tr("Browser extension allows users to dial any telephone number on a web page by clicking on the number. "
               "Would you like to download and install browser addon for %1?")
                .arg(displayName),
            QMessageBox::Yes | QMessageBox::No, displayName);
        if (answer == QMessageBox::Yes)
            emit browserAddonsRequested();
    }
}

// Blocks the caller until the chat thread has ended, in growing steps of insistence. On return the
// thread is not running, which is what the next login needs to initialise and start it again.
void Server::StopChatThread()
{
    if (!m_jabberClient->isRunning())
        return;
    m_jabberClient->Stop();
    // wait() returns as soon as the thread ends, so an orderly stop takes less than the full
    // slice.
    if (m_jabberClient->wait(kChatStopWaitMs))
        return;
    LogGeneral(QStringLiteral("Chat server thread did not stop in time, waiting for it."), LogWarning);
    for (int i = 0; i < kChatStopExtraWaits; ++i) {
        if (m_jabberClient->wait(kChatStopWaitMs))
            return;
    }
    // A thread that still runs now is waited for without limit: its object
    // must not be initialised again or destroyed while it runs.
    LogGeneral(QStringLiteral("Chat server thread still running, waiting until it ends."), LogWarning);
    m_jabberClient->requestInterruption();
    m_jabberClient->wait();
}

// Ends the session in a fixed order. Resetting DND needs both the open connection and the
// directory, so it comes before the connection is closed and the directory freed; the chat thread
// has ended before the data is released.
void Server::Disconnect()
{
    m_configTimeoutTimer.stop();
    // The synchronous form asks no question and waits for the reply, so the command is dealt with
    // before the connection closes a few steps later.
    SetDND(false, true);
    if (g_CallCenterManager)
        g_CallCenterManager->doCleanup();
    m_qnClient->Disconnect();
    StopChatThread();
    m_loginWaitsForChat = false;
    m_jabberReconnectTimer.stop();
    m_realTimeStateLoaded = false;
    m_pendingCommands.Clear();
    m_refusalNoticeClock.invalidate();
    FreeResources();
}

// Empties the session's lists. It runs at log-out and at the start of a first load, so data of one
// login does not show up in the next. A reload does not call it, because running calls and
// existing users have to survive.
void Server::FreeResources()
{
    // Calls and conferences are released while the directory still exists.
    FreeCallsAndConferences(true);
    m_mobileNumbers.Clear();
    m_asyncRequests.Clear();
    m_asyncReqCleanupTimer.stop();
    m_departments.clear();
    m_myDepartments.clear();
    m_ivrs.clear();
    FreeDirectory();
    m_parkingLots.clear();
}

// Switches DND for the own extension. The interactive form first checks that the service is
// enabled and may ask the user, then sends without waiting; the synchronous form skips the check
// and waits for the reply.
void Server::SetDND(bool dnd, bool synchronous)
{
    if (!synchronous) {
        QVariantMap query{{QStringLiteral("action"), QStringLiteral("cmd_get_enhanced_services")},
                          {QStringLiteral("service"), QStringLiteral("dnd")}};
        const QVariantMap reply = m_qnClient->SendQNSyncCommand(query, 10);
        // Only a reply that validates and lists nothing as enabled leads to the question. After a
        // reply that does not validate, the command is tried without asking.
        if (ValidateQNProxyResponse(reply) && reply.value(QStringLiteral("enabled")).toStringList().isEmpty()) {
            const auto answer = MsgBoxWarning(tr("DND enhanced service is not enabled for your account. Try anyway?"),
                                              QMessageBox::Yes | QMessageBox::No,
                                              QString::fromLatin1(tavelo::kDisplayName));
            if (answer == QMessageBox::No)
                return;
        }
    }

    const User *own = FindTaveloUser();
    // Nothing is sent when the own user already has the wanted state, so a log-out with DND off
    // costs no round trip. If the own user is not in the directory, the state is unknown and the
    // command goes out.
    if (own && own->IsPhoneDND() == dnd)
        return;
    // Tested last because the connection may have been lost while the question was open.
    if (!m_qnClient->IsConnected())
        return;

    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_dnd")},
                        {QStringLiteral("extension"), m_extension},
                        {QStringLiteral("dnd"), dnd ? 1 : 0}};
    if (synchronous)
        m_qnClient->SendQNSyncCommand(request, 10);
    else
        SendCommand(request);
}

// ---------------------------------------------------------------------------
// Commands and configuration load

bool Server::SendCommand(QVariantMap &request)
{
    // The default of -1 keeps a command without a device apart from device 0, the softphone, which
    // needs the contact header as its id. The key is added to the caller's own map and stays
    // there.
    const int device = request.value(QStringLiteral("device"), -1).toInt();
    if (device == 0)
        request.insert(QStringLiteral("device_id"), Softphone::SIPContactHeader);
    // The answer to a document download carries the whole file in one line.
    const bool file = IsFileRequest(request.value(QStringLiteral("action")).toString());
    // Raised before sending, so that the expectation stands when the answer comes. Each +1 needs
    // its -1: DispatchReply gives it for an answer, the step after the send gives it when sending
    // failed.
    if (file)
        m_qnClient->ExpectFileLine(+1);
    const bool sent = m_qnClient->SendCommand(request);
    if (file && !sent)
        m_qnClient->ExpectFileLine(-1);
    // Only commands whose refusal is shown are remembered. DispatchReply later takes the original
    // request from this list to tell commandRefused what was refused.
    if (sent && qnpapi::shouldDisplayErrorMessageUI(request.value(QStringLiteral("action")).toString()))
        m_pendingCommands.Sent(request);
    return sent;
}

QVariantMap Server::SendSyncCommand(QVariantMap &request, int timeoutSeconds)
{
    // Negative values become 0 before the cast; -1 converted directly to quint64 would be a wait
    // of 18446744073709551615 seconds.
    return m_qnClient->SendQNSyncCommand(request, quint64(std::max(0, timeoutSeconds)));
}

QVariantMap Server::SendSyncCommandUI(QVariantMap &request, int timeoutSeconds)
{
    return SendSyncCommand(request, timeoutSeconds);
}

// Packs the whole configuration query into one command. A reload asks for departments, extensions,
// conferences and the call-centre lists only; other settings stay as the login left them. A new
// sub-request also needs a branch in LoadQuarnexConfiguration, or its collected reply is passed
// over.
QVariantMap Server::BuildConfigurationRequest(bool reload) const
{
    QVariantList actions;
    actions.append(SubRequest("cmd_departments"));
    actions.append(SubRequest("extensions"));
    actions.append(SubRequest("cmd_meetme_list"));
    if (!reload) {
        actions.append(SubRequest("cmd_quarnex_config"));
        actions.append(SubRequest("cmd_vm_count"));
        actions.append(SubRequest("cmd_ivrs"));
        if (IsSupervisorEdition())
            actions.append(SubRequest("dids"));
        actions.append(SubRequest("cmd_company_name"));
        actions.append(SubRequest("cmd_sys_features"));
        actions.append(SubRequest("cmd_crm_config"));
        actions.append(SubRequest("qnproxy_clients_list"));
        actions.append(SubRequest("cmd_hints"));
        actions.append(SubRequest("cmd_get_block_callerid_status"));
        actions.append(SubRequest("cmd_get_sms_permissions"));
        QVariantMap enhanced = SubRequest("cmd_get_enhanced_services");
        enhanced.insert(QStringLiteral("service"), QStringLiteral("callerid"));
        actions.append(enhanced);
        // Protocol 5.1 and below get no request for fax caller ids, and the list then stays empty
        // as SetConfigurationDefaults left it.
        if (GetQNProxyProtocolVersion() >= 5.2)
            actions.append(SubRequest("cmd_fax_callerids"));
    }
    if (g_CallCenterManager)
        actions.append(g_CallCenterManager->getConfigActions(!reload));

    QVariantMap request;
    request.insert(QStringLiteral("action"), reload ? QStringLiteral("multiple_requests") : QStringLiteral("init"));
    // The closing line of the batch is recognised by this id, which decides whether the replies
    // are applied as a first load or as a reload.
    request.insert(QStringLiteral("actionid"),
                   QString::fromLatin1(reload ? kReloadActionId : kInitActionId));
    request.insert(QStringLiteral("actions"), actions);
    return request;
}

// Sends the batched query and returns at once. The replies arrive line by line through
// DispatchLine, and its closing line starts LoadQuarnexConfiguration.
void Server::GetQuarnexConfiguration(bool reload)
{
    LogGeneral(reload ? QStringLiteral("Requesting PBX configuration after reload.")
                      : QStringLiteral("Requesting PBX configuration."),
               LogInfo);
    QVariantMap request = BuildConfigurationRequest(reload);
    if (!reload)
        emit connectionStatusChanged(tr("Getting configuration from server..."));

    // The names of the sub-requests are noted before sending, because BelongsToCollection uses
    // them to pick the replies of this load out of the other traffic. The list describes the
    // latest request only.
    m_pendingConfigActions.clear();
    const QVariantList actions = request.value(QStringLiteral("actions")).toList();
    for (const QVariant &action : actions)
        m_pendingConfigActions.append(action.toMap().value(QStringLiteral("action")).toString());

    SendCommand(request);
    // A reload has no time limit: if its answer stays out, the session goes on with the data it
    // has.
    if (!reload)
        m_configTimeoutTimer.start(m_configTimeoutMs);
}

// Gives each access code a value before the replies of a first load are read, so a code that the
// PBX does not mention can still be looked up.
void Server::SetConfigurationDefaults()
{
    static const char *const kDefaults[][2] = {
        {"cmd_vm_transfer", "*125"},
        {"cmd_voicemail", "*123"},
        {"cmd_cpark", "700"},
        {"cmd_cpark_start", "701"},
        {"cmd_cpark_end", "720"},
        {"cmd_monitoring", "*199"},
        {"cmd_speakerphone_page", "*399"},
        {"cmd_speakerphone_page_single", "*400"},
        {"cmd_call_pickup", "*88"},
        {"cmd_dnd_on", "*78"},
        {"cmd_dnd_off", "*79"},
        {"cmd_cf", "*71"},
        {"cmd_cf_off", "*72"},
        {"cmd_gh", "*510"},
        {"cmd_gh_off", "*511"},
        {"cmd_fm", "*520"},
        {"cmd_fm_off", "*521"},
        {"cmd_pauserec", "*8"},
        {"cmd_unpauserec", "*9"},
        {"cmd_cidlist", "*65"},
        {"sip_port", "5060"},
        {"cmd_instant_recording", "*159"},
    };
    // Inserting replaces an existing entry, so codes that an earlier session changed return to
    // these values.
    for (const auto &entry : kDefaults)
        m_accessCodes.insert(QString::fromLatin1(entry[0]), QString::fromLatin1(entry[1]));
    m_sipTls = false;

    m_companyName.clear();
    m_systemFeatures.clear();
    m_faxCallerIds.clear();
    m_enhancedServices.clear();
    // The default lot uses the same 700, 701 and 720 as the cmd_cpark entries of the table, so the
    // two places have to be changed together.
    m_parkingLots.clear();
    m_parkingLots.append(ParkingLot{QStringLiteral("Default"), QStringLiteral("700"), 701, 720});
}

// Applies the collected replies in one pass, then the parts that depend on one another: directory,
// call centre, client list, chat, destinations and calls. A first load starts from empty data and
// leads to the end of the login; a reload updates the existing data and never touches the login
// state.
void Server::LoadQuarnexConfiguration(bool reload)
{
    LogGeneral(reload ? QStringLiteral("Loading PBX configuration after reload.")
                      : QStringLiteral("Loading PBX configuration."),
               LogInfo);
    if (!reload) {
        // Stopped before the work begins, so a load that takes long cannot be mistaken for a
        // missing answer.
        m_configTimeoutTimer.stop();
        FreeResources();
        emit connectionStatusChanged(tr("Loading configuration from server..."));
        // Has to follow FreeResources, which clears the parking lots and would remove the default
        // lot again.
        SetConfigurationDefaults();
    }

    QJsonArray extensions;
    bool extensionsArrived = false;
    QJsonObject hints;
    QVariantList callCenterReplies;
    QVariantList clients;
    QJsonObject calls;

    // The list is taken first: the loaders below may send requests whose
    // replies must not land in the list being walked.
    QList<QJsonObject> replies = m_collectedReplies;
    // The keys are positions in the reply list, so the copy walked below must keep its order.
    // Moving the map out leaves the member free for a collection that starts in the meantime.
    std::map<int, std::unique_ptr<DirectoryLine>> readDirectories = std::move(m_readDirectories);
    m_readDirectories.clear();
    // The directory as read from its line, when it was.
    DirectoryLine *readDirectory = nullptr;
    for (int index = 0; index < replies.size(); ++index) {
        const QJsonObject &object = replies.at(index);
        const QString action = json_text(object, QLatin1String("action"));
        // The directory, its states and the call snapshot are read as parsed;
        // every other reply goes to its consumer as a variant map.
        if (action == QLatin1String("extensions")) {
            // An entry at this position means that DispatchLine read the line straight into
            // records. The reply object then holds just the header, so the array stays empty and
            // the records are used instead.
            const auto read = readDirectories.find(index);
            readDirectory = read == readDirectories.end() ? nullptr : read->second.get();
            extensions = readDirectory ? QJsonArray() : object.value(QLatin1String("extensions")).toArray();
            // A reply without a success field counts as successful. Any value other than 1 makes a
            // reload keep its present directory.
            extensionsArrived = json_int(object, QLatin1String("success"), 1) == 1;
            continue;
        }
        if (action == QLatin1String("cmd_hints")) {
            hints = object.value(QLatin1String("hints")).toObject();
            continue;
        }
        if (action == QLatin1String("cmd_calls")) {
            calls = object;
            continue;
        }
        QVariantMap reply = json_map(object);
        if (action == QLatin1String("cmd_departments")) {
            // After a failed reply the old list stays, but departmentsLoaded is emitted all the
            // same, so listeners are not left waiting.
            if (reply.value(QStringLiteral("success")).toInt() == 1) {
                m_departments = reply.value(QStringLiteral("departments")).toStringList();
                std::sort(m_departments.begin(), m_departments.end());
            }
            emit departmentsLoaded();
        } else if (action == QLatin1String("cmd_meetme_list")) {
            LoadMeetme(reply);
            emit conferencesChanged();
        } else if (action == QLatin1String("agents") || action == QLatin1String("queues")
                   || action == QLatin1String("agent_pause_reason_codes")) {
            // Set aside during the pass and handed over together once the directory is in place,
            // whatever the order in which the replies came.
            callCenterReplies.append(reply);
        } else if (action == QLatin1String("cmd_ivrs")) {
            LoadIVRs(reply);
        } else if (action == QLatin1String("dids")) {
            LoadDIDs(reply);
        } else if (action == QLatin1String("cmd_quarnex_config")) {
            LoadAccessCodesAndConfig(reply);
        } else if (action == QLatin1String("cmd_crm_config")) {
            if (g_pCRM)
                g_pCRM->LoadConfigFromServer(reply);
        } else if (action == QLatin1String("cmd_vm_count")) {
            emit voicemailCountChanged(reply.value(QStringLiteral("new")).toInt(),
                                       reply.value(QStringLiteral("old")).toInt(), false);
        } else if (action == QLatin1String("qnproxy_clients_list")) {
            clients = reply.value(QStringLiteral("clients")).toList();
        } else if (action == QLatin1String("cmd_company_name")) {
            m_companyName = reply.value(QStringLiteral("company_name")).toString().trimmed();
        } else if (action == QLatin1String("cmd_fax_callerids")) {
            m_faxCallerIds = reply.value(QStringLiteral("callerids")).toMap();
        } else if (action == QLatin1String("cmd_sys_features")) {
            m_systemFeatures = reply.value(QStringLiteral("features")).toStringList();
        } else if (action == QLatin1String("cmd_get_block_callerid_status")) {
            if (gPhone)
                gPhone->updateCallerIDBlockStatus(reply);
        } else if (action == QLatin1String("cmd_get_sms_permissions")) {
            if (g_pSMS)
                g_pSMS->setPermissions(reply.value(QStringLiteral("permissions"), 0).toInt(),
                                       reply.value(QStringLiteral("sms_number")).toString());
        } else if (action == QLatin1String("cmd_get_enhanced_services")) {
            // The second test keeps the service from being listed twice if the reply appears more
            // than once.
            if (reply.value(QStringLiteral("enabled")).toStringList().contains(QStringLiteral("callerid"))
                && !m_enhancedServices.contains(EnhancedServiceCallerID))
                m_enhancedServices.append(EnhancedServiceCallerID);
        }
    }

    // A reload whose directory did not arrive keeps the directory it has: an
    // empty list would remove every user.
    QStringList userExtensions;
    // A first load goes through here even without a directory reply, since there is no earlier
    // directory to keep.
    if (!reload || extensionsArrived) {
        userExtensions = readDirectory ? LoadExtensions(*readDirectory, hints, reload)
                                       : LoadExtensions(extensions, hints, reload);
    } else {
        // The chat client still needs the full list of extensions further down, so it is taken
        // from the users already known.
        userExtensions = m_users.keys();
        LogGeneral(QStringLiteral("The PBX sent no directory with the reload; keeping the current one."), LogWarning);
    }
    if (g_CallCenterManager)
        g_CallCenterManager->load(callCenterReplies, !reload);

    bool finishNow = false;
    if (reload) {
        // While the thread runs, the update is queued with its own copy of the list and carried
        // out in the thread the chat object lives in. A direct call is made only when no such
        // thread is running.
        if (m_jabberClient->isRunning())
            QMetaObject::invokeMethod(m_jabberClient, "updateExtensions", Qt::QueuedConnection,
                                      Q_ARG(QStringList, userExtensions));
        else
            m_jabberClient->updateExtensions(userExtensions);
    } else {
        LoadQNProxyClients(clients);
        m_realTimeStateLoaded = true;
        JabberClient::ChatDisabled = isFeatureDisabled(FeatureChat);
        // Without chat there is nothing to wait for, so the login is completed at the end of this
        // method.
        if (JabberClient::ChatDisabled) {
            finishNow = true;
        } else {
            const bool running = m_jabberClient->isRunning();
            // A thread still running from an earlier session keeps its data:
            // Initialize is only called while the thread does not run.
            if (!running)
                m_jabberClient->Initialize(m_extension, m_secret, m_serverHost, m_jabberDomain, userExtensions,
                                           GetName(m_extension), m_tenantCode);
            // With a stored presence of 5 the chat client is initialised but its thread is not
            // started, and the login finishes without it.
            if (GetProfileSettingsValue(QStringLiteral("presence"), 0).toInt() == 5) {
                finishNow = true;
            } else {
                emit connectionStatusChanged(tr("Connecting to the Chat server..."));
                if (running) {
                    LogGeneral(QStringLiteral("Chat server thread already running !!"), LogWarning);
                    finishNow = true;
                } else {
                    LogGeneral(QStringLiteral("Starting chat server thread..."), LogInfo);
                    // Set before the thread starts, so that even a very quick connection finds the
                    // login marked as waiting.
                    m_loginWaitsForChat = true;
                    m_jabberClient->start(QThread::InheritPriority);
                }
            }
        }
    }

    emit directoryLoaded(reload);

    RebuildDestinations();

    // The call snapshot is applied to a first load only, after the users have been loaded. On a
    // reload it is read but not used.
    if (!reload)
        loadRealTimeInfo(calls);
    // Records of a directory reply that was not used (the list sent twice)
    // go here, with the directory's other records.
    for (auto &kept : readDirectories) {
        // StartRecords may still be filling these entries in the background, so the wait has to
        // come before they are cleared.
        if (kept.second.get() != readDirectory) {
            kept.second->WaitForRecords();
            kept.second->entries.clear();
        }
    }
    // The parsed replies (the directory among them) are freed on a worker: a
    // large one takes a noticeable time to tear down. Nothing loaded from them
    // shares their storage.
    ReleaseOnWorker(std::make_tuple(std::move(m_collectedReplies), std::move(replies), std::move(extensions),
                                    std::move(hints), std::move(calls), std::move(readDirectories)));
    // A moved-from list has no guaranteed content, so it is emptied explicitly before the next
    // collection.
    m_collectedReplies.clear();

    // Kept as the last step because OnLoginFinished can stop in a message box, and by then the
    // load must be complete.
    if (!reload && finishNow)
        OnLoginFinished();
}

// ---------------------------------------------------------------------------
// Line dispatch

void Server::dataReceived(const QByteArray &line)
{
    DispatchLine(line);
}

// For lines that exist as text; they take the same path as bytes from the connection.
void Server::DispatchLine(const QString &line)
{
    DispatchLine(line.toUtf8());
}

void Server::DispatchLine(const QByteArray &line)
{
    // The line is parsed once (see ProxyLine); the same parse serves the
    // masking of the trace, which the diagnostic log gets before anything else
    // happens with the line. A line that is dropped is parsed only when it may
    // hold a secret.
    const bool linked = m_treatLinkAsConnected || m_qnClient->IsConnected();
    ProxyLine parsed;
    bool parsedOk = false;
    QString text;
    SecretKeyScan scan = SecretKeyScan::None;
    // Sets the text and its scan result together. When a worker runs this, neither may be read
    // until the semaphore has been released.
    const auto readText = [&line, &text, &scan] {
        text = QString::fromUtf8(line);
        scan = ScanForSecretKeys(text);
    };
    // With the QNProxy channel off the line is neither decoded nor searched for it.
    const bool traced = QNProxyTraceWanted();
    // While the configuration is collected, the directory reply (a login's
    // longest line) is read straight into its entries; any other line, or one
    // of another form, is parsed.
    std::unique_ptr<DirectoryLine> directory;
    // The direct reader is tried only while connected and inside a collection that asked for the
    // directory. At other times an extensions reply is parsed like any other line.
    const bool directoryAwaited = linked && m_collectingConfig && BelongsToCollection(QStringLiteral("extensions"));
    // Tries the directory reader first. If that refuses the line, the attempt is discarded and the
    // same bytes get the general parse, so other replies of the collection lose nothing but the
    // attempt.
    const auto parse = [&line, &parsed, &directory, directoryAwaited] {
        if (directoryAwaited) {
            auto read = std::make_unique<DirectoryLine>();
            if (read->Read(line)) {
                // Header, name and id are carried over by hand, so the routing below can treat the
                // line as an ordinary reply although its records are held elsewhere.
                parsed.Adopt(read->Header());
                parsed.event = false;
                parsed.name = read->action;
                parsed.actionId = read->actionId;
                directory = std::move(read);
                return true;
            }
        }
        return parsed.Parse(line);
    };
    // A line that cannot hold a secret key goes to the log as its bytes: the
    // log makes its text only when someone reads the channel.
    const bool tracedAsBytes =
        traced && line.size() <= DiagnosticLog::kMaxEntryLength && !MayHoldSecretKey(line);
    // Chooses how the line is read: logged as bytes and parsed only if connected, decoded on a
    // worker while it is parsed here, or decoded first and then parsed. The middle way is kept for
    // lines of 262144 bytes or more, where the parallel work outweighs its cost.
    if (tracedAsBytes) {
        if (linked)
            parsedOk = parse();
    } else if (traced && linked && line.size() >= kMaskWhileParsingFrom) {
        // A long line (the directory) is decoded and searched for the log on
        // a worker while it is parsed here: both only read it.
        QSemaphore textDone;
        // The job is refused when no pool thread is free. The text is then read here, and the
        // semaphore must not be waited for, since nobody would release it.
        const bool onWorker = QThreadPool::globalInstance()->tryStart([&readText, &textDone] {
            readText();
            textDone.release();
        });
        if (!onWorker)
            readText();
        parsedOk = parse();
        // The job works on local variables by reference, so the method may not go on to use them,
        // or return, before the job is done.
        if (onWorker)
            textDone.acquire();
    } else {
        if (traced)
            readText();
        // A line that arrives while not connected is parsed only if the scan found something,
        // because the masking needs the parsed object. It is logged and then dropped.
        if (linked || scan != SecretKeyScan::None)
            parsedOk = parse();
    }
    // The direct reader leaves no complete object to mask from. The line is therefore parsed again
    // in full, and its directory is later loaded from the array instead of the records.
    if (directory && scan == SecretKeyScan::KeyNamed) {
        // The log masks the values of secret keys from the parsed line.
        directory.reset();
        parsed = ProxyLine();
        parsedOk = parsed.Parse(line);
    }
    if (tracedAsBytes) {
        LogQNProxyLine(line);
    } else if (traced) {
        // A line that is no JSON object is logged as one that did not parse.
        LogQNProxy(LoggableLine(text, scan, parsedOk && parsed.isObject ? &parsed.Object() : nullptr));
        // Releases the decoded copy before the line is acted on; for a directory it is about as
        // long as the line itself.
        text.clear();
    }
    // Blank lines pass without a notice. The warning gives the size alone, so the content of the
    // line does not get into the general log.
    if (linked && !(parsedOk && parsed.isObject) && !line.trimmed().isEmpty()) {
        // The session goes on; the user's log says why nothing happened.
        LogGeneral(QStringLiteral("Network error: the PBX sent a line that is not a JSON object (%1 bytes). It was "
                                  "ignored.")
                       .arg(line.size()),
                   LogWarning);
    }
    if (!linked || !parsedOk)
        return;

    if (parsed.event) {
        switch (m_eventClasses.value(parsed.name, EventClassSession)) {
        case EventClassSession:
            // The most frequent event is read from the parsed line itself; the
            // rest go to the session's processor as variant maps.
            if (parsed.name == QLatin1String("extension_hint")) {
                // This shortcut does not go through processEvent, so the event is counted here.
                ++m_processedEventCount;
                ApplyExtensionHint(parsed.Text(QLatin1String("extension")), parsed.Integer(QLatin1String("hint")));
            } else {
                processEvent(parsed.Map(), parsed.name);
            }
            break;
        case EventClassCallCenter:
            if (g_CallCenterManager)
                g_CallCenterManager->processEvent(parsed.Map(), parsed.name);
            break;
        case EventClassSMS:
            if (g_pSMS)
                g_pSMS->processEvent(parsed.Map(), true);
            break;
        }
        // Events are handled at once even during a collection; only replies are held back until
        // the load.
        return;
    }

    const QString &actionId = parsed.actionId;
    const QString &action = parsed.name;
    // Replies to synchronous commands are not dispatched here; the result goes to the caller that
    // waits for it.
    if (actionId.startsWith(QLatin1String(kSyncActionIdPrefix)))
        return;

    // A batch is framed by two lines of this action. The one with state "begin" opens the
    // collection, the replies follow, and one with another state closes it and starts the load.
    if (action == QLatin1String("init") || action == QLatin1String("multiple_requests")) {
        if (parsed.Text(QLatin1String("state")).compare(QLatin1String("begin"), Qt::CaseInsensitive) == 0) {
            // Remains of a batch that was never closed are dropped here, so they cannot mix with
            // the new one. Replies and directories are cleared together because the map refers to
            // positions in the list.
            m_collectedReplies.clear();
            m_readDirectories.clear();
            m_collectingConfig = true;
            m_collectingFirstLoad = actionId == QLatin1String(kInitActionId);
        } else {
            m_collectingConfig = false;
            // A closing line with an unknown id ends the collection without loading anything.
            if (actionId == QLatin1String(kInitActionId))
                LoadQuarnexConfiguration(false);
            else if (actionId == QLatin1String(kReloadActionId))
                LoadQuarnexConfiguration(true);
        }
        return;
    }

    // Other replies that arrive in the middle of a batch, such as the answer to a user's command,
    // are not held back and go on to DispatchReply.
    if (m_collectingConfig && BelongsToCollection(action)) {
        if (directory) {
            // A first load's records are made while the rest of it arrives.
            if (m_collectingFirstLoad)
                directory->StartRecords();
            // The current size is the position that the following append gives to this reply, so
            // the entry has to be made before it. With three replies collected, the key is 3.
            m_readDirectories[m_collectedReplies.size()] = std::move(directory);
        }
        m_collectedReplies.append(parsed.Object());
        return;
    }
    DispatchReply(parsed.Map());
}

// Accepts cmd_calls whether or not it was requested by name. The names stay in the list after a
// load, so the answer means something only together with m_collectingConfig.
bool Server::BelongsToCollection(const QString &action) const
{
    return action == QLatin1String("cmd_calls") || m_pendingConfigActions.contains(action);
}

// The single list of download actions. SendCommand and DispatchReply both consult it, which keeps
// the count of expected file lines balanced.
bool Server::IsFileRequest(const QString &action)
{
    return action == QLatin1String("cmd_vm_get_file") || action == QLatin1String("cmd_get_fax_file");
}

// Handles a single reply outside a configuration batch by its action, mostly by emitting a signal
// or passing it to the module concerned. Actions without a branch are ignored.
void Server::DispatchReply(const QVariantMap &reply)
{
    const int errorCode = reply.value(QStringLiteral("error_code"), 0).toInt();
    const QString action = reply.value(QStringLiteral("action")).toString();
    // Lowered for a failed download too, since the request has been answered either way.
    if (IsFileRequest(action))
        m_qnClient->ExpectFileLine(-1);

    if (action == QLatin1String("cmd_ext_hint")) {
        const QString ext = reply.value(QStringLiteral("ext")).toString();
        // A hint for an extension that is not in the directory is ignored, and no change is
        // announced.
        if (User *user = FindUser(ext)) {
            user->SetHint(reply.value(QStringLiteral("hint")).toInt());
            emit userChanged(ext);
        }
    } else if (action == QLatin1String("cmd_vm_get_file")) {
        emit voicemailReceived(reply.value(QStringLiteral("file")).toString(),
                               reply.value(QStringLiteral("folder")).toString(),
                               reply.value(QStringLiteral("content")).toByteArray(),
                               reply.value(QStringLiteral("success")).toInt(),
                               reply.value(QStringLiteral("message")).toString());
    } else if (action == QLatin1String("cmd_get_fax_list")) {
        emit faxListReceived(reply.value(QStringLiteral("faxes")).toList());
    } else if (action == QLatin1String("cmd_get_fax_file")) {
        QVariantMap data = reply;
        emit faxFileReceived(data);
    } else if (action == QLatin1String("cmd_get_outbound_fax_list")) {
        emit outboundFaxListReceived(reply.value(QStringLiteral("faxes")).toList());
    } else if (action == QLatin1String("cmd_get_callerid_numbers")) {
        m_callerIdNumbers = reply.value(QStringLiteral("numbers")).toList();
        emit callerIdNumbersChanged(m_callerIdNumbers);
    } else if (qnpapi::shouldDisplayErrorMessageUI(action)) {
        // The reply of one of the user's commands. A refusal is a desktop
        // notice (where the desktop shows one) and is told where the command
        // was given too (a call's window, or the window in use), which a
        // desktop without tray and notification service still shows.
        QVariantMap command = m_pendingCommands.Answered(action);
        // Answered() has been called before this test, so the list of pending commands hears of
        // successes as well as refusals.
        if (errorCode != 0) {
            const QString message = reply.value(QStringLiteral("message")).toString();
            // A burst of refusals gives one notice, not a notice each.
            if (!m_refusalNoticeClock.isValid() || m_refusalNoticeClock.elapsed() >= kRefusalNoticeGapMs) {
                // The clock restarts only when a notice is shown, so a steady stream of refusals
                // still gives one notice per gap. commandRefused below is emitted for each
                // refusal, inside the gap or not.
                m_refusalNoticeClock.start();
                emit notificationRequested(QString::fromLatin1(tavelo::kDisplayName), message, QString(), 10000,
                                           QSystemTrayIcon::Warning);
            }
            // If no pending command matched, the map gets at least the action, so receivers can
            // tell what was refused.
            if (command.isEmpty())
                command.insert(QStringLiteral("action"), action);
            emit commandRefused(command, message);
        }
    } else if (action == QLatin1String("cmd_stats")) {
        if (g_CallCenterManager)
            g_CallCenterManager->LoadStatistics(reply);
    } else if (action == QLatin1String("cmd_get_sms")) {
        if (g_pSMS)
            g_pSMS->loadSMSFromServer(reply);
    }
}

// ---------------------------------------------------------------------------
// Queries

User *Server::FindUser(const QString &extension) const
{
    // Returns null for an unknown extension, so callers have to test the result.
    return m_users.value(extension, nullptr);
}

User *Server::FindTaveloUser() const
{
    // Null as long as the directory does not hold the own extension, for example before the first
    // load.
    return FindUser(m_extension);
}

QString Server::GetTaveloUserName() const
{
    if (const User *own = FindTaveloUser())
        return own->GetName(false);
    // This fallback is fixed English text, while GetName returns a translated one, so the two
    // should not be compared.
    return QStringLiteral("Unknown");
}

QString Server::GetName(const QString &extension) const
{
    if (const User *user = FindUser(extension))
        return user->GetName(false);
    return tr("Unknown");
}

QList<User *> Server::GetUsers() const
{
    // The list is a new one, but the users in it still belong to the session. The pointers must
    // not be kept beyond a reload or log-out, which may remove users.
    return m_users.values();
}

QList<User *> Server::GetUsersSortedByName() const
{
    QList<User *> users = m_users.values();
    std::sort(users.begin(), users.end(), &Server::compareUsersByName);
    return users;
}

bool Server::compareUsersByName(User *first, User *second)
{
    // Compares by character code, not by the rules of the user's language. Equal names count as
    // equivalent, as std::sort requires, and their order among themselves is not fixed.
    return first->GetName(true) < second->GetName(true);
}

bool Server::IsDepartment(const QString &name) const
{
    // Case does not matter: "sales" finds "Sales".
    return m_departments.contains(name, Qt::CaseInsensitive);
}

QString Server::GetUsername(bool withTenant) const
{
    // The code is put directly in front, without a separator: code 200 and extension 101 give
    // 200101. Without a tenant code both forms are the same.
    if (withTenant && !m_tenantCode.isEmpty())
        return m_tenantCode + m_extension;
    return m_extension;
}

QString Server::GetTenantExtension(const QString &extension) const
{
    // The reverse of GetUsername(true): with code 200, 200101 becomes 101. The length test leaves
    // an extension equal to the code itself as it is, so the result is not cut down to nothing.
    if (!m_tenantCode.isEmpty() && extension.length() > m_tenantCode.length()
        && extension.startsWith(m_tenantCode, Qt::CaseInsensitive))
        return extension.mid(m_tenantCode.length());
    return extension;
}

double Server::GetQNProxyProtocolVersion() const
{
    return m_qnClient->m_ProtocolVersion;
}

QList<int> Server::GetAvailableEditions() const
{
    // connectionFailed reads this after a refused login too, so it has to work without a session.
    return m_qnClient->m_AvailableUserEditions;
}

QString Server::GetLocalIP() const
{
    // The address of the local end of the PBX connection, thus of the network interface that
    // reaches the PBX on a machine with several.
    return m_qnClient->GetSocket()->localAddress().toString();
}
