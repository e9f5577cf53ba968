#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class SIPCall;

/// The SIP user agent of the softphone. The SIP stack is not part of the
/// program yet: the softphone never becomes initialised, has no account and
/// no legs, and refuses calls with its "could not be initialized" message.
/// The call-control operations are virtual so that the stack adapter (and
/// test doubles) can take them over.
class Softphone : public QObject
{
    Q_OBJECT

public:
    explicit Softphone(QObject *parent = nullptr);
    ~Softphone() override;

    /// Starts the SIP stack; does nothing when it runs.
    virtual void Initialize();
    /// Stops the SIP stack; does nothing when it does not run.
    virtual void Uninitialize();
    virtual bool IsInitialized() const;

    /// Adds the one SIP account (user name with tenant code, SIP secret); only when initialised.
    virtual void AddAccount(const QString &username, const QString &password);
    /// Renews the registration of every account.
    virtual void RegisterAccounts();
    virtual int GetAccountsCount() const;
    /// Whether the account of the user name is registered, and the registration
    /// status text; "Unavailable" while not initialised or without such an account.
    virtual void GetAccountRegistrationStatus(const QString &username, bool &registered, QString &status) const;

    /// Places an outgoing call from the account; the new leg, or null when the
    /// call could not be placed (after the softphone's own message). With
    /// holdOthers every other call is put on hold before the INVITE goes out.
    virtual SIPCall *Call(const QString &account, const QString &number, bool holdOthers, int atxferSource,
                          bool video);
    virtual void Answer(int callId, bool video);
    virtual void Reject(int callId);
    virtual void Hangup(int callId, bool unused);
    /// Holds (hold true) or resumes the call; resuming holds every other call.
    virtual void Hold(int callId, bool hold, bool fromSennheiser);
    /// Blind transfer of the call to the number.
    virtual void Transfer(int callId, const QString &number);
    virtual void SendDTMF(int callId, const QString &digits);
    /// Mutes or unmutes the microphone; forced back to unmuted while not initialised.
    virtual void Mute(bool mute, bool fromSennheiser);
    bool IsMuted() const { return m_bMuted; }
    /// The leg of the pjsua call id, or null.
    SIPCall *FindCall(int callId) const { return m_calls.value(callId, nullptr); }

    /// Whether a transfer progress report with this SIP status code ends the
    /// transferred call: only a final success (2xx) does. Provisional reports
    /// (1xx) and failures (3xx and above) keep the call.
    static bool TransferStatusEndsCall(int statusCode);

    /// Whether SDL's video subsystem started (initSDL).
    static bool m_bSDLInitialized;
    /// SDL's error text when it did not.
    static QString m_SDLError;
    /// The softphone's contact parameter ";x-tavelo-desktop-<Unix time>", set at construction.
    static QString SIPContactHeader;

    /// TLS signalling with mandatory SRTP, chosen at start.
    bool m_bUseTLS = false;
    /// Every softphone leg by pjsua call id, owned by the softphone.
    QHash<int, SIPCall *> m_calls;
    /// The same legs in creation order.
    QList<SIPCall *> m_callList;

public slots:
    /// The far end reported the progress of a blind transfer of the call:
    /// the transferred call is hung up once the transfer has succeeded.
    void onCallTransferStatus(int callId, int statusCode);

protected:
    bool m_bMuted = false;
};

extern Softphone *gSoftphone;

/// Starts SDL's video subsystem for the video windows; start-up goes on either way.
void initSDL();
