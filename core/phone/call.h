#pragma once

#include "core/crm/crm.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"

// Qt
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class AstCall;
class CallPopup;
class CrmPopup;
class DevCall;
class PolycomCall;
class Recent;
class SIPCall;
struct Contact;

Q_DECLARE_METATYPE(qnpapi::RecordingState)

/// State of a call as every call user interface shows it; 0 until known.
enum CallState : int {
    RingIn = 1,
    RingOut = 2,
    Calling = 3,
    OnHold = 4,
    OnCall = 5,
};

/// A user-visible call: merges up to one leg of each kind of one conversation
/// (the PBX channel, the softphone leg, the desk-phone leg), derives its
/// number, name, state and allowed actions from them, and carries out the
/// user's commands on the leg that can. `Phone` creates, owns and destroys
/// it; everybody else keeps its `uid` and looks it up in `Phone` each time.
class Call final : public QObject
{
    Q_OBJECT

public:
    /// What a user interface may offer for the call now.
    enum Action : int {
        Answer = 0,
        AnswerOnSoftphone = 1,
        AnswerOnPolycom = 2,
        Reject = 3,
        Hangup = 4,
        Transfer = 5,
        Hold = 6,
        Resume = 7,
        Park = 8,
        Keypad = 9,
        Mute = 10,
        Unmute = 11,
        AnswerVideo = 12,
        SwitchDevice = 13,
    };

    /// Call-centre data of the call.
    struct AgentInfo final {
        QString id;
        QString queue;
        /// The agent works in dynamic mode: one long channel carries queue call after queue call.
        bool dynamic = false;
        /// A queue call is currently delivered on the dynamic agent's channel.
        bool onCall = false;
        /// A queue call (sub-call) was started on this call and not yet closed.
        bool subCallOpen = false;
    };

    /// Builds the call around its first leg and becomes the leg's owner.
    explicit Call(DevCall *leg);
    /// Tells the headset and the remote-DTMF and dialer windows that the call is gone.
    ~Call() override;

    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    /// Completes the call from the legs already known, then recomputes it.
    void init();
    /// Adopts a leg (ignores null); does not recompute.
    void setDevCallData(DevCall *leg);
    /// Adopt the matching unowned leg of that kind, if any (one leg per kind, ever).
    void updateSipDevice();
    void updateAstDevice();
    void updatePolycomDevice();
    /// The leg is going away: forgets it and recomputes.
    void removeDevCall(DevCall *leg);

    /// Close-out when the call ends: missed mark, recent-calls entry, CRM log, pop-ups.
    void callFinished();
    /// Whether the CRM and URL pop-ups may act for this call.
    bool shouldPopup() const;
    /// Not yet a conference, but the number is that of a known conference room.
    bool isEnteringConference() const;
    /// The room's participants followed by the people this call asked the PBX to add.
    QList<AstConf::Participant *> getConfParticipants() const;

    /// 0 with a softphone leg, else 1 (the desk phone).
    int getDevice() const;
    QString getAstUid() const { return astUid; }
    /// Whether a PBX request was given for this call: it names the call's PBX
    /// channel ("call_id"), its conference ("bridge_uid"), the call itself
    /// ("user_data" "call_id") or, to cancel it, one of the additions it asked for.
    bool IsNamedBy(const QVariantMap &request) const;
    QString getCDRUid() const { return cdrUid; }
    /// The softphone leg's pjsua call id, -1 without one.
    int getSIPUid() const;
    int GetSennheiserID() const { return sennheiserId; }
    /// The PBX leg's recording state (0 not recorded, 1 recording, 2 paused), 0 without a PBX leg.
    int getRecordState() const;
    /// The conference room the call sits in, or null.
    AstConf *getAstConf() const;
    /// Whole seconds talked, 0 while never answered.
    uint getTalkTime() const;
    /// The CRM customer the call's CRM pop-up found, or null.
    const CRM::ContactInfo *getCrmContactInfo() const;
    /// True while a PBX leg or a softphone leg is attached.
    bool HasPbxOrSoftphoneLeg() const { return astCall || sipCall; }

