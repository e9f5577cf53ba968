#include "core/xmpp/jabberclient.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/blocklisthandler.h"
#include "core/xmpp/chattls.h"
#include "core/xmpp/chatserverlookup.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "core/xmpp/mucconfighandler.h"
#include "core/xmpp/muchandler.h"
#include "core/xmpp/mucinvitehandler.h"
#include "core/xmpp/pollingconnection.h"
#include "core/xmpp/receiptfilter.h"
#include "core/xmpp/sessionaddress.h"

// gloox
#include <gloox/chatstate.h>
#include <gloox/client.h>
#include <gloox/delayeddelivery.h>
#include <gloox/gloox.h>
#include <gloox/disco.h>
#include <gloox/error.h>
#include <gloox/jid.h>
#include <gloox/chatstatefilter.h>
#include <gloox/message.h>
#include <gloox/messagesession.h>
#include <gloox/mucroom.h>
#include <gloox/privacymanager.h>
#include <gloox/receipt.h>
#include <gloox/rosteritem.h>
#include <gloox/rostermanager.h>
#include <gloox/subscription.h>

// Qt
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTimer>

// std
#include <algorithm>

bool JabberClient::ChatDisabled = false;
QString JabberClient::m_TenantCode;
std::atomic<time_t> JabberClient::StartTime{0};

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr int kPingIntervalMs = 300000;
constexpr int kInitialPresenceMs = 4000;
constexpr int kReceiveWaitUs = 100000;
/// Subscription requests sent before the server must answer. A server that
/// stores the whole roster again for every change (prosody's file store
/// does) spends up to a tenth of a second on each request of a roster of
/// thousands, and its other connections, the user's own messages and logins
/// included, wait behind the batch it is working on. The batch follows the
/// server: halved when the server took longer than the budget to answer,
/// doubled when it took less than half of it. Two batches are out at a
/// time, so that the server has the next one at hand when it finishes one
/// (instead of waiting for the client to hear the answer and send more): the
/// user's own stanzas wait behind those two at most.
constexpr int kSubscriptionBatch = 10;
constexpr int kSubscriptionBatchMax = 50;
constexpr qint64 kSubscriptionBatchBudgetMs = 100;
constexpr int kSubscriptionBatchesInFlight = 2;
constexpr int kDefaultClientPort = 5222;
constexpr int kSrvLookupTimeoutMs = 5000;
const char kResource[] = "Tavelo";

std::string Latin1(const QString &text)
{
    return text.toLatin1().toStdString();
}

std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

