#pragma once

// Qt
#include <QAbstractSocket>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QWebSocket>

#include <functional>

class Call;
class QTimer;

/// Sennheiser headsets through the Sennheiser headset service on this
/// computer: a WebSocket client at "ws://127.0.0.1:<port>" (the global
/// setting "sennheiser_ws_port", 41083 when empty or not a port) that
/// registers the client as a softphone, logs it in while the user is logged
/// in to the PBX, announces the client's calls (ringing, answered, held,
/// ended) and turns the headset's buttons into call actions. One JSON object
/// per text message. A lost service is reconnected every 30 s while the
/// global setting "SennheiserSupport" is on. Everything runs on the GUI
/// thread.
class SennheiserIntegration final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReconnectMs = 30000;
    static constexpr int kDefaultPort = 41083;
    /// The service's messages are short JSON objects: a longer message, or a
    /// frame longer than this, closes the connection before it is kept whole.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    /// A received message is logged up to this many characters.
    static constexpr int kMaxLoggedChars = 1000;

    /// What the headset's requests reach in the windows.
    struct WindowHooks {
        /// Brings the application forward and shows the phone window ("OffHook").
        std::function<void()> showPhoneWindow;
        /// Hides the phone window ("OnHook").
        std::function<void()> hidePhoneWindow;
        /// Redials the last number; the name of the party called ("RedialLastUser").
        std::function<QString()> redial;
    };

    explicit SennheiserIntegration(QObject *parent = nullptr);
    /// Stops the exchange with the service.
    ~SennheiserIntegration() override;

    /// Opens the connection to the service (nothing while it is connected).
    void Start();
    /// Ends the exchange and closes the connection. While "SennheiserSupport"
    /// stays on, the lost connection is retried like any other.
    void Stop();
    QString GetState() const { return m_state; }
    QString GetHeadsetName() const { return m_headsetName; }
    QString GetHeadsetType() const { return m_headsetType; }
    /// Installs the windows' side of the headset's requests.
    void SetWindowHooks(const WindowHooks &hooks) { m_hooks = hooks; }
    /// Another reconnect period (ms), for tests.
    void SetReconnectInterval(int ms);

    /// Asks the service to make the client the active softphone ("SPLoggedIn"; only while "Registered").
    void SoftphoneLogin();
    /// "SPLoggedOut", only while "Logged in".
    void SoftphoneLogout();
    /// The headset number of a new call: the next one while "Logged in", else -1.
    int GetCallId();
    /// Forgets the call's headset number (only while "Logged in").
    void RemoveCall(int callId);
    /// Forgets the headset numbers of calls that are gone.
    void removeStalledCalls();

    // The call model's announcements; each is sent only while "Logged in".
    void SendIncomingCall(int callId, const QString &callUid);
    void SendOutgoingCallStarted(int callId, const QString &callUid, const QString &name);
    void SendIncomingCallAnswered(int callId);
    void SendOutgoingCallAccepted(int callId);
    void SendIncomingCallRejected(int callId);
    void SendOutgoingCallRejected(int callId);
    void SendActiveCallEnded(int callId);
    /// "MuteHeadset" (true) or "UnmuteHeadset".
    void SendMuteUnmute(bool mute);
    /// "CallHold" or "HeldCallResumed" for the answered call whose softphone leg has the SIP call id.
    void SendActiveCallHeldResumed(int sipCallId, bool held);

    /// The text a return code is logged with ("SUCCESS (0)" ... "UNKNOWN (n)").
    static QString returnCodeToString(int code);

signals:
    /// The state text changed (or was set again).
    void stateChanged(QString state);
    /// The service reported a headset (empty texts: none, or the service is gone).
    /// For the headset group of the preferences page; nothing else listens.
    void headsetConnected(QString name, QString type);

private slots:
    void onConnected();
    void onClosed();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onTextMessageReceived(QString recv);
    void onError(QAbstractSocket::SocketError error);
    void onReconnectTimeout();

private:
    void Log(const QString &text);
    void LogError(const QString &text);
    void updateStateAndNotify(const QString &state);
    bool LoggedIn() const { return m_state == QLatin1String("Logged in"); }
    void Send(const QVariantMap &message);
    void sendSimpleRequest(const QString &event);
    void sendCallRequest(const QString &event, int callId, const QString &callerName = QString());
    void registerSoftphone();
    void SendRequestSystemInformation();
    void terminateConnection();
    /// A call's later step (answered, rejected, ended), only while "Logged in".
    void SendCallStep(const QString &event, int callId);
    void AnnounceCall(const QString &event, int callId, const QString &callUid, const QString &callerName);
    void handleNotification(const QVariantMap &message, const QString &event, int returnCode);
    void handleAck(const QVariantMap &message, const QString &event, int returnCode);
    void handleRequest(const QVariantMap &message, const QString &event, int returnCode);
    /// The call the service means by its "CallID", or null.
    Call *ResolveCall(const QVariantMap &message) const;
    void SetHeadset(const QString &name, const QString &type);

    QWebSocket m_socket;
    QString m_port;
    QTimer *m_reconnectTimer = nullptr;
    QString m_state = QStringLiteral("Unconnected");
    QString m_headsetName;
    QString m_headsetType;
    int m_nextCallId = 0;
    /// Headset call number (decimal text) -> the id of the `Call`.
    QMap<QString, QString> m_calls;
    WindowHooks m_hooks;
};

extern SennheiserIntegration *g_pSennheiser;
