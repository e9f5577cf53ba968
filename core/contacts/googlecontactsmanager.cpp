#include "core/contacts/googlecontactsmanager.h"

#include "core/contacts/contactmanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/json.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/tlstrust.h"

// Qt
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

const char *const GoogleContactsManager::RefreshTokenKey = "google_refresh_token_2";

namespace {

const char *const kPersonFields = "names,emailAddresses,organizations,phoneNumbers";

QString AccountsUrl()
{
    return GetSettingsValue(QStringLiteral("google_accounts_url"), QStringLiteral("https://accounts.google.com"))
        .toString();
}

QString PeopleUrl()
{
    return GetSettingsValue(QStringLiteral("google_people_url"), QStringLiteral("https://people.googleapis.com"))
        .toString();
}

/// An unpredictable, URL-safe value for the consent request's "state".
QString RandomState()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

/// A fully percent-encoded form body.
QByteArray FormBody(const QList<QPair<QString, QString>> &items)
{
    QByteArray body;
    for (const auto &item : items) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return body;
}

/// Google refused the grant itself, as opposed to a failure on the way.
bool IsRejection(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status == 400 || status == 401;
}

} // namespace

GoogleContactsManager::GoogleContactsManager(QObject *parent)
    : QObject(parent)
    , network(new QNetworkAccessManager(this))
    , listener(this)
{
    network->setCookieJar(new QNetworkCookieJar(network));
    connect(network, &QNetworkAccessManager::finished, this, &GoogleContactsManager::requestFinished);
    email = GetSettingsValue(QStringLiteral("google_email")).toString();
    // A refresh token left in the settings by an older version moves to the secret store.
    const QString legacy = GetSettingsValue(QLatin1String(RefreshTokenKey)).toString();
    if (!legacy.isEmpty() && SecretStore::instance()->Write(QLatin1String(RefreshTokenKey), legacy))
        RemoveSettingsKey(QLatin1String(RefreshTokenKey));
    clientSecret = GetSettingsValue(QStringLiteral("google_client_secret")).toString();
    clientId = GetSettingsValue(QStringLiteral("google_client_id")).toString();
    if (clientSecret.isEmpty() || clientId.isEmpty())
        LogGeneral(QStringLiteral("Google ID or secret not set for %1.").arg(4), LogError);
    if (g_pContactManager)
        connect(g_pContactManager, &ContactManager::googlePermissionsDialogClosed, this,
                &GoogleContactsManager::onGooglePermissionDialogClosed, Qt::QueuedConnection);
}

GoogleContactsManager::~GoogleContactsManager() = default;

void GoogleContactsManager::syncContacts()
{
    contacts.clear();
    pendingAction = [this] { requestContactData(QString()); };
    obtainAuthorisationToken();
}

void GoogleContactsManager::addNewContact(const GoogleContact &contact)
{
    pendingAction = [this, contact] { postNewContactData(contact); };
    obtainAuthorisationToken();
}

void GoogleContactsManager::obtainAuthorisationToken()
{
    SecretStore *secrets = SecretStore::instance();
    const QString stored = secrets->Read(QLatin1String(RefreshTokenKey));
    const QString prefix = email + QLatin1Char(':');
    if (!stored.isEmpty() && stored.startsWith(prefix)) {
        requestRefreshToken(stored.mid(prefix.size()));
        return;
    }
    // A token of another account is dropped.
    if (!stored.isEmpty())
        secrets->Remove(QLatin1String(RefreshTokenKey));
    requestCode();
}

QString GoogleContactsManager::RedirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
}

void GoogleContactsManager::requestCode()
{
    if (!listener.startListening()) {
        emit error(QStringLiteral("Failed to start OAuth HTTP server."));
        return;
    }
    const QString state = RandomState();
    listener.setExpectedState(state);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(RedirectUri())));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("login_hint"),
                       QString::fromLatin1(QUrl::toPercentEncoding(GetSettingsValue(QStringLiteral("google_email")).toString())));
    const QString scope = QStringLiteral("https://www.googleapis.com/auth/userinfo.email "
                                         "https://www.googleapis.com/auth/userinfo.profile openid ") +
                          QLatin1String(GoogleOAuthHttpServer::ContactsScope);
    query.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(scope)));
    QUrl url(AccountsUrl() + QStringLiteral("/o/oauth2/v2/auth"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    awaitingConsent = true;
    if (g_pContactManager)
        QMetaObject::invokeMethod(g_pContactManager, "showGooglePermissionsWindow", Qt::QueuedConnection,
                                  Q_ARG(QUrl, url));
    else
        QMetaObject::invokeMethod(this, "onGooglePermissionDialogClosed", Qt::QueuedConnection);
}

void GoogleContactsManager::onGooglePermissionDialogClosed()
{
    // The signal reaches every client; only the one waiting for consent acts.
    if (!awaitingConsent)
        return;
    awaitingConsent = false;
    if (listener.receivedCode().isEmpty()) {
        emit error(QStringLiteral("Permission denied."));
        return;
    }
    authorisationCode = listener.receivedCode();
    requestToken();
}

void GoogleContactsManager::Post(const QString &kind, const QString &url, const QList<QPair<QString, QString>> &form,
                                 bool userAgent)
{
    AddTrustedCertificatesFromSettings();
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::User, kind);
    if (userAgent)
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavelo"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    network->post(request, FormBody(form));
}

