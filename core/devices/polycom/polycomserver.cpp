// The frame of the Polycom integration: its thread, the connection state
// with its two timers, the calls store and the diagnostic lines.

#include "core/devices/polycom/polycomserver.h"

#include "core/base/diagnosticlog.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/base/tlstrust.h"

// Qt
#include <QAuthenticator>
#include <QHostInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

PolycomServer::PolycomServer(QObject *parent)
    : QThread(parent)
{
    // Queued calls look up argument types by name, so both the qualified and the short spelling
    // are registered.
    qRegisterMetaType<Polycom::PolycomAction>("Polycom::PolycomAction");
    qRegisterMetaType<Polycom::PolycomAction>("PolycomAction");
    // The slots run in the integration's own thread.
    moveToThread(this);
    // A direct connection logs in the emitting thread and needs no event loop, so entries written
    // after exec() has returned still arrive.
    connect(this, &PolycomServer::log, this, [](const QString &text) { LogPolycom(text); }, Qt::DirectConnection);
}

PolycomServer::~PolycomServer() = default;

int PolycomServer::GetConnectionState() const
{
    return m_state.loadAcquire();
}

QList<PolycomCall> PolycomServer::GetPolycomCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_calls.values();
}

void PolycomServer::SetTimerIntervals(int connectTimeoutMs, int reconnectMs)
{
    m_connectTimeoutMs.storeRelease(connectTimeoutMs);
    m_reconnectMs.storeRelease(reconnectMs);
}

void PolycomServer::Log(const QString &text)
{
    emit log(text);
}

void PolycomServer::LogReceived(const QString &text)
{
    emit log(QStringLiteral("RECV:\n") + EscapeControlCharacters(text));
}

PolycomCall PolycomServer::FindPolycomCall(const QString &uid) const
{
    QMutexLocker locker(&m_lock);
    return m_calls.value(uid);
}

// Runs on the integration thread, because it touches the timers and m_lineByAccount without a
// lock. The atomic exchange yields the old state, so Connected is announced once per change and
// "Disconnected" is logged only when a link existed.
void PolycomServer::SetConnectionState(ConnectionState state, const QString &text)
{
    const int old = m_state.fetchAndStoreOrdered(state);

    if (state == Connected) {
        // Every way into Connected reports it: also a device information that
        // came in after a time-out, else `Phone` would keep showing the failure.
        if (old != Connected) {
            Log(QStringLiteral("Connected"));
            emit authenticationSucceded(text);
        }
        if (m_reconnectTimer)
            m_reconnectTimer->stop();
        // Left running, the connect timer would fire later and take the new connection down again.
        // Both pointers are null outside run().
        if (m_connectTimer)
            m_connectTimer->stop();
        return;
    }

    if (state == Connecting) {
        Log(QStringLiteral("Connecting..."));
        emit connectionStarted();
        return;
    }

    if (old == Connected)
        Log(QStringLiteral("Disconnected"));
    m_lineByAccount.clear();
    // The lock guards m_calls alone, which GetPolycomCalls copies for other threads.
    QMutexLocker locker(&m_lock);
    m_calls.clear();
}

void PolycomServer::Connect(const QString &ip, const QString &username, const QString &password)
{
    Q_UNUSED(password)
    if (GetConnectionState() != Disconnected)
        return;
    Log(QStringLiteral("Connecting to Polycom on: %1").arg(ip));
    // A host name stands for every address it has at this moment.
    m_phoneAddress = ip.trimmed();
    m_phoneAddresses.clear();
    // A numeric address needs no lookup. fromName blocks this thread until the name is resolved;
    // if that fails, the list stays empty and IsPhoneAddress matches no sender.
    const QHostAddress numeric(m_phoneAddress);
    if (!numeric.isNull())
        m_phoneAddresses << numeric;
    else if (!m_phoneAddress.isEmpty())
        m_phoneAddresses = QHostInfo::fromName(m_phoneAddress).addresses();
    m_account = username;
    m_pairedMac.clear();
    m_reconnectTimer->stop();
    m_retry = 1;
    // Started before the request goes out, so a phone that never answers still ends in
    // OnConnectionTimeout.
    m_connectTimer->start(m_connectTimeoutMs.loadAcquire());
    SetConnectionState(Connecting, QStringLiteral("Connecting"));
    // 6-7.
    Log(QStringLiteral("Get device information..."));
    GetDeviceInformation();
}

