#pragma once

// Qt
#include <QObject>

struct pa_threaded_mainloop;
struct pa_context;

/// Follows the PulseAudio-compatible sound server's sink and source events
/// (PulseAudio, or PipeWire's PulseAudio server) on a thread of libpulse's,
/// which sleeps until the server writes. Announces on the owner's thread.
/// Starts no server: without one it reports itself unavailable.
class SoundServerMonitor final : public QObject
{
    Q_OBJECT

public:
    explicit SoundServerMonitor(QObject *parent = nullptr);
    ~SoundServerMonitor() override;

    /// Whether the server's events are followed now.
    bool IsConnected() const { return m_connected; }

signals:
    /// A sink or source came or went.
    void devicesChanged();
    /// Connected to the server, or the connection failed or ended.
    void availabilityChanged(bool connected);

private:
    /// On the owner's thread, from libpulse's.
    void OnContextState(int state);
    /// Ends libpulse's thread and drops the connection.
    void Close();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_connected = false;
};
