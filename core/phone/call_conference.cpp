// What a call knows about its conference: the people it asked the PBX to
// add and their progress, the participant list the call window shows, and
// whether the call is on its way into a room.

#include "core/phone/call.h"

#include "core/qnproxy/astcall.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

void Call::onAddToConfStatusChange(QVariantMap json)
{
    // Only the status of an "add_into_call" request.
    if (json.value(QStringLiteral("async_req_type")).toInt() != 1)
        return;

    const QString reportNumber = json.value(QStringLiteral("number")).toString();
    const bool ours = json.value(QStringLiteral("user_data")).toMap().value(QStringLiteral("call_id")).toString() == uid;
    const bool ourRoom =
        isConference == 1 && json.value(QStringLiteral("conf_number")).toString() == number;
    if (!ours && !ourRoom)
        return;

    // A retry replaces the failed row of the same number.
    for (auto it = participants.begin(); it != participants.end();) {
        AstConf::Participant *participant = it.value();
        if (participant->status == AstConf::Participant::Failed && participant->number == reportNumber) {
            it = participants.erase(it);
            delete participant;
        } else {
            ++it;
        }
    }

    const QString id = json.value(QStringLiteral("id")).toString();
    AstConf::Participant *participant = participants.value(id, nullptr);
    if (!participant) {
        participant = new AstConf::Participant;
        participant->number = reportNumber;
        participant->uid = id;
        if (const User *user = g_pServer ? g_pServer->FindUser(reportNumber) : nullptr)
            participant->name = user->GetName(false);
        participants.insert(id, participant);
    }

    switch (json.value(QStringLiteral("state")).toInt()) {
    case 1:
        participant->status = AstConf::Participant::Calling;
        break;
    case 2:
        participant->status = AstConf::Participant::Ringing;
        break;
    case 3:
        participant->status = AstConf::Participant::Connected;
        break;
    case 4:
        participants.remove(id);
        delete participant;
        break;
    case 5:
        participant->status = AstConf::Participant::Failed;
        participant->failureText = getCallFailedErrorMessage(json.value(QStringLiteral("state_text")).toString());
        break;
    default:
        participant->status = 6;
        break;
    }

    emit callUpdated();
}

QList<AstConf::Participant *> Call::getConfParticipants() const
{
    QList<AstConf::Participant *> list;
    if (!astCall)
        return list;
    if (const AstConf *room = g_pServer ? g_pServer->findAstConfByUid(astCall->confId) : nullptr)
        list = room->participants.values();
    list.append(participants.values());
    return list;
}

bool Call::isEnteringConference() const
{
    return isConference != 1 && g_pServer && !number.isEmpty() && g_pServer->findAstConfByNumber(number);
}
