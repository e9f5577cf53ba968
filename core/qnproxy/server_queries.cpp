// Directory queries, call-control commands for other windows, the silent
// HTTP request and the clean-up of finished asynchronous requests.

#include "core/qnproxy/server.h"

#include "core/base/diagnosticlog.h"
#include "core/base/log.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"

// Qt
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

/// The request attribute that counts the redirects a silent request followed.
constexpr QNetworkRequest::Attribute kRedirectCountAttribute = QNetworkRequest::User;

/// A finished asynchronous request leaves the table this many seconds after it finished.
constexpr uint kFinishedRequestLifetimeSecs = 55;


} // namespace

// ---------------------------------------------------------------------------
// Conferences and calls

QList<AstConf *> Server::GetConferences(bool withDynamic) const
{
    QList<AstConf *> conferences = m_conferences.values();
    if (withDynamic)
        conferences.append(m_dynamicConferences.values());
    return conferences;
}

QStringList Server::GetOnlineDepartmentMembers(const QString &department, bool *otherMembers) const
{
    QStringList online;
    bool others = false;
    const QString own = GetUsername(false);
    for (const User *user : GetUsers()) {
        if (!user->IsMemberOfDepartment(department) || user->GetExtension() == own)
            continue;
        others = true;
        if (user->IsJabberOnline())
            online.append(user->GetExtension());
    }
    if (otherMembers)
        *otherMembers = others;
    return online;
}

AstConf *Server::findAstConfByNumber(const QString &number) const
{
    if (AstConf *room = m_conferences.value(number, nullptr))
        return room;
    for (AstConf *conference : m_dynamicConferences) {
        if (conference->number == number)
            return conference;
    }
    return nullptr;
}

AstConf *Server::findAstConfByUid(const QString &id) const
{
    // An idle room has an empty id; an empty id finds no conference.
    if (id.isEmpty())
        return nullptr;
    if (AstConf *conference = m_dynamicConferences.value(id, nullptr))
        return conference;
    for (AstConf *room : m_conferences) {
        if (room->id == id)
            return room;
    }
    return nullptr;
}

AstCall *Server::FindCall(const QString &callId) const
{
    return m_calls.value(callId, nullptr);
}

QList<AstCall *> Server::GetCalls() const
{
    return m_calls.values();
}

// ---------------------------------------------------------------------------
// Parking, numbers and the SIP proxy

bool Server::IsParkingExt(const QString &number) const
{
    bool ok = false;
    const uint value = number.toUInt(&ok);
    if (!ok)
        return false;
    for (const ParkingLot &lot : m_parkingLots) {
        bool extOk = false;
        const uint ext = lot.ext.toUInt(&extOk);
        if ((extOk && ext == value) || (value >= lot.start && value <= lot.end))
            return true;
    }
    return false;
}

QString Server::GetParkingExt(const QString &slot) const
{
    bool ok = false;
    const uint value = slot.toUInt(&ok);
    if (!ok)
        return QString();
    for (const ParkingLot &lot : m_parkingLots) {
        if (value >= lot.start && value <= lot.end)
            return lot.ext;
    }
    return QString();
}

User *Server::findUserByPhoneNumber(const QString &number) const
{
    // Prepared (PhoneUtils::preparePhoneNumber) while it is hashed; the
    // number as given, else with the other form of the international prefix:
    // the index answers both in one look-up, with the user itself.
    return m_mobileNumbers.FindWritten(number);
}

QString Server::GetSIPProxy() const
{
    return m_sipProxyUri;
}

void Server::formatSIPUri(bool tls)
{
    const QString transport = tls ? QStringLiteral("TLS") : QStringLiteral("UDP");
    LogSIP(QStringLiteral("Started SIP provisioning for %1.").arg(transport));

    QString address;
    if (!m_sipConfig.isEmpty()) {
        const QString configServer = m_sipConfig.value(QStringLiteral("server")).toString();
        const int udpPort = m_sipConfig.value(QStringLiteral("udp_port")).toInt();
        const int tcpPort = m_sipConfig.value(QStringLiteral("tcp_port")).toInt();
        const int tlsPort = m_sipConfig.value(QStringLiteral("tls_port")).toInt();
        const int external = m_sipConfig.value(QStringLiteral("external")).toInt() != 0 ? 1 : 0;
        LogSIP(QStringLiteral("Received following SIP server settings. Proxy: %1, UDP port: %2, TCP port: %3, TLS: "
                              "%4, External: %5")
                   .arg(configServer)
                   .arg(udpPort)
                   .arg(tcpPort)
                   .arg(tlsPort)
                   .arg(external));

        QString host = m_sipProxyTyped;
        int port = 0;
        const int colon = host.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            if (!tls)
                port = host.mid(colon + 1).toInt();
            host = host.left(colon);
        }
        if (host.isEmpty())
            host = configServer;
        if (host.isEmpty())
            host = m_serverHost;
        if (port == 0)
            port = tls ? tlsPort : udpPort;
        address = port != 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
    } else {
        LogSIP(QStringLiteral("Using backward compatible SIP provisioning."));
        const QString host = (m_sipProxy.isEmpty() ? m_serverHost : m_sipProxy).trimmed();
        const QString sipPort = m_accessCodes.value(QStringLiteral("sip_port"));
        if (host.contains(QLatin1Char(':')))
            address = host;
        else if (!sipPort.isEmpty() && sipPort != QLatin1String("5060"))
            address = host + QLatin1Char(':') + sipPort;
        else
            address = host;
    }

    m_sipProxyUri = address;
    LogSIP(QStringLiteral("SIP URI for %1: %2").arg(transport, address));
}

