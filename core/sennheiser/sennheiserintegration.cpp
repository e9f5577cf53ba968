#include "core/sennheiser/sennheiserintegration.h"

SennheiserIntegration *g_pSennheiser = nullptr;

SennheiserIntegration::SennheiserIntegration(QObject *parent)
    : QObject(parent)
{
    g_pSennheiser = this;
}

SennheiserIntegration::~SennheiserIntegration() = default;

void SennheiserIntegration::SoftphoneLogin()
{
}

void SennheiserIntegration::SoftphoneLogout()
{
}

void SennheiserIntegration::Start()
{
    m_started = true;
}
