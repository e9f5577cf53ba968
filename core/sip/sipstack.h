#pragma once

// Qt
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// std
#include <utility>

struct _LinphoneAccount;
struct _LinphoneCall;
struct _LinphoneCore;
struct _LinphoneCoreCbs;
class QSocketNotifier;

/// The softphone's one window onto the SIP stack (liblinphone): it starts and
/// stops one core, keeps its files in a folder of ours, drives it on the
/// thread that started it (every callback arrives there, inside Iterate):
/// it turns when its sockets have something to read, when it is asked for
/// something, and at a pace that follows what is under way (20 ms with a
/// call, a few seconds when idle). It names accounts and calls by small
/// integers the way the rest of the softphone expects (account ids, call ids, invite states 0-6, media
/// states 0-4, SIP status codes). It knows nothing of settings or the PBX.
class SipStack final : public QObject
{
    Q_OBJECT

public:
    /// The SIP library's version text.
    static QString LibraryVersion();

    /// How the stack is started.
    struct Config
    {
        /// The folder for the stack's configuration, databases and recordings.
        QString dataFolder;
        QString userAgentName;
        QString userAgentVersion;
        /// One signalling transport: TLS (towards the proxy only) or UDP.
        bool tls = false;
        /// Local signalling port; 0 = any.
        int localPort = 0;
        /// The address the stack binds and advertises (Contact, SDP).
        QString bindAddress = QStringLiteral("127.0.0.1");
        /// Certificate authorities for the TLS server check (empty: the system's).
        QString caFile;
        /// SDES-SRTP required on every call.
        bool srtpMandatory = false;
        /// DTMF as SIP INFO instead of RFC 2833 events.
        bool dtmfInfo = false;
        /// Audio from and to files instead of a sound card (tests, machines without sound).
        bool soundFiles = false;
        /// Mark signalling and media with DSCP classes.
        bool qos = false;
        /// 0 off, 1 errors, 2 warnings, 3 and more: messages, 5 and more: debug.
        int logLevel = 3;
        /// Calls may carry video (each call says whether it does): the camera
        /// sends, and incoming video is drawn into native windows the stack
        /// makes itself. Off: no camera is opened and nothing is drawn.
        bool video = false;
        /// The filter that draws incoming video (empty: the stack's default,
        /// "MSX11Video" on X11).
        QString videoDisplay;
        /// Calls at the same time at most; a further one is refused (busy).
        int maxCalls = 4;
        /// Seconds between two keep-alive packets of an account that sends them.
        int keepAliveSeconds = 15;
    };

    /// Why a call could not be started.
    enum DialErrorCode {
        DialNotRunning = 1,
        DialInvalidAddress = 2,
        DialTooManyCalls = 3,
        DialNetworkUnreachable = 4,
        /// The capture or playback device the stack was given is gone.
        DialSoundDeviceMissing = 5,
        DialRefused = 6,
    };
    struct DialError
    {
        int code = 0;
        QString text;
    };

    /// How the camera's video is encoded for one codec.
    struct VideoEncoding
    {
        int width = 320;
        int height = 240;
        int framesPerSecond = 15;
        /// Average and maximum bit rates in kbit/s.
        int averageKbps = 256;
        int maximumKbps = 256;
    };

    /// Media direction bits of a call's video.
    enum VideoDirection { VideoNone = 0, VideoSend = 1, VideoReceive = 2 };

    /// What the stack knows of a call.
    struct CallInfo
    {
        /// The dialog's SIP Call-ID.
        QString sipCallId;
        /// The far end's URI ("sip:user@host") and display name.
        QString remoteUri;
        QString remoteName;
        /// 0 null, 1 calling, 2 incoming, 3 early, 4 connecting, 5 confirmed, 6 disconnected.
        int inviteState = 0;
        /// 0 none, 1 active, 2 local hold, 3 remote hold, 4 error.
        int mediaState = 0;
        /// The last SIP status code (180 while the far end rings, 200 once answered).
        int lastStatusCode = 0;
        QString lastStatusText;
        bool incoming = false;
        /// The far end offered or sends video.
        bool remoteVideo = false;
        /// The media are encrypted (SRTP).
        bool encrypted = false;
        /// The call's video as negotiated (VideoDirection bits; 0: no video).
        int videoDirection = VideoNone;
        /// RTP packets of the call's video stream so far.
        quint64 videoPacketsSent = 0;
        quint64 videoPacketsReceived = 0;
        /// RTP packets of the call's audio stream so far.
        quint64 audioPacketsSent = 0;
        quint64 audioPacketsReceived = 0;
    };

