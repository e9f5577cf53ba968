#pragma once

// Qt
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMultiHash>
#include <QMultiMap>
#include <QMutex>
#include <QHostInfo>
#include <QObject>
#include <QSet>
#include <QString>

#include "core/sip/sipstack.h"
#include "core/sip/siptraffic.h"
#include "core/sip/tonegenerator.h"
#include "core/sip/videowindowownership.h"

// std
#include <memory>

class SIPCall;
class VideoPresenter;
struct VideoWindowHandle;

/// The SIP user agent of the softphone, on the SIP stack adapter (SipStack):
/// one account (the user's extension on the PBX), the calls of that account
/// with their legs (SIPCall) handed to the phone, hold, transfer, DTMF and
/// mute. Everything runs on the GUI thread, the stack's reports included.
/// The call-control operations are virtual so that test doubles can take
/// them over.
class Softphone : public QObject, public VideoWindowOwnership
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

    /// The stack's log level the settings ask for: "sip_log_level" while
    /// "debug_info" is on, else 0.
    static int LogLevel();
    /// Gives the running stack the log level of the settings (reconfigure
    /// true, after the user changed them; the start of the stack takes it itself).
    void ConfigureLogging(bool reconfigure);
    /// QoS marking: not switched off by the PBX and "sip_qos" non-zero.
    bool isQoSEnabled() const;
    /// Chooses the capture and playback devices from "sound_input_device" and
    /// "sound_output_device" (the first capable device otherwise); 0 on success.
    virtual int SetAudioDevices();
    /// SetAudioDevices' status when a device it chose is not there any more
    /// (unplugged since the stack listed it).
    static constexpr int kSoundDeviceGone = -1;
    /// Whether a status of SetAudioDevices means that a device was unplugged.
    static bool IsSoundDeviceGone(int status) { return status == kSoundDeviceGone; }
    /// The text of a status of SetAudioDevices.
    static QString SoundStatusText(int status);
    /// After a change of the audio hardware: stops the tone that sounds,
    /// rescans the sound devices, chooses them and the ring device again and
    /// sounds the tone again.
    virtual void RefreshAudioDevices();
    /// Chooses the ring device again from "sound_ringtone_device".
    void SetRingDevice();
    /// The playback device the calls and the tones use (empty: none chosen).
    QString PlaybackDevice() const { return m_playbackDevice; }
    /// Applies "codecs_new" (254 - position, L16 never) and "video_codecs" (255 - position; H.263 off).
    void SetupCodecs();
    void SetupVideoCodecs();
    /// Every audio codec with its current priority, ascending.
    QMultiMap<int, QString> GetCodecs() const;
    /// Every video codec with its current priority.
    QMultiHash<int, QString> GetVideoCodecs() const;
    /// The priority "video_codecs" gives a video codec: 255 minus its first
    /// place in the list, 0 when the list leaves it out, its current one
    /// without a list; H.263 (any letter case) is 0 while g_bDisableH263Codec.
    static int VideoCodecPriority(const QString &codecId, int current, const QStringList &wanted);
    /// The encoding "video_resolution" and the H.264 or other codecs' frame
    /// rate and bit rates ask for (built-in values unless the user's are on).
    static SipStack::VideoEncoding VideoEncodingFor(const QString &codecId);
    /// The index of the camera "camera_device" names (any letter case) among
    /// the stack's cameras; -1 (the default camera) when it names none.
    int GetCaptureDeviceID() const;
    /// Gives the stack the camera of GetCaptureDeviceID after the user chose
    /// another one (the start of the stack applies it by itself).
    void SetupCameraDevice();
    /// Whether a video call was placed or answered since the stack started or the last leg ended.
    bool GetOngoingVideoCallFlag() const;
    /// The window still shows the call's incoming video (the call exists and the stack draws into it).
    bool IsCallVideoWindow(int callId, quintptr window) const override;

    /// Adds the one SIP account (user name with tenant code, SIP secret); only when initialised.
    virtual void AddAccount(const QString &username, const QString &password);
    /// Renews the registration of every account.
    virtual void RegisterAccounts();
    virtual int GetAccountsCount() const;
    /// The account of the user name (tenant code cut), whether it is registered and its status text; -1 when none.
    int FindAccountID(const QString &username, bool *registered = nullptr, QString *status = nullptr) const;
    /// Whether the account of the user name is registered, and the registration
    /// status text; "Unavailable" while not initialised or without such an account.
    virtual void GetAccountRegistrationStatus(const QString &username, bool &registered, QString &status) const;

    /// The user part of a SIP URI (tenant code cut in tenant mode); "Unknown" when there is none.
    static QString GetUsernameFromURI(const QString &uri);
    /// The display name before " <sip:", without double quotes; empty when there is none.
    static QString GetNameFromURI(const QString &uri);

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
    /// Blind transfer of the call to the number. A transfer the stack cannot
    /// start, or that the far end reports as failed, is told to the user; the
    /// call stays as it is.
    virtual void Transfer(int callId, const QString &number);
    /// Attended transfer: the far end of the call is handed to the far end of the other call.
    virtual void TransferToCall(int callId, int otherCallId);
    virtual void SendDTMF(int callId, const QString &digits);
    /// Joins two or more calls in a local conference mixed here.
    virtual bool Conference(const QList<int> &callIds);
    /// Mutes or unmutes the microphone; forced back to unmuted while not initialised.
    /// Unmuting gives back the configured microphone level ("rx_level2").
    virtual void Mute(bool mute, bool fromSennheiser);
    bool IsMuted() const { return m_bMuted; }
    /// The leg of the call id, or null.
    SIPCall *FindCall(int callId) const { return m_calls.value(callId, nullptr); }

    /// Whether a transfer progress report with this SIP status code ends the
    /// transferred call: only a final success (2xx) does. Provisional reports
    /// (1xx) and failures (3xx and above) keep the call.
    static bool TransferStatusEndsCall(int statusCode);
    /// Whether a leg that ended with this SIP status code was a dial that
    /// failed: an outgoing leg never answered, refused with 300 or more, but
    /// not 487 (the user gave up before the far end answered).
    static bool IsFailedDial(bool incoming, bool answered, int statusCode);

    /// The auto-answer request of an INVITE's "Call-Info:" value: "answer-after=0" in any letter case.
    static bool IsAutoAnswerRequest(const QString &callInfo);
    /// Whether an INVITE that arrived from this source (as the transport saw
    /// it) came from the SIP proxy ("host:port", the account's registrar):
    /// over UDP the sender's address must be the proxy's (its IP, or one of
    /// the addresses its name resolved to) and its port the proxy's; over TLS
    /// it must have come on the connection opened to the proxy. The request's
    /// own headers (its Via) are not taken into account.
    static bool IsFromProxy(const SipTraffic::Source &source, const QString &proxy,
                            const QList<QHostAddress> &proxyAddresses, bool tls);
    /// The addresses the SIP proxy's name resolved to (none for an IP or before the answer).
    const QList<QHostAddress> &ProxyAddresses() const { return m_proxyAddresses; }

    /// Whether SDL's video subsystem started (initSDL).
    static bool m_bSDLInitialized;
    /// Whether initSDL ran: SDL is opened (a connection of its own to the X
    /// server) only when video is first needed, not at start-up.
    static bool m_bSDLTried;
    /// Opens SDL's video subsystem the first time it is asked (initSDL), then
    /// tells whether it started; its error is then in m_SDLError.
    static bool VideoAvailable();
    /// SDL's error text when it did not.
    static QString m_SDLError;
    /// The softphone's contact parameter ";x-tavelo-desktop-<Unix time>", new at every start.
    static QString SIPContactHeader;
    /// Audio from and to files instead of a sound card (machines without
    /// sound, and the tests, which never touch a real sound card).
    static bool UseSoundFiles;
    /// Times a second at most that the SIP socket wakes the stack (a test
    /// lowers it to reach the socket's pause on a slow build).
    static int SocketTurnsPerSecond;

    /// TLS signalling with mandatory SRTP, chosen at start.
    bool m_bUseTLS = false;
    /// Audio input plus output devices when the devices were last chosen.
    int m_nAudioDeviceCount = 0;
    /// Every softphone leg by call id, owned by the softphone.
    QHash<int, SIPCall *> m_calls;
    /// The same legs in creation order.
    QList<SIPCall *> m_callList;
    /// The target of each blind transfer under way, by call id.
    QHash<int, QString> m_transferTargets;
    /// The calls the stack placed itself to follow a transfer the far end asked for.
    QSet<int> m_transferCalls;
    /// Set while Call waits for the stack to place a call.
    bool m_placingCall = false;

    /// Chooses the local tone from the state of all legs: none while a call
    /// is talking, else the ring tone for a leg ringing in or the ringback
    /// tone for a leg ringing out without early media.
    void UpdateRinger();
    /// The local tones.
    ToneGenerator &Tones() { return m_toneGenerator; }

    /// The window that shows calls' video (null: none).
    void SetVideoPresenter(VideoPresenter *presenter) { m_videoPresenter = presenter; }
    /// Hands a call's video window to the video window, once a video call
    /// was placed or answered.
    void showVideo(int callId, bool show, const VideoWindowHandle *handle);

    /// Starts (show true) or stops the camera preview. The video window gets
    /// the preview's window once the stack has made it, and gives it back
    /// before the preview stops.
    virtual void SetPreview(bool show);
    /// Whether the call's media run with the camera's video going out.
    virtual bool IsSendingVideo(int callId) const;
    /// Starts or stops sending the camera's video on a video call.
    virtual void SetSendingVideo(int callId, bool send);

    /// The adapter of the running stack (null while not initialised).
    SipStack *Stack() const { return m_stack.get(); }