/// True when a node is written as the XMPP library keeps it after its
/// string preparation (lower-case ASCII letters, digits, '-', '.' and '_'
/// only): such a text is its own prepared form.
bool IsPreparedNode(const std::string &node)
{
    return !node.empty() && std::all_of(node.cbegin(), node.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

/// The trust anchors for the chat server's certificate: the system's
/// authorities and the extra test or company authorities the program is told
/// to trust. Where the system keeps its authorities in a folder indexed by
/// subject hash (as update-ca-certificates and c_rehash leave it), the folder
/// is named: the TLS layer then reads only the issuer it needs, instead of
/// parsing the whole bundle at every connection.
gloox::StringList TrustFiles()
{
    gloox::StringList files;
    const QDir hashed(QStringLiteral("/etc/ssl/certs"));
    if (!hashed.entryList({QStringLiteral("*.0")}, QDir::Files | QDir::System).isEmpty()) {
        files.push_back("/etc/ssl/certs");
    } else {
        for (const char *bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
            if (QFile::exists(QString::fromLatin1(bundle))) {
                files.push_back(bundle);
                break;
            }
        }
    }
    const QString fromEnvironment = qEnvironmentVariable("TAVELO_EXTRA_CA_FILE");
    if (!fromEnvironment.isEmpty())
        files.push_back(fromEnvironment.toLocal8Bit().toStdString());
    const QString fromSettings = GetSettingsValue(QStringLiteral("extra_ca_certificates")).toString();
    if (!fromSettings.isEmpty() && fromSettings != fromEnvironment)
        files.push_back(fromSettings.toLocal8Bit().toStdString());
    return files;
}

} // namespace

JabberClient::JabberClient()
    : m_rosterListener(std::make_unique<JabberRosterListener>(this))
    , m_mucHandler(std::make_unique<MUCHandler>())
    , m_mucConfigHandler(std::make_unique<MUCConfigHandler>())
    , m_ftHandler(std::make_unique<FTHandler>(this))
{
    GetDownloadFolder();
    // Queued slot invocations run in the chat thread, inside its loop.
    moveToThread(this);
    // Queued: the pass that confirmed the entry also opens a new room (its
    // creator accepts the configuration there); the invitations follow it.
    m_mucHandler->SetEnteredHandler([this](gloox::MUCRoom *room) {
        QMetaObject::invokeMethod(this, [this, room] { SendPendingInvitations(room); }, Qt::QueuedConnection);
    });
}

void JabberClient::ConnectDiagnosticLog(DiagnosticLog *log)
{
    if (!log)
        return;
    // The chat thread emits these; the connections queue them to the log's thread.
    connect(this, &JabberClient::logMessage, log, &DiagnosticLog::LogXMPP, Qt::UniqueConnection);
    connect(this, &JabberClient::logGeneralMessage, log, &DiagnosticLog::LogGeneral, Qt::UniqueConnection);
    connect(this, &JabberClient::clearLog, log, &DiagnosticLog::ClearXMPPChannel, Qt::UniqueConnection);
}

JabberClient::~JabberClient()
{
    if (isRunning()) {
        Stop();
        requestInterruption();
        wait();
    }
}

void JabberClient::Initialize(const QString &username, const QString &password, const QString &server,
                              const QString &domain, const QStringList &extensions, const QString &displayName,
                              const QString &tenantCode)
{
    // Initialising a running thread would change the account under its feet.
    if (isRunning()) {
        ::LogGeneral(QStringLiteral("Chat server thread -> Initialize while running; stopping it first."),
                     LogWarning);
        Stop();
        requestInterruption();
        wait();
    }
    QMutexLocker lock(&m_mutex);
    m_username = username;
    m_password = password;
    m_server = server;
    m_domain = domain;
    m_extensions = extensions;
    m_displayName = displayName;
    m_TenantCode = tenantCode;
    m_localIP = g_pServer ? g_pServer->GetLocalIP() : QString();
    m_stop = false;
    if (g_bLeastFormsRecord)
        ++m_initializeCount;
}

JabberClient::Account JabberClient::account() const
{
    QMutexLocker lock(&m_mutex);
    return {m_username, m_password, m_server, m_domain, m_extensions};
}

QString JabberClient::getRealExt(const QString &extension) const
{
    if (m_TenantCode.isEmpty())
        return extension;
    QString user;
    {
        QMutexLocker lock(&m_mutex);
        user = m_username;
    }
    return RealExt(extension, user);
}

QString JabberClient::RealExt(const QString &extension, const QString &user)
{
    if (m_TenantCode.isEmpty())
        return extension;
    if (extension.startsWith(m_TenantCode) && extension.length() != user.length())
        return extension;
    return m_TenantCode + extension;
}

gloox::JID JabberClient::getJID(const QString &extension, const QString &resource) const
{
    const QString domain = GetDomain();
    const QString text = resource.isEmpty()
                             ? QStringLiteral("%1@%2").arg(getRealExt(extension), domain)
                             : QStringLiteral("%1@%2/%3").arg(getRealExt(extension), domain, resource);
    return gloox::JID(Latin1(text));
}

QString JabberClient::getTenantExt(const QString &node)
{
    if (!m_TenantCode.isEmpty() && node.startsWith(m_TenantCode, Qt::CaseInsensitive)
        && node.length() > m_TenantCode.length())
        return node.mid(m_TenantCode.length());
    return node;
}

QString JabberClient::getExt(const QString &address)
{
    const int at = address.indexOf(QLatin1Char('@'));
    return getTenantExt(at >= 0 ? address.left(at) : address);
}

QString JabberClient::getExt(const gloox::JID &address)
{
    return getExt(QString::fromLatin1(address.full().c_str()));
}

bool JabberClient::IsCompanyAddress(const gloox::JID &address) const
{
    const QString domain = GetDomain();
    return !domain.isEmpty() && !address.username().empty()
           && QString::fromUtf8(address.server().c_str()).compare(domain, Qt::CaseInsensitive) == 0;
}

QString JabberClient::GetDownloadFolder()
{
    QString folder =
        GetSettingsValue(QStringLiteral("download_folder"), QDir::homePath() + QStringLiteral("/Downloads")).toString();
    if (folder.length() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QDir().mkpath(folder);
    return folder;
}

void JabberClient::Stop()
{
    m_stop = true;
    // Also ends a wait before the connection (a name look-up).
    requestInterruption();
    // Wakes the loop from its wait for the server; a call queued while the
    // thread does not run is an empty one at the start of the next run.
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
}

void JabberClient::updateExtensions(const QStringList &extensions)
{
    {
        QMutexLocker lock(&m_mutex);
        m_extensions = extensions;
    }
    // Only the chat thread touches the roster; a direct call from the GUI
    // thread (while the thread does not run) only stores the list.
    if (QThread::currentThread() == this)
        SubscribeToAllExtensions(false);
}

QString JabberClient::GetUsername() const
{
    QMutexLocker lock(&m_mutex);
    return m_username;
}

QString JabberClient::GetServer() const
{
    QMutexLocker lock(&m_mutex);
    return m_server;
}

QString JabberClient::GetDomain() const
{
    QMutexLocker lock(&m_mutex);
    return m_domain;
}

QStringList JabberClient::GetExtensions() const
{
    QMutexLocker lock(&m_mutex);
    return m_extensions;
}

QString JabberClient::GetDisplayName() const
{
    QMutexLocker lock(&m_mutex);
    return m_displayName;
}

QString JabberClient::GetLocalIP() const
{
    QMutexLocker lock(&m_mutex);
    return m_localIP;
}

void JabberClient::Log(const QString &text, int level)
{
    if (level != -1 && level > m_logLevel)
        return;
    const bool inThread = QThread::currentThread() == this;
    if (m_logFile && m_logFile->isOpen() && inThread) {
        m_logFile->write(QStringLiteral("%1\r\n\r\n").arg(text).toLatin1());
        m_logFile->flush();
    }
    // Bytestream data would flood the diagnostic window while files move;
    // the file keeps the traffic whole.
    if (level == 3 && text.length() > 1000 && inThread && m_ftHandler->GetFTSessionCount() > 0)
        emit logMessage(text.left(300) + QStringLiteral("..."));
    else
        emit logMessage(text);
}

void JabberClient::LogGeneral(const QString &text, int level)
{
    emit logGeneralMessage(QStringLiteral("Chat Server thread -> ") + text, level);
}

void JabberClient::updateLogLevel()
{
    int level = GetSettingsValue(QStringLiteral("jabber_log_level_2"), 2).toInt();
    m_logLevel = level;
    if (!m_client)
        return;
    gloox::LogLevel glooxLevel = gloox::LogLevelDebug;
    if (level == 0)
        glooxLevel = gloox::LogLevelError;
    else if (level == 1 || level == 2)
        glooxLevel = gloox::LogLevelWarning;
    m_client->logInstance().removeLogHandler(this);
    m_client->logInstance().registerLogHandler(glooxLevel, gloox::LogAreaAll, this);
}

void JabberClient::handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string &message)
{
    // The SASL exchange (mechanism, credentials, challenges and responses)
    // never reaches the file or the window.
    if (message.find("urn:ietf:params:xml:ns:xmpp-sasl") != std::string::npos)
        return;
    const int ours = level == gloox::LogLevelError ? 0 : level == gloox::LogLevelWarning ? 1 : 3;
    Log(QStringLiteral("Level: %1, area: %2: %3")
            .arg(int(level))
            .arg(int(area))
            .arg(QString::fromUtf8(message.c_str())),
        ours);
}

bool JabberClient::ResolveServer(const QString &server, QString *host, int *port)
{
    *host = server;
    *port = GetSettingsValue(QStringLiteral("chat_server_port"), 0).toInt();
    if (*port > 0)
        return true;
    *port = kDefaultClientPort;
    // An address needs no look-up; a name is looked up as the client
    // service's SRV record, falling back to the name on the default port.
    if (!QHostAddress(server).isNull())
        return true;
    LookUpChatServer(server, host, port, kSrvLookupTimeoutMs, m_stop);
    return !m_stop && !isInterruptionRequested();
}

void JabberClient::run()
{
    if (ChatDisabled)
        return;
    emit clearLog();
    Log(QStringLiteral("Starting jabber..."), -1);

    const Account acc = account();
    if (acc.domain.isEmpty()) {
        emit disconnected(tr("Instant messaging domain is empty. Connection will not be established."), true);
        return;
    }
    m_errorText.clear();
    m_reconnect = true;
    // A stop that came before the run got here is honoured: no connection,
    // and nothing to report to the owner that stopped it.
    QString host;
    int port = 0;
    if (m_stop || isInterruptionRequested() || !ResolveServer(acc.server, &host, &port))
        return;
    StartTime = std::time(nullptr);

    const gloox::JID self = getJID(acc.user, QString::fromLatin1(kResource));
    m_client = new gloox::Client(self, Utf8(acc.password), port);
    m_client->setServer(Latin1(host));
    // Waits for input with poll(): the process may hold descriptors that
    // select(), gloox's own way, cannot take.
    auto *connection = new PollingConnection(m_client, m_client->logInstance(), Latin1(host), port);
    m_client->setConnectionImpl(connection);
    // The chat link is encrypted or not made, and the server's certificate
    // must verify for the chat domain against the trusted authorities.
    m_client->setTls(gloox::TLSRequired);
    m_client->setCompression(false);
    // Our own TLS behind gloox's interface: gloox's GnuTLS path frees its
    // session twice when a server aborts the handshake, which killed the
    // program; this one reports the failure once (error 13) and the login
    // goes on without chat.
    auto *tls = new ChatTls(m_client, Latin1(acc.domain));
    tls->init();
    tls->setCACerts(TrustFiles());
    tls->SetFailureLog([this](const std::string &reason) { LogGeneral(QString::fromStdString(reason), 0); });
    m_client->setEncryptionImpl(tls);

    if (!g_AppSettingsFolderPath.isEmpty()) {
        const QString path = g_AppSettingsFolderPath + QStringLiteral("/jabber.log");
        // The protocol log holds the user's conversations: for the user alone.
        if (EnsurePrivateFile(path)) {
            m_logFile = new QFile(path);
            m_logFile->open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    }
    updateLogLevel();
    setPersonalMessage(GetProfileSettingsValue(QStringLiteral("personal_message"), QString()).toString());

    m_client->registerConnectionListener(this);
    m_client->rosterManager()->registerRosterListener(m_rosterListener.get(), true);
    m_client->registerMessageSessionHandler(this, 0);
    m_client->registerStanzaExtension(new gloox::ChatState(gloox::ChatStateInvalid));
    m_client->registerStanzaExtension(new gloox::Receipt(gloox::Receipt::Invalid));
    // The delay stamps of the messages a room replays to a new occupant.
    m_client->registerStanzaExtension(new gloox::DelayedDelivery());
    m_client->registerMessageHandler(this);
    m_client->registerPresenceHandler(this);
    m_inviteHandler = new MUCInviteHandler(m_client, this);
    m_client->registerMUCInvitationHandler(m_inviteHandler);
    m_client->disco()->setVersion("Vantory", "5.3.7", "MacOS");
    m_client->disco()->addFeature(gloox::XMLNS_CHAT_STATES);
    // Delivery receipts are answered (ReceiptFilter), so peers may ask for them.
    m_client->disco()->addFeature(gloox::XMLNS_RECEIPTS);

    m_privacyManager = new gloox::PrivacyManager(m_client);
    m_blockListHandler = new BlockListHandler(m_privacyManager);
    m_privacyManager->registerPrivacyListHandler(m_blockListHandler);
    // Handed on by this object: the handler is made and gone within the run.
    connect(m_blockListHandler, &BlockListHandler::privacyListReceived, this, &JabberClient::privacyListReceived,
            Qt::DirectConnection);

    m_initialPresenceWait.clear();
    m_initialPresenceTimer = new QTimer;
    m_initialPresenceTimer->setInterval(kInitialPresenceMs);
    connect(m_initialPresenceTimer, &QTimer::timeout, this, &JabberClient::onInitializationTimer);
    m_pingTimer = new QTimer;
    m_pingTimer->setInterval(kPingIntervalMs);
    connect(m_pingTimer, &QTimer::timeout, this, &JabberClient::onPingTimer);
    m_connectionTimer = new QTimer;
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer, &QTimer::timeout, this, &JabberClient::onConnectionTimeout);

    m_ftHandler->init(self, m_client);
    if (m_client->connect(false)) {
        m_connectionTimer->start(kConnectTimeoutMs);
        // Between two passes the thread sleeps in its event loop until the
        // server sends (the socket), a queued call or a timer (keep-alive,
        // time-outs) is due, or Stop wakes it: an idle connection costs no
        // wake-ups of its own. File transfers poll their streams at the
        // receive wait's pace while they exist.
        QSocketNotifier input(connection->socket(), QSocketNotifier::Read);
        bool readable = false;
        QObject::connect(&input, &QSocketNotifier::activated, &input, [&readable] { readable = true; });
        gloox::ConnectionError result = gloox::ConnNoError;
        while (result == gloox::ConnNoError && !m_stop && !isInterruptionRequested()) {
            if (m_ftHandler->NeedsPolling()) {
                result = m_client->recv(kReceiveWaitUs);
            } else {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (readable && !m_stop) {
                    readable = false;
                    result = m_client->recv(0);
                }
            }
            m_ftHandler->processFT();
            for (gloox::MessageSession *foreign : qAsConst(m_foreignSessions))
                m_client->disposeMessageSession(foreign);
            m_foreignSessions.clear();
            QCoreApplication::processEvents();
        }
    } else if (m_errorText.isEmpty()) {
        m_errorText = tr("Failed to connect.");
    }

    LogGeneral(QStringLiteral("Exit from main loop. Do cleanup..."), 2);
    m_ftHandler->cleanup();
    disposeAllMessageSessions();
    m_foreignSessions.clear();
    destroyAllMUCRooms();
    m_client->removeMUCInvitationHandler();
    delete m_inviteHandler;
    m_inviteHandler = nullptr;
    m_privacyManager->removePrivacyListHandler();
    delete m_blockListHandler;
    m_blockListHandler = nullptr;
    delete m_privacyManager;
    m_privacyManager = nullptr;
    delete m_connectionTimer;
    m_connectionTimer = nullptr;
    delete m_pingTimer;
    m_pingTimer = nullptr;
    // A clean end of the stream, so that the server tells the contacts at once.
    m_client->disconnect();
    m_client->removeConnectionListener(this);
    delete m_client;
    m_client = nullptr;
    delete m_initialPresenceTimer;
    m_initialPresenceTimer = nullptr;
    m_initialPresenceWait.clear();
    // The next connection's pass asks again whoever this one did not.
    m_subscriptionQueue.clear();
    m_subscriptionsPending.clear();
    m_subscriptionsInFlight.clear();
    m_subscriptionBatch = kSubscriptionBatch;
    m_subscriptionClock.invalidate();
    m_subscriptionAnsweredAt = 0;
    if (m_logFile) {
        m_logFile->close();
        delete m_logFile;
        m_logFile = nullptr;
    }
    LogGeneral(QStringLiteral("Finished."), 2);
    emit disconnected(m_errorText, m_reconnect);
    m_lastOwnChatState = 0;
}

void JabberClient::onConnect()
{
    if (m_connectionTimer)
        m_connectionTimer->stop();
    LogGeneral(QStringLiteral("Connected."), 2);
    if (m_privacyManager)
        m_privacyManager->requestListNames();
    SubscribeToAllExtensions(true);
    emit connected();
    if (m_pingTimer)
        m_pingTimer->start();
}

void JabberClient::onPingTimer()
{
    if (m_client)
        m_client->whitespacePing();
}

void JabberClient::onConnectionTimeout()
{
    if (m_connectionTimer)
        m_connectionTimer->stop();
    m_stop = true;
    m_errorText = tr("Connection timeout");
}

void JabberClient::onDisconnect(gloox::ConnectionError e)
{
    if (e == gloox::ConnNoError || m_stop)
        return;
    QString text;
    switch (e) {
    case gloox::ConnStreamError:
        if (m_client && m_client->streamError() == gloox::StreamErrorConflict) {
            text = QStringLiteral("Another user signed in with the same username and resource.");
            m_reconnect = false;
        } else {
            text = QStringLiteral("Chat server connection failed. Details: stream error. ")
                   + QString::fromUtf8(m_client ? m_client->streamErrorText("default").c_str() : "");
        }
        break;
    case gloox::ConnStreamVersionError:
        text = QStringLiteral("Chat server connection failed. Details: stream version error");
        break;
    case gloox::ConnStreamClosed:
        text = QStringLiteral("Chat server connection closed");
        break;
    case gloox::ConnProxyAuthRequired:
        text = QStringLiteral("Chat server proxy authentication required.");
        break;
    case gloox::ConnProxyAuthFailed:
        text = QStringLiteral("Chat server proxy authentication failed.");
        break;
    case gloox::ConnProxyNoSupportedAuth:
        text = QStringLiteral("Chat server proxy no supported auth mechanism.");
        break;
    case gloox::ConnIoError:
        text = QStringLiteral("Chat server IO error.");
        break;
    case gloox::ConnParseError:
        text = QStringLiteral("Chat server parse error.");
        break;
    case gloox::ConnConnectionRefused:
        text = QStringLiteral("Chat server connection refused.");
        break;
    case gloox::ConnDnsError:
        text = QStringLiteral("Chat server DNS error.");
        break;
    case gloox::ConnOutOfMemory:
        text = QStringLiteral("Chat server out of memory.");
        break;
    case gloox::ConnNoSupportedAuth:
        text = QStringLiteral("Chat server no supported auth mechanism.");
        break;
    case gloox::ConnTlsFailed:
        text = QStringLiteral("Chat server TLS failed.");
        break;
    case gloox::ConnTlsNotAvailable:
        text = QStringLiteral("Chat server connection failed. Required TLS not available");
        break;
    case gloox::ConnCompressionFailed:
        text = QStringLiteral("Chat server compression failed.");
        break;
    case gloox::ConnAuthenticationFailed:
        text = tr("Chat server auhtentication failed. Please try to re-save your extension on Quarnex, or contact your "
                  "Administrator.");
        break;
    case gloox::ConnUserDisconnected:
        text = QStringLiteral("Chat server connection closed. User disconnected.");
        break;
    case gloox::ConnNotConnected:
        text = QStringLiteral("Chat server connection closed.");
        break;
    default:
        text = tr("Chat server unknown error.");
        break;
    }
    m_errorText = text;
    m_stop = true;
}

bool JabberClient::onTLSConnect(const gloox::CertInfo &info)
{
    if (info.status == gloox::CertOk)
        return true;
    LogGeneral(QStringLiteral("The chat server's certificate is not trusted (status %1).").arg(info.status), 0);
    return false;
}

void JabberClient::AttachSession(const QString &ext, gloox::MessageSession *session)
{
    session->registerMessageHandler(this);
    auto *chatStates = new gloox::ChatStateFilter(session);
    chatStates->registerChatStateHandler(this);
    auto *receipts = new ReceiptFilter(session, this);
    receipts->registerReceiptHandler(this);
    m_sessions.insert(ext, session);
    m_chatStateFilters.insert(ext, chatStates);
    m_receiptFilters.insert(ext, receipts);
}

gloox::MessageSession *JabberClient::InsertNewMessageSession(const QString &ext)
{
    disposeMessageSession(ext);
    auto *session = new gloox::MessageSession(m_client, getJID(ext, QString()), true, 0, true);
    AttachSession(ext, session);
    return session;
}

void JabberClient::handleMessageSession(gloox::MessageSession *session)
{
    // Only the company's users open conversations: a message from any other
    // address is dropped, and its session goes after this pass.
    if (!IsCompanyAddress(session->target())) {
        LogGeneral(QStringLiteral("Message from outside the company ignored: %1")
                       .arg(QString::fromUtf8(session->target().bare().c_str())),
                   1);
        m_foreignSessions.append(session);
        return;
    }
    const QString ext = getExt(session->target());
    if (gloox::MessageSession *current = m_sessions.value(ext)) {
        // gloox keeps a session opened by the partner to the message type
        // of its first message: a stanza of another type from the same
        // partner (a receipt without type="chat", as many clients send it)
        // opens a second one. The conversation carries on in the new
        // session unchanged: the partner is told nothing, the id awaiting
        // its receipt and whether the conversation was announced stay.
        current->removeMessageHandler();
        m_client->disposeMessageSession(current);
        m_sessions.remove(ext);
        m_chatStateFilters.remove(ext);
        m_receiptFilters.remove(ext);
        AttachSession(ext, session);
        return;
    }
    AttachSession(ext, session);
    // gloox offers a session for any first message, a bare chat state
    // ("active" when the partner merely opened a tab, "gone" when the partner
    // closed one) included. The conversation opens with the first message
    // that carries text (handleMessage); states alone open nothing.
    m_unannouncedSessions.insert(ext);
}

void JabberClient::startNewMessageSession(const QString &ext)
{
    if (!m_client)
        return;
    InsertNewMessageSession(ext);
    m_unannouncedSessions.remove(ext);
    emit newMessageSessionStarted(ext, true);
}

void JabberClient::sendMessage(const QString &ext, const QString &text)
{
    if (!m_client)
        return;
    gloox::MessageSession *session = m_sessions.value(ext);
    if (!session)
        session = InsertNewMessageSession(ext);
    session->send(Utf8(text), std::string());
}

void JabberClient::SetMsgId(const gloox::Message &msg)
{
    m_lastSentIds.insert(getExt(msg.to()), msg.id());
}

void JabberClient::setChatState(const QString &ext, int state)
{
    gloox::ChatStateFilter *filter = m_chatStateFilters.value(ext);
    if (!filter)
        return;
    m_lastOwnChatState = state;
    filter->setChatState(gloox::ChatStateType(state));
}

void JabberClient::disposeMessageSession(const QString &ext)
{
    gloox::MessageSession *session = m_sessions.value(ext);
    if (!session)
        return;
    setChatState(ext, gloox::ChatStateGone);
    if (m_client)
        m_client->disposeMessageSession(session);
    m_sessions.remove(ext);
    m_chatStateFilters.remove(ext);
    m_receiptFilters.remove(ext);
    m_lastSentIds.remove(ext);
    m_unannouncedSessions.remove(ext);
}

void JabberClient::disposeAllMessageSessions()
{
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        setChatState(it.key(), gloox::ChatStateGone);
        if (m_client)
            m_client->disposeMessageSession(it.value());
    }
    m_sessions.clear();
    m_chatStateFilters.clear();
    m_receiptFilters.clear();
    m_lastSentIds.clear();
    m_unannouncedSessions.clear();
}

