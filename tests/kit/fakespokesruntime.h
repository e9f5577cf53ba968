#pragma once

#include "core/devices/plantronics/spokesruntime.h"

// Qt
#include <QMutex>
#include <QString>
#include <QStringList>

// std
#include <thread>

namespace testkit {

/// A Spokes runtime for tests: one session manager, session, call command
/// and headset, every call of the program recorded ("IncomingCall 7",
/// "Mute on", "RegisterSession Tavelo", "Shutdown"); call-state events fired
/// from a thread of its own, as the runtime does. Steps can be made to fail.
/// Install it with SpokesRuntime::setInstance.
class FakeSpokesRuntime final : public SpokesRuntime, ISessionManager, ISession, ICallCommand, IDevice,
                                IDefaultSoftphone
{
public:
    FakeSpokesRuntime() = default;
    ~FakeSpokesRuntime() override;

    /// Fires a call-state event from the runtime's thread and waits until the sink returned.
    void FireCallState(int callId, int state);
    QStringList Calls() const;
    void ClearCalls();
    bool IsSinkRegistered() const;

    bool noSessionManager = false;
    bool noSession = false;
    bool noCallCommand = false;
    bool noDevice = false;
    QString name = QStringLiteral("Voyager Focus UC");
    QString product = QStringLiteral("B825");
    QString manufacturer = QStringLiteral("Plantronics");

    void InitSpokesRuntime() override { Record(QStringLiteral("Init")); }
    void ShutDownSpokesRuntime() override { Record(QStringLiteral("Shutdown")); }
    int getSessionManager(ISessionManager **manager) override;

    int RegisterSession(const wchar_t *pluginName, ISession **session) override;
    int UnregisterSession(ISession *session) override;
    int GetDefaultSoftphone(IDefaultSoftphone **softphone) override;
    int SetDefaultSoftphone(int sessionId) override;

    int GetID(int *id) override;
    int GetCallCommand(ICallCommand **command) override;
    int RegisterCallEvents(ICallEvents *events) override;
    int UnregisterCallEvents(ICallEvents *events) override;
    int GetActiveDevice(IDevice **device) override;
    void Release() override { Record(QStringLiteral("Release")); }

    int IncomingCall(ICall *call, void *, int, int) override { return Record("IncomingCall", call); }
    int OutgoingCall(ICall *call, void *, int) override { return Record("OutgoingCall", call); }
    int TerminateCall(ICall *call) override { return Record("TerminateCall", call); }
    int AnsweredCall(ICall *call) override { return Record("AnsweredCall", call); }
    int HoldCall(ICall *call) override { return Record("HoldCall", call); }
    int ResumeCall(ICall *call) override { return Record("ResumeCall", call); }
    int Mute(bool muted) override
    {
        Record(muted ? QStringLiteral("Mute on") : QStringLiteral("Mute off"));
        return 0;
    }

    int GetDeviceInterface(void **extra) override;
    int GetName(SpokesChar *buffer, int length) override { return Fill(name, buffer, length); }
    int GetProduct(SpokesChar *buffer, int length) override { return Fill(product, buffer, length); }
    int GetManufacturer(SpokesChar *buffer, int length) override { return Fill(manufacturer, buffer, length); }

private:
    void Record(const QString &call);
    int Record(const char *name, ICall *call);
    static int Fill(const QString &text, SpokesChar *buffer, int length);

    mutable QMutex m_mutex;
    QStringList m_calls;
    ICallEvents *m_sink = nullptr;
};

} // namespace testkit