    /// The user's text for a PBX failure code (exact comparison).
    static QString getCallFailedErrorMessage(const QString &code);
    /// The translated text of a call state ("Ring In" ... "On Call", else "Unknown").
    static QString StateText(int callState);

    /// Unix time of the user's last recording command on any call.
    static uint CallRecordingUserActionTimestamp;

    QString uid;
    QString number;
    QString name;
    QString initialNumber;
    QString initialContactName;
    QString initialName;
    QString astUid;
    QString cdrUid;
    int sennheiserId = -1;
    bool answeredFromHeadset = false;
    bool hungUpFromHeadset = false;
    int state = 0;
    int isConference = 0;
    QString stateText;
    QList<Action> actions;
    uint stateChangedTime = 0;
    QString confUid;
    uint startTime = 0;
    QElapsedTimer talkTimer;
    /// People this call asked the PBX to add, by participant id; owned.
    QMap<QString, AstConf::Participant *> participants;
    /// The call's recent-calls entry; owned until the call ends.
    Recent *recent = nullptr;
    CrmPopup *crmPopup = nullptr;
    CallPopup *callPopup = nullptr;
    AgentInfo agentInfo;
    bool incoming = false;
    bool answered = false;
    bool captureIdentity = true;
    /// The PBX leg's number is one of the user's call-back numbers.
    bool ownDeviceLeg = false;
    bool atxferInProgress = false;
    AstCall *astCall = nullptr;
    SIPCall *sipCall = nullptr;
    PolycomCall *polycomCall = nullptr;
    bool hadAstCall = false;
    bool hadSipCall = false;
    bool hadPolycomCall = false;
    /// The PBX reported that the ringing call was answered elsewhere.
    bool answeredElsewhere = false;
    /// `number` as of the last recomputation in which the call was not a conference.
    QString lastNumber;
    /// The DID the caller dialled.
    QString didCalled;
    /// A call without a PBX leg transfers and joins on the softphone: the
    /// softphone leg of the consultation of an attended transfer (-1: none),
    /// and the softphone legs dialled to join this call once they answer.
    int localConsultation = -1;
    QList<int> pendingLocalJoins;

public slots:
    /// Re-reads the call from its legs and announces the change.
    void update();
    /// An add-into-call status report of the PBX session.
    void onAddToConfStatusChange(QVariantMap json);

    // Commands: each picks the leg that can carry it out; failures are
    // reported through error().
    void answer(bool video);
    void answerOnSoftphone();
    void answerOnPolycom();
    void answerOnSennheiser();
    void hangup();
    void hangupFromSennheiser();
    void hold();
    void resume();
    void transfer(QString target, bool bSupervised);
    void sendDTMF(QString digits);
    void park(QString parking_lot);
    void kick(QStringList participantIds);
    void mute(QStringList participantIds, bool bMute);
    void switchDevice();
    void add(QStringList numbers, QStringList calls);
    void completeAtxfer();
    void cancelAtxfer();
    void startRecording(bool start);
    void pauseRecording(bool pause);

signals:
    void callUpdated();
    void recordingStateChanged(qnpapi::RecordingState recording);
    void error(QString msg);
    /// The call entered a conference room. No window listens: the call window
    /// makes its room connections when it refreshes (callUpdated).
    void conferenceJoin(AstConf *conf);
    void conferenceLeave(AstConf *conf);

private:
    /// Number, name and contact of the call from its legs (steps 3 and 4 of update).
    const Contact *ResolveNumberAndName();
    /// The state from the legs: softphone leg, else desk-phone leg, else PBX leg.
    int StateFromLegs() const;
    /// The allowed actions for the legs and the state.
    QList<Action> ComputeActions() const;
    /// Sends a PBX request (no reply is awaited).
    static void SendPbxRequest(QVariantMap request);
    /// Presses a key action on the desk phone for the desk-phone leg.
    void ExecuteDeskPhoneAction(int action);
    /// Joins the dialled legs that answered into this call's local conference.
    void JoinAnsweredLegs();
    /// The account the softphone dials from (the extension without the tenant code).
    static QString SoftphoneAccount();
};
