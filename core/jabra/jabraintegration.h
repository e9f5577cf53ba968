#pragma once

// Qt
#include <QObject>
#include <QString>

/// Jabra headsets through the vendor's SDK.
class JabraIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit JabraIntegration(QObject *parent = nullptr);
    ~JabraIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    /// Stops the integration; the device texts keep their values.
    void Stop();
    bool IsStarted() const { return m_started; }
    /// Mirrors the current calls (ringer, line, hold, mute, hook) onto the
    /// headset; nothing while no Jabra device is in use (there is none yet).
    void updateDeviceState();

    /// The headset in use, for the preferences page.
    QString deviceName;
    QString deviceVersion;
    QString deviceCapabilities;

signals:
    /// A headset was chosen: the three texts changed.
    void deviceChanged();

private:
    bool m_started = false;
};

extern JabraIntegration *g_pJabra;
