#pragma once

// Qt
#include <QObject>

/// Jabra headsets through the vendor's SDK.
class JabraIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit JabraIntegration(QObject *parent = nullptr);
    ~JabraIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }
    /// Mirrors the current calls (ringer, line, hold, mute, hook) onto the
    /// headset; nothing while no Jabra device is in use (there is none yet).
    void updateDeviceState();

private:
    bool m_started = false;
};

extern JabraIntegration *g_pJabra;
