/*
 * The constructor publishes this network manager through g_pNetworkAccessManager for shared use.
 */
#include "core/networkaccessmanager.h"

NetworkAccessManager *g_pNetworkAccessManager = nullptr;

NetworkAccessManager::NetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    g_pNetworkAccessManager = this;
}

NetworkAccessManager::~NetworkAccessManager() = default;
