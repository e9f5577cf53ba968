#pragma once

// A desk-phone integration for tests: the test sets its connection state
// and the phone's call list and emits its signals; the slots record what
// the phone asked for. It can also refuse to stop (a stuck phone).

#include "core/devices/polycom/polycomserver.h"

// Qt
#include <QMutexLocker>
#include <QStringList>

namespace callmodel {

/// A leg as the phone reports it: line 1, the local party the line's own
/// extension, the phone's first place in its list; a call that is offered rings in.
inline PolycomCall DeskLeg(const QString &uid, const QString &remoteUri, const QString &stateText,
                           const QString &lineExtension)
{
    return PolycomCall(uid, 1, QStringLiteral("sip:%1@pbx").arg(lineExtension), stateText,
                       stateText == QLatin1String("Offering"), 1, remoteUri, false);
}

class FakePolycomServer final : public PolycomServer
{
public:
    int GetConnectionState() const override
    {
        QMutexLocker locker(&m_lock);
        return state;
    }
    QList<PolycomCall> GetPolycomCalls() const override
    {
        QMutexLocker locker(&m_lock);
        return calls;
    }
    void SetCalls(const QList<PolycomCall> &list)
    {
        QMutexLocker locker(&m_lock);
        calls = list;
    }
    void SetState(int connectionState)
    {
        QMutexLocker locker(&m_lock);
        state = connectionState;
    }
    /// What the phone asked for ("Connect ip user secret", "Call 201", "Action 1 uid", "DTMF 12").
    QStringList Requests() const
    {
        QMutexLocker locker(&m_lock);
        return requests;
    }

    void Connect(const QString &ip, const QString &username, const QString &password) override
    {
        Record(QStringLiteral("Connect %1 %2 %3").arg(ip, username, password));
    }
    void Call(const QString &number) override { Record(QStringLiteral("Call %1").arg(number)); }
    void ExecutePolycomAction(Polycom::PolycomAction action, const QString &callUid, const QString &transferTo,
                              bool supervisedTransfer) override
    {
        Q_UNUSED(transferTo)
        Q_UNUSED(supervisedTransfer)
        Record(QStringLiteral("Action %1 %2").arg(int(action)).arg(callUid));
    }
    void SendDTMF(const QString &digits) override { Record(QStringLiteral("DTMF %1").arg(digits)); }

    /// Milliseconds the thread keeps running after it was asked to stop; 0 = it stops at once.
    int stuckMs = 0;

protected:
    void run() override
    {
        if (stuckMs > 0)
            QThread::msleep(ulong(stuckMs));
        else
            exec();
    }

private:
    void Record(const QString &request)
    {
        QMutexLocker locker(&m_lock);
        requests << request;
    }

    int state = Disconnected;
    QList<PolycomCall> calls;
    QStringList requests;
};

} // namespace callmodel
