#pragma once

// What the parts of the call engine share: the request, channel and device codes of the PBX's records and the refusal codes.

#include "tools/pbxsim/company.h"

// Qt
#include <QJsonValue>
#include <QString>

namespace callengine {

inline QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// Asynchronous request kinds ("async_req_type"): 1 is an invitation into a
// conference (add into call, conference start); 3 a call the PBX places.
constexpr int kInviteRequest = 1;
constexpr int kCallRequest = 3;

// Request states ("state" of "event_async_req_status").
constexpr int kRequestCalling = 1;
constexpr int kRequestRinging = 2;
constexpr int kRequestConnected = 3;
constexpr int kRequestDone = 4;
constexpr int kRequestFailed = 5;

// Channel states ("state"): ringing, ringing the other party, talking.
constexpr int kRinging = 1;
constexpr int kRingingOut = 2;
constexpr int kTalking = 3;

constexpr int kDeskPhone = 1;
constexpr int kSoftphone = 0;
constexpr int kCallbackDevice = 20;

inline const QString kAnonymous = QStringLiteral("anonymous");
inline const QString kDynamicConferenceName = QStringLiteral("Conference");

// The simulator's refusals of call commands ("error_code", "message").
enum Error {
    NoSuchChannel = 130,
    NoSuchConference = 131,
    NoSuchParticipant = 132,
    NoSuchRequest = 133,
    NoNumber = 134,
    NoTransferInProgress = 135,
    NotRecorded = 136,
    NoSuchParkingLot = 137,
    ParkingLotFull = 138,
    NoSuchRoom = 139,
    InvalidValue = 140,
    NothingToPark = 141,
    SipCarried = 142,
};

inline QString text(const QJsonValue &value)
{
    return Company::ToText(value);
}

} // namespace callengine
