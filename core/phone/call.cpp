#include "core/phone/call.h"

#include "core/phone/devcall.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"

// Qt
#include <QUuid>

Call::Call(DevCall *leg)
    : QObject(nullptr)
    , uid(QUuid::createUuid().toString())
{
    qRegisterMetaType<qnpapi::RecordingState>("qnpapi::RecordingState");
    setDevCallData(leg);
}

Call::~Call() = default;

void Call::init()
{
    update();
}

void Call::setDevCallData(DevCall *leg)
{
    if (!leg)
        return;
    leg->callUid = uid;
    switch (leg->type) {
    case DevCall::SipLeg:
        sipCall = leg;
        hadSipCall = true;
        break;
    case DevCall::PolycomLeg:
        polycomCall = leg;
        hadPolycomCall = true;
        break;
    case DevCall::AstLeg: {
        auto *pbxLeg = static_cast<AstCall *>(leg);
        astCall = pbxLeg;
        hadAstCall = true;
        astUid = pbxLeg->uid;
        cdrUid = pbxLeg->cdrUid;
        ownDeviceLeg = gPhone && gPhone->IsCallbackNumber(pbxLeg->number);
        break;
    }
    }
}

void Call::removeDevCall(DevCall *leg)
{
    if (!leg)
        return;
    if (leg == sipCall)
        sipCall = nullptr;
    else if (leg == polycomCall)
        polycomCall = nullptr;
    else if (leg == astCall)
        astCall = nullptr;
    update();
}

int Call::getRecordState() const
{
    return astCall ? astCall->callRecord : 0;
}

void Call::update()
{
    if (astCall)
        state = astCall->state;
    ++updateCount;
    emit callUpdated();
}

QString Call::getCallFailedErrorMessage(const QString &code)
{
    // The call model's own texts per failure code are not wired in yet; the code is shown as it came.
    return code;
}