void JabberClient::handleMessage(const gloox::Message &msg, gloox::MessageSession *session)
{
    // A bounce comes with or without a session: gloox opens none for it.
    if (msg.subtype() == gloox::Message::Error) {
        HandleMessageError(msg);
        return;
    }
    // Chat states and receipts come without a body: the filters took them.
    if (!session || msg.body().empty() || !IsCompanyAddress(msg.from()))
        return;
    if (msg.from().full() != session->target().full())
        ResetSessionToBareAddress(session);
    const QString body = QString::fromUtf8(msg.body().c_str());
    if (body.startsWith(QLatin1String("<tavelo:im:header:xmlns>")))
        return;
    const QString ext = getExt(msg.from());
    // The partner's first message with text opens the conversation here.
    if (m_unannouncedSessions.remove(ext))
        emit newMessageSessionStarted(ext, false);
    const auto *receipt = msg.findExtension<gloox::Receipt>(gloox::ExtReceipt);
    if (receipt && receipt->rcpt() == gloox::Receipt::Request) {
        if (m_lastOwnChatState == gloox::ChatStateComposing)
            setChatState(ext, gloox::ChatStateActive);
        if (ReceiptFilter *filter = m_receiptFilters.value(ext))
            filter->sendReceipt(gloox::Receipt::Received);
    }
    emit messageReceived(ext, body);
}

