#include "core/base/networkaccessmanager.h"

#include "core/base/tlstrust.h"

// Qt
#include <QNetworkReply>

NetworkAccessManager *g_pNetworkAccessManager = nullptr;

NetworkAccessManager::NetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    g_pNetworkAccessManager = this;
    // The extra CAs are added with the first request, not at start-up.
    connect(this, &QNetworkAccessManager::sslErrors, this, &NetworkAccessManager::sslErrors);
}

NetworkAccessManager::~NetworkAccessManager() = default;

QNetworkReply *NetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                   QIODevice *outgoingData)
{
    AddTrustedCertificatesFromSettings();
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

void NetworkAccessManager::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // Nothing is ignored: the request ends with its TLS error and the feature
    // that sent it handles it as a network failure.
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}
