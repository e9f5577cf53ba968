#include "ui/avatarmanager.h"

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