void JabberClient::handleReceipt(const gloox::JID &from, gloox::Receipt::ReceiptType type, const std::string &id)
{
    if (type != gloox::Receipt::Received || !IsCompanyAddress(from))
        return;
    const QString ext = getExt(from);
    const auto last = m_lastSentIds.constFind(ext);
    if (last != m_lastSentIds.cend() && !id.empty() && *last == id)
        emit messageDeliveryReceipts(ext, 1);
}

void JabberClient::HandleMessageError(const gloox::Message &msg)
{
    if (!IsCompanyAddress(msg.from()))
        return;
    // Only the user's latest message counts, as with receipts: the error
    // carries its id. Errors to chat states and receipts carry others.
    const QString ext = getExt(msg.from());
    const auto last = m_lastSentIds.find(ext);
    if (last == m_lastSentIds.end() || msg.id().empty() || *last != msg.id())
        return;
    m_lastSentIds.erase(last);
    const gloox::Error *error = msg.error();
    LogGeneral(QStringLiteral("Message to %1 not delivered (stanza error %2)")
                   .arg(ext)
                   .arg(error ? int(error->error()) : -1),
               1);
    emit messageNotDelivered(ext);
}

void JabberClient::handlePresence(const gloox::Presence &presence)
{
    Q_UNUSED(presence)
}

