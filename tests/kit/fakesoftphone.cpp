#include "tests/kit/fakesoftphone.h"

#include "core/phone/phone.h"
#include "core/sip/sipcall.h"

namespace testkit {

FakeSoftphone::FakeSoftphone() = default;

FakeSoftphone::~FakeSoftphone()
{
    const QList<SIPCall *> legs = m_callList;
    m_calls.clear();
    m_callList.clear();
    qDeleteAll(legs);
}

SIPCall *FakeSoftphone::AddLeg(int callId, bool incoming, int inviteState, const QString &linkId,
                               const QString &remoteNumber, bool handToPhone)
{
    auto *leg = new SIPCall(callId, incoming, inviteState);
    leg->m_linkId = linkId;
    leg->SetRemoteNumber(remoteNumber);
    m_calls.insert(callId, leg);
    m_callList.append(leg);
    if (handToPhone && gPhone)
        gPhone->newDevCall(leg);
    return leg;
}

void FakeSoftphone::RemoveLeg(int callId)
{
    SIPCall *leg = m_calls.take(callId);
    m_callList.removeAll(leg);
    delete leg;
}

void FakeSoftphone::SetLegState(int callId, int inviteState)
{
    if (SIPCall *leg = FindCall(callId)) {
        leg->SetState(inviteState);
        if (gPhone)
            gPhone->updateSipCall(callId);
    }
}

void FakeSoftphone::AddAccount(const QString &username, const QString &password)
{
    Q_UNUSED(password)
    ++accounts;
    requests << QStringLiteral("AddAccount %1").arg(username);
}

void FakeSoftphone::GetAccountRegistrationStatus(const QString &username, bool &isRegistered, QString &status) const
{
    Q_UNUSED(username)
    isRegistered = registered;
    status = registered ? QStringLiteral("OK") : registrationText;
}

SIPCall *FakeSoftphone::Call(const QString &account, const QString &number, bool holdOthers, int atxferSource,
                             bool video)
{
    Q_UNUSED(atxferSource)
    requests << QStringLiteral("Call %1 %2%3%4")
                    .arg(account, number, holdOthers ? QStringLiteral(" holdOthers") : QString(),
                         video ? QStringLiteral(" video") : QString());
    if (holdOthers) {
        const QList<SIPCall *> legs = m_callList;
        for (SIPCall *leg : legs)
            Hold(leg->GetCallID(), true, false);
    }
    if (refuseCalls) {
        if (whileRefusing)
            whileRefusing();
        return nullptr;
    }
    const int callId = nextCallId++;
    SIPCall *leg = AddLeg(callId, false, 1, QStringLiteral("sip-call-%1").arg(callId), number, false);
    leg->setVideoCallFlag(video);
    if (gPhone)
        gPhone->newDevCall(leg);
    return leg;
}

void FakeSoftphone::Answer(int callId, bool video)
{
    requests << QStringLiteral("Answer %1 %2").arg(callId).arg(video ? QStringLiteral("video") : QStringLiteral("audio"));
}

void FakeSoftphone::Reject(int callId)
{
    requests << QStringLiteral("Reject %1").arg(callId);
}

void FakeSoftphone::Hangup(int callId, bool unused)
{
    Q_UNUSED(unused)
    requests << QStringLiteral("Hangup %1").arg(callId);
}

void FakeSoftphone::Hold(int callId, bool hold, bool fromSennheiser)
{
    Q_UNUSED(fromSennheiser)
    requests << QStringLiteral("Hold %1 %2").arg(callId).arg(hold ? QStringLiteral("on") : QStringLiteral("off"));
    // The media report of the stack follows at once here.
    if (SIPCall *leg = FindCall(callId))
        leg->SetMediaState(hold ? 2 : 1);
    if (!hold)
        m_bMuted = false;
}

void FakeSoftphone::Transfer(int callId, const QString &number)
{
    requests << QStringLiteral("Transfer %1 %2").arg(callId).arg(number);
}

void FakeSoftphone::TransferToCall(int callId, int otherCallId)
{
    requests << QStringLiteral("TransferToCall %1 %2").arg(callId).arg(otherCallId);
}

bool FakeSoftphone::Conference(const QList<int> &callIds)
{
    QStringList ids;
    for (int id : callIds)
        ids << QString::number(id);
    requests << QStringLiteral("Conference %1").arg(ids.join(QLatin1Char(' ')));
    return true;
}

void FakeSoftphone::SendDTMF(int callId, const QString &digits)
{
    requests << QStringLiteral("SendDTMF %1 %2").arg(callId).arg(digits);
}

void FakeSoftphone::Mute(bool mute, bool fromSennheiser)
{
    Q_UNUSED(fromSennheiser)
    requests << QStringLiteral("Mute %1").arg(mute ? QStringLiteral("on") : QStringLiteral("off"));
    m_bMuted = mute;
}

} // namespace testkit
