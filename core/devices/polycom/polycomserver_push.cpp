// The requests of the Polycom integration to the phone: the device
// information, the key scripts pushed for the actions, dialling and DTMF.

#include "core/devices/polycom/polycomcredential.h"
#include "core/devices/polycom/polycomkeyscript.h"
#include "core/devices/polycom/polycomphoneurl.h"
#include "core/devices/polycom/polycomserver.h"

// Qt
#include <QAuthenticator>
#include <QDateTime>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

/// The request attribute that marks the device-information request of an
/// attempt: it is retried once over https when it fails.
constexpr QNetworkRequest::Attribute kRetryMarker = QNetworkRequest::User;
const QString kTryHttp = QStringLiteral("tryhttp");
/// Set on a reply once the credential was given: a second challenge means it was refused.
const char kCredentialGiven[] = "tavelo_credential_given";

} // namespace

void PolycomServer::HttpGet(const QString &path, bool tryHttps)
{
    if (!m_network)
        return;
    const QUrl target = PolycomPhoneUrl(m_scheme, m_phoneAddress, path);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavelo"));
    if (tryHttps)
        request.setAttribute(kRetryMarker, kTryHttp);
    Log(QStringLiteral("SEND:\nGET ") + target.toString());
    m_network->get(request);
}

void PolycomServer::HttpPost(const QString &path, const QByteArray &body)
{
    if (!m_network)
        return;
    const QUrl target = PolycomPhoneUrl(m_scheme, m_phoneAddress, path);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavelo"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-com-polycom-spipx"));
    Log(QStringLiteral("SEND:\nPOST ") + target.toString() + QLatin1Char('\n') + QString::fromLatin1(body));
    m_network->post(request, body);
}

void PolycomServer::GetDeviceInformation()
{
    HttpGet(QStringLiteral("/polling/deviceHandler"), true);
}

void PolycomServer::polycomAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // Given once; a second challenge leaves the request to fail.
    if (reply->property(kCredentialGiven).toBool())
        return;
    reply->setProperty(kCredentialGiven, true);
    const QString credential = PolycomApiCredential();
    authenticator->setUser(credential);
    authenticator->setPassword(credential);
}

void PolycomServer::onSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // The errors are not ignored: the request fails and is handled as such.
    for (const QSslError &error : errors)
        Log(QStringLiteral("TLS error from %1: %2").arg(reply->url().toString(), error.errorString()));
}

void PolycomServer::httpRequestFinished(QNetworkReply *reply)
{
    QByteArray data = reply->readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Log(QStringLiteral("HTTP request finished: %1\nWith code: %3\nData:%2")
            .arg(reply->url().toString(), QString::fromLatin1(data), status.isValid() ? status.toString() : QString()));

    // 2-3.
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError)
        return;

    if (reply->request().attribute(kRetryMarker).toString() == kTryHttp) {
        Log(QStringLiteral("HTTP request failed with error: %1.\nTrying HTTPS").arg(reply->errorString()));
        m_scheme = QStringLiteral("https");
        HttpGet(reply->request().url().path(), false);
        return;
    }

    // 5-6.
    if (reply->error() == QNetworkReply::OperationCanceledError || GetConnectionState() == Disconnected)
        return;
    SetConnectionState(Disconnected, reply->errorString());
}

void PolycomServer::SendPushRequest(const QString &script, const PolycomActionDetails &details)
{
    if (script.isEmpty())
        return;
    m_lastAction = details;
    m_lastAction.time = quint32(QDateTime::currentSecsSinceEpoch());
    HttpPost(QStringLiteral("/push"), PolycomKeyScript::PushBody(script));
}

void PolycomServer::ExecutePolycomAction(Polycom::PolycomAction pa, const QString &call_uid, const QString &transfer_to,
                                         bool bSupervisedTransfer)
{
    if (call_uid.isEmpty() || m_focusedCall.isEmpty())
        return;

    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    if (m_lastAction.PushedWithin(now, kDuplicateActionSeconds) && m_lastAction.action == pa &&
        m_lastAction.callUid == call_uid) {
        Log(QStringLiteral("Ignoring user action, already pending same action for call with uid %1...").arg(call_uid));
        return;
    }

    QList<PolycomCall> calls;
    {
        QMutexLocker locker(&m_lock);
        calls = m_calls.values();
    }
    PolycomCall focused;
    PolycomCall target;
    for (const PolycomCall &call : qAsConst(calls)) {
        if (call.GetUID() == m_focusedCall)
            focused = call;
        if (call.GetUID() == call_uid)
            target = call;
    }
    if (focused.IsNull() || target.IsNull())
        return;

    // 4-7.
    PolycomActionDetails details;
    details.action = pa;
    details.callUid = call_uid;
    const QString script = PolycomKeyScript::ForAction(pa, target, focused, calls, transfer_to, bSupervisedTransfer,
                                                       &details.transferTarget);
    SendPushRequest(script, details);
}

void PolycomServer::Call(const QString &number)
{
    // Only dial characters reach the phone's dial line.
    if (!PolycomKeyScript::IsDialable(number)) {
        Log(QStringLiteral("Not dialling \"%1\": a number has only digits, \"*\", \"#\" and \"+\".").arg(number));
        return;
    }
    PolycomActionDetails details;
    details.action = Polycom::Dial;
    details.number = number;
    SendPushRequest(PolycomKeyScript::Dial(number, m_lineByAccount.value(m_account, 0)), details);
}

void PolycomServer::SendDTMF(const QString &digits)
{
    if (digits.isEmpty())
        return;
    if (!PolycomKeyScript::IsDialable(digits)) {
        Log(QStringLiteral("Not sending DTMF \"%1\": only digits, \"*\", \"#\" and \"+\" are keys.").arg(digits));
        return;
    }
    PolycomActionDetails details;
    details.action = Polycom::DTMF;
    SendPushRequest(PolycomKeyScript::Dtmf(digits), details);
}
