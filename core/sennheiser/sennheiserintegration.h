#pragma once

// Qt
#include <QObject>

/// Sennheiser headsets through the local Sennheiser service.
class SennheiserIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit SennheiserIntegration(QObject *parent = nullptr);
    ~SennheiserIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }
    /// Tells the headset service that the softphone is logged in / out.
    void SoftphoneLogin();
    void SoftphoneLogout();

    /// The next call number (0, 1, 2, ...) while logged in to the headset
    /// service, else -1. The service is not reached yet, so always -1.
    int GetCallId();
    /// Call messages to the headset service, by the call's headset number;
    /// they do nothing while not logged in.
    void SendIncomingCall(int callId, const QString &callUid);
    void SendOutgoingCallStarted(int callId, const QString &callUid, const QString &name);
    void SendIncomingCallAnswered(int callId);
    void SendOutgoingCallAccepted(int callId);
    void SendIncomingCallRejected(int callId);
    void SendOutgoingCallRejected(int callId);
    void SendActiveCallEnded(int callId);
    void RemoveCall(int callId);
    /// "MuteHeadset" (true) or "UnmuteHeadset" while logged in.
    void SendMuteUnmute(bool mute);
    /// "CallHold" or "HeldCallResumed" for the call whose softphone leg has the pjsua id.
    void SendActiveCallHeldResumed(int sipCallId, bool held);

private:
    bool m_started = false;
};

extern SennheiserIntegration *g_pSennheiser;