signals:
    /// The account is registered (after every successful registration report).
    void softphoneRegistered();
    /// No microphone was found: calls send silence (once per run of the program).
    void noMicrophone();

public slots:
    /// The far end reported the progress of a blind transfer of the call:
    /// the transferred call is hung up once the transfer has succeeded; a
    /// failure is told to the user and the call stays.
    void onCallTransferStatus(int callId, int statusCode);
    void onRegistrationStatusChanged();
    void onIncomingCall(int accountId, int callId);
    void onCallStateChanged(int callId);
    void onMediaStateChanged(int callId);
    /// The stack made (or dropped) the native window of a call's incoming video.
    void onVideoWindowChanged(int callId);
    /// The stack made (or dropped) the preview's native window.
    void onPreviewWindowChanged();
    /// Passes a line of the stack to the SIP channel.
    void Log(const QString &text);
    /// Takes the key-tone port off the output once no leg exists.
    void DisconnectDTMFFromConferenceBridge();

protected:
    /// Deletes the leg of a call that ended.
    void RemoveCall(int callId);
    /// Refreshes a leg from the stack's view of its call.
    void RefreshLeg(SIPCall *leg, int callId);
    /// Tells the user that an outgoing call failed with the SIP status code.
    void ReportFailedDial(const QString &number, int statusCode, const QString &reason);
    /// Takes on a call the stack placed to follow a transfer; null when the id is no such call.
    SIPCall *AdoptTransferCall(int callId);
    /// Tells the user that the blind transfer of a call to the number failed.
    void ReportFailedTransfer(const QString &number, int statusCode);
    /// The configured microphone level as a factor ("rx_level2" / 100).
    static double MicLevel();
    /// Gives the running stack the camera of GetCaptureDeviceID.
    void ApplyCamera();
    /// Hands the call's incoming video to the video window while its media
    /// run and its video is received into a window of the stack.
    void HandOverVideo(int callId, const SipStack::CallInfo &info);

    bool m_bMuted = false;
    bool m_bInitialized = false;
    mutable QMutex m_videoMutex;
    bool m_bOngoingVideoCall = false;
    std::unique_ptr<SipStack> m_stack;
    ToneGenerator m_toneGenerator;
    VideoPresenter *m_videoPresenter = nullptr;
    /// The preview window the video window shows (0: none).
    quintptr m_shownPreview = 0;
    /// The addresses the SIP proxy's name resolved to (none for an IP proxy),
    /// and the look-up still running (-1: none).
    QList<QHostAddress> m_proxyAddresses;
    int m_proxyLookup = -1;
    QString m_playbackDevice;

private:
    /// The stack's devices that can play, in its order (at most 20).
    QStringList OutputDevices() const;
    /// Looks the SIP proxy's name up in the background (IsFromProxy).
    void ResolveProxy();

private slots:
    /// The answer of ResolveProxy's look-up. A named slot, not a functor: Qt
    /// frees a functor given to a look-up that is aborted while it runs
    /// only when the look-up ends, which a look-up aborted at shut-down never does.
    void onProxyLookedUp(const QHostInfo &info);
};

extern Softphone *gSoftphone;
/// Set in this build and never changed: H.263 video codecs stay off.
extern bool g_bDisableH263Codec;

/// Starts SDL's video subsystem for the video windows (Softphone::VideoAvailable
/// calls it when video is first needed); the program goes on either way.
void initSDL();
