#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

/// One connection to the PBX's proxy service: TCP, "STARTTLS", then verified
/// TLS; one JSON object per line. Carries the login handshake, a keep-alive,
/// asynchronous requests and a blocking request/response, and hands every line
/// received after login to its owner through qnDataReceived.
class QNClient final : public QObject
{
    Q_OBJECT

public:
    enum ConnectionState : int {
        StateDisconnected = 0,
        StateConnecting = 1,
        StateConnected = 2,
    };
    Q_ENUM(ConnectionState)

    /// The port every owner passes unless the setting "qnproxy_port" overrides it.
    static constexpr int kDefaultPort = 10005;
    /// The proxy port in use: the setting "qnproxy_port", else 10005.
    static int ProxyPort();

    QNClient(const QString &name, const QString &host, const QString &email, const QString &password, int port,
             QObject *parent = nullptr);
    ~QNClient() override;

    /// Starts a login; ignored unless disconnected.
    void Connect(const QString &host, const QString &email, const QString &password,
                 const QVariantMap &extraLoginKeys, bool noEvents, int port, const QString &name);
    /// Starts a session without login; ignored unless disconnected.
    void ConnectAnonymous(const QString &host, int port);
    /// Closes the connection at once; safe in every state.
    void Disconnect();

    /// Writes the request as one line; true when the socket took the bytes.
    bool SendCommand(QVariantMap &request);
    /// Sends with a fresh synchronous id and blocks (without the event loop)
    /// until the reply or the time-out; {"success": 0, "message": ...} on failure.
    QVariantMap SendQNSyncCommand(QVariantMap &request, quint64 timeoutSeconds);

    bool IsConnected() const { return m_state == StateConnected; }
    ConnectionState GetConnectionState() const { return m_state; }
    QString GetConnectionStateDescription() const { return m_stateText; }
    QString GetName() const { return m_name; }
    QString GetUsername() const { return m_username; }
    QString GetPassword() const { return m_password; }
    QString GetLoginPassword() const { return m_LoginPassword; }
    QString GetTenantCode() const { return m_tenantCode; }
    QSslSocket *GetSocket() { return &m_socket; }

    /// Sends the login request (no reply held) or processes the held reply.
    void AuthenticateOnQN();
    /// Keeps the valid role numbers (1, 2, 3, 4, 6) of the list, once each, in order.
    void FillAvailableUserEditions(const QStringList &editions);
    /// The login request this session sends (password included: never log it).
    QVariantMap BuildLoginRequest() const;

    /// Removes the complete lines from a receive buffer and returns them
    /// (without "\n"). `scanned` counts the bytes already searched for a line
    /// end, so a long line arriving in many reads is searched once.
    static QList<QByteArray> SplitCompleteLines(QByteArray &buffer, int &scanned);

    /// Timer intervals, for tests that shorten them (milliseconds).
    void SetTimerIntervals(int connectionMs, int authMs, int pingMs);
    /// Silence after which the main session gives up (seconds; default 60).
    void SetSilenceLimit(int seconds) { m_silenceLimitSeconds = seconds; }
    /// Waits of the device take-over (milliseconds; default 3500).
    void SetTakeOverWait(int ms) { m_takeOverWaitMs = ms; }
    /// Sets the last synchronous number used, so the next request uses value + 1 (wrapping after 4294967295).
    void SetSyncCounter(quint32 value) { m_syncCounter = value; }
    /// Longest line accepted from the PBX (bytes, without "\n"); a longer one
    /// ends the connection. The largest reply, the directory of 10,000 users,
    /// is 2.7 MB; tests lower the limit.
    static constexpr qint64 kDefaultLineLimit = 16 * 1024 * 1024;
    void SetLineLimit(qint64 bytes) { m_lineLimit = bytes; }
    /// While a voicemail or fax document is awaited, the line that brings it
    /// (the file in Base64) may be this long: an hour of voicemail fits.
    static constexpr qint64 kFileLineLimit = 128 * 1024 * 1024;
    /// Counts a file request sent (+1) or answered (-1); back to none when
    /// the connection starts or ends.
    void ExpectFileLine(int delta) { m_filesAwaited = qMax(0, m_filesAwaited + delta); }
    /// The line limit in force now.
    qint64 LineLimit() const { return m_filesAwaited > 0 ? qMax(m_lineLimit, kFileLineLimit) : m_lineLimit; }
    /// Most values (elements and members, see ProxyLine::CountValues) a line
    /// may hold; a line with more ends the connection before it is parsed, so
    /// what a parse holds stays bounded whatever the line's values are. The
    /// directory of 10,000 users holds about 256,000.
    static constexpr qint64 kValueLimit = 2000000;
    /// Bytes received and not yet handed on or dropped (partial line, lines kept for synchronous requests).
    int BufferedBytes() const { return m_lineBuffer.size(); }

