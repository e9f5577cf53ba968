#pragma once

#include "tools/pbxsim/channel.h"
#include "tools/pbxsim/conference.h"

// Qt
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// std
#include <functional>
#include <memory>
#include <vector>

class Company;

/// The PBX side of the users' calls: the call commands of the clients, the
/// far ends steered from the control channel, and the call, conference,
/// parking, recording, caller-ID and asynchronous-request events a PBX sends
/// for them. Every command and control step queues its events; the owner
/// sends the reply first and then the events (TakeEvents), in order.
///
/// Channels and their events. Each party of a call has its own channel. An
/// event carries the channel's whole record (Channel::Record): "uid",
/// "sip_call_id", "cdr_uid", "number", "pbx_user", "pbx_inbound_call" (and
/// "did"), "did_called", "call_originator" and "trunk" for outside parties,
/// "incoming", "ctype" with "connectedNum"/"connectedName" (1) or "confid"
/// (2), "state" (1 ringing, 2 ringing the other party, 3 talking),
/// "callrecord", "time", "queue"; "event_call_finished" adds
/// "answered-elsewhere". A channel is the user's own when its number is the
/// user's extension (and "pbx_user" 1) or one of the user's call-back numbers.
///
/// Commands (the requester is the logged-in account of the connection):
/// - "call" ("device" or "from_number", "number", "user_data"): an
///   asynchronous request (type 3): its status 1, the user's device rings
///   (state 1) and answers at once (auto-answer, see SetAutoAnswer), then it
///   rings the callee (the own leg goes to state 2, the callee's channel
///   starts with state 1). The callee answering ends the request with status
///   4; a call that ends unanswered ends it with status 4, or with 5 and the
///   "state_text" the far end's hang-up gave. A parking slot in use as the
///   number picks the parked call up ("event_unparked_call"); a room or
///   conference number joins the conference.
/// - "hangup" ("call_id"): the channel and the party it talks to or rings end.
/// - "transfer" ("call_id", "number", "self"): for the user's own channel its
///   party is moved to the number and the own channel ends; for any other
///   channel (a supervisor's transfer or take) that channel is moved.
/// - "atxfer", "atxfer_complete", "atxfer_cancel" ("call_id"): the party is
///   held while the own channel rings the number; completing connects the
///   held party to it and ends the own channel; cancelling ends the
///   consultation and returns to the held party.
/// - "cmd_play_dtmf" ("call_id", "digit"): accepted.
/// - "park" ("call_id", "parkinglot": "" for the first lot, else
///   "parkinglot_" or "parkinglot_t<tenant>_" and the lot's extension): the
///   party waits in the lot's first free slot ("event_parked_call" with
///   "uid", "slot", "parker_num", "parker_name", "parkee_num",
///   "parkee_name"), the own channel ends.
/// - "kick", "mute" ("bridge_uid", "participant_uid", "mute"):
///   "event_conf_leave" and the participant's end, or "event_conf_mute".
/// - "switch_device" ("call_id"): the user's other device rings (a new own
///   channel); once it answers it takes the party over and the old one ends.
/// - "cmd_record_start/stop/pause/resume" ("call_id"):
///   "event_call_record_status" ("uid", "state" 1, 0, 2, 1); pausing or
///   resuming a call that is not recorded fails.
/// - "add_into_call" ("call_id", "numbers", "calls", "user_data"): the call
///   becomes a dynamic conference ("event_conf_started", the channels in
///   it go to "ctype" 2 and join); other calls of the user ("calls", their
///   PBX call ids) bring their party in and end; each number is invited: an
///   asynchronous request of type 1 ("user_data", "conf_number", "number",
///   "id") with status 1 and 2 while its channel rings, 3 when it answers,
///   then it joins and the request ends with 4; a failure ends it with 5.
/// - "start_conf" ("numbers", "number" for a room, "dynamic-meetme",
///   "join-dynamic-meetme-id", "device" or "from_number"): the conference
///   starts unless it runs; the user's device (when named) rings, answers at
///   once and joins; the numbers are invited as above, without "user_data".
/// - "cancel_async_req" ("id"): a request still running ends (its ringing
///   channel too) with status 4.
/// - "cmd_block_callerid" ("block" 1 every call, 2 the next call, 0 neither):
///   "event_block_callerid" / "event_block_callerid_next" ("extension",
///   "status" "on" or "off") for what changed; a call placed while the next
///   call is hidden clears it again. Callees of a hidden caller see
///   "anonymous". BlockStatus answers "cmd_get_block_callerid_status".
/// Failures: "success" 0 with "error_code" and "message" (the codes are
/// listed in the README).
///
/// Calls between two users that the PBX's SIP server carries (reported by
/// it, SipCall*): each party has its channel as for any call, both with the
/// dialog's "sip_call_id"; the callee's channel has the uid the SIP server
/// put into the INVITE. Their media do not pass the PBX, so the commands
/// that would move them (transfer, atxfer, park, switch_device,
/// add_into_call) are refused (142); "hangup" of either channel while the
/// call rings has the SIP server refuse the call (SetSipRefuser), once it is
/// answered end it (SetSipEnder); the SIP server's report of the end then
/// ends the channels.
///
/// Extension states: every change of the calls sends "extension_hint"
/// ("extension", "hint": 1 in use, 8 ringing, 9 both) for each user whose
/// state changed, and the company's own state once the user's calls have
/// ended; "cmd_hints" answers with the live states (LiveHints). Once the
/// states follow the SIP server's registrations (FollowRegistrations), an
/// extension without a call is the company's state while a phone of it is
/// registered and 4 (unavailable) while none is, as a PBX shows a phone that
/// is switched off; a change of registration sends "extension_hint" too.
class CallEngine final
{
public:
    explicit CallEngine(const Company *company);

