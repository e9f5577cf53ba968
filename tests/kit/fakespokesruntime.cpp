/*
 * Plays every Spokes interface with one object: the session manager, session, call command, device
 * and default softphone it hands out are all `this`. Requests are noted in m_calls, and the
 * registered sink gets the events a test fires. The test's thread and the firing thread share
 * both, so m_mutex guards them. With a `no...` flag set, the matching getter gives a null pointer
 * and returns 1 instead of 0.
 */
#include "tests/kit/fakespokesruntime.h"

// Qt
#include <QMutexLocker>
#include <QVector>

namespace testkit {

FakeSpokesRuntime::~FakeSpokesRuntime() = default;

void FakeSpokesRuntime::Record(const QString &call)
{
    QMutexLocker locker(&m_mutex);
    m_calls << call;
}

int FakeSpokesRuntime::Record(const char *name, ICall *call)
{
    Record(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(call->getID()));
    return 0;
}

QStringList FakeSpokesRuntime::Calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void FakeSpokesRuntime::ClearCalls()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

bool FakeSpokesRuntime::IsSinkRegistered() const
{
    QMutexLocker locker(&m_mutex);
    return m_sink != nullptr;
}

int FakeSpokesRuntime::Fill(const QString &text, SpokesChar *buffer, int length)
{
    // Copies code points, not UTF-16 units, and cuts the text to leave room for the closing 0:
    // "B825" with a length of 3 gives "B8". The length must be at least 1.
    const QVector<uint> points = text.toUcs4();
    const int size = qMin(points.size(), length - 1);
    for (int i = 0; i < size; ++i)
        buffer[i] = SpokesChar(points.at(i));
    buffer[size] = 0;
    return 0;
}

int FakeSpokesRuntime::getSessionManager(ISessionManager **manager)
{
    *manager = noSessionManager ? nullptr : this;
    return noSessionManager ? 1 : 0;
}

int FakeSpokesRuntime::RegisterSession(const wchar_t *pluginName, ISession **session)
{
    // Recorded before the outcome is decided, so a refused session is in the list too.
    Record(QStringLiteral("RegisterSession ") + QString::fromWCharArray(pluginName));
    *session = noSession ? nullptr : this;
    return noSession ? 1 : 0;
}

int FakeSpokesRuntime::UnregisterSession(ISession *session)
{
    Q_UNUSED(session)
    Record(QStringLiteral("UnregisterSession"));
    return 0;
}

int FakeSpokesRuntime::GetDefaultSoftphone(IDefaultSoftphone **softphone)
{
    *softphone = this;
    return 0;
}

int FakeSpokesRuntime::SetDefaultSoftphone(int sessionId)
{
    Record(QStringLiteral("SetDefaultSoftphone %1").arg(sessionId));
    return 0;
}

int FakeSpokesRuntime::GetID(int *id)
{
    *id = 42;
    return 0;
}

int FakeSpokesRuntime::GetCallCommand(ICallCommand **command)
{
    *command = noCallCommand ? nullptr : this;
    return noCallCommand ? 1 : 0;
}

int FakeSpokesRuntime::RegisterCallEvents(ICallEvents *events)
{
    QMutexLocker locker(&m_mutex);
    m_sink = events;
    // Appended directly, since Record would lock m_mutex a second time and a plain QMutex is not
    // recursive.
    m_calls << QStringLiteral("RegisterCallEvents");
    return 0;
}

int FakeSpokesRuntime::UnregisterCallEvents(ICallEvents *events)
{
    Q_UNUSED(events)
    QMutexLocker locker(&m_mutex);
    m_sink = nullptr;
    m_calls << QStringLiteral("UnregisterCallEvents");
    return 0;
}

int FakeSpokesRuntime::GetActiveDevice(IDevice **device)
{
    *device = noDevice ? nullptr : this;
    return noDevice ? 1 : 0;
}

int FakeSpokesRuntime::GetDeviceInterface(void **extra)
{
    *extra = this;
    return 0;
}

void FakeSpokesRuntime::FireCallState(int callId, int state)
{
    std::thread runtime([this, callId, state] {
        CallStateEventArgs args;
        args.state = state;
        args.callId = callId;
        // Held while the sink runs, so UnregisterCallEvents on another thread returns only after
        // the sink has. The sink must not call a recording method itself, nor wait for the thread
        // that is blocked in join.
        QMutexLocker locker(&m_mutex);
        if (m_sink)
            m_sink->OnCallStateChanged(args);
    });
    runtime.join();
}

} // namespace testkit
