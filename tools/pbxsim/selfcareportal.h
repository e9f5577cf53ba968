#pragma once

// Qt
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class Company;
class QSslSocket;
class QTimer;

/// The PBX's Online Self Care portal, as small as the client needs it: HTTPS
/// (the simulator's certificate) on 127.0.0.1.
///
///   GET /         the log-in page: its first form has the fields "username"
///                 (the account's e-mail address) and "password" and the
///                 button "sm_int_login", and posts to /login;
///   POST /login   checks the e-mail address and password against the
///                 company's accounts: right, a session cookie and a redirect
///                 (303) to /account; wrong, the log-in page again with
///                 "Wrong e-mail address or password.";
///   GET /account  the logged-in account's page (name, extension, e-mail, SMS
///                 number); without a valid session a redirect to /;
///   GET /logout   ends the session and redirects to /.
/// Anything else is 404. A request's head may have kMaxHead bytes and its body
/// kMaxBody. Each request must have arrived whole within kIdleMs of the
/// connection's start or of the answer before it (bytes that trickle in do not
/// extend it), else the connection is closed; at most kMaxConnections are open
/// at once. A client that finds them all open takes the place of the one that
/// has been idle longest (answered, with no request under way); while none is
/// idle it waits, up to kMaxWaiting clients for up to kMaxWaitMs each, and
/// gets the next place that frees or falls idle, in the order they came.
/// While more than kMaxUnsent bytes of its answers wait to be sent, a
/// connection's further requests are not read (they wait in the socket).
class SelfCarePortal final : public QTcpServer
{
    Q_OBJECT

public:
    SelfCarePortal(const Company *company, QSslCertificate certificate, QSslKey key, QObject *parent = nullptr);

    /// The open connections, for the control channel: each one's "unsent"
    /// bytes of answers, "unread" bytes of requests (read or still in the
    /// socket) and the number of requests "answered".
    QJsonArray Connections() const;

    static constexpr int kMaxHead = 16 * 1024;
    static constexpr int kMaxBody = 16 * 1024;
    static constexpr int kIdleMs = 15000;
    static constexpr qint64 kMaxUnsent = 64 * 1024;
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxSessions = 256;
    static constexpr int kMaxWaiting = 64;
    static constexpr int kMaxWaitMs = 20000;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray headers;
        QByteArray body;
    };

    struct Connection
    {
        /// Bytes read, not yet answered.
        QByteArray buffer;
        /// The deadline of the request under way.
        QTimer *deadline = nullptr;
        /// Answered with a refusal: nothing more is read.
        bool closing = false;
        int answered = 0;
        /// Since the last answer (valid once one was sent).
        QElapsedTimer idleSince;
    };

    /// A client that found every place taken: its connection, not read yet.
    struct Waiting
    {
        qintptr descriptor = -1;
        QElapsedTimer since;
    };

    /// Serves the connection.
    void admit(qintptr descriptor);
    /// Waiting clients take the free places, the oldest first; those that
    /// waited too long are closed.
    void admitWaiting();
    /// The connection idle longest (answered, nothing under way), or null.
    QSslSocket *longestIdle() const;

    void read(QSslSocket *socket);
    /// The connection's answers not yet handed to the network.
    static qint64 unsent(const QSslSocket *socket);
    /// Closes the connection and forgets it.
    void drop(QSslSocket *socket);
    Response answer(const QByteArray &method, const QByteArray &path, const QHash<QByteArray, QByteArray> &headers,
                    const QByteArray &body);
    Response loginPage(const QString &notice) const;
    Response accountPage(const QString &email) const;
    static Response redirect(const QByteArray &location, const QByteArray &extraHeaders = QByteArray());
    /// The account's e-mail of the request's session cookie; empty when none.
    QString sessionOf(const QHash<QByteArray, QByteArray> &headers) const;

    const Company *const m_company;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QSslSocket *, Connection> m_connections;
    QList<Waiting> m_waiting;
    /// Runs admitWaiting when the oldest waiting client's time is up.
    QTimer *m_waitTimer = nullptr;
    /// Session token -> the account's e-mail address.
    QHash<QByteArray, QString> m_sessions;
};