void JabberClient::handleChatState(const gloox::JID &from, gloox::ChatStateType state)
{
    if (IsCompanyAddress(from))
        emit chatState(getExt(from), int(state));
}

void JabberClient::SubscribeToAllExtensions(bool initial)
{
    if (!m_client || !isRunning() || QThread::currentThread() != this)
        return;
    m_initialPresenceWait.clear();
    // Entries put in the wait, a colleague listed twice counted twice.
    int waiting = 0;
    const Account acc = account();
    gloox::RosterManager *roster = m_client->rosterManager();
    const gloox::Roster *entries = roster->roster();
    // The roster is keyed by prepared bare addresses. Most addresses of a
    // company (digits, a lower-case tenant code, at a domain in its prepared
    // form) are written in that form already and are looked up as they are;
    // the library prepares the others (the same address getJID makes).
    const std::string domain = Latin1(acc.domain);
    const bool preparedDomain = gloox::JID("x@" + domain).server() == domain;
    for (const QString &extension : acc.extensions) {
        if (extension == acc.user)
            continue;
        std::string bare = Latin1(RealExt(extension, acc.user));
        if (preparedDomain && IsPreparedNode(bare))
            bare += '@' + domain;
        else
            bare = getJID(extension, QString()).bare();
        const auto found = entries->find(bare);
        const gloox::RosterItem *item = found != entries->cend() ? found->second : nullptr;
        bool ask = !item;
        if (item) {
            switch (item->subscription()) {
            case gloox::S10nNone:
            case gloox::S10nNoneIn:
            case gloox::S10nFrom:
                ask = true;
                break;
            case gloox::S10nTo:
            case gloox::S10nToIn:
            case gloox::S10nBoth:
                if (initial) {
                    m_initialPresenceWait.insert(extension);
                    ++waiting;
                }
                break;
            default:
                break;
            }
        }
        // A colleague already queued (an earlier pass of this connection)
        // is asked once.
        if (!ask)
            continue;
        const QString pending = QString::fromLatin1(bare.c_str());
        if (!m_subscriptionsPending.contains(pending)) {
            m_subscriptionsPending.insert(pending);
            m_subscriptionQueue.append(getJID(extension, QString()));
        }
    }
    roster->synchronize();
    // The requests go out in the background, a batch at a time: neither the
    // login nor the chat waits for a directory of thousands to be asked.
    SendSubscriptionBatch();
    if (!initial)
        return;
    if (m_initialPresenceWait.isEmpty()) {
        OnInitialPresenceReceived();
    } else {
        LogGeneral(QStringLiteral("Starting timer, and waiting for %1 presence packets.").arg(waiting), 2);
        m_initialPresenceTimer->start();
    }
}

