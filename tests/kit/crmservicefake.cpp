/*
 * Plays a CRM web service on top of an HTTPS fake, with customers and call logs held in memory.
 * Each request the server hands over goes to Serve, which checks in order for an outage, a log-in
 * at /token and a valid session token, and then picks the answer by path and method. Search and
 * the call log requests both create records through CreateLog, so tests find them in one list.
 * Tests steer the answers through public members and look at what was asked through RequestsTo and
 * Paths.
 */
#include "tests/kit/crmservicefake.h"

#include "core/base/json.h"

// Qt
#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

namespace testkit {

namespace {

HttpsFake::Response Json(int status, const QVariant &value)
{
    return {status, json_serialize(value)};
}

// A query value as a web server reads it: "+" is a blank, "%XX" a byte.
QString FormValue(QString text)
{
    // Blanks come first: an encoded plus is still "%2B" then and survives, so "%2B49+30" becomes
    // "+49 30".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toLatin1());
}

QString Digits(const QString &number)
{
    QString digits;
    for (const QChar c : number) {
        // A plus counts only at the front: "+49 (30) 12-3" becomes "+4930123". Nothing else is
        // normalised, so 0049 and +49 remain different numbers.
        if (c.isDigit() || (c == QLatin1Char('+') && digits.isEmpty()))
            digits += c;
    }
    return digits;
}

} // namespace

CrmServiceFake::CrmServiceFake()
{
    m_server.handler = [this](const HttpsFake::Request &request) { return Serve(request); };
}

QList<HttpsFake::Request> CrmServiceFake::RequestsTo(const QByteArray &path) const
{
    QList<HttpsFake::Request> found;
    for (const HttpsFake::Request &request : m_server.requests) {
        // The query is cut off, so "/customers/search?phonenumber=1" is found under
        // "/customers/search".
        if (request.target.split('?').value(0) == path)
            found.append(request);
    }
    return found;
}

QList<QByteArray> CrmServiceFake::Paths() const
{
    QList<QByteArray> paths;
    for (const HttpsFake::Request &request : m_server.requests)
        paths.append(request.target.split('?').value(0));
    return paths;
}

QVariantMap CrmServiceFake::CustomerObject(const Customer &customer)
{
    return {{"id", customer.id},           {"name", customer.name},
            {"type", customer.type},       {"webpage", customer.webpage},
            {"email", customer.email},     {"company", customer.company},
            {"workphone", customer.workphone}, {"mobilephone", customer.mobilephone},
            {"homephone", customer.homephone}, {"fax", customer.fax}};
}

QVariantMap CrmServiceFake::CreateLog(const QVariantMap &fields)
{
    Log log;
    // Ids follow the length of the list: the first log is log-1, the second log-2.
    log.id = QStringLiteral("log-%1").arg(logs.size() + 1);
    log.fields = fields;
    logs.append(log);
    return {{"id", log.id},
            {"url", Url() + QStringLiteral("/calllogs/") + log.id},
            {"customerid", fields.value(QStringLiteral("customerid"))}};
}

HttpsFake::Response CrmServiceFake::Search(const QString &query)
{
    QString number;
    bool createLog = false;
    QString direction;
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first "=", so a value may contain that sign itself.
        const QString value = FormValue(pair.section(QLatin1Char('='), 1));
        if (key == QLatin1String("phonenumber"))
            number = value;
        else if (key == QLatin1String("createlog"))
            createLog = value == QLatin1String("1");
        else if (key == QLatin1String("direction"))
            direction = value;
    }
    QVariantList found;
    const QString wanted = Digits(number);
    for (const Customer &customer : qAsConst(customers)) {
        bool match = false;
        // The check for an empty number matters: without it, a search without digits would match
        // each customer that has a phone field blank.
        for (const QString &phone : {customer.workphone, customer.mobilephone, customer.homephone, customer.fax})
            match = match || (!wanted.isEmpty() && Digits(phone) == wanted);
        if (!match)
            continue;
        QVariantMap object{{"id", customer.id},
                           {"name", customer.name},
                           {"type", customer.type},
                           {"webpage", customer.webpage}};
        // Each customer found gets a log of its own, so a number shared by two customers creates
        // two.
        if (createLog) {
            const QVariantMap log =
                CreateLog({{"customerid", customer.id}, {"customertype", customer.type}, {"direction", direction}});
            object.insert("calllogid", log.value("id"));
            object.insert("calllogurl", log.value("url"));
        }
        found.append(object);
    }
    return Json(200, found);
}