// ---------------------------------------------------------------------------
// Commands for other windows

void Server::GetFaxList()
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_fax_list")},
                        {QStringLiteral("from_timestamp"), FaxFilterTimestamp()}};
    SendCommand(request);
}

uint Server::FaxFilterTimestamp()
{
    if (!g_pServer || !g_pServer->HasFeature(QStringLiteral("FAX_REPORT")))
        return 0;
    // "fax_filter": 1 a week, 2 a month, 3 six months, 4 a year back.
    static const qint64 kSpans[] = {604800, 2592000, 15552000, 31536000};
    const int filter = GetSettingsValue(QStringLiteral("fax_filter"), 2).toInt();
    if (filter < 1 || filter > 4)
        return 0;
    return uint(QDateTime::currentSecsSinceEpoch() - kSpans[filter - 1]);
}

void Server::GetOutboundFaxList()
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_outbound_fax_list")},
                        {QStringLiteral("from_timestamp"), FaxFilterTimestamp()}};
    SendCommand(request);
}

void Server::cancelAsyncRequest(const QString &id)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cancel_async_req")}, {QStringLiteral("id"), id}};
    SendCommand(request);
}

void Server::transferCall(const QString &callId, const QString &number, bool self)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("transfer")},
                        {QStringLiteral("call_id"), callId},
                        {QStringLiteral("number"), number}};
    if (self)
        request.insert(QStringLiteral("self"), 1);
    SendCommand(request);
}

void Server::transferNative(const QString &uniqueId, const QString &number)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_native_transfer")},
                        {QStringLiteral("uniqueid"), uniqueId},
                        {QStringLiteral("number"), number}};
    SendCommand(request);
}

void Server::hangupCall(const QString &callId)
{
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("hangup")}, {QStringLiteral("call_id"), callId}};
    SendCommand(request);
}

// ---------------------------------------------------------------------------
// Silent HTTP request

void Server::SendHTTPRequest(const QString &url)
{
    SendHTTPRequest(url, 0);
}

void Server::SendHTTPRequest(const QString &url, int redirects)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Tavelo");
    // Redirects are followed here, one request at a time, so that they can be counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(kRedirectCountAttribute, redirects);
    m_networkManager->get(request);
}

void Server::onNetworkRequestFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    const QUrl requestUrl = reply->request().url();
    const QString prefix = QStringLiteral("Silent http request finished: ") + requestUrl.toString();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (target.isValid()) {
        const QUrl resolved = requestUrl.resolved(target.toUrl());
        const int redirects = reply->request().attribute(kRedirectCountAttribute).toInt();
        const QString scheme = resolved.scheme().toLower();
        if (redirects >= kMaxSilentRedirects) {
            LogCRM(prefix + QStringLiteral(" (Too many redirects, not following: ") + resolved.toString()
                   + QLatin1Char(')'), true);
        } else if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            LogCRM(prefix + QStringLiteral(" (Redirect to an unsupported address not followed: ")
                   + resolved.toString() + QLatin1Char(')'), true);
        } else {
            LogCRM(prefix + QStringLiteral(" Redirecting to: ") + resolved.toString(), true);
            SendHTTPRequest(resolved.toString(), redirects + 1);
        }
    } else if (reply->error() == QNetworkReply::NoError) {
        LogCRM(prefix + QStringLiteral(" (OK)"), true);
    } else {
        LogCRM(prefix + QStringLiteral(" (") + reply->errorString() + QLatin1Char(')'), true);
    }
    reply->deleteLater();
}

// ---------------------------------------------------------------------------
// Asynchronous requests

void Server::onAsyncReqCleanupTimer()
{
    const uint now = uint(CurrentDateTime().toSecsSinceEpoch());
    QStringList finished;
    const QMap<QString, QVariantMap> &entries = m_asyncRequests.Entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const uint completed = it.value().value(QStringLiteral("completed_timestamp"), 0u).toUInt();
        if (completed != 0 && now - completed >= kFinishedRequestLifetimeSecs)
            finished << it.key();
    }
    for (const QString &id : qAsConst(finished)) {
        m_asyncRequests.Remove(id);
        LogGeneral(QStringLiteral("Async req removed. Total: %1").arg(m_asyncRequests.Size()));
    }
    if (m_asyncRequests.IsEmpty())
        m_asyncReqCleanupTimer.stop();
}