void JabberClient::SendSubscriptionBatch()
{
    if (!m_client)
        return;
    if (!m_subscriptionClock.isValid())
        m_subscriptionClock.start();
    gloox::RosterManager *roster = m_client->rosterManager();
    while (m_subscriptionsInFlight.size() < kSubscriptionBatchesInFlight && !m_subscriptionQueue.isEmpty()) {
        SubscriptionBatch batch;
        const int count = qMin(m_subscriptionBatch, m_subscriptionQueue.size());
        batch.full = count == m_subscriptionBatch;
        for (int i = 0; i < count; ++i) {
            const gloox::JID address = m_subscriptionQueue.takeFirst();
            batch.bares.append(QString::fromLatin1(address.bare().c_str()));
            const gloox::RosterItem *item = roster->getRosterItem(address);
            if (item && (!item->name().empty() || !item->groups().empty())) {
                // An entry with a name or groups: the request, as for one the user
                // asks for (which sets the entry to no name and no groups first).
                roster->subscribe(address, std::string(), gloox::StringList(), std::string());
            } else {
                // A colleague the roster lacks, or has with no name and no groups:
                // the request alone. The server makes or marks the entry itself (no
                // name, no groups, the request pending), one change of the stored
                // roster where setting the entry first makes two.
                m_client->send(gloox::Subscription(gloox::Subscription::Subscribe, address.bareJID()));
            }
        }
        // The server answers a connection's stanzas in order: the answer to
        // this ping says that it has dealt with the whole batch.
        m_client->xmppPing(gloox::JID(Latin1(GetDomain())), this);
        batch.sentAt = m_subscriptionClock.elapsed();
        m_subscriptionsInFlight.append(batch);
    }
}

