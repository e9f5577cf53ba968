#pragma once

// Qt
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

/// Jabra headsets through the Jabra SDK (JabraSdk): the headset's ringer,
/// audio link, hold, mute and hook follow the softphone's calls, and its
/// hook, mute and hold buttons act on them. The SDK's callbacks come on its
/// own threads and reach this object on the GUI thread as queued calls.
/// Without the vendor's SDK, Start fails with "Failed to initialize Jabra
/// module." and nothing else changes.
class JabraIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit JabraIntegration(QObject *parent = nullptr);
    /// Stops the SDK: no callback runs any more afterwards.
    ~JabraIntegration() override;

    /// Initialises the SDK (a warning only when it is initialised already).
    void Start();
    /// Uninitialises the SDK; the device chosen stays chosen.
    void Stop();
    bool IsStarted() const { return m_initialized; }
    /// Mirrors the softphone's calls and mute state on the headset.
    void updateDeviceState();

    /// The headset in use, for the preferences page.
    QString deviceName;
    QString deviceVersion;
    QString deviceCapabilities;

signals:
    /// A headset was chosen: the three texts changed.
    void deviceChanged();

public slots:
    // Reached from the SDK's callbacks, queued, by name.
    void OnFirstScanDone();
    void OnDeviceAdded();
    void OnDeviceRemoved(unsigned short deviceId);
    void OnInputDataTranslated(unsigned short deviceId, int input, bool value);

private slots:
    void onOffhookTimer();

private:
    void Log(const QString &text);
    void updateDevice();

    bool m_initialized = false;
    bool m_deviceChosen = false;
    unsigned short m_deviceId = 0;
    bool m_deviceHook = false;
    bool m_ringer = false;
    bool m_audioLink = false;
    bool m_hold = false;
    bool m_mute = false;
    bool m_awaitingAck = false;
    QElapsedTimer m_lastHookReport;
    QTimer m_offhookTimer;
    bool m_desiredHook = false;
};

extern JabraIntegration *g_pJabra;