HttpsFake::Response CrmServiceFake::Refuse()
{
    return Json(401, QVariantMap{{"error", "invalid token"}});
}

HttpsFake::Response CrmServiceFake::Serve(const HttpsFake::Request &request)
{
    // Comes before the log-in, so an outage hits /token as well.
    if (unavailable)
        return {503, "{\"error\":\"maintenance\"}"};
    const QByteArray path = request.target.split('?').value(0);
    // Skips the path and the "?"; without a query the position lies past the end and the result is
    // empty.
    const QString query = QString::fromLatin1(request.target.mid(path.size() + 1));

    if (path == "/token") {
        // Two credentials must both match: the service's user and password as HTTP Basic, and the
        // PBX account as its user name, a colon and the SHA-256 of its password in hex.
        const QByteArray basic = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
        const QByteArray account =
            pbxUser.toUtf8() + ':' + QCryptographicHash::hash(pbxPassword.toUtf8(), QCryptographicHash::Sha256).toHex();
        if (request.headers.value("authorization") != basic || request.headers.value("x-tavelo-auth") != account)
            return Json(401, QVariantMap{{"error", "invalid credentials"}});
        const QString token = QStringLiteral("session-%1").arg(++m_tokensIssued);
        // Earlier tokens stay in the list, so a new log-in does not end an older session.
        m_validTokens.append(token);
        return Json(200, QVariantMap{{tokenWithoutId ? "token" : "id", token}});
    }

    // A path in refusedPaths is refused even with a valid token.
    if (!m_validTokens.contains(QString::fromLatin1(request.headers.value("x-crmiservice-token"))) ||
        refusedPaths.contains(path)) {
        if (holdExpiredUntil > 0) {
            // Holds refusals back until enough requests wait. With holdExpiredUntil = 3 the first
            // two are deferred (0 + 1 and 1 + 1 are below 3); the third releases them, and all
            // three get their 401 together.
            if (m_server.DeferredCount() + 1 < holdExpiredUntil)
                return {HttpsFake::kDeferred, {}};
            // Back to 0, so that later refusals are answered at once.
            holdExpiredUntil = 0;
            m_server.AnswerDeferred([this](const HttpsFake::Request &) { return Refuse(); });
        }
        return Refuse();
    }

    // Parsed for all routes, but ok matters only to the POST ones; a GET without a body is not
    // rejected for it.
    bool ok = false;
    const QVariantMap body = json_parse(request.body, &ok).toMap();
    if (path == "/customers" && request.method == "GET") {
        if (holdCustomerDownload)
            return {0, {}};
        QVariantList list;
        for (const Customer &customer : qAsConst(customers))
            list.append(CustomerObject(customer));
        return Json(200, list);
    }
    if (path == "/customers/search" && request.method == "GET")
        return Search(query);
    // The second form has no "?", so its "&async=no" is still part of the path here.
    if ((path == "/calllog" || path == "/calllog&async=no") && request.method == "POST") {
        if (!ok)
            return Json(400, QVariantMap{{"error", "bad record"}});
        return Json(200, QVariantMap{{"resourcedata", CreateLog(body)}});
    }
    if (path == "/calllogupdate" && request.method == "POST") {
        for (Log &log : logs) {
            if (ok && log.id == body.value(QStringLiteral("id")).toString()) {
                // The new record replaces the old fields as a whole; a field left out of the
                // update is gone.
                log.fields = body;
                return Json(200, QVariantMap{{"resourcedata", QVariantMap{{"id", log.id}}}});
            }
        }
        // Reached for an unknown id and also for a body that could not be parsed.
        return Json(404, QVariantMap{{"error", "no such call log"}});
    }
    // A known path asked with another method ends here too.
    return Json(404, QVariantMap{{"error", "not found"}});
}

} // namespace testkit