    explicit SipStack(QObject *parent = nullptr);
    ~SipStack() override; // stops the stack

    SipStack(const SipStack &) = delete;
    SipStack &operator=(const SipStack &) = delete;

    /// Starts the stack; false (with a reason in errorText) when it does not run.
    bool Start(const Config &config, QString *errorText = nullptr);
    /// Ends every call and stops the stack on this thread; no callback arrives afterwards.
    void Stop();
    bool IsRunning() const { return m_core != nullptr; }
    /// The local signalling port in use (0 while stopped).
    int LocalPort() const;
    /// The level of the stack's lines that reach the SIP channel from now on
    /// (as Config::logLevel; one level for every stack of the process).
    static void SetLogLevel(int level);
    /// Runs the stack's pending work now (the stack does it by itself when
    /// its sockets are readable, and at its pace).
    void Iterate();

    // Accounts
    /// Adds and registers an account. identity "sip:user@proxy"; server the
    /// registrar's URI (also the proxy of every request); expires and keepAlive
    /// in seconds (keepAlive 0 = none); contactParameters are appended to the
    /// Contact URI. The new account id, or -1.
    int AddAccount(const QString &identity, const QString &server, const QString &user, const QString &password,
                   int expires, int keepAlive, const QString &contactParameters);
    /// Sends a new REGISTER for the account.
    bool RefreshRegistration(int accountId);
    QList<int> Accounts() const;
    /// The account's identity URI, last registration status code (200 when
    /// registered, 0 before any answer) and its text.
    bool AccountInfo(int accountId, QString *uri, int *statusCode, QString *statusText) const;

    // Calls
    /// Places a call from the account to the URI with the extra headers. The
    /// call id, or -1 with the reason in error.
    int MakeCall(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers,
                 bool video, DialError *error = nullptr);
    /// Answers an incoming call: 180 rings, 200 accepts (with or without video),
    /// another code (486 ...) declines.
    bool Answer(int callId, int code, bool video = false);
    /// Ends the call (a final answer when it was still ringing).
    bool Hangup(int callId);
    bool Hold(int callId);
    bool Resume(int callId);
    /// Blind transfer: REFER to the URI; the progress arrives as transferStatus.
    bool Transfer(int callId, const QString &uri);
    /// Attended transfer: REFER with Replaces of the other call.
    bool TransferToCall(int callId, int otherCallId);
    /// Sends the digits (RFC 2833 or SIP INFO, as configured), one after the
    /// other with a pause between them; digits given while earlier ones are
    /// still being sent follow them.
    bool SendDtmf(int callId, const QString &digits);
    /// Digits of the call still waiting to be sent.
    QString PendingDtmf(int callId) const { return m_pendingDtmf.value(callId); }
    /// True while keys of the call wait to be sent or the last one sent as
    /// SIP INFO waits for its answer.
    bool SendingDtmf(int callId) const { return m_pendingDtmf.contains(callId) || m_infoKeys.contains(callId); }
    /// Times one key sent as SIP INFO is sent at most when the far end answers 491.
    static constexpr int kMaxInfoTries = 4;
    /// How long the answer to a key sent as SIP INFO is waited for before the next key goes.
    static constexpr int kInfoAnswerWaitMs = 4000;
    /// Starts or stops sending the camera's video on a call with video
    /// (a re-INVITE with the new direction); false without video or call.
    bool SetVideoSend(int callId, bool send);
    /// Joins the calls in one local conference (this side mixes), or false.
    bool Conference(const QList<int> &callIds);
    QList<int> Calls() const;
    bool HasCall(int callId) const { return m_calls.contains(callId); }
    CallInfo GetCallInfo(int callId) const;
    /// The native window the call's incoming video is drawn into (0: none, or no such call).
    quintptr CallVideoWindow(int callId) const;
    /// A header of the INVITE the far end sent (first of that name, any letter
    /// case; empty when absent).
    QString RemoteHeader(int callId, const QString &name) const;

