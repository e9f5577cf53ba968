#include "core/phone/phone.h"

#include "core/phone/call.h"
#include "core/phone/devcall.h"
#include "core/qnproxy/server.h"

Phone *gPhone = nullptr;

Phone::Phone(QObject *parent)
    : QObject(parent)
{
    gPhone = this;
}

Phone::~Phone()
{
    const QList<Call *> calls = m_callOrder;
    m_callMap.clear();
    m_callOrder.clear();
    qDeleteAll(calls);
}

void Phone::Initialize()
{
    ++m_initializeCount;
}

void Phone::Uninitialize()
{
    // A copy of the ids in ascending order: destroyCall changes the map.
    const QStringList uids = m_callMap.keys();
    for (const QString &uid : uids)
        destroyCall(uid);
}

void Phone::updateCallerIDBlockStatus(const QVariantMap &status)
{
    m_callerIDBlockStatus = status;
}

void Phone::newDevCall(DevCall *leg)
{
    if (!leg)
        return;
    // A leg already owned by a call is never adopted again.
    if (!leg->callUid.isEmpty())
        return;

    auto *call = new Call(leg);
    m_callMap.insert(call->uid, call);
    m_callOrder.append(call);
    call->init();
    emit newCallStarted(call);
}

void Phone::updateDevCall(DevCall *leg)
{
    if (!leg)
        return;
    if (Call *call = m_callMap.value(leg->callUid, nullptr))
        call->update();
}

void Phone::removeDevCall(DevCall *leg)
{
    if (!leg)
        return;
    Call *call = m_callMap.value(leg->callUid, nullptr);
    if (!call)
        return;
    call->removeDevCall(leg);
    if (!call->HasPbxOrSoftphoneLeg())
        destroyCall(call->uid);
}

void Phone::destroyCall(const QString &uid)
{
    auto it = m_callMap.find(uid);
    if (it != m_callMap.end()) {
        Call *call = it.value();
        emit callFinished(call);
        m_callMap.remove(uid);
        m_callOrder.removeAll(call);
        delete call;
    }
    if (m_callMap.isEmpty())
        emit callsTerminated();
}

bool Phone::IsOurAccount(const QString &extension) const
{
    return g_pServer && !extension.isEmpty() && extension == g_pServer->GetUsername(false);
}

void Phone::UpdatePhoneRegistrationStatus(const QString &text)
{
    Q_UNUSED(text)
    ++m_registrationStatusCount;
}

void Phone::SetPhoneMode()
{
    ++m_phoneModeCount;
}

QString Phone::PlaceCall(const QString &number, int device, bool confirm, bool video, bool flag3, bool browser)
{
    Q_UNUSED(device)
    Q_UNUSED(confirm)
    Q_UNUSED(video)
    Q_UNUSED(flag3)
    Q_UNUSED(browser)
    m_placedCalls.append(number);
    return QString();
}
