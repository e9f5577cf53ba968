#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class Company;
class QSslSocket;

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
/// kMaxBody; a connection that sends nothing complete within kIdleMs is
/// closed, and at most kMaxConnections are open at once.
class SelfCarePortal final : public QTcpServer
{
    Q_OBJECT

public:
    SelfCarePortal(const Company *company, QSslCertificate certificate, QSslKey key, QObject *parent = nullptr);

    static constexpr int kMaxHead = 16 * 1024;
    static constexpr int kMaxBody = 16 * 1024;
    static constexpr int kIdleMs = 15000;
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxSessions = 256;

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

    void read(QSslSocket *socket);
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
    QHash<QSslSocket *, QByteArray> m_buffers;
    /// Session token -> the account's e-mail address.
    QHash<QByteArray, QString> m_sessions;
};