    // Audio
    /// Microphone gain as a factor (1.0 = unchanged; 0.8 = 80 %).
    void SetMicLevel(double level);
    double MicLevel() const;
    /// Playback gain as a factor.
    void SetSpeakerLevel(double level);
    void SetMicMuted(bool muted);
    bool IsMicMuted() const;
    /// The sound devices: name, can capture, can play.
    struct AudioDevice
    {
        QString name;
        bool capture = false;
        bool playback = false;
    };
    QList<AudioDevice> AudioDevices() const;
    /// Sets capture and playback devices by name, for the calls that run and
    /// the next ones; false when one is unknown.
    bool SetAudioDevices(const QString &capture, const QString &playback);
    /// The places in AudioDevices() of the capture and playback devices the
    /// stack uses now (-1: none of the listed devices); false while stopped.
    bool CurrentAudioDevices(int *capture, int *playback) const;
    /// Rescans the sound devices.
    void ReloadAudioDevices();
    /// Without a capture device the calls would send nothing, and the far
    /// end ends a call whose media stay silent on the wire: instead they send
    /// silence, read from a file of the stack's folder (incoming audio is not
    /// played then). Off: the sound devices again.
    void SendSilence(bool on);
    bool IsSendingSilence() const { return m_sendingSilence; }

    // Codecs: "NAME/rate/channels" and priority (0 = disabled, higher first),
    // in the order the stack offers them.
    QList<std::pair<QString, int>> AudioCodecs() const;
    /// Enables the codecs with priority > 0, in descending priority, and disables the rest.
    void SetAudioCodecPriorities(const QHash<QString, int> &priorities);
    QList<std::pair<QString, int>> VideoCodecs() const;
    void SetVideoCodecPriorities(const QHash<QString, int> &priorities);
    /// The encoding of the codec id's video. The stack encodes at one size
    /// and frame rate for all codecs: those of the enabled codec with the
    /// highest priority; sizes it does not offer become the nearest one it
    /// does. The bit rate is the codec's own.
    void SetVideoEncoding(const QString &codecId, const VideoEncoding &encoding);
    /// The size and frame rate the stack encodes with now, and the codec's average bit rate.
    VideoEncoding CurrentVideoEncoding(const QString &codecId) const;

    /// Starts or stops the camera's preview, drawn into a native window the
    /// stack makes (PreviewWindow, reported by previewWindowChanged).
    void SetPreview(bool on);
    bool IsPreviewOn() const;
    /// The preview's native window (0: none, or not made yet).
    quintptr PreviewWindow() const;

    // Cameras
    /// The cameras by name, in the stack's order (its static-image camera among them).
    QStringList Cameras() const;
    /// Chooses the camera by name (empty: the stack's first); false when there is no such camera.
    bool SetCamera(const QString &name);
    QString Camera() const;

signals:
    /// A registration answer (or failure) for the account.
    void registrationStateChanged(int accountId);
    /// A new incoming call; not answered yet (it rings only when Answer(180) is given).
    void incomingCall(int accountId, int callId);
    /// The call's invite state changed (after the last report it is 6 and the id is gone).
    void callStateChanged(int callId);
    /// The call's media state changed (active, held, resumed).
    void mediaStateChanged(int callId);
    /// Progress of a transfer of the call: the SIP status code the far end reported.
    void transferStatus(int callId, int statusCode);
    /// A digit the far end sent. The softphone does not listen (it acts on no
    /// received digit); the far ends of the tests do.
    void dtmfReceived(int callId, QChar digit);
    /// The native window of the call's incoming video appeared, changed or went (CallVideoWindow).
    void videoWindowChanged(int callId);
    /// The preview's native window appeared, changed or went (PreviewWindow).
    void previewWindowChanged();

private:
    friend struct SipStackCallbacks;

