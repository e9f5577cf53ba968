/*
 * Holds a desk-phone call as the texts the phone reported and derives the number and the call
 * state from them on demand. The destructor detaches a leg that has an owner from the phone
 * object, while copies without one go silently.
 */
#include "core/polycom/polycomcall.h"

#include "core/phone/phone.h"

// Qt
#include <QCoreApplication>
#include <QThread>

PolycomCall::PolycomCall()
    : DevCall(DevCall::PolycomLeg)
{
}

PolycomCall::PolycomCall(const QString &uid, const QString &remotePartyUri, const QString &stateText,
                         const QString &lineExtension)
    : DevCall(DevCall::PolycomLeg)
    , m_uid(uid)
    , m_remotePartyUri(remotePartyUri)
    , m_stateText(stateText)
    , m_lineExtension(lineExtension)
{
}

PolycomCall::~PolycomCall()
{
    // Copies made for the integration thread have no owner and touch no call.
    if (callUid.isEmpty() || !gPhone)
        return;
    // Off the application's thread the phone object is left alone, even for a leg with an owner.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    gPhone->removeDevCall(this);
}

void PolycomCall::CopyPhoneData(const PolycomCall &other)
{
    // The assignment overwrites callUid too, so it is set aside and put back.
    const QString owner = callUid;
    *this = other;
    callUid = owner;
}

QString PolycomCall::GetRemotePhoneNumber() const
{
    QString number = m_remotePartyUri;
    // The first colon counts: "sip:201@pbx:5060" becomes "201@pbx:5060", then "201".
    const int colon = number.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        number = number.mid(colon + 1);
    const int at = number.indexOf(QLatin1Char('@'));
    if (at >= 0)
        number.truncate(at);
    return number;
}

int PolycomCall::getCallState() const
{
    if (m_stateText == QLatin1String("Offering"))
        return 1;
    if (m_stateText == QLatin1String("RingBack") || m_stateText == QLatin1String("Dialtone") ||
        m_stateText == QLatin1String("Setup"))
        return 2;
    if (m_stateText == QLatin1String("CallHeld") || m_stateText == QLatin1String("CallHold"))
        return 4;
    if (m_stateText == QLatin1String("Connected"))
        return 5;
    return 0;
}
