#pragma once

#include "core/phone/devcall.h"

// Qt
#include <QString>

/// The softphone's record of one SIP call: the call leg of kind 0. The
/// softphone creates it for every outgoing call and every incoming INVITE,
/// keeps it in its table by pjsua call id and deletes it when the call ends.
class SIPCall final : public DevCall
{
public:
    /// A leg with its pjsua call id, direction and first invite state
    /// (1 calling for an outgoing call, 2 incoming for an incoming one).
    SIPCall(int callId, bool incoming, int inviteState);
    /// Detaches the leg from the call model and tells the Plantronics headset.
    ~SIPCall();

    SIPCall(const SIPCall &) = delete;
    SIPCall &operator=(const SIPCall &) = delete;

    /// Media status 2 (local hold); a hold by the far end does not count.
    bool IsOnHold() const { return m_mediaState == 2; }
    /// Invite state 5 (confirmed).
    bool IsAnswered() const { return m_inviteState == 5; }
    /// Media status neither 0 (none) nor 4 (error).
    bool IsMediaActive() const { return m_mediaState != 0 && m_mediaState != 4; }
    bool IsIncoming() const { return m_incoming; }
    int GetCallID() const { return m_callId; }
    int GetStatusCode() const { return m_statusCode; }
    bool isVideoCall() const { return m_videoCall; }
    QString GetRemoteNumber() const { return m_remoteNumber; }
    QString GetRemoteName() const { return m_remoteName; }

    void SetRemoteNumber(const QString &number) { m_remoteNumber = number; }
    void SetRemoteName(const QString &name) { m_remoteName = name; }
    void SetIncoming(bool incoming) { m_incoming = incoming; }
    /// pjsip's invite state (0 null, 1 calling, 2 incoming, 3 early, 4 connecting, 5 confirmed, 6 disconnected).
    void SetState(int inviteState) { m_inviteState = inviteState; }
    void SetCallID(int accountId, int callId);
    void SetStatusCode(int code) { m_statusCode = code; }
    void setVideoCallFlag(bool video) { m_videoCall = video; }
    /// pjsua's media status (0 none, 1 active, 2 local hold, 3 remote hold, 4 error);
    /// a change into or out of local hold is reported to the Plantronics headset.
    void SetMediaState(int mediaState);
    /// The far end asked to hand the call on (SipStack::CallInfo::followsTransfer):
    /// the stack's own hold while it calls the target is no hold of the user's.
    void SetFollowsTransfer(bool follows) { m_followsTransfer = follows; }
    bool FollowsTransfer() const { return m_followsTransfer; }

    /// The leg's state in the call model's numbering: 4 on hold (by the user,
    /// not while the call follows a transfer), 5 on call, 1 ringing in, 2
    /// ringing out (last code 180), else 3 calling.
    int getCallState() const;

    /// The id that joins the leg with its PBX channel: the INVITE's
    /// "x-tavelo-id:" for an incoming leg, the dialog's SIP Call-ID for an outgoing one.
    QString m_linkId;

private:
    QString m_remoteNumber;
    QString m_remoteName;
    bool m_incoming = false;
    int m_mediaState = 0;
    int m_inviteState = 0;
    int m_callId = -1;
    int m_statusCode = -1;
    bool m_videoCall = false;
    bool m_followsTransfer = false;
};
