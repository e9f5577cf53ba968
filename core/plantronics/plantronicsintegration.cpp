#include "core/plantronics/plantronicsintegration.h"

PlantronicsIntegration *g_pPlantronics = nullptr;

PlantronicsIntegration::PlantronicsIntegration(QObject *parent)
    : QObject(parent)
{
    g_pPlantronics = this;
}

PlantronicsIntegration::~PlantronicsIntegration() = default;

void PlantronicsIntegration::Start()
{
    m_started = true;
}

void PlantronicsIntegration::notifyIncomingCall(int callId)
{
    Q_UNUSED(callId)
}

void PlantronicsIntegration::notifyOutgoingCall(int callId)
{
    Q_UNUSED(callId)
}

void PlantronicsIntegration::notifyAnswer(int callId)
{
    Q_UNUSED(callId)
}

void PlantronicsIntegration::notifyHangup(int callId)
{
    Q_UNUSED(callId)
}

void PlantronicsIntegration::notifyHold(bool held, int callId)
{
    Q_UNUSED(held)
    Q_UNUSED(callId)
}

void PlantronicsIntegration::notifyMute(bool muted)
{
    Q_UNUSED(muted)
}
