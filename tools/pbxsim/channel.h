#pragma once

// Qt
#include <QJsonObject>
#include <QString>

/// One call channel of the simulated PBX: the party it belongs to, the party
/// it is connected to, its state and recording, as the call events report it,
/// plus the simulator's own links between channels (never on the wire).
struct Channel
{
    // What the call events carry (Record).
    QString uid;             ///< "uid": the PBX call id
    QString sipCallId;       ///< "sip_call_id"
    QString cdrUid;          ///< "cdr_uid": one per call, shared by its channels
    QString number;          ///< "number": the extension or outside number of this channel
    QString name;            ///< caller-ID name of that party (the peer's "connectedName")
    bool pbxUser = false;    ///< "pbx_user": the number is a directory extension
    bool inboundTrunk = false; ///< "pbx_inbound_call": an outside caller that came in on a trunk
    QString did;             ///< "did": the DID an inbound trunk call came in on
    QString didCalled;       ///< "did_called": the DID number that was dialled
    QString callOriginator;  ///< "call_originator": who placed an outgoing trunk call
    bool incoming = false;   ///< "incoming": the call came in to this channel's number
    int ctype = 1;           ///< "ctype": 1 connected to a party, 2 in a conference
    QString confId;          ///< "confid" (ctype 2)
    QString connectedNum;    ///< "connectedNum" (ctype 1)
    QString connectedName;   ///< "connectedName" (ctype 1)
    int state = 1;           ///< "state": 1 ringing, 2 ringing the other party, 3 talking
    int callRecord = 0;      ///< "callrecord": 0 not recorded, 1 recording, 2 paused
    qint64 time = 0;         ///< "time": start, seconds since 1970
    QString queue;           ///< "queue"
    QJsonObject extra;       ///< keys set from the control channel, merged over the others

    // The simulator's links.
    QString peer;            ///< the channel this one talks to or rings
    QString held;            ///< the party held while an attended transfer consults
    QString request;         ///< the asynchronous request whose call this channel is
    QString owner;           ///< the user's extension when this is one of the user's own legs
    int device = -1;         ///< own legs: 0 softphone, 1 desk phone, 20 and up call-back number
    QString dial;            ///< own leg of "call": the number dialled once it answers
    QString joinConf;        ///< invited into this conference once it answers
    QString replaces;        ///< "switch_device": the own leg this one takes over once it answers
    QString parkedSlot;      ///< the slot this channel waits in
    bool sipCarried = false; ///< a call between two users the PBX's SIP server carries (its media do not pass here)
    QString sipCseq;         ///< that call's INVITE CSeq number
    QString sipDialog;       ///< that call's dialog in the SIP server ("h_entry:h_id"), once answered
    QString sipRoom;         ///< a call the SIP server carries to this conference room: joins it once answered

    /// The channel as the PBX reports it in its call events and snapshot.
    QJsonObject Record() const;
};
