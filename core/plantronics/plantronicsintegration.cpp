/*
 * Holds a started flag and the device texts, and publishes the object through a global pointer.
 * Start raises the flag and logs; Stop lowers it, empties the texts and signals the change. The
 * call notices ignore their arguments, so they have no effect in either state.
 */
#include "core/plantronics/plantronicsintegration.h"

#include "core/diagnosticlog.h"

PlantronicsIntegration *g_pPlantronics = nullptr;

PlantronicsIntegration::PlantronicsIntegration(QObject *parent)
    : QObject(parent)
{
    g_pPlantronics = this;
}

PlantronicsIntegration::~PlantronicsIntegration() = default;

void PlantronicsIntegration::Start()
{
    // A second Start without a Stop in between only logs the warning and leaves the state as it
    // was.
    if (m_started) {
        LogHeadset(QStringLiteral("Warning: trying to initialize already initialized Plantronics module."),
                   QStringLiteral("PLANTRONICS"));
        return;
    }
    LogHeadset(QStringLiteral("Initiating Spokes Runtime."), QStringLiteral("PLANTRONICS"));
    m_started = true;
}

void PlantronicsIntegration::Stop()
{
    m_started = false;
    LogHeadset(QStringLiteral("Spokes runtime disabled."), QStringLiteral("PLANTRONICS"));
    // Emptied before the signal, so a directly connected slot already reads empty texts.
    deviceName.clear();
    deviceProduct.clear();
    deviceManufacturer.clear();
    emit deviceChanged();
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
