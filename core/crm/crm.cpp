/*
 * Talks to a CRM web service for calls and for the contact sync. UpdateSession reads the settings
 * and starts a login, whose reply yields the token sent with the other requests. Operations append
 * to one queue, and ProcessRequests sends from it only while logged in, so a request made earlier
 * waits for the login. OnCRMReply matches a finished reply to its queue entry by pointer and
 * passes a good one to HandleReply, which announces results by signal. SetState drives this:
 * entering a state sends the queue, starts a login or empties the queue.
 */
#include "core/crm/crm.h"

#include "core/base/desktophelpers.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/loginsecrets.h"
#include "core/phone/call.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"

// Qt
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

CRM *g_pCRM = nullptr;

namespace {

const char *const kPasswordName = "crm_password";
// Marks a reply as the answer to a login, so that it is still recognised once m_loginRequest no
// longer points to it.
const char *const kLoginReplyProperty = "crm_login_reply";

// The scheme of a URL given as text, recognised in any case.
bool HasWebScheme(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The URL with its scheme in lower case; without a scheme it gets "https://",
// so that credentials go over TLS unless the configured URL asks for http.
QString WithWebScheme(const QString &url)
{
    if (!HasWebScheme(url))
        return QStringLiteral("https://") + url;
    const int colon = url.indexOf(QLatin1Char(':'));
    return url.left(colon).toLower() + url.mid(colon);
}

// For example, "+49 30" becomes "%2B49%2030".
QString QueryValue(const QString &value)
{
    // Everything but the unreserved characters is encoded ("+" among them),
    // so that no value can add a parameter or change the meaning of another.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The search query and the call-log bodies share these two words.
QString Direction(const Call *call)
{
    return call->incoming ? QStringLiteral("INBOUND") : QStringLiteral("OUTBOUND");
}

} // namespace

CRM::CRM(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // Registered by name so that signals carrying these types can also pass through queued
    // connections.
    qRegisterMetaType<CRM::CallLog>("CRM::CallLog");
    qRegisterMetaType<CRM::ContactInfo>("CRM::ContactInfo");
    g_pCRM = this;
    // abort() can emit finished from within the call. Queued delivery makes OnCRMReply run later,
    // not in the middle of SetState or of a walk over the queue.
    connect(m_network, &QNetworkAccessManager::finished, this, &CRM::OnCRMReply, Qt::QueuedConnection);
    connect(m_network, &QNetworkAccessManager::sslErrors, this, &CRM::sslErrors);
    SetState(Disabled, QString());
}

// Clears the global pointer only while it still names this object; an object constructed later has
// taken it over.
CRM::~CRM()
{
    if (g_pCRM == this)
        g_pCRM = nullptr;
}

// ---------------------------------------------------------------------------
// Configuration and session

QString CRM::ConfiguredServerUrl() const
{
    // The first non-empty source wins: the user's setting, then the address received from the
    // server, then the one used last.
    QString url = GetSettingsValue(QStringLiteral("crm_server")).toString().trimmed();
    if (url.isEmpty())
        url = m_apiUrl;
    if (url.isEmpty())
        url = GetSettingsValue(QStringLiteral("crm_last_url")).toString();
    if (url.isEmpty())
        return url;
    url = WithWebScheme(url);
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Brings the session in line with the settings and may be called repeatedly: a new login starts
// only if the address, user or password changed, or if there is neither a session nor a login
// under way.
void CRM::UpdateSession()
{
    const int enabled = GetSettingsValue(QStringLiteral("crm_enabled"), 0).toInt();

    // A profile's CRM settings are copied once to the global keys.
    const QString profileUser = GetProfileSettingsValue(QStringLiteral("crm_username")).toString();
    // The copy waits until the CRM is enabled and never replaces a global user name. A missing
    // "crm_port_configuration" counts as 1, not yet copied; the 0 written at the end prevents a
    // second copy. All this comes before the settings are read below, so copied values count in
    // the same run.
    if (enabled != 0 && !profileUser.isEmpty() &&
        GetSettingsValue(QStringLiteral("crm_username")).toString().isEmpty() &&
        GetSettingsValue(QStringLiteral("crm_port_configuration"), 1).toInt() != 0) {
        for (const char *key : {"crm_username", "crm_server", "crm_applied_epic_path"})
            SetSettingsValue(QLatin1String(key), GetProfileSettingsValue(QLatin1String(key)).toString());
        for (const char *key : {"inbound_url_popup", "outbound_url_popup"})
            SetSettingsValue(QLatin1String(key), GetProfileSettingsValue(QLatin1String(key), 0).toInt());
        // The password moves from the login profile's entry to the one with an empty profile name,
        // which is where the reading below looks for it.
        StoreLoginSecret(QString(), QLatin1String(kPasswordName),
                         ReadLoginSecret(g_LoginProfile, QLatin1String(kPasswordName)));
        SetSettingsValue(QStringLiteral("crm_port_configuration"), 0);
    }

    // Kept for the comparison at the end, because the members are overwritten before it.
    const QString oldUrl = m_serverUrl;
    const QString oldUser = m_username;
    const QString oldPassword = m_password;

    const QString url = ConfiguredServerUrl();
    const QString user = GetSettingsValue(QStringLiteral("crm_username")).toString().trimmed();
    // The keyring is asked only when the password can be used.
    const QString password =
        enabled != 0 ? ReadLoginSecret(QString(), QLatin1String(kPasswordName)).trimmed() : QString();

    // The local choices count only when this option is 0; by default those of the server apply.
    // What LoadConfigFromServer receives therefore reaches the flags in use only when this method
    // runs again.
    if (GetSettingsValue(QStringLiteral("crm_server_log_options"), 1).toInt() == 0) {
        m_logInbound = GetSettingsValue(QStringLiteral("crm_log_inbound"), 1).toInt() != 0;
        m_logOutbound = GetSettingsValue(QStringLiteral("crm_log_outbound"), 1).toInt() != 0;
        m_logAnswered = GetSettingsValue(QStringLiteral("crm_log_answered"), 1).toInt() != 0;
        m_logUnanswered = GetSettingsValue(QStringLiteral("crm_log_unanswered"), 1).toInt() != 0;
        m_uploadRecordings = GetSettingsValue(QStringLiteral("crm_log_recordings"), 0).toInt() != 0;
    } else {
        m_logInbound = m_serverLogInbound;
        m_logOutbound = m_serverLogOutbound;
        m_logAnswered = m_serverLogAnswered;
        m_logUnanswered = m_serverLogUnanswered;
        m_uploadRecordings = m_serverUploadRecordings;
    }

    // Remembered even while the CRM is disabled, as the last fallback of ConfiguredServerUrl.
    SetSettingsValue(QStringLiteral("crm_last_url"), url);

    if (enabled == 0) {
        SetState(Disabled, QString());
        return;
    }
    if (url.isEmpty()) {
        LogCRM(QStringLiteral("Info: CRM URL is not configured."), false);
        SetState(Disabled, QString());
        return;
    }
    // These must be set before SetState, which builds and sends the login from them at once.
    m_serverUrl = url;
    m_username = user;
    m_password = password;
    // A logged-out session tries again even with unchanged settings, while an unchanged login
    // under way is left to finish instead of being aborted and restarted.
    if (url != oldUrl || user != oldUser || password != oldPassword ||
        (m_state != LoggedIn && m_state != LoginInProgress)) {
        LogCRM(QStringLiteral("Authenticating on \"%1\"...").arg(url), false);
        if (url.startsWith(QLatin1String("http://")))
            LogCRM(QStringLiteral("Warning: the CRM URL is not encrypted; the credentials are sent in the clear."), true);
        SetState(LoginInProgress, QString());
    }
}

void CRM::LoadConfigFromServer(const QVariantMap &reply)
{
    // Back to the defaults first, so that a key absent from this reply does not keep its value
    // from an earlier one.
    m_apiUrl.clear();
    m_crmName.clear();
    m_serverLogInbound = true;
    m_serverLogOutbound = true;
    m_serverLogAnswered = true;
    m_serverLogUnanswered = true;
    m_serverUploadRecordings = false;
    m_serverAutomaticCallLog = false;

    const QVariantMap config = reply.value(QStringLiteral("config")).toMap();
    for (auto it = config.begin(); it != config.end(); ++it) {
        const QString &key = it.key();
        const QString text = it.value().toString();
        // Only "yes", in any case, switches a flag on: "YES" does, "1" and "true" do not.
        const bool flag = text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
        if (key == QLatin1String("apiurl"))
            m_apiUrl = text.trimmed();
        else if (key == QLatin1String("crm_name"))
            m_crmName = text.trimmed();
        else if (key == QLatin1String("loginbound"))
            m_serverLogInbound = flag;
        else if (key == QLatin1String("logoutbound"))
            m_serverLogOutbound = flag;
        else if (key == QLatin1String("loganswered"))
            m_serverLogAnswered = flag;
        else if (key == QLatin1String("logunanswered"))
            m_serverLogUnanswered = flag;
        else if (key == QLatin1String("upload"))
            m_serverUploadRecordings = flag;
        else if (key == QLatin1String("automatic_call_log"))
            m_serverAutomaticCallLog = flag;
    }

    // A relative service URL lies on the PBX host, over TLS.
    if (!HasWebScheme(m_apiUrl)) {
        QString path = m_apiUrl;
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        m_apiUrl = QStringLiteral("https://%1/%2").arg(g_pServer ? g_pServer->GetServer() : QString(), path);
    }
}

// Does the work of entering a state, even when it is already the current one: LoginInProgress
// entered twice aborts the first login and sends a second. The message reaches the outside only
// through contactSyncError, for a contact download that is dropped.
void CRM::SetState(State state, const QString &message)
{
    m_state = state;
    // The pointer is cleared before the abort, so the aborted reply, when it is delivered, no
    // longer counts as the login and cannot change the state.
    if (m_loginRequest.reply) {
        QNetworkReply *reply = m_loginRequest.reply;
        m_loginRequest.reply = nullptr;
        LogCRM(QStringLiteral("Aborting current Login request..."), true);
        reply->abort();
    }

    bool flush = false;
    switch (state) {
    case LoggedIn:
        LogCRM(QStringLiteral("Set state: logged in"), true);
        ProcessRequests();
        break;
    case LoginInProgress:
        LogCRM(QStringLiteral("Set state: login in progress"), true);
        // The login is kept outside the queue: it can be sent while the queue waits, and emptying
        // the queue does not touch it.
        m_loginRequest = Request(Request::Token);
        SendRequest(m_loginRequest);
        // Its body holds the token: never traced, even when it arrives after an abort.
        if (m_loginRequest.reply)
            m_loginRequest.reply->setProperty(kLoginReplyProperty, true);
        break;
    case LoggedOut:
        LogCRM(QStringLiteral("Set state: logged out"), true);
        flush = true;
        break;
    case Disabled:
        LogCRM(QStringLiteral("Set state: disabled"), true);
        // With these cleared, nothing of the old session is left, and enabling the CRM again leads
        // to a new login.
        m_serverUrl.clear();
        m_username.clear();
        m_password.clear();
        m_token.clear();
        flush = true;
        break;
    }
    if (!flush)
        return;
    // The queue is emptied before the aborts and signals. Replies that finish afterwards find no
    // entry, and a slot that queues a new request does not disturb the list being walked.
    const QList<Request> dropped = m_queue;
    m_queue.clear();
    for (const Request &request : dropped) {
        if (request.reply)
            request.reply->abort();
        // Only a contact download reports that it was dropped; the other types end without a
        // signal.
        if (request.type == Request::DownloadCustomers)
            emit contactSyncError(QString::fromLatin1(message.toLatin1()));
    }
}

// Does not check for Disabled, so callers must do so first. When logged out, adding a request is
// what starts the next login.
void CRM::Enqueue(Request request)
{
    m_queue.append(request);
    ProcessRequests();
}

// May be called at any time: it sends only what the state allows and does not send an entry twice.
void CRM::ProcessRequests()
{
    switch (m_state) {
    case Disabled:
        // Entering this state emptied the queue and nothing is queued while
        // in it; a late reply must not turn a switched-off CRM active again.
        return;
    case LoggedOut:
        // A failed login has emptied the queue through SetState, so it does not retry in a loop; a
        // request queued after that brings the next attempt.
        if (!m_queue.isEmpty())
            SetState(LoginInProgress, QString());
        return;
    case LoginInProgress:
        return;
    case LoggedIn:
        // An entry with a reply is already on its way. The rest go out together, without waiting
        // for each other, and stay in the queue until their replies arrive.
        for (int i = 0; i < m_queue.size(); ++i) {
            if (!m_queue.at(i).reply)
                SendRequest(m_queue[i]);
        }
        return;
    }
}

// Stores the reply in the request it is given, and OnCRMReply finds the entry by that pointer.
// Callers must therefore pass the queue's own element or m_loginRequest, not a copy.
void CRM::SendRequest(Request &request)
{
    const QString base = m_serverUrl;
    QString url;
    switch (request.type) {
    case Request::Token:
        url = base + QStringLiteral("/token");
        break;
    case Request::DownloadCustomers:
        url = QStringLiteral("%1/customers").arg(base);
        break;
    case Request::Search:
        // All values go in with a single arg() call. An encoded "+" is "%2B", and a chain of arg()
        // calls would take its "%2" for a place marker.
        url = QStringLiteral("%1/customers/search?phonenumber=%2&queue=%3&direction=%4")
                  .arg(base, QueryValue(request.phoneNumber), QueryValue(request.queue), QueryValue(request.direction));
        // Appended as it stands, since it already has the form "name=value"; a value put there
        // must be encoded beforehand.
        if (!request.extraQuery.isEmpty())
            url += QLatin1Char('&') + request.extraQuery;
        break;
    case Request::CreateCallLog:
        url = QStringLiteral("%1/calllog").arg(base);
        break;
    case Request::UpdateCallLog:
        url = QStringLiteral("%1/calllog").arg(base) + QStringLiteral("update");
        break;
    case Request::CreateCallLogNow:
        // The service's own form: no "?" before the parameter.
        url = QStringLiteral("%1/calllog").arg(base) + QStringLiteral("&async=no");
        break;
    default:
        LogCRM(QStringLiteral("Error: unknown request in the queue."), true);
        return;
    }

    QNetworkRequest networkRequest(QUrl(url, QUrl::TolerantMode));
    networkRequest.setRawHeader("Content-Type", "text/xml");
    // The login identifies the user twice: the CRM name and password as HTTP Basic credentials,
    // and the PBX user with the SHA-256 of the PBX password in hexadecimal. Every other request
    // carries just the token from the login.
    if (request.type == Request::Token) {
        const QByteArray credentials = (m_username + QLatin1Char(':') + m_password).toLatin1();
        networkRequest.setRawHeader("Authorization", "Basic " + credentials.toBase64());
        const QString pbxUser = g_pServer ? g_pServer->GetUsername(false) : QString();
        const QString pbxPassword = g_pServer ? g_pServer->GetLoginPassword() : QString();
        const QByteArray digest =
            QCryptographicHash::hash(pbxPassword.toLatin1(), QCryptographicHash::Sha256).toHex();
        networkRequest.setRawHeader("X-Tavelo-Auth", pbxUser.toLatin1() + ':' + digest);
    } else {
        networkRequest.setRawHeader("X-CrmIService-Token", m_token.toLatin1());
    }

    if (request.body.isEmpty())
        LogCRM(QStringLiteral("SEND: %1\n").arg(networkRequest.url().toString()), true);
    else
        LogCRM(QStringLiteral("SEND: %1\n%2\n").arg(networkRequest.url().toString(), QString::fromUtf8(request.body)),
               true);

    // The extra trusted CAs of the settings apply to this manager too.
    AddTrustedCertificatesFromSettings();
    // The body decides the method: login, contact download and search have none and use GET, the
    // call-log requests use POST.
    request.reply = request.body.isEmpty() ? m_network->get(networkRequest)
                                           : m_network->post(networkRequest, request.body);
}

// Runs for every finished reply, aborted ones included, and tells three cases apart: the current
// login, a reply with a queue entry, and one that nobody waits for any more.
void CRM::OnCRMReply(QNetworkReply *reply)
{
    // The reply is deleted only when control returns to the event loop, so it can still be read
    // throughout this method.
    reply->deleteLater();
    // An aborted reply was closed: it has no body to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();

    int index = -1;
    for (int i = 0; i < m_queue.size(); ++i) {
        if (m_queue.at(i).reply == reply) {
            index = i;
            break;
        }
    }
    Request request;
    // Taken out before it is handled, so that a state change below neither aborts nor reports it a
    // second time.
    if (index >= 0) {
        request = m_queue.takeAt(index);
        LogCRM(QStringLiteral("Got response, processing now... Pending requests in queue: %1").arg(m_queue.size()),
               true);
    }

    if (reply == m_loginRequest.reply) {
        // The login reply holds the token: its body is not traced.
        LogCRM(QStringLiteral("RECV:\n"), true);
        LogCRM(QStringLiteral("Got Login reply. Processing now..."), true);
        // Cleared before the state changes; SetState would otherwise abort this finished reply as
        // a login still under way.
        m_loginRequest.reply = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            SetState(LoggedOut, reply->errorString());
        } else {
            // Unreadable JSON leaves an empty map and so ends like a reply without "id": no token,
            // logged out, queue emptied.
            bool ok = false;
            QVariantMap object = json_parse(body, &ok).toMap();
            if (!ok) {
                LogCRM(QStringLiteral("JSON parsing failed."), true);
                object.clear();
            }
            m_token = object.value(QStringLiteral("id")).toString();
            if (m_token.isEmpty())
                SetState(LoggedOut, QStringLiteral("Got empty token."));
            else
                SetState(LoggedIn, QString());
        }
    } else {
        LogCRM(reply->property(kLoginReplyProperty).toBool() ? QStringLiteral("RECV:\n")
                                                              : QStringLiteral("RECV:\n") + QString::fromUtf8(body),
               true);
        if (index < 0) {
            LogCRM(QStringLiteral("Ignoring unknown request, probably was aborted..."), true);
        } else if (reply->error() != QNetworkReply::NoError) {
            const bool unauthorised = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
            if (unauthorised && !request.repeated) {
                // The session expired: the request goes again, once, after a new login.
                request.reply = nullptr;
                // The mark travels with the queue entry, so a second 401 goes to the error branch
                // instead of causing another login. The entry waits in the queue, which
                // LoginInProgress does not empty.
                request.repeated = true;
                m_queue.append(request);
                SetState(LoginInProgress, QString());
            } else if (request.type == Request::DownloadCustomers) {
                // Failures of the other request types end here without a signal.
                emit contactSyncError(reply->errorString());
            }
        } else {
            HandleReply(request, body);
        }
    }
    // Sends what the handling above may have queued, if the state allows it.
    ProcessRequests();
}

void CRM::sslErrors(QNetworkReply *reply, QList<QSslError> errors)
{
    // The verification stays in force: the reply ends with its TLS error.
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}

// ---------------------------------------------------------------------------
// Operations

void CRM::HandleReply(const Request &request, const QByteArray &body)
{
    // Only successful replies get here. Results carry the call's id, not a pointer, because the
    // call may be gone by the time the answer arrives.
    switch (request.type) {
    case Request::DownloadCustomers:
        // The body is passed on unparsed; reading it is left to the receiver.
        emit contactSyncFinished(body);
        break;
    case Request::Search: {
        bool ok = false;
        const QVariant parsed = json_parse(body, &ok);
        if (!ok) {
            LogCRM(QStringLiteral("JSON parsing failed."), true);
            return;
        }
        const QVariantList customers = parsed.toList();
        // No match means no signal, so a searcher hears only of hits. Of several customers the
        // first is taken.
        if (customers.isEmpty())
            return;
        const QVariantMap first = customers.first().toMap();
        ContactInfo info;
        info.id = first.value(QStringLiteral("id")).toString();
        info.name = first.value(QStringLiteral("name")).toString().trimmed();
        info.type = first.value(QStringLiteral("type")).toString();
        info.callLogId = first.value(QStringLiteral("calllogid")).toString();
        info.callLogUrl = first.value(QStringLiteral("calllogurl")).toString();
        info.webpage = first.value(QStringLiteral("webpage")).toString().trimmed();
        info.customerId = info.id;
        // LogCall skips a contact without this mark.
        info.valid = true;
        LogCRM(QStringLiteral("Search finished, got CRM contact info."), true);
        emit searchFinished(request.callId, info);
        break;
    }
    case Request::CreateCallLogNow: {
        bool ok = false;
        const QVariantMap object = json_parse(body, &ok).toMap();
        if (!ok) {
            LogCRM(QStringLiteral("JSON parsing failed."), true);
            return;
        }
        const QVariantMap data = object.value(QStringLiteral("resourcedata")).toMap();
        CallLog log;
        log.id = data.value(QStringLiteral("id")).toString();
        log.url = data.value(QStringLiteral("url")).toString();
        log.customerId = data.value(QStringLiteral("customerid")).toString();
        LogCRM(QStringLiteral("Call Log created, customerid: %1, callog id: %2, callog url: %3")
                   .arg(log.customerId, log.id, log.url),
               true);
        emit callLogCreated(request.callId, log);
        break;
    }
    // The replies to creating or updating a call log after the call need no further step.
    default:
        break;
    }
}

// Asks the service for the customer behind the call's number; the answer comes with
// searchFinished. createLog is passed on as "createlog=1" or "createlog=0".
void CRM::search(Call *call, bool createLog)
{
    if (m_state == Disabled || !call)
        return;
    Request request(Request::Search);
    request.phoneNumber = call->initialNumber;
    request.queue = call->agentInfo.queue;
    request.direction = Direction(call);
    request.extraQuery = QStringLiteral("createlog=%1").arg(createLog ? 1 : 0);
    request.callId = call->uid;
    Enqueue(request);
}

// Creates a log entry for a known contact straight away; its id and address come back with
// callLogCreated.
void CRM::createCallLog(Call *call, CRM::ContactInfo *info)
{
    if (m_state == Disabled || !call || !info)
        return;
    Request request(Request::CreateCallLogNow);
    request.body = json_serialize(QVariantMap{{QStringLiteral("customerid"), info->id},
                                              {QStringLiteral("customertype"), info->type},
                                              {QStringLiteral("direction"), Direction(call)}});
    request.callId = call->uid;
    Enqueue(request);
}

// Sends the record of a call, but only for a contact marked valid, and only if the logging options
// allow it.
void CRM::LogCall(Call *call)
{
    if (!call || m_state == Disabled)
        return;
    const ContactInfo *info = call->getCrmContactInfo();
    if (!info || !info->valid)
        return;
    // This test and the next must both pass: an unanswered incoming call is logged only with
    // m_logInbound and m_logUnanswered both set.
    if (!(call->incoming ? m_logInbound : m_logOutbound))
        return;
    if (!(call->answered ? m_logAnswered : m_logUnanswered))
        return;

    QVariantMap record{
        {QStringLiteral("asteriskcallid1"), call->getCDRUid()},
        {QStringLiteral("asteriskcallid2"), QString()},
        {QStringLiteral("customerid"), info->id},
        {QStringLiteral("customertype"), info->type},
        {QStringLiteral("description"), QString()},
        {QStringLiteral("direction"), Direction(call)},
        {QStringLiteral("duration"), qint64(call->getTalkTime())},
        {QStringLiteral("phonenumber"), call->initialNumber},
        {QStringLiteral("recorddesc"), QString()},
        {QStringLiteral("recordname"), QString()},
        {QStringLiteral("recordupload"), m_uploadRecordings ? 1 : 0},
        {QStringLiteral("starttime"), qint64(call->startTime)},
        {QStringLiteral("status"), call->answered ? QStringLiteral("ANSWERED") : QStringLiteral("UNANSWERED")},
        {QStringLiteral("subject"), tr("%1 call").arg(QString::fromLatin1(tavelo::kDisplayName))},
    };
    Request request(Request::CreateCallLog);
    // A contact that already has a call-log id gets that entry updated, so the call does not end
    // up with two.
    if (!info->callLogId.isEmpty()) {
        record.insert(QStringLiteral("id"), info->callLogId);
        request.type = Request::UpdateCallLog;
    }
    request.body = json_serialize(record);
    Enqueue(request);
}

// Reads the settings first, so that a change made just before the sync counts and a missing
// session is started.
void CRM::SyncContacts()
{
    UpdateSession();
    if (m_state == Disabled) {
        emit contactSyncError(tr("Check your CRM configuration."));
        return;
    }
    // One download at a time: a waiting or running one also serves this call.
    for (const Request &request : qAsConst(m_queue)) {
        if (request.type == Request::DownloadCustomers)
            return;
    }
    Enqueue(Request(Request::DownloadCustomers));
}

void CRM::StopSyncContacts()
{
    // Walks backwards, because takeAt shifts the entries behind the removed one: taking index 3
    // leaves 2, 1 and 0 in place.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue.at(i).type != Request::DownloadCustomers)
            continue;
        // Removed before the abort, so the aborted reply finds no entry and a sync stopped on
        // purpose raises no contactSyncError.
        const Request request = m_queue.takeAt(i);
        if (request.reply) {
            LogCRM(QStringLiteral("Aborting contact sync request..."), true);
            request.reply->abort();
        }
    }
}

void CRM::OpenContactRecord(QString url)
{
    if (m_state == Disabled || url.isEmpty())
        return;
    // An address without a scheme, such as "host/page", has an empty one here and is not opened.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // The address comes from the service: only web pages are handed to the desktop.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        LogCRM(QStringLiteral("Not opening a record address that is not a web page: %1").arg(parsed.toString()), true);
        return;
    }
    // The encoded form is plain ASCII, with spaces and other characters as percent escapes, so the
    // conversion from Latin-1 loses nothing.
    OpenLinkInDefaultApplication(QString::fromLatin1(parsed.toEncoded()), true);
}
