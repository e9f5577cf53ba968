/*
 * Publishes the avatar cache as g_pAvatarManager and ties it to the session's signals.
 * ConnectSignals does nothing while g_pServer is null, so it has to be called once the session
 * exists; a changed avatar is then looked up by extension and passed on as a user.
 */
#include "ui/avatarmanager.h"

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

AvatarManager *g_pAvatarManager = nullptr;

AvatarManager::AvatarManager(QObject *parent)
    : QObject(parent)
{
    g_pAvatarManager = this;
}

AvatarManager::~AvatarManager() = default;

void AvatarManager::ConnectSignals()
{
    if (!g_pServer)
        return;
    // Qt::UniqueConnection refuses duplicates, so a repeated ConnectSignals call does not make a
    // slot run twice.
    connect(g_pServer, &Server::loginFinished, this, &AvatarManager::OnLoginFinished, Qt::UniqueConnection);
    connect(g_pServer, &Server::avatarChanged, this, &AvatarManager::OnAvatarChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::setDefaultAvatar, this, &AvatarManager::UpdateAvatar, Qt::UniqueConnection);
}

void AvatarManager::OnAvatarChanged(const QString &extension)
{
    if (g_pServer)
        DownloadAvatarForUser(g_pServer->FindUser(extension));
}

void AvatarManager::OnLoginFinished()
{
    // Downloads come with the avatar cache's own work.
}

void AvatarManager::DownloadAvatarForUser(User *user)
{
    Q_UNUSED(user)
}

void AvatarManager::UpdateAvatar()
{
}
