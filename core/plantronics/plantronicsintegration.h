#pragma once

// Qt
#include <QObject>
#include <QString>

/// Plantronics headsets through the vendor's runtime.
class PlantronicsIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit PlantronicsIntegration(QObject *parent = nullptr);
    ~PlantronicsIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    /// Stops the integration and empties the device texts.
    void Stop();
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

    /// The active headset, read at Start.
    QString deviceName;
    QString deviceProduct;
    QString deviceManufacturer;

signals:
    /// The three device texts were set or emptied.
    void deviceChanged();

private:
    bool m_started = false;
};

extern PlantronicsIntegration *g_pPlantronics;
