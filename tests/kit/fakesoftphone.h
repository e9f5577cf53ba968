#pragma once

#include "core/sip/softphone.h"

// Qt
#include <QStringList>

// std
#include <functional>

class SIPCall;

namespace testkit {

/// A softphone without a SIP stack for tests: it can be made "initialised"
/// and "registered", keeps legs that the test creates, moves their state,
/// and writes every call-control request to `requests` ("Answer 7 audio",
/// "Hold 7 on", "Call 101 5551234 holdOthers audio", ...). Placing a call
/// holds the other legs first, like the real softphone, and fails when
/// `refuseCalls` is set.
class FakeSoftphone final : public Softphone
{
    Q_OBJECT

public:
    FakeSoftphone();
    ~FakeSoftphone() override;

    /// A leg with the pjsua id, direction, invite state and link id, handed to the phone like a new SIP leg.
    SIPCall *AddLeg(int callId, bool incoming, int inviteState, const QString &linkId,
                    const QString &remoteNumber = QString(), bool handToPhone = true);
    /// Deletes the leg (its destructor tells the phone).
    void RemoveLeg(int callId);
    /// Changes a leg's invite state and tells the phone.
    void SetLegState(int callId, int inviteState);

    void Initialize() override { initialized = !startFails; }
    void Uninitialize() override { initialized = false; }
    bool IsInitialized() const override { return initialized; }
    void AddAccount(const QString &username, const QString &password) override;
    void RegisterAccounts() override { requests << QStringLiteral("RegisterAccounts"); }
    int GetAccountsCount() const override { return accounts; }
    void GetAccountRegistrationStatus(const QString &username, bool &isRegistered, QString &status) const override;
    SIPCall *Call(const QString &account, const QString &number, bool holdOthers, int atxferSource,
                  bool video) override;
    void Answer(int callId, bool video) override;
    void Reject(int callId) override;
    void Hangup(int callId, bool unused) override;
    void Hold(int callId, bool hold, bool fromSennheiser) override;
    void Transfer(int callId, const QString &number) override;
    void SendDTMF(int callId, const QString &digits) override;
    void TransferToCall(int callId, int otherCallId) override;
    bool Conference(const QList<int> &callIds) override;
    void RefreshAudioDevices() override { requests << QStringLiteral("RefreshAudioDevices"); }
    void Mute(bool mute, bool fromSennheiser) override;

    bool initialized = false;
    /// Initialize leaves the softphone uninitialised (the stack failed to start).
    bool startFails = false;
    int accounts = 0;
    bool registered = false;
    QString registrationText = QStringLiteral("Request Timeout");
    bool refuseCalls = false;
    /// Runs while a refused call's message would be open (the event loop runs then).
    std::function<void()> whileRefusing;
    /// pjsua id of the next dialled leg.
    int nextCallId = 100;
    QStringList requests;
};

} // namespace testkit