    int Dial(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers, bool video,
             DialError *error);
    /// Whether the sound devices chosen last are still there.
    bool SoundDevicesPresent();
    /// The stack's file of silence (made when missing); empty when it cannot be written.
    QString SilenceFile() const;
    int IdOfCall(_LinphoneCall *call) const;
    int IdOfAccount(_LinphoneAccount *account) const;
    int AddCall(_LinphoneCall *call);
    /// Reports calls whose video window changed since the last look.
    void WatchVideoWindows();
    void ApplyVideoEncoding();
    /// Sends the next waiting digit of every call.
    void SendNextDtmf();
    /// Reads the answer to the call's last key sent as SIP INFO: true once
    /// the next key may go (answered, refused for good, or waited for long
    /// enough), false while it waits or the key was sent again.
    bool InfoKeyAnswered(int callId, _LinphoneCall *call);
    _LinphoneCall *CallOf(int callId) const { return m_calls.value(callId, nullptr); }

    // The stack's pace (sipstack_pace.cpp).
    /// Something was asked of the stack: it turns at once, then at its pace.
    void Wake();
    /// Whether anything is under way that wants the short pace.
    bool Busy() const;
    /// The step between two turns of an idle stack.
    int IdleStepMs() const;
    /// Sets the timer for the next turn.
    void ScheduleNextTurn();
    /// Drops the watches of sockets that went and watches the stack's new
    /// ones; before, when given: the sockets of the process before the turn.
    void WatchSockets(const QHash<int, quint64> *before);
    void SocketReadable(int fd);
    void StopWatchingSockets();

    _LinphoneCore *m_core = nullptr;
    _LinphoneCoreCbs *m_cbs = nullptr;
    Config m_config;
    /// The next turn (single shot).
    QTimer m_timer;
    QElapsedTimer m_clock;
    /// A socket of the stack that is watched for reading.
    struct SocketWatch
    {
        QSocketNotifier *notifier = nullptr;
        quint64 inode = 0;
        /// Turns it caused in the second since windowStartMs.
        int turns = 0;
        qint64 windowStartMs = 0;
        /// Left alone until that second is over.
        bool paused = false;
    };
    QHash<int, SocketWatch> m_sockets;
    /// The signalling port (0: not looked up yet).
    int m_sipPort = 0;
    /// When the next idle step ends (-1: busy) and its length.
    qint64 m_nextIdleTurnMs = -1;
    int m_idleStep = 0;
    /// Until then an account that has not started registering keeps the short pace.
    qint64 m_registerStartUntilMs = 0;
    bool m_iterating = false;
    /// A turn was asked for during a turn.
    bool m_turnAgain = false;
    QHash<int, _LinphoneCall *> m_calls;
    QHash<int, int> m_lastMediaState;
    QHash<int, int> m_lastInviteState;
    QHash<int, int> m_lastCode;
    QHash<int, _LinphoneAccount *> m_accounts;
    /// The priorities last given for each codec id (the stack itself keeps only the order).
    QHash<QString, int> m_audioPriorities;
    QHash<QString, int> m_videoPriorities;
    QHash<QString, VideoEncoding> m_videoEncodings;
    /// The video window last reported for each call.
    QHash<int, quintptr> m_videoWindows;
    quintptr m_previewWindow = 0;
    /// Digits not sent yet, by call: the media stream sends one key at a
    /// time, and a key given while one is still sounding replaces it.
    QHash<int, QString> m_pendingDtmf;
    /// A key sent as SIP INFO whose final answer has not been read yet. A far
    /// end answers 491 to an INFO that reaches it before the ACK of its 200
    /// (a proxy with several workers may pass the two in either order), or
    /// while a request of its own is open: the key is then sent again.
    struct InfoKey
    {
        char digit = 0;
        int answersBefore = 0;
        int tries = 0;
        qint64 sentAtMs = 0;
    };
    QHash<int, InfoKey> m_infoKeys;
    QTimer m_dtmfTimer;
    /// The devices SetAudioDevices chose (empty: none chosen).
    QString m_chosenCapture;
    QString m_chosenPlayback;
    int m_nextCallId = 0;
    int m_nextAccountId = 0;
    bool m_stopping = false;
    /// This stack's registrar is reached by IP (its certificate is checked for it).
    bool m_registrarIp = false;
    bool m_sendingSilence = false;
};
