#pragma once

// Qt
#include <QObject>
#include <QString>

/// Sennheiser headsets through the local Sennheiser service.
class SennheiserIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit SennheiserIntegration(QObject *parent = nullptr);
    ~SennheiserIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    /// Ends the connection to the service.
    void Stop();
    bool IsStarted() const { return m_started; }
    /// The connection's state text ("Unconnected" at first).
    QString GetState() const { return m_state; }
    /// The headset as the service last reported it (empty: none).
    QString GetHeadsetName() const { return m_headsetName; }
    QString GetHeadsetType() const { return m_headsetType; }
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

signals:
    /// The state text changed.
    void stateChanged(QString state);
    /// The service reported a headset (empty texts: none, or the service is gone).
    void headsetConnected(QString name, QString type);

private:
    bool m_started = false;
    QString m_state = QStringLiteral("Unconnected");
    QString m_headsetName;
    QString m_headsetType;
};

extern SennheiserIntegration *g_pSennheiser;