void GoogleContactsManager::requestRefreshToken(const QString &refreshToken)
{
    Post(QStringLiteral("refresh_token"), AccountsUrl() + QStringLiteral("/o/oauth2/token"),
         {{QStringLiteral("client_id"), clientId},
          {QStringLiteral("client_secret"), clientSecret},
          {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
          {QStringLiteral("refresh_token"), refreshToken}},
         true);
}

void GoogleContactsManager::requestToken()
{
    Post(QStringLiteral("token"), AccountsUrl() + QStringLiteral("/o/oauth2/token"),
         {{QStringLiteral("code"), authorisationCode},
          {QStringLiteral("redirect_uri"), RedirectUri()},
          {QStringLiteral("client_id"), clientId},
          {QStringLiteral("client_secret"), clientSecret},
          {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}},
         false);
}

void GoogleContactsManager::requestContactData(const QString &pageToken)
{
    AddTrustedCertificatesFromSettings();
    QUrl url(PeopleUrl() + QStringLiteral("/v1/people/me/connections"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("personFields"), QLatin1String(kPersonFields));
    query.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
    if (!pageToken.isEmpty())
        query.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(pageToken)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::User, QStringLiteral("contacts"));
    // No Accept-Encoding of our own: Qt then asks for compression and inflates the reply.
    request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(accessToken).toUtf8());
    network->get(request);
}

void GoogleContactsManager::postNewContactData(const GoogleContact &contact)
{
    AddTrustedCertificatesFromSettings();
    QUrl url(PeopleUrl() + QStringLiteral("/v1/people:createContact/"));
    url.setQuery(QStringLiteral("personFields=") + QLatin1String(kPersonFields));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::User, QStringLiteral("add_contact"));
    request.setRawHeader("Content-type", "application/json");
    request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(accessToken).toUtf8());
    network->post(request, json_serialize(toProtocolData(contact)));
}

void GoogleContactsManager::requestFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString kind = reply->request().attribute(QNetworkRequest::User).toString();
    if (reply->error() != QNetworkReply::NoError) {
        if (kind == QLatin1String("refresh_token") && IsRejection(reply)) {
            // Google refused the stored grant: ask for consent again.
            SecretStore::instance()->Remove(QLatin1String(RefreshTokenKey));
            obtainAuthorisationToken();
            return;
        }
        // Any other failure, a refresh on a broken network included, keeps the stored grant.
        emit error(reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    if (kind == QLatin1String("token") || kind == QLatin1String("refresh_token")) {
        const QVariantMap reply = json_parse(body).toMap();
        accessToken = reply.value(QStringLiteral("access_token")).toString();
        if (reply.contains(QStringLiteral("refresh_token")))
            SecretStore::instance()->Write(QLatin1String(RefreshTokenKey),
                                           email + QLatin1Char(':') + reply.value(QStringLiteral("refresh_token")).toString());
        if (pendingAction)
            pendingAction();
    } else if (kind == QLatin1String("contacts")) {
        bool ok = false;
        const QVariant parsed = json_parse(body, &ok);
        if (!ok) {
            emit error(QStringLiteral("Could not parse received data."));
            return;
        }
        const QVariantMap page = parsed.toMap();
        contacts += convertFromProtocolData(page.value(QStringLiteral("connections")).toList());
        const QString next = page.value(QStringLiteral("nextPageToken")).toString();
        if (!next.isEmpty())
            requestContactData(next);
        else
            emit contactsFetchFinished(contacts);
    } else if (kind == QLatin1String("add_contact")) {
        emit addContactFinished(body);
    }
}

GoogleContact GoogleContactsManager::convertToGoogleContact(const QVariantMap &person)
{
    GoogleContact contact;
    const QVariantList names = person.value(QStringLiteral("names")).toList();
    if (!names.isEmpty())
        contact.name = names.first().toMap().value(QStringLiteral("displayName")).toString();
    const QVariantList organizations = person.value(QStringLiteral("organizations")).toList();
    if (!organizations.isEmpty()) {
        const QString organization = organizations.first().toMap().value(QStringLiteral("name")).toString();
        if (!organization.isEmpty())
            contact.name = contact.name.isEmpty() ? organization : contact.name + QStringLiteral(" (%1)").arg(organization);
    }
    for (const QVariant &address : person.value(QStringLiteral("emailAddresses")).toList())
        contact.emails.append(address.toMap().value(QStringLiteral("value")).toString());
    for (const QVariant &number : person.value(QStringLiteral("phoneNumbers")).toList()) {
        const QVariantMap map = number.toMap();
        contact.phones.append({map.value(QStringLiteral("formattedType")).toString(),
                               map.value(QStringLiteral("value")).toString()});
    }
    return contact;
}

QList<GoogleContact> GoogleContactsManager::convertFromProtocolData(const QVariantList &people)
{
    QList<GoogleContact> list;
    for (const QVariant &person : people)
        list.append(convertToGoogleContact(person.toMap()));
    return list;
}

QVariantMap GoogleContactsManager::toProtocolData(const GoogleContact &contact)
{
    QVariantList emails;
    for (const QString &address : contact.emails)
        emails.append(QVariantMap{{QStringLiteral("value"), address}});
    QVariantList phones;
    for (const GoogleContact::Phone &phone : contact.phones)
        phones.append(QVariantMap{{QStringLiteral("type"), phone.type}, {QStringLiteral("value"), phone.number}});
    return {{QStringLiteral("names"), QVariantList{QVariantMap{{QStringLiteral("unstructuredName"), contact.name}}}},
            {QStringLiteral("emailAddresses"), emails},
            {QStringLiteral("phoneNumbers"), phones}};
}
