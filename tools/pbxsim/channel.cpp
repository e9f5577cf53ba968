/*
 * Turns a channel's fields into the JSON record that call events carry. Keys that suit one kind of
 * channel appear for that kind only, and the links between channels stay out.
 */
#include "tools/pbxsim/channel.h"

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

QJsonObject Channel::Record() const
{
    QJsonObject record{{str("uid"), uid},
                       {str("sip_call_id"), sipCallId},
                       {str("cdr_uid"), cdrUid},
                       {str("number"), number},
                       {str("pbx_user"), pbxUser ? 1 : 0},
                       {str("pbx_inbound_call"), inboundTrunk ? 1 : 0},
                       {str("did_called"), didCalled},
                       {str("incoming"), incoming ? 1 : 0},
                       {str("ctype"), ctype},
                       {str("state"), state},
                       {str("callrecord"), callRecord},
                       {str("time"), time},
                       {str("queue"), queue}};
    if (ctype == 2) {
        record.insert(str("confid"), confId);
    } else {
        record.insert(str("connectedNum"), connectedNum);
        record.insert(str("connectedName"), connectedName);
    }
    if (inboundTrunk)
        record.insert(str("did"), did);
    if (!pbxUser) {
        // An outside party's channel runs over a trunk.
        record.insert(str("trunk"), str("pbxsim"));
        // An outside party either came in on a trunk and has "did", or was called and has
        // "call_originator"; never both.
        if (!inboundTrunk)
            record.insert(str("call_originator"), callOriginator);
    }
    // This runs last so that a key set by hand wins: extra {"state": 2} hides a state of 3.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}
