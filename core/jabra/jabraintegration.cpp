/*
 * Keeps the started flag of the Jabra integration and logs its changes. A second Start only logs a
 * warning until Stop clears the flag, and the constructor publishes the object through g_pJabra.
 * updateDeviceState does nothing.
 */
#include "core/jabra/jabraintegration.h"

#include "core/diagnosticlog.h"

JabraIntegration *g_pJabra = nullptr;

JabraIntegration::JabraIntegration(QObject *parent)
    : QObject(parent)
{
    g_pJabra = this;
}

JabraIntegration::~JabraIntegration() = default;

void JabraIntegration::Start()
{
    if (m_started) {
        LogHeadset(QStringLiteral("Warning: trying to initialize already initialized Jabra module."),
                   QStringLiteral("JABRA"));
        return;
    }
    LogHeadset(QStringLiteral("Starting Jabra module."), QStringLiteral("JABRA"));
    m_started = true;
}

void JabraIntegration::Stop()
{
    m_started = false;
    LogHeadset(QStringLiteral("Jabra module stopped."), QStringLiteral("JABRA"));
}

void JabraIntegration::updateDeviceState()
{
}