    /// The requester of a command: the account logged in on the connection.
    struct Requester
    {
        QString extension;
        QString tenant;
    };

    /// Whether the action is one of the commands above.
    static bool Handles(const QString &action);
    /// The reply to one command (the reply's frame included).
    QJsonObject Handle(const QString &action, const QJsonObject &request, const Requester &from);
    /// The events queued since the last call, in order.
    QList<QJsonObject> TakeEvents();

    /// The "calls", "conferences" and "parked_calls" of the "cmd_calls" reply.
    QJsonObject Snapshot() const;
    /// "block" and "next" (0 or 1) of an extension.
    QJsonObject BlockStatus(const QString &extension) const;

    // The far ends, for the control channel. Each returns false with a reason.
    /// A call to the user: "from" (an extension or an outside number), "to"
    /// (the user's extension), "name", "did", "fields" (merged into the
    /// user's channel record). The caller's channel starts first (state 2),
    /// then the user's (state 1). The answer holds "uid" (the user's
    /// channel) and "caller".
    bool IncomingCall(const QJsonObject &command, QJsonObject *answer, QString *error);
    /// The channel's party (the far end, or the user at the desk phone) answers.
    bool Answer(const QString &uid, QString *error);
    /// The channel's party hangs up. answeredElsewhere: only this channel
    /// ends, with "answered-elsewhere" 1; stateText: a request still running
    /// fails with it.
    bool Hangup(const QString &uid, bool answeredElsewhere, const QString &stateText, QString *error);
    /// Merges keys into a channel's record and sends "event_call_updated"
    /// ("state" also changes the simulator's view of the channel).
    bool UpdateCall(const QString &uid, const QJsonObject &fields, QString *error);
    /// The next request with this action fails: with an error code (and
    /// message) its reply says so; with only a failure code ("call",
    /// "add_into_call", "start_conf") it is accepted and its asynchronous
    /// request fails with that "state_text".
    bool FailNext(const QString &action, int errorCode, const QString &message, const QString &stateText,
                  QString *error);
    /// Takes a queued reply failure of the action, if the next one is one.
    bool TakeReplyFailure(const QString &action, const QJsonObject &request, QJsonObject *reply);
    /// Whether the user's device answers the PBX's own calls ("call",
    /// "start_conf") at once; on by default. Off, the test answers it.
    void SetAutoAnswer(bool on) { m_autoAnswer = on; }

    // Calls the PBX's SIP server carries. Each returns false with a reason.
    /// The SIP server forwarded an INVITE of one user to another: the
    /// caller's channel rings the callee's, which has the uid the SIP server
    /// named.
    bool SipCallStarted(const QString &sipCallId, const QString &from, const QString &to, const QString &calleeUid,
                        const QString &cseq, QString *error);
    /// The callee answered (the dialog is confirmed; the SIP server's name of
    /// the dialog, "h_entry:h_id", for SetSipEnder).
    bool SipCallAnswered(const QString &sipCallId, const QString &dialog, QString *error);
    /// The call ended, or failed before it was answered.
    bool SipCallEnded(const QString &sipCallId, QString *error);
    /// How the PBX has its SIP server refuse a call that still rings (Call-ID,
    /// CSeq number); false when it cannot.
    void SetSipRefuser(std::function<bool(const QString &sipCallId, const QString &cseq)> refuser)
    {
        m_sipRefuser = std::move(refuser);
    }
    /// How the PBX has its SIP server end an answered call (the dialog as
    /// SipCallAnswered named it); false when it cannot.
    void SetSipEnder(std::function<bool(const QString &dialog)> ender) { m_sipEnder = std::move(ender); }
    /// The users' states that differ from the company's now (with
    /// registrations followed: every extension's state).
    QJsonObject LiveHints() const;
    /// The extension's state now.
    int HintOf(const QString &extension) const;
    /// From now on an extension without a registered phone is unavailable.
    void FollowRegistrations() { m_followRegistrations = true; }
    bool FollowsRegistrations() const { return m_followRegistrations; }
    /// The SIP server registered the extension's phone, or its last
    /// registration ended; false for a number that is no extension.
    bool SipRegistration(const QString &extension, bool registered);

private:
    struct Request
    {
        QString id;
        int type = 0;
        int state = 0;
        QString number;
        QString confNumber;
        QJsonObject userData;
    };
    struct Failure
    {
        int errorCode = 0;
        QString message;
        QString stateText;
    };
    struct ParkedCall
    {
        QString slot;
        QJsonObject record; ///< the "event_parked_call" keys
    };
    struct BlockState
    {
        bool block = false;
        bool next = false;
    };