void JabberClient::handleEvent(const gloox::Event &event)
{
    if (event.eventType() != gloox::Event::PingPong && event.eventType() != gloox::Event::PingError)
        return;
    if (m_subscriptionsInFlight.isEmpty())
        return;
    const SubscriptionBatch batch = m_subscriptionsInFlight.takeFirst();
    for (const QString &bare : batch.bares)
        m_subscriptionsPending.remove(bare);
    // The server's time on this batch: from when it went out, or, when the
    // server was still at the batch before, from that one's answer.
    const qint64 now = m_subscriptionClock.elapsed();
    const qint64 took = now - qMax(batch.sentAt, m_subscriptionAnsweredAt);
    m_subscriptionAnsweredAt = now;
    if (took > kSubscriptionBatchBudgetMs)
        m_subscriptionBatch = qMax(1, m_subscriptionBatch / 2);
    else if (batch.full && took < kSubscriptionBatchBudgetMs / 2)
        m_subscriptionBatch = qMin(kSubscriptionBatchMax, m_subscriptionBatch * 2);
    if (m_subscriptionQueue.isEmpty()) {
        if (m_subscriptionsInFlight.isEmpty())
            LogGeneral(QStringLiteral("Every colleague of the directory is in the roster."), 2);
        return;
    }
    SendSubscriptionBatch();
}

void JabberClient::subscribe(const QString &ext)
{
    if (!m_client)
        return;
    m_client->rosterManager()->subscribe(getJID(ext, QString()), std::string(), gloox::StringList(), std::string());
    m_client->rosterManager()->synchronize();
}

void JabberClient::presenceReceived(const QString &address, const QString &resource, int presence)
{
    if (presence == gloox::Presence::Away || presence == gloox::Presence::XA
        || presence == gloox::Presence::Unavailable) {
        if (gloox::MessageSession *session = m_sessions.value(getExt(address))) {
            const std::string bound = session->target().resource();
            if (!bound.empty() && bound == Utf8(resource))
                ResetSessionToBareAddress(session);
        }
    }
    if (!m_initialPresenceWait.isEmpty()) {
        m_initialPresenceWait.remove(getExt(address));
        if (m_initialPresenceWait.isEmpty()) {
            if (m_initialPresenceTimer)
                m_initialPresenceTimer->stop();
            OnInitialPresenceReceived();
        }
    }
}

void JabberClient::OnInitialPresenceReceived()
{
    LogGeneral(QStringLiteral("Initial presence completed. Continue login process..."), 2);
    emit rosterPresenceCompleted();
}

void JabberClient::onInitializationTimer()
{
    LogGeneral(QStringLiteral("Timeout reached for initial presence."), 2);
    if (m_initialPresenceTimer)
        m_initialPresenceTimer->stop();
    m_initialPresenceWait.clear();
    OnInitialPresenceReceived();
}

void JabberClient::setPresence(int presence)
{
    if (!m_client)
        return;
    if (presence == -1)
        presence = int(m_client->presence().subtype());
    QString status;
    int priority = 10;
    if (presence == gloox::Presence::Away || presence == gloox::Presence::XA) {
        status = QStringLiteral("Away");
        priority = 5;
    } else if (presence == gloox::Presence::DND) {
        status = GetProfileSettingsValue(QStringLiteral("presence"), 0).toInt() == 9 ? QStringLiteral("DND")
                                                                                      : QStringLiteral("Busy");
    } else {
        status = GetProfileSettingsValue(QStringLiteral("personal_message"), QString()).toString();
        if (status.isEmpty())
            m_client->presence().resetStatus();
    }
    m_client->setPresence(gloox::Presence::PresenceType(presence), priority, Utf8(status));
}