    double m_ProtocolVersion = 0;
    bool m_bMainSession = false;
    bool m_bFirstRun = false;
    QString m_LoginPassword;
    QString m_PbxHost;
    QList<int> m_AvailableUserEditions;

    /// Set when the PBX refused the login because the client must be updated.
    static bool UpdateRequired;

signals:
    void connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                QString description, int error);
    void connectionFailed(QString reason, int error);
    void qnDataReceived(QString data);
    /// The PBX accepted the new password of a forced change (main session only).
    void loginPasswordChanged(const QString &password);
    /// The same line as qnDataReceived, as the UTF-8 bytes received (up to the
    /// first zero byte); emitted first. The main session parses these directly.
    void lineReceived(const QByteArray &line);

private slots:
    void Connected();
    void Disconnected();
    void ConnectionError(QAbstractSocket::SocketError socketError);
    void PingTimer();
    void QNDataReceived();
    void sslReady();
    void authTimeout();
    void onConnectionTimeout();

private:
    void Connect();
    void SetConnectionState(ConnectionState state, const QString &text, int error);
    void Log(const QString &text);
    bool WriteLine(const QVariantMap &request);
    void Fail(const QString &text, int error);
    void ProcessLoginReply();
    void WaitWithoutInput(int ms);
    void ConnectReader();
    void ScheduleRead();
    /// Appends what the socket holds (at most one slice) to the line buffer;
    /// false when nothing came. Ends the connection when a line passes the limit.
    bool ReadIntoLineBuffer();
    void ClearLineBuffer();
    bool WithinLineLimit(qint64 openLine, qint64 buffered) const;
    void DropOverlongLine();
    /// Whether a complete line is within the line limit and the value limit.
    bool WithinLimits(const QByteArray &line) const;
    /// Ends the connection for a line past a limit, as DropOverlongLine does.
    void DropLine(const QByteArray &line);
    /// Logs the line's fault (`what` completes "the PBX sent a line ...") and
    /// ends the connection: a login fails with `failure`, a session is lost.
    void EndForLine(const QString &what, const QString &failure);
    /// Removes the complete lines of the line buffer and returns them (without "\n").
    QList<QByteArray> TakeCompleteLines();

    QString m_name;
    QString m_host;
    QString m_username;
    QString m_password;
    QString m_tenantCode;
    int m_port = kDefaultPort;
    QVariantMap m_extraLoginKeys;
    bool m_anonymous = false;
    bool m_noEvents = false;
    bool m_connectionWanted = false;
    bool m_awaitingStartTls = false;
    ConnectionState m_state = StateDisconnected;
    QString m_stateText;
    QSslSocket m_socket;
    QTimer m_pingTimer;
    /// Received bytes not yet split into lines; lines are decoded as UTF-8 whole.
    QByteArray m_lineBuffer;
    /// Leading bytes of m_lineBuffer already searched for "\n" by the reader (none found there).
    int m_lineScanned = 0;
    /// Bytes after the last "\n" of m_lineBuffer (of m_loginBuffer): the line in progress.
    qint64 m_openLine = 0;
    qint64 m_loginOpenLine = 0;
    quint32 m_lastReceived = 0;
    QByteArray m_loginBuffer;
    QVariantMap m_loginReply;
    QVariantMap m_loginRequest;
    QTimer m_authTimer;
    QTimer m_connectionTimer;
    quint32 m_syncCounter = 0;
    bool m_syncInProgress = false;
    QMetaObject::Connection m_readerConnection;
    int m_silenceLimitSeconds = 60;
    int m_takeOverWaitMs = 3500;
    qint64 m_lineLimit = kDefaultLineLimit;
    int m_filesAwaited = 0;
};

Q_DECLARE_METATYPE(QNClient::ConnectionState)
