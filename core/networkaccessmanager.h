#pragma once

// Qt
#include <QNetworkAccessManager>

/// The one network access manager of the HTTP features; TLS peers are verified.
class NetworkAccessManager final : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit NetworkAccessManager(QObject *parent = nullptr);
    ~NetworkAccessManager() override;
};

extern NetworkAccessManager *g_pNetworkAccessManager;
