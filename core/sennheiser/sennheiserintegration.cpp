/*
 * Keeps the started flag of the Sennheiser module and logs its start and stop through LogHeadset.
 * The constructor publishes the object in g_pSennheiser; Start and Stop then share m_started, so a
 * second Start needs a Stop in between.
 */
#include "core/sennheiser/sennheiserintegration.h"

#include "core/diagnosticlog.h"
#include "core/settings.h"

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
    // A repeated start leaves the running state as it is and only logs a warning.
    if (m_started) {
        LogHeadset(QStringLiteral("Warning: trying to initialize already initialized Sennheiser module."),
                   QStringLiteral("SENNHEISER"));
        return;
    }
    // The lookup default is empty on purpose of the check below: a missing key and a stored empty
    // text then both end as port 41083.
    QString port = GetSettingsValue(QStringLiteral("sennheiser_ws_port"), QString()).toString();
    if (port.isEmpty())
        port = QStringLiteral("41083");
    LogHeadset(QStringLiteral("Starting Sennheiser module. Using port: ") + port, QStringLiteral("SENNHEISER"));
    m_started = true;
}

void SennheiserIntegration::Stop()
{
    // There is no check of the flag here: a Stop without a Start leaves it false and still logs
    // the line.
    m_started = false;
    LogHeadset(QStringLiteral("Sennheiser module stopped."), QStringLiteral("SENNHEISER"));
}

int SennheiserIntegration::GetCallId()
{
    return -1;
}

void SennheiserIntegration::SendIncomingCall(int callId, const QString &callUid)
{
    Q_UNUSED(callId)
    Q_UNUSED(callUid)
}

void SennheiserIntegration::SendOutgoingCallStarted(int callId, const QString &callUid, const QString &name)
{
    Q_UNUSED(callId)
    Q_UNUSED(callUid)
    Q_UNUSED(name)
}

void SennheiserIntegration::SendIncomingCallAnswered(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::SendOutgoingCallAccepted(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::SendIncomingCallRejected(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::SendOutgoingCallRejected(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::SendActiveCallEnded(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::RemoveCall(int callId)
{
    Q_UNUSED(callId)
}

void SennheiserIntegration::SendMuteUnmute(bool mute)
{
    Q_UNUSED(mute)
}

void SennheiserIntegration::SendActiveCallHeldResumed(int sipCallId, bool held)
{
    Q_UNUSED(sipCallId)
    Q_UNUSED(held)
}
