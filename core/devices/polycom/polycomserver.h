#pragma once

#include "core/devices/polycom/httpmessage.h"
#include "core/devices/polycom/polycom.h"
#include "core/devices/polycom/polycomactiondetails.h"
#include "core/devices/polycom/polycomcall.h"

// Qt
#include <QAtomicInt>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSslError>
#include <QString>
#include <QThread>

class QAuthenticator;
class QDomElement;
class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;
class QTimer;

/// The link to one Polycom desk phone, on a thread of its own. The phone
/// posts its device information and call-state events to the listener
/// (any path); the integration asks for the device information at
/// "/polling/deviceHandler" and pushes key presses to "/push". `Phone` owns
/// the object, starts the thread for a Polycom desk phone and reaches the
/// slots only through queued signals; the signals reach `Phone` queued.
///
/// A connection attempt: Connect asks the phone for its device information;
/// the phone's answer, posted to the listener, pairs its MAC address and the
/// account's line and makes the state Connected. Without it within 5 s the
/// attempt fails ("Connection timeout"); one more follows 30 s later.
///
/// Only the configured phone's address may reach the listener: another
/// sender's connection is closed at once. Requests are bounded in size, in
/// the time they take to arrive, in number and in the XML's nesting.
/// The phone's web server is on port 80 (http) or 443 (https); the global
/// settings "polycom_http_port" and "polycom_https_port" name others.
class PolycomServer : public QThread
{
    Q_OBJECT

public:
    /// The connection states, as `Phone` reads them.
    enum ConnectionState : int { Connected = 0, Disconnected = 1, Connecting = 2 };

    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReconnectMs = 30000;
    /// A repeat of the same action on the same call within this many seconds is ignored.
    static constexpr quint32 kDuplicateActionSeconds = 3;
    /// A connection to the listener must have delivered its request within this time.
    static constexpr int kRequestTimeoutMs = 10000;
    /// At most this many connections to the listener are open at once.
    static constexpr int kMaxOpenRequests = 8;

    explicit PolycomServer(QObject *parent = nullptr);
    /// The thread must have stopped.
    ~PolycomServer() override;

    /// The connection state; read from any thread.
    virtual int GetConnectionState() const;
    bool IsConnected() const { return GetConnectionState() == Connected; }
    /// Copies of the phone's current calls on the paired account's line,
    /// taken under the calls lock: never half of one event.
    virtual QList<PolycomCall> GetPolycomCalls() const;
    /// Other connect time-out and reconnect wait (ms), for tests; before the thread starts.
    void SetTimerIntervals(int connectTimeoutMs, int reconnectMs);
    /// Another time a listener connection has for its request (ms), for tests; before the thread starts.
    void SetRequestTimeout(int ms) { m_requestTimeoutMs.storeRelease(ms); }

public slots:
    /// Starts a connection attempt to the phone at `ip`, pairing the line of
    /// the PBX account `username`. The password is not used: requests to the
    /// phone authenticate with the push credential (PolycomApiCredential).
    virtual void Connect(const QString &ip, const QString &username, const QString &password);
    /// Dials the number on the paired line.
    virtual void Call(const QString &number);
    /// Presses the keys of the action on the call with the phone's reference.
    /// `transferTo` and `bSupervisedTransfer` matter only for Transfer.
    virtual void ExecutePolycomAction(Polycom::PolycomAction pa, const QString &call_uid, const QString &transfer_to,
                                      bool bSupervisedTransfer);
    /// Presses the dial-pad keys of the digits.
    virtual void SendDTMF(const QString &digits);

signals:
    /// The state became Connecting.
    void connectionStarted();
    /// Connected: "<model> (MAC: <mac>)".
    void authenticationSucceded(QString text);
    /// An attempt ended without the phone's answer ("Connection timeout").
    void connectionFailed(QString reason);
    /// The calls changed (after every call-state event with line information).
    void callsChanged();
    /// One line for the diagnostic log's Polycom channel.
    void log(QString text);

protected:
    void run() override;

    /// Guards the calls and nothing else.
    mutable QMutex m_lock;

private slots:
    void incomingConnection();
    void readClient();
    void discardClient();
    void httpRequestFinished(QNetworkReply *reply);
    void polycomAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void OnReconnectTimer();
    void OnConnectionTimeout();

private:
    void SetConnectionState(ConnectionState state, const QString &text);
    /// One entry for the log; what the phone names in it must come escaped
    /// (EscapeControlCharacters).
    void Log(const QString &text);
    /// "RECV:", a line break and what a read brought, escaped.
    void LogReceived(const QString &text);
    /// A copy of the stored call with that reference, or a null call.
    PolycomCall FindPolycomCall(const QString &uid) const;
    void GetDeviceInformation();
    void SendPushRequest(const QString &script, const PolycomActionDetails &details);
    /// Requests of a path of the phone, over the current scheme.
    void HttpGet(const QString &path, bool tryHttps);
    void HttpPost(const QString &path, const QByteArray &body);
    void CloseSocket(QTcpSocket *socket);
    /// True when the address is one of the configured phone's.
    bool IsPhoneAddress(const QHostAddress &address) const;
    void ProcessDeviceInformation(const QDomElement &root);
    void ProcessCallStateEvent(const QDomElement &event, const QHostAddress &sender);

    QHash<QTcpSocket *, HttpMessage> m_requests;
    QHash<QString, PolycomCall> m_calls;
    QHash<QString, int> m_lineByAccount;
    QString m_focusedCall;
    QNetworkAccessManager *m_network = nullptr;
    QTcpServer *m_listener = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    PolycomActionDetails m_lastAction;
    QString m_account;
    QString m_phoneAddress;
    QList<QHostAddress> m_phoneAddresses;
    QString m_pairedMac;
    QAtomicInt m_state {Disconnected};
    QAtomicInt m_connectTimeoutMs {kConnectTimeoutMs};
    QAtomicInt m_reconnectMs {kReconnectMs};
    QAtomicInt m_requestTimeoutMs {kRequestTimeoutMs};
    int m_retry = 0;
    QString m_scheme = QStringLiteral("http");
};
