#pragma once

// Qt
#include <QObject>

/// Plantronics headsets through the vendor's runtime.
class PlantronicsIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit PlantronicsIntegration(QObject *parent = nullptr);
    ~PlantronicsIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }

    /// Call notices for the headset runtime, by pjsua call id. They do
    /// nothing while no runtime connection is up (there is none yet).
    void notifyIncomingCall(int callId);
    void notifyOutgoingCall(int callId);
    void notifyAnswer(int callId);
    void notifyHangup(int callId);
    /// The call was put on hold (true) or resumed.
    void notifyHold(bool held, int callId);
    /// The microphone was muted or unmuted.
    void notifyMute(bool muted);

private:
    bool m_started = false;
};

extern PlantronicsIntegration *g_pPlantronics;
