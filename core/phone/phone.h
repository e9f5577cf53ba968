#pragma once

#include "core/devices/polycom/polycom.h"

// Qt
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Call;
class CallNotifier;
class CallPrompts;
class DevCall;
class PolycomCall;
class PolycomServer;
class Recent;

/// The phone: the devices the user can call from (softphone, desk phone or
/// Polycom phone, call-back mobile numbers) and the default one, the start
/// and stop of the phone side at log-in and log-out, the registration status
/// text, the registry of every user-visible call, and the one dial entry
/// point `PlaceCall`. Lives on the GUI thread; windows follow it through its
/// signals and keep call ids, never call pointers.
class Phone final : public QObject
{
    Q_OBJECT

public:
    /// Caller-ID blocking state as the PBX last reported it.
    struct BlockCallerID final {
        /// Hidden on every call.
        bool block = false;
        /// Hidden on the next call only.
        bool next = false;
    };

    /// How long StopPolycomThread waits for the desk-phone thread by default.
    static constexpr int kPolycomStopWaitMs = 5000;

    /// polycomServer: the desk-phone integration to use (taken over, no
    /// parent); null builds the program's own.
    explicit Phone(QObject *parent = nullptr, PolycomServer *polycomServer = nullptr);
    ~Phone() override;

    /// Starts the phone after log-in (SetPhoneMode).
    void Initialize();
    /// Rebuilds the devices and the default device, starts or stops the
    /// softphone and the desk phone, and registers.
    void SetPhoneMode();
    /// Connects the Polycom phone and/or registers the softphone account, then refreshes the status.
    void RegisterPhoneAccounts(bool registerSoftphone, bool connectPolycom);
    /// Log-out: stops desk phone and softphone and destroys every call.
    void Uninitialize();
    /// Rebuilds m_registrationStatus and m_bRegistered; reason is the Polycom failure reason.
    void UpdatePhoneRegistrationStatus(const QString &reason);
    /// A copy of the devices; with phonesOnly only the ids up to 19.
    QMap<int, QString> getDevices(bool phonesOnly) const;
    /// True while the own extension is in phone do-not-disturb.
    bool IsPhoneDND() const;
    /// True when the text is the own extension.
    bool IsOurAccount(const QString &extension) const;
    /// Mutes or unmutes the softphone microphone, then recomputes every call.
    void muteMicrophone(bool mute, bool fromHeadset);
    /// True when any call rings in.
    bool HasUnansweredCalls() const;
    /// Ends a call: close-out, window closed, callFinished, removed and deleted;
    /// callsTerminated when no call is left.
    void destroyCall(const QString &uid);
    /// The oldest call whose softphone leg has this pjsua id, or null.
    Call *getCallBySIPUid(int sipCallId) const;

    /// The dial entry point: number on device (-1 the default device), with
    /// the confirmation dialog, as a video call, from a browser. Returns the
    /// number in the form it had when the operation stopped.
    QString PlaceCall(QString number, int device, bool confirm, bool video, bool unused, bool fromBrowser);

    /// Asks the PBX to hide the caller ID on every call, or on the next call only.
    void blockCallerID(bool nextCallOnly);
    /// Asks the PBX to show the caller ID again.
    void unblockCallerID();
    /// Takes the PBX's caller-ID blocking status reply or one of its two events.
    void updateCallerIDBlockStatus(const QVariantMap &message);
    /// 0 shown, 1 hidden on every call, 2 hidden on the next call only.
    int callerIDBlockStatus() const;

    /// Stops the desk-phone thread (waiting at most the stop wait) and drops every Polycom leg.
    void StopPolycomThread();
    /// The desk-phone integration.
    PolycomServer *polycomServer() const { return m_polycomServer; }
    /// Changes the stop wait of StopPolycomThread (ms).
    void SetPolycomStopWait(int ms) { m_polycomStopWaitMs = ms; }

    /// The windows' side of dialling: the confirmation dialog and the phone
    /// window's caller ID (not owned; null: no dialog, default caller ID).
    void SetCallPrompts(CallPrompts *prompts) { m_prompts = prompts; }
    /// The main window's side: brings the application forward (not owned; may be null).
    void SetNotifier(CallNotifier *notifier) { m_notifier = notifier; }

