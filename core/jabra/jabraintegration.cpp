#include "core/jabra/jabraintegration.h"

JabraIntegration *g_pJabra = nullptr;

JabraIntegration::JabraIntegration(QObject *parent)
    : QObject(parent)
{
    g_pJabra = this;
}

JabraIntegration::~JabraIntegration() = default;

void JabraIntegration::Start()
{
    m_started = true;
}

void JabraIntegration::updateDeviceState()
{
}