void PolycomServer::OnConnectionTimeout()
{
    // A QTimer repeats until it is stopped, so without this the time-out would be handled again
    // after every interval.
    m_connectTimer->stop();
    m_reconnectTimer->stop();
    SetConnectionState(Disconnected, QStringLiteral("Connection timeout"));
    // Connect sets the count to 1. The first time-out makes it 2 and schedules a reconnect, the
    // second makes it 3 and schedules none, so one Connect leads to at most two attempts.
    ++m_retry;
    if (m_retry <= 2)
        m_reconnectTimer->start(m_reconnectMs.loadAcquire());
    // SetConnectionState uses its text only for Connected, so the reason for a failure travels
    // with this signal.
    emit connectionFailed(QStringLiteral("Connection timeout"));
}

void PolycomServer::OnReconnectTimer()
{
    // 1-2.
    m_reconnectTimer->stop();
    // A late answer from the phone may have made the connection during the wait, and a working
    // link must not be restarted.
    if (GetConnectionState() != Disconnected)
        return;
    // The address list and the account are still those of Connect; only the state, the timer and
    // the request are renewed.
    SetConnectionState(Connecting, QStringLiteral("Connecting"));
    m_connectTimer->start(m_connectTimeoutMs.loadAcquire());
    GetDeviceInformation();
}

bool PolycomServer::IsPhoneAddress(const QHostAddress &address) const
{
    for (const QHostAddress &phone : m_phoneAddresses) {
        // The tolerant comparison treats an IPv4 address and its IPv4-mapped IPv6 form as equal; a
        // listener on Any can report IPv4 senders in the mapped form.
        if (phone.isEqual(address, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

// Creates the timers, listener and network manager here rather than in the constructor, because a
// QObject belongs to the thread that creates it. Signals are connected before listening starts,
// and everything is taken down again before the local timers go out of scope.
void PolycomServer::run()
{
    // The timers belong to this thread; each handler stops its timer first.
    QTimer reconnectTimer;
    QTimer connectTimer;
    m_reconnectTimer = &reconnectTimer;
    m_connectTimer = &connectTimer;
    connect(&reconnectTimer, &QTimer::timeout, this, &PolycomServer::OnReconnectTimer);
    connect(&connectTimer, &QTimer::timeout, this, &PolycomServer::OnConnectionTimeout);

    SetConnectionState(Disconnected, QStringLiteral("Disconnected"));

    auto *listener = new QTcpServer;
    m_listener = listener;
    connect(listener, &QTcpServer::newConnection, this, &PolycomServer::incomingConnection);

    // The phone's certificate is verified against the trusted authorities.
    AddTrustedCertificatesFromSettings();
    auto *network = new QNetworkAccessManager;
    m_network = network;
    connect(network, &QNetworkAccessManager::finished, this, &PolycomServer::httpRequestFinished);
    connect(network, &QNetworkAccessManager::authenticationRequired, this,
            &PolycomServer::polycomAuthenticationRequired);
    connect(network, &QNetworkAccessManager::sslErrors, this, &PolycomServer::onSslErrors);

    const int port = GetSettingsValue(QStringLiteral("polycom_port"), 10983).toInt();
    // A failed listen is only logged and the thread keeps running; the phone's posts then cannot
    // arrive here, so attempts end in the time-out.
    if (!listener->listen(QHostAddress::Any, quint16(port)))
        Log(listener->errorString());

    exec();

    // Clears the calls as well, so GetPolycomCalls returns none once the thread has stopped.
    SetConnectionState(Disconnected, QStringLiteral("Disconnected"));
    reconnectTimer.stop();
    connectTimer.stop();
    // Signals are cut before the objects are deleted, so that closing them cannot call back into
    // slots while the members are being torn down.
    disconnect(network, nullptr, this, nullptr);
    disconnect(listener, nullptr, this, nullptr);
    // Sockets handed out by a QTcpServer are its children, so they are deleted before the
    // listener; the other order would leave dangling keys in m_requests.
    const QList<QTcpSocket *> sockets = m_requests.keys();
    for (QTcpSocket *socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        delete socket;
    }
    m_requests.clear();
    listener->close();
    delete listener;
    m_listener = nullptr;
    delete network;
    m_network = nullptr;
    // The timers are locals of run(), so these pointers must not outlive it.
    m_reconnectTimer = nullptr;
    m_connectTimer = nullptr;
}
