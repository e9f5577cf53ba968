#pragma once

#include "core/devices/plantronics/spokesruntime.h"

// Qt
#include <QObject>
#include <QString>

class CallEventSink;

/// Plantronics headsets through the Spokes runtime (SpokesRuntime): the
/// softphone's calls are reported to the runtime by their SIP call id, so
/// that the headset rings and shows them, and the headset's answer, hang-up,
/// hold, resume, mute and reject come back as softphone actions. Without the
/// vendor's runtime, Start logs "Failed to get session manager." and the
/// integration stays stopped.
class PlantronicsIntegration final : public QObject
{
    Q_OBJECT

public:
    /// The one call of a notice, by the softphone's call id.
    class PICall final : public ICall
    {
    public:
        explicit PICall(int id)
            : m_id(id)
        {
        }
        int getID() override { return m_id; }
        void setID(int id) override { m_id = id; }
        int getConferenceID() override { return 0; }
        void setConferenceID(int) override {}
        bool getInConference() override { return false; }
        void setInConference(bool) override {}

    private:
        int m_id;
    };

    explicit PlantronicsIntegration(QObject *parent = nullptr);
    /// Stops the runtime.
    ~PlantronicsIntegration() override;

    /// Starts the runtime and registers the session (a warning when started already).
    void Start();
    /// Withdraws the session and stops the runtime; always safe.
    void Stop();
    bool IsStarted() const { return m_callCommand != nullptr; }

    /// Notices of the softphone, by SIP call id; nothing while stopped.
    void notifyIncomingCall(int callId);
    void notifyOutgoingCall(int callId);
    void notifyAnswer(int callId);
    void notifyHangup(int callId);
    void notifyHold(bool hold, int callId);
    void notifyMute(bool muted);

    /// The active headset, read at Start.
    QString deviceName;
    QString deviceProduct;
    QString deviceManufacturer;

    static void Log(const QString &text);

signals:
    void deviceChanged();

public slots:
    /// A call-state event of the runtime, on the GUI thread.
    void onCallStateChanged(int callid, int state);

private:
    void ReadDevice();

    ISessionManager *m_sessionManager = nullptr;
    ISession *m_session = nullptr;
    ICallCommand *m_callCommand = nullptr;
    CallEventSink *m_sink = nullptr;
};

extern PlantronicsIntegration *g_pPlantronics;
