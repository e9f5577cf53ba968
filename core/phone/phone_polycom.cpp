// The phone's side of the Polycom desk-phone integration: its call list
// turned into legs that the calls adopt, the stop of its thread, and its
// connection state in the registration status.

#include "core/phone/phone.h"

#include "core/base/diagnosticlog.h"
#include "core/phone/call.h"
#include "core/devices/polycom/polycomcall.h"
#include "core/devices/polycom/polycomserver.h"
#include "core/qnproxy/server.h"

// Qt
#include <QElapsedTimer>
#include <QSet>

void Phone::polycomCallsChanged()
{
    const QList<PolycomCall> snapshot = m_polycomServer->GetPolycomCalls();
    const QString ownLine = g_pServer ? g_pServer->GetUsername(true) : QString();

    // Only the user's own line.
    QSet<QString> seen;
    for (const PolycomCall &phoneCall : snapshot) {
        if (phoneCall.GetExtension() != ownLine)
            continue;
        const QString reference = phoneCall.GetUID();
        seen.insert(reference);
        if (PolycomCall *leg = m_polycomCalls.value(reference, nullptr)) {
            leg->CopyPhoneData(phoneCall);
        } else {
            auto *copy = new PolycomCall(phoneCall);
            copy->callUid.clear();
            m_polycomCalls.insert(reference, copy);
        }
    }

    // Offered on every change, not only when a leg is new: a call the
    // phone dials reaches it before the PBX's call exists, and the call's
    // number is known only once the call has been computed.
    const QList<Call *> calls = m_callMap.values();
    for (Call *call : calls)
        call->updatePolycomDevice();

    // Legs the phone no longer shows; each detaches itself from its call.
    for (auto it = m_polycomCalls.begin(); it != m_polycomCalls.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        PolycomCall *gone = it.value();
        it = m_polycomCalls.erase(it);
        delete gone;
    }

    const QStringList uids = m_callMap.keys();
    for (const QString &uid : uids) {
        if (Call *call = m_callMap.value(uid, nullptr))
            call->update();
    }
}

void Phone::StopPolycomThread()
{
    // A bounded wait: a phone that does not answer must not freeze the
    // program; a thread that did not end is left running and logged.
    m_polycomServer->quit();
    QElapsedTimer waited;
    waited.start();
    while (m_polycomServer->isRunning() && waited.elapsed() < m_polycomStopWaitMs)
        m_polycomServer->wait(100);
    if (m_polycomServer->isRunning())
        LogPolycom(QStringLiteral("The Polycom integration did not stop within %1 ms; going on without it.")
                       .arg(m_polycomStopWaitMs));

    const QList<PolycomCall *> legs = m_polycomCalls.values();
    m_polycomCalls.clear();
    qDeleteAll(legs);
}

void Phone::polycomConnectionStarted()
{
    UpdatePhoneRegistrationStatus(QString());
}

void Phone::polycomAuthenticated(QString model)
{
    m_polycomModel = model;
    UpdatePhoneRegistrationStatus(QString());
}

void Phone::polycomConnectionFailed(QString reason)
{
    UpdatePhoneRegistrationStatus(reason);
}
