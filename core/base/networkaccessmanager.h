#pragma once

// Qt
#include <QList>
#include <QNetworkAccessManager>
#include <QSslError>

class QNetworkReply;

/// The one network access manager of the HTTP features; TLS peers are verified.
class NetworkAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT

public:
    /// Publishes the manager in g_pNetworkAccessManager.
    explicit NetworkAccessManager(QObject *parent = nullptr);
    ~NetworkAccessManager() override;

protected:
    /// Adds the extra trusted CAs of the environment and the settings before a
    /// request goes out (they take effect for every later TLS connection).
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

public slots:
    /// Leaves the TLS errors in force: the reply fails with its error.
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
};

extern NetworkAccessManager *g_pNetworkAccessManager;
