#include "core/desktop/soundservermonitor.h"

#include "core/base/log.h"

// Qt
#include <QMetaObject>

// PulseAudio
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace {

// libpulse calls these on its own thread, with its loop locked: they only hand
// the news to the monitor's thread.
void OnEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *self)
{
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (kind != PA_SUBSCRIPTION_EVENT_NEW && kind != PA_SUBSCRIPTION_EVENT_REMOVE)
        return;
    QMetaObject::invokeMethod(static_cast<SoundServerMonitor *>(self), &SoundServerMonitor::devicesChanged,
                              Qt::QueuedConnection);
}

} // namespace

SoundServerMonitor::SoundServerMonitor(QObject *parent)
    : QObject(parent)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "tavelo-devices");
    if (!m_context) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    pa_context_set_state_callback(
        m_context,
        [](pa_context *context, void *self) {
            const int state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                // Subscribed from libpulse's thread, before any event can be missed.
                pa_context_set_subscribe_callback(context, &OnEvent, self);
                if (pa_operation *operation = pa_context_subscribe(
                        context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                        nullptr, nullptr))
                    pa_operation_unref(operation);
            }
            auto *monitor = static_cast<SoundServerMonitor *>(self);
            QMetaObject::invokeMethod(monitor, [monitor, state] { monitor->OnContextState(state); },
                                      Qt::QueuedConnection);
        },
        this);
    // No server is started for us: without one the connection just fails.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_loop) < 0) {
        pa_context_unref(m_context);
        m_context = nullptr;
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

SoundServerMonitor::~SoundServerMonitor()
{
    Close();
}

void SoundServerMonitor::Close()
{
    if (!m_loop)
        return;
    // The loop's thread ends before the context goes: no callback runs after this.
    pa_threaded_mainloop_stop(m_loop);
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_loop);
    m_context = nullptr;
    m_loop = nullptr;
}

void SoundServerMonitor::OnContextState(int state)
{
    bool connected = m_connected;
    if (state == PA_CONTEXT_READY)
        connected = true;
    else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        connected = false;
    else
        return;
    if (connected == m_connected && state != PA_CONTEXT_FAILED)
        return;
    m_connected = connected;
    if (connected)
        Log(QStringLiteral("Following the sound server's audio devices."), LogInfo);
    else
        Close(); // no server, or it went: its thread need not wait on
    emit availabilityChanged(connected);
}