    /// The calls by call id.
    const QMap<QString, Call *> &callMap() const { return m_callMap; }
    /// The calls in the order they were made.
    const QList<Call *> &callList() const { return m_callOrder; }
    /// The call with this id, or null.
    Call *FindCall(const QString &uid) const { return m_callMap.value(uid, nullptr); }
    /// True when the number is one of the own user's call-back numbers.
    bool IsCallbackNumber(const QString &number) const { return m_callbackNumbers.contains(number); }
    /// The mobile number of a call-back device, empty when there is none.
    QString CallbackNumberOf(int device) const { return m_callbackNumbers.key(device); }

    /// Set at dialling: the caller ID is hidden for this call only; the call window clears it.
    bool m_bCallerIDHiddenOnLastCall = false;
    QString m_polycomModel;
    /// The Polycom legs by the phone's call reference; owned.
    QMap<QString, PolycomCall *> m_polycomCalls;
    bool m_bPolycomMode = false;
    /// Device id to display name.
    QMap<int, QString> m_devices;
    /// Call-back mobile number to its device id (20 and up).
    QMap<QString, int> m_callbackNumbers;
    int m_defaultDevice = -1;
    /// Every call by uid; owned.
    QMap<QString, Call *> m_callMap;
    /// The same calls in the order they were created.
    QList<Call *> m_callOrder;
    bool m_bRegistered = false;
    QString m_registrationStatus;
    BlockCallerID m_blockCallerID;

public slots:
    /// Offers a new leg to the calls, or makes a new call around it.
    void newDevCall(DevCall *leg);
    /// The call that owns the leg recomputes itself.
    void updateDevCall(DevCall *leg);
    /// updateDevCall with the softphone's leg of the pjsua call id.
    void updateSipCall(int sipCallId);
    /// Detaches a dying leg; a call left without PBX and softphone leg is destroyed.
    void removeDevCall(DevCall *leg);
    /// Re-emits the sending call's callUpdated() as callUpdated(Call*).
    void onCallUpdated();
    /// Starts a conference: a new dynamic one (number empty), an existing
    /// dynamic one, or the fixed room with the number, from the device.
    void startConf(QStringList numbers, QString number, int dev_id = -1);

    /// The desk phone's call list changed: merges it into the Polycom legs.
    void polycomCallsChanged();
    void polycomAuthenticated(QString model);
    void polycomConnectionFailed(QString reason);
    void polycomConnectionStarted();

signals:
    /// A new call exists and its window is open.
    void newCallStarted(Call *call);
    /// The call is being destroyed (still valid during direct delivery).
    void callFinished(Call *call);
    /// The call was answered.
    void callAnswered(Call *call);
    void callUpdated(Call *call);
    void Polycom_Connect(QString ip, QString username, QString password);
    void Polycom_Call(QString number);
    void Polycom_ExecuteAction(Polycom::PolycomAction pa, QString call_uid, QString transfer_to = QString(),
                               bool bSupervisedTransfer = false);
    void Polycom_SendDTMF(QString number);
    /// The registry became empty. Nothing listens yet: the windows follow each
    /// call's own end (callFinished), and no integration waits for the last one.
    void callsTerminated();

    /// A new call needs its window (before newCallStarted).
    void callAdded(QString uid);
    /// An ending call's window must close (before callFinished).
    void callRemoved(QString uid);
    /// A call object is being deleted: its PBX call id, number, whether it was
    /// answered, its start (Unix seconds) and its talk seconds.
    void callEnded(QString astUid, QString number, bool answered, uint startTime, uint talkSeconds);
    /// A call (or a dynamic agent's queue call) ended with this recent-calls entry.
    void recentCallCompleted(const Recent &recent);
    /// The devices or the default device changed.
    void phoneDevicesChanged();
    /// m_registrationStatus and m_bRegistered were rebuilt.
    void registrationStatusChanged();
    /// The caller-ID blocking state was updated from the PBX.
    void callerIDBlockStatusChanged();
    /// A one-time caller ID was used: the phone window goes back to the default caller ID.
    void callerIDResetRequested();
    /// The user wants to configure the phone devices (phones dialog).
    void phoneConfigurationRequested();
    /// The softphone refused a dial of this number (delivered on the next event-loop turn).
    void placeCallFailed(QString number);

private:
    /// Sends a PBX request (no reply is awaited).
    static void SendPbxRequest(QVariantMap request);
    /// The call-back request: the PBX rings the mobile number of the device first, then the number.
    void SendCallbackRequest(int device, const QString &number);

    PolycomServer *m_polycomServer = nullptr;
    CallPrompts *m_prompts = nullptr;
    CallNotifier *m_notifier = nullptr;
    int m_polycomStopWaitMs = kPolycomStopWaitMs;
};

extern Phone *gPhone;