void JabberClient::setPersonalMessage(const QString &msg)
{
    if (!m_client)
        return;
    if (msg.isEmpty())
        m_client->presence().resetStatus();
    m_client->setPresence(m_client->presence().subtype(), 1, Utf8(msg));
}

gloox::MUCRoom *JabberClient::CreateMUCRoom(const QString &name)
{
    if (gloox::MUCRoom *room = m_rooms.value(name))
        return room;
    const QString address = QStringLiteral("%1@c1.%2/%3").arg(name, GetDomain(), GetUsername());
    auto *room = new gloox::MUCRoom(m_client, gloox::JID(Latin1(address)), m_mucHandler.get(),
                                    m_mucConfigHandler.get());
    m_rooms.insert(name, room);
    return room;
}

void JabberClient::OpenRoom(const QString &name, const QStringList &participants)
{
    gloox::MUCRoom *room = CreateMUCRoom(name);
    room->join(gloox::Presence::Available, std::string(), 0);
    // A new room stays closed until its creator has accepted its
    // configuration, and the server turns away whoever comes before: a
    // colleague who answers the invitation at once would be refused. The
    // invitations go when the room has let the user in.
    m_pendingInvitations[room] += participants;
    emit mucRoomCreated(name);
    getParticipants(QString::fromUtf8(room->name().c_str()));
}

void JabberClient::SendPendingInvitations(gloox::MUCRoom *room)
{
    // The room may have gone meanwhile (left, or the run ended).
    if (!m_client || std::find(m_rooms.cbegin(), m_rooms.cend(), room) == m_rooms.cend())
        return;
    const QStringList participants = m_pendingInvitations.take(room);
    for (const QString &participant : participants)
        room->invite(getJID(participant, QString()), std::string(), std::string());
}

void JabberClient::createMUC(const QStringList &participants)
{
    if (!m_client || !isRunning())
        return;
    // The own user and the time, to the millisecond, and a count on top
    // when that is taken: two rooms made at once never share a name.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString base = QStringLiteral("%1%2%3").arg(GetUsername()).arg(now / 1000).arg(now % 1000, 3, 10, QLatin1Char('0'));
    QString name = base;
    for (int i = 2; m_rooms.contains(name); ++i)
        name = base + QLatin1Char('-') + QString::number(i);
    OpenRoom(name, participants);
}

void JabberClient::createMUC(const QString &name, const QStringList &participants)
{
    if (!m_client || !isRunning())
        return;
    OpenRoom(QString::fromUtf8(gloox::JID::escapeNode(Utf8(name.toLower())).c_str()), participants);
}

void JabberClient::joinMUC(const QString &name)
{
    if (!m_client || !isRunning())
        return;
    CreateMUCRoom(name)->join(gloox::Presence::Available, std::string(), 0);
    emit mucRoomCreated(name);
    getParticipants(name);
}

void JabberClient::destroyMUC(const QString &name)
{
    gloox::MUCRoom *room = m_rooms.take(name);
    m_pendingInvitations.remove(room);
    delete room;
    // Group chat: a room left is one whose occupants are no longer followed.
    m_mucHandler->ForgetRoom(name);
}

void JabberClient::destroyAllMUCRooms()
{
    // Group chat: as destroyMUC, for every room.
    for (const QString &name : m_rooms.keys())
        m_mucHandler->ForgetRoom(name);
    qDeleteAll(m_rooms);
    m_rooms.clear();
    m_pendingInvitations.clear();
}

void JabberClient::sendMUCMessage(const QString &room_name, const QString &msg)
{
    if (!m_client || !isRunning())
        return;
    CreateMUCRoom(room_name)->send(Utf8(msg));
}

void JabberClient::kickUserFromMUC(const QString &room, const QString &nick)
{
    // Every client of the company joins with its user (no tenant code) as
    // its nick: the nick the windows show names the occupant as it is.
    if (gloox::MUCRoom *muc = m_rooms.value(room))
        muc->setRole(Latin1(nick), gloox::RoleNone, std::string());
}

void JabberClient::banUserFromMUC(const QString &room, const QString &nick)
{
    if (gloox::MUCRoom *muc = m_rooms.value(room))
        muc->setAffiliation(Latin1(nick), gloox::AffiliationOutcast, std::string());
}

void JabberClient::inviteUserToMUC(const QString &room, const QString &ext)
{
    if (gloox::MUCRoom *muc = m_rooms.value(room))
        muc->invite(getJID(ext, QString()), std::string(), std::string());
}

void JabberClient::getParticipants(const QString &room_name)
{
    if (!m_client || !isRunning())
        return;
    if (gloox::MUCRoom *room = m_rooms.value(room_name))
        room->getRoomItems();
}

void JabberClient::handleMUCInvitation(const QString &nick, const QString &room)
{
    emit mucInvitation(nick, room);
}

void JabberClient::blockUser(const QString &ext, bool block)
{
    if (!m_client || !m_blockListHandler)
        return;
    const gloox::JID address = getJID(ext, QString());
    if (block)
        m_client->setPresence(address, gloox::Presence::Unavailable, 1, std::string());
    m_blockListHandler->blockContact(QString::fromLatin1(address.bare().c_str()), block);
    if (!block)
        setPresence(-1);
}

QString JabberClient::LibraryVersion()
{
    return QString::fromStdString(gloox::GLOOX_VERSION);
}
