// The connection to the Sennheiser headset service: its states, the
// registration and log-in, the reconnection and the table of headset call
// numbers.

#include "core/devices/sennheiser/sennheiserintegration.h"

#include "core/base/diagnosticlog.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"

// Qt
#include <QTimer>
#include <QUrl>

SennheiserIntegration *g_pSennheiser = nullptr;

namespace {

bool SupportSwitchedOn()
{
    return GetSettingsValue(QStringLiteral("SennheiserSupport"), 0).toInt() != 0;
}

} // namespace

SennheiserIntegration::SennheiserIntegration(QObject *parent)
    : QObject(parent)
    , m_socket(QString(), QWebSocketProtocol::Version13)
    , m_reconnectTimer(new QTimer)
{
    g_pSennheiser = this;
    m_reconnectTimer->setInterval(kReconnectMs);
    m_socket.setMaxAllowedIncomingFrameSize(quint64(kMaxMessageBytes));
    m_socket.setMaxAllowedIncomingMessageSize(quint64(kMaxMessageBytes));
    connect(&m_socket, &QWebSocket::connected, this, &SennheiserIntegration::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &SennheiserIntegration::onClosed);
    connect(&m_socket, &QWebSocket::stateChanged, this, &SennheiserIntegration::onStateChanged);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &SennheiserIntegration::onTextMessageReceived);
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &SennheiserIntegration::onError);
    connect(m_reconnectTimer, &QTimer::timeout, this, &SennheiserIntegration::onReconnectTimeout);
}

SennheiserIntegration::~SennheiserIntegration()
{
    Stop();
    // No state changes are reported while the object goes.
    disconnect(&m_socket, nullptr, this, nullptr);
    delete m_reconnectTimer;
    if (g_pSennheiser == this)
        g_pSennheiser = nullptr;
}

void SennheiserIntegration::SetReconnectInterval(int ms)
{
    m_reconnectTimer->setInterval(ms);
}

void SennheiserIntegration::Log(const QString &text)
{
    // Headset names, reasons and whole messages come from the service.
    LogHeadset(EscapeControlCharacters(text), QStringLiteral("SENNHEISER"));
}

void SennheiserIntegration::LogError(const QString &text)
{
    Log(QStringLiteral("ERROR: ") + text);
}

void SennheiserIntegration::updateStateAndNotify(const QString &state)
{
    m_state = state;
    emit stateChanged(m_state);
}

void SennheiserIntegration::SetHeadset(const QString &name, const QString &type)
{
    m_headsetName = name;
    m_headsetType = type;
    emit headsetConnected(name, type);
}

void SennheiserIntegration::Start()
{
    if (m_socket.isValid()) {
        Log(QStringLiteral("Warning: trying to initialize already initialized Sennheiser module."));
        return;
    }
    // Only a port number goes into the address: "41083@host" would name another host.
    const QString stored = GetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString()).toString().trimmed();
    bool ok = false;
    const int port = stored.toInt(&ok);
    const bool digitsOnly = !stored.isEmpty() && std::all_of(stored.begin(), stored.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (ok && digitsOnly && port >= 1 && port <= 65535) {
        m_port = QString::number(port);
    } else {
        if (!stored.isEmpty())
            Log(QStringLiteral("Warning: \"%1\" is no port; using %2.").arg(stored).arg(kDefaultPort));
        m_port = QString::number(kDefaultPort);
    }
    // 3-4.
    Log(QStringLiteral("Starting Sennheiser module. Using port: ") + m_port);
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port.toInt());
    m_socket.open(url);
}

void SennheiserIntegration::onConnected()
{
    Log(QStringLiteral("Connected to SDK."));
    if (m_reconnectTimer->isActive()) {
        m_reconnectTimer->stop();
        Log(QStringLiteral("Stopped reconnect timer"));
    }
    SendRequestSystemInformation();
}

void SennheiserIntegration::onClosed()
{
    // 1-2.
    Log(QStringLiteral("Lost connection to the SDK."));
    if (SupportSwitchedOn() && !m_reconnectTimer->isActive()) {
        m_reconnectTimer->start();
        Log(QStringLiteral("Started reconnect timer"));
    }
    SetHeadset(QString(), QString());
}

void SennheiserIntegration::onReconnectTimeout()
{
    if (SupportSwitchedOn()) {
        Log(QStringLiteral("Trying to reconnect..."));
        Start();
    } else {
        m_reconnectTimer->stop();
        Log(QStringLiteral("Stopped reconnect timer"));
    }
}

void SennheiserIntegration::onStateChanged(QAbstractSocket::SocketState state)
{
    static const char *const kTexts[] = {"Unconnected", "HostLookup", "Connecting", "Connected",
                                         "Bound",       "Listening",  "Closing"};
    const int index = int(state);
    if (index >= 0 && index < 7)
        m_state = QLatin1String(kTexts[index]);
    Log(QStringLiteral("State changed: ") + m_state);
    emit stateChanged(m_state);
}

void SennheiserIntegration::onError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    LogError(m_socket.errorString());
}

void SennheiserIntegration::Stop()
{
    // 1-2.
    terminateConnection();
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
    // 3-4.
    if (m_reconnectTimer->isActive()) {
        m_reconnectTimer->stop();
        Log(QStringLiteral("Stopped reconnect timer"));
    }
    Log(QStringLiteral("Sennheiser module stopped."));
}

void SennheiserIntegration::SoftphoneLogin()
{
    if (m_state == QLatin1String("Registered"))
        sendSimpleRequest(QStringLiteral("SPLoggedIn"));
}

void SennheiserIntegration::SoftphoneLogout()
{
    if (LoggedIn())
        sendSimpleRequest(QStringLiteral("SPLoggedOut"));
}

int SennheiserIntegration::GetCallId()
{
    if (!LoggedIn())
        return -1;
    return m_nextCallId++;
}

void SennheiserIntegration::RemoveCall(int callId)
{
    if (LoggedIn())
        m_calls.remove(QString::number(callId));
}

void SennheiserIntegration::removeStalledCalls()
{
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (!gPhone || !gPhone->FindCall(it.value()))
            it = m_calls.erase(it);
        else
            ++it;
    }
}

Call *SennheiserIntegration::ResolveCall(const QVariantMap &message) const
{
    const QString key = message.value(QStringLiteral("CallID")).toString();
    const auto it = m_calls.constFind(key);
    if (it == m_calls.constEnd() || !gPhone)
        return nullptr;
    return gPhone->FindCall(it.value());
}
