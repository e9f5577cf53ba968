// The exchange with the Polycom phone's web configuration: the page that
// names the form fields of the sixteen keys, then the form with the
// client's addresses and the push credential.

#include "core/base/globals.h"
#include "core/devices/polycom/polycomcredential.h"
#include "core/devices/polycom/polycomphoneurl.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"
#include "ui/devices/polycomconfigdialog.h"

// Qt
#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {

/// The request's kind: "init" for the page, "configure" for the form.
constexpr QNetworkRequest::Attribute kKind = QNetworkRequest::User;

/// The phone's keys in the order of its page, with the values written.
const struct {
    const char *key;
    const char *value;
} kConfiguration[] = {
    {"apps.telNotification.URL", "http://TAVELO_IP:TAVELO_PORT/notification"},
    {"apps.telNotification.lineRegistrationEvent", "1"},
    {"apps.telNotification.incomingEvent", "1"},
    {"apps.telNotification.outgoingEvent", "1"},
    {"apps.telNotification.onhookEvent", "1"},
    {"apps.telNotification.offhookEvent", "1"},
    {"apps.telNotification.userLogInOutEvent", "1"},
    {"apps.telNotification.callStateChangeEvent", "1"},
    {"apps.statePolling.responseMode", "1"},
    {"apps.statePolling.URL", "http://TAVELO_IP:TAVELO_PORT/polling"},
    {"apps.statePolling.username", "USER"},
    {"apps.statePolling.password", "PASS"},
    {"apps.push.messageType", "4"},
    {"apps.push.serverRootURL", "http://TAVELO_IP:TAVELO_PORT/polycom"},
    {"apps.push.username", "USER"},
    {"apps.push.password", "PASS"},
};

} // namespace

QString PolycomConfigDialog::ClientAddress() const
{
    // Four decimal parts of at most 255, on word boundaries.
    static const QRegularExpression ipv4(QStringLiteral("\\b(?:(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){3}"
                                                        "(?:25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\b"));
    return ipv4.match(cboTaveloIP->currentText()).captured(0);
}

QByteArray PolycomConfigDialog::Login() const
{
    return QStringLiteral("%1:%2").arg(txtUsername->text(), txtPassword->text()).toLatin1().toBase64();
}

void PolycomConfigDialog::ConfigurePolycom()
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (ClientAddress().isEmpty()) {
        UpdateStatus(tr("%1 IP address is not valid.").arg(title), true, false);
        return;
    }
    UpdateStatus(tr("Obtaining phone configuration ..."), false, false);
    // The phone's certificate is verified against the trusted authorities.
    AddTrustedCertificatesFromSettings();
    SendPageRequest(m_scheme);
}

void PolycomConfigDialog::SendPageRequest(const QString &scheme)
{
    const QUrl url = PolycomPhoneUrl(scheme, m_phoneAddress, QStringLiteral("/applConf.htm"));
    QNetworkRequest request(url);
    request.setRawHeader("Cookie", "Authorization=Basic " + Login());
    request.setRawHeader("Referer", url.toString().toLatin1());
    request.setAttribute(kKind, QStringLiteral("init"));
    m_network->get(request);
}

void PolycomConfigDialog::httpRequestFinished(QNetworkReply *reply)
{
    // 1-2.
    if (reply == m_pendingReply)
        m_pendingReply = nullptr;
    reply->deleteLater();
    if (!m_running)
        return;
    const QString kind = reply->request().attribute(kKind).toString();

    if (reply->error() != QNetworkReply::NoError) {
        if (kind == QLatin1String("init") && m_scheme == QLatin1String("https")) {
            UpdateStatus(tr("Obtaining phone configuration over http ..."), false, false);
            m_scheme = QStringLiteral("http");
            SendPageRequest(m_scheme);
        } else {
            UpdateStatus(tr("<br>Failed. %1").arg(reply->errorString()), true, false);
        }
        return;
    }

    // 4-5.
    if (kind == QLatin1String("configure")) {
        UpdateStatus(tr("<br>Finished successfully."), false, true);
        return;
    }
    QByteArray page = reply->readAll();
    const int nul = page.indexOf('\0');
    if (nul >= 0)
        page.truncate(nul);
    SendForm(QString::fromUtf8(page));
}

void PolycomConfigDialog::SendForm(const QString &page)
{
    // Each value gets its own addresses and the credential, then every
    // name and value is percent-encoded: a credential with "&", "=" or "%",
    // or one that holds a placeholder's name, reaches the phone as it is.
    const QString client = ClientAddress();
    const QString port = QString::number(GetSettingsValue(QStringLiteral("polycom_port"), 10983).toInt());
    const QString credential = PolycomApiCredential();

    QByteArray body;
    int position = 0;
    for (const auto &entry : kConfiguration) {
        const QString key = QLatin1String(entry.key);
        const int at = page.indexOf(key, position);
        const int opener = at < 0 ? -1 : page.lastIndexOf(QLatin1String("name=\""), at);
        const int start = opener < 0 ? -1 : opener + 6;
        const int close = start < 0 ? -1 : page.indexOf(QLatin1Char('"'), start);
        const QString field = close < 0 ? QString() : page.mid(start, close - start);
        if (field.isEmpty()) {
            UpdateStatus(tr("<br>Failed. Error processing configuration values."), true, false);
            return;
        }
        QString value = QLatin1String(entry.value);
        value.replace(QLatin1String("TAVELO_IP"), client);
        value.replace(QLatin1String("TAVELO_PORT"), port);
        if (value == QLatin1String("USER") || value == QLatin1String("PASS"))
            value = credential;
        body += QUrl::toPercentEncoding(field) + '=' + QUrl::toPercentEncoding(value) + '&';
        position = close;
    }
    body += "Submit1=Submit";

    const QUrl url = PolycomPhoneUrl(m_scheme, m_phoneAddress, QStringLiteral("/form-submit"));
    QNetworkRequest request(url);
    request.setAttribute(kKind, QStringLiteral("configure"));
    request.setRawHeader("Host", url.authority().toLatin1());
    request.setRawHeader("User-Agent", "Tavelo");
    request.setRawHeader("Authorization", "Basic " + Login());
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Cookie", "Authorization=Basic " + Login());

    m_pendingReply = m_network->post(request, body);
    UpdateStatus(tr("Trying to configure polycom phone ..."), false, false);
}
