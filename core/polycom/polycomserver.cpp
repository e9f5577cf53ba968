/*
 * Runs the integration's slots in its own thread by moving the object there on construction. The
 * state is fixed at not connected and the call list is empty; Connect logs the address, and the
 * other slots ignore their arguments.
 */
#include "core/polycom/polycomserver.h"

#include "core/diagnosticlog.h"

PolycomServer::PolycomServer(QObject *parent)
    : QThread(parent)
{
    // Queued connections find argument types by name, so the enum is registered under both its
    // qualified and its bare spelling.
    qRegisterMetaType<Polycom::PolycomAction>("Polycom::PolycomAction");
    qRegisterMetaType<Polycom::PolycomAction>("PolycomAction");
    // The slots run in the integration's own thread.
    moveToThread(this);
}

PolycomServer::~PolycomServer() = default;

int PolycomServer::GetConnectionState() const
{
    return NotConnected;
}

QList<PolycomCall> PolycomServer::GetPolycomCalls() const
{
    QMutexLocker locker(&m_lock);
    return {};
}

void PolycomServer::Connect(const QString &ip, const QString &username, const QString &password)
{
    Q_UNUSED(username)
    Q_UNUSED(password)
    LogPolycom(QStringLiteral("Polycom integration is not available; not connecting to %1.").arg(ip));
}

void PolycomServer::Call(const QString &number)
{
    Q_UNUSED(number)
}

void PolycomServer::ExecutePolycomAction(Polycom::PolycomAction action, const QString &callUid,
                                         const QString &transferTo, bool supervisedTransfer)
{
    Q_UNUSED(action)
    Q_UNUSED(callUid)
    Q_UNUSED(transferTo)
    Q_UNUSED(supervisedTransfer)
}

void PolycomServer::SendDTMF(const QString &digits)
{
    Q_UNUSED(digits)
}
