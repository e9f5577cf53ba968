#pragma once

#include "tests/kit/httpsfake.h"

// Qt
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace testkit {

/// A CRM web service on 127.0.0.1 over HTTPS with the test CA's certificate,
/// speaking the service's wire: "/token" (Basic credentials and the PBX
/// account's "X-Tavelo-Auth"), then, with the session token in
/// "X-CrmIService-Token", "/customers", "/customers/search", "/calllog",
/// "/calllogupdate" and "/calllog&async=no". A request without a valid token
/// is answered 401. Every request is kept in requests() in arrival order.
class CrmServiceFake final
{
public:
    struct Customer {
        QString id;
        QString name;
        QString type;
        QString webpage;
        QString email;
        QString company;
        QString workphone;
        QString mobilephone;
        QString homephone;
        QString fax;
    };
    /// A call log as the service keeps it: the fields last posted for it.
    struct Log {
        QString id;
        QVariantMap fields;
    };

    CrmServiceFake();

    bool Start() { return m_server.Start(); }
    /// "https://127.0.0.1:<port>".
    QString Url() const { return m_server.Url(); }
    const QList<HttpsFake::Request> &requests() const { return m_server.requests; }
    /// The requests to a path (the target without its query).
    QList<HttpsFake::Request> RequestsTo(const QByteArray &path) const;
    /// The paths of all requests in arrival order.
    QList<QByteArray> Paths() const;

    /// The tokens handed out so far stop being valid (the session expired).
    void ExpireSessions() { m_validTokens.clear(); }

    /// The account the service accepts.
    QString user = QStringLiteral("crm-agent");
    QString password = QStringLiteral("crm-secret");
    /// The PBX account the service expects in "X-Tavelo-Auth".
    QString pbxUser;
    QString pbxPassword;
    /// The customers of the service.
    QList<Customer> customers;
    /// The call logs created so far, by id.
    QList<Log> logs;
    /// Answer every request with 503, as a service that is down for a moment.
    bool unavailable = false;
    /// Give the token under another key than "id" (a broken service).
    bool tokenWithoutId = false;
    /// Paths answered 401 whatever the token (a service that refuses this account).
    QList<QByteArray> refusedPaths;
    /// Leave the customer download unanswered.
    bool holdCustomerDownload = false;
    /// Hold the answers (401) to requests with an expired token until this
    /// many of them wait, then refuse them all at once.
    int holdExpiredUntil = 0;

private:
    HttpsFake::Response Serve(const HttpsFake::Request &request);
    HttpsFake::Response Search(const QString &query);
    QVariantMap CreateLog(const QVariantMap &fields);
    static QVariantMap CustomerObject(const Customer &customer);

    HttpsFake::Response Refuse();

    HttpsFake m_server;
    QStringList m_validTokens;
    int m_tokensIssued = 0;
};

} // namespace testkit