    // Commands.
    QJsonObject call(const QJsonObject &request, const Requester &from, const Failure *failure);
    QJsonObject hangup(const QJsonObject &request);
    QJsonObject transfer(const QJsonObject &request, const Requester &from);
    QJsonObject atxfer(const QString &action, const QJsonObject &request);
    QJsonObject park(const QJsonObject &request, const Requester &from);
    QJsonObject conferenceMember(const QString &action, const QJsonObject &request);
    QJsonObject switchDevice(const QJsonObject &request);
    QJsonObject record(const QString &action, const QJsonObject &request);
    QJsonObject addIntoCall(const QJsonObject &request, const Failure *failure);
    QJsonObject startConf(const QJsonObject &request, const Requester &from, const Failure *failure);
    QJsonObject cancelRequest(const QJsonObject &request);
    QJsonObject blockCallerId(const QJsonObject &request, const Requester &from);

    // Channels.
    Channel *find(const QString &uid);
    const Channel *find(const QString &uid) const;
    /// The channels the SIP server's call with this Call-ID carries (none when it is not known).
    QList<Channel *> sipParties(const QString &sipCallId) const;
    /// The caller's channel of a call the SIP server carries, with the call's
    /// Call-ID and CSeq; null (and the reason) when that call is known already.
    Channel *sipCaller(const QString &sipCallId, const QString &from, const QString &cseq, QString *error);
    Channel &newChannel(const QString &number, const QString &name, const QString &cdrUid);
    /// A new own leg of the user: the extension (desk phone or softphone) or a call-back number.
    Channel &newOwnLeg(const QString &extension, int device, const QString &callbackNumber, const QString &cdrUid);
    void emitCall(const char *event, const Channel &channel, int answeredElsewhere = -1);
    void emitEvent(const char *event, QJsonObject keys);
    /// A new channel ringing the number for a party, which now rings it (state 2).
    Channel &ring(const QString &number, Channel &party, const QString &originator);
    void dialFrom(Channel &own);
    void answerRequests(const Channel &a, const Channel *b);
    /// Ends a channel (and what hangs on it); requests still running end with
    /// status 4, or 5 with a failure text. The uid is taken by value: callers
    /// pass a channel's own uid, and the channel goes away here.
    void endChannel(QString uid, const QString &stateText, bool answeredElsewhere = false);
    /// Sends "event_call_finished" for the channel and forgets it (uid by value, as above).
    void finish(QString uid, int answeredElsewhere = 0);
    QString nameOf(const QString &number) const;
    /// The caller ID the callee of the user sees: the extension, or
    /// "anonymous" while the user hides it (a hidden next call clears that).
    bool hidesCallerId(const QString &extension);
    /// Queues "extension_hint" for every user whose state the calls changed.
    void queueHintEvents();
    /// The state of an extension without calls.
    int idleHint(const QString &extension) const;
    /// The SIP-carried channel a command names, or null.
    const Channel *sipCarried(const QJsonObject &request) const;

    // Conferences.
    Conference &startConference(const QString &number, const QString &name, bool dynamic);
    Conference *conference(const QString &uid);
    Conference *conferenceByNumber(const QString &number);
    void joinConference(Channel &channel, Conference &conf, const char *event);
    void invite(const QString &number, Conference &conf, const QJsonObject &userData, const QString &failure,
                const QString &requester);

    // Requests.
    Request &newRequest(int type, const QString &number, const QJsonObject &userData);
    void report(Request &request, int state, const QString &stateText = QString());

    QJsonObject reply(const QString &action, const QJsonObject &request) const;
    QJsonObject failure(const QString &action, const QJsonObject &request, int code) const;

    const Company *const m_company;
    std::vector<std::unique_ptr<Channel>> m_channels;       // in creation order
    std::vector<std::unique_ptr<Conference>> m_conferences; // running ones
    QMap<QString, Request> m_requests;         // by id
    QMap<QString, ParkedCall> m_parked;        // by slot
    QHash<QString, BlockState> m_blocked;      // by extension
    QHash<QString, QList<Failure>> m_failures; // by action, in order
    QList<QJsonObject> m_events;
    bool m_autoAnswer = true;
    /// The states last announced for users with calls, by extension.
    QMap<QString, int> m_hints;
    bool m_followRegistrations = false;
    /// The extensions with a registered phone (while registrations are followed).
    QSet<QString> m_registered;
    std::function<bool(const QString &, const QString &)> m_sipRefuser;
    std::function<bool(const QString &)> m_sipEnder;
    int m_nextChannel = 1;
    int m_nextConference = 1;
};
