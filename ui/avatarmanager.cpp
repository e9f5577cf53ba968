#include "ui/avatarmanager.h"

#include "core/qnproxy/user.h"

AvatarManager *g_pAvatarManager = nullptr;

AvatarManager::AvatarManager(QObject *parent)
    : QObject(parent)
{
    g_pAvatarManager = this;
}

AvatarManager::~AvatarManager() = default;

void AvatarManager::OnLoginFinished()
{
    ++m_loginFinishedCount;
}

void AvatarManager::DownloadAvatarForUser(User *user)
{
    if (user)
        m_downloads.append(user->GetExtension());
}

void AvatarManager::UpdateAvatar()
{
    ++m_updateAvatarCount;
}
