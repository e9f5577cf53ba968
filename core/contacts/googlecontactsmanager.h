#pragma once

#include "core/contacts/googlecontact.h"
#include "core/contacts/googleoauthhttpserver.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

/// Client of Google's OAuth 2.0 service for installed applications and of the
/// People API for the account of the setting "google_email": reads all of its
/// contacts or creates one, and reports the outcome with one signal. Lives in
/// the worker thread that creates it. The hosts are the settings
/// "google_accounts_url" and "google_people_url"; the refresh token is kept in
/// the secret store under "google_refresh_token_2" (e-mail, ":", token).
class GoogleContactsManager final : public QObject
{
    Q_OBJECT

public:
    explicit GoogleContactsManager(QObject *parent = nullptr);
    ~GoogleContactsManager() override;

    /// Reads every contact of the account (pages of 1000).
    void syncContacts();
    /// Creates the contact in the account.
    void addNewContact(const GoogleContact &contact);

    /// The secret-store key of the refresh token.
    static const char *const RefreshTokenKey;

    /// Google's JSON person as a contact.
    static GoogleContact convertToGoogleContact(const QVariantMap &person);
    static QList<GoogleContact> convertFromProtocolData(const QVariantList &people);
    /// The contact as Google's JSON person.
    static QVariantMap toProtocolData(const GoogleContact &contact);

    /// The listener of the consent redirect (its port and code).
    GoogleOAuthHttpServer &Listener() { return listener; }

signals:
    void contactsFetchFinished(QList<GoogleContact> googleContacts);
    void addContactFinished(QByteArray data);
    void error(QString message);

public slots:
    void onGooglePermissionDialogClosed();
    void requestFinished(QNetworkReply *reply);

private:
    void obtainAuthorisationToken();
    void requestRefreshToken(const QString &refreshToken);
    void requestCode();
    void requestToken();
    void requestContactData(const QString &pageToken);
    void postNewContactData(const GoogleContact &contact);
    QString RedirectUri() const;
    void Post(const QString &kind, const QString &url, const QList<QPair<QString, QString>> &form, bool userAgent);

    QNetworkAccessManager *network;
    QString email;
    QString authorisationCode;
    QString accessToken;
    std::function<void()> pendingAction;
    GoogleOAuthHttpServer listener;
    QString clientSecret;
    QString clientId;
    QList<GoogleContact> contacts;
    /// True while this client waits for the consent window it asked for.
    bool awaitingConsent = false;
};
