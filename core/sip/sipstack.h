#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// std
#include <memory>
#include <utility>

/// The softphone's one window onto the SIP stack: it starts and stops one
/// core, keeps its files in a folder of ours, drives it on the thread that
/// started it (every signal comes from there): it turns when its sockets
/// have something to read, when it is asked for something, and at a pace
/// that follows what is under way. It names accounts and calls by small
/// integers the way the rest of the softphone expects (account ids, call
/// ids, invite states 0-6, media states 0-4, SIP status codes). It knows
/// nothing of settings or the PBX.
///
/// The stack itself (liblinphone and the libraries below it) lives in a
/// module of its own that is loaded when it is first needed or prepared in
/// the background (SipModule): the program does not load and link the SIP
/// library's many libraries at start-up. This class is what the rest of
/// the program sees of it.
class SipStack : public QObject
{
    Q_OBJECT

public:
    /// The SIP library's version text (empty when the stack's module cannot be loaded).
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
        /// As a participant of a conference a far end hosts, subscribe to its
        /// event package (RFC 4575). The softphone does not; a conference of
        /// its own refuses such subscriptions either way.
        bool conferenceEvents = false;
        /// Seconds between two keep-alive packets of an account that sends
        /// them (over UDP, to its registrar only, whatever the stack does between them).
        int keepAliveSeconds = 15;
        /// Times a second at most that the SIP socket wakes the stack; then
        /// the socket waits for the rest of that second.
        int socketTurnsPerSecond = 200;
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
        /// The far end asked to hand the call on (REFER): the stack holds it
        /// while it calls the target itself, and takes it back if that
        /// fails. Set from the request until the call runs again or ends.
        bool followsTransfer = false;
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

    /// A stopped stack, from the stack's module (loaded now unless it is
    /// already; SipModule). Null, with the reason in errorText, when the
    /// module cannot be loaded.
    static std::unique_ptr<SipStack> Create(QString *errorText = nullptr);
    ~SipStack() override; // the stack stops

    SipStack(const SipStack &) = delete;
    SipStack &operator=(const SipStack &) = delete;

    /// Starts the stack; false (with a reason in errorText) when it does not run.
    virtual bool Start(const Config &config, QString *errorText = nullptr) = 0;
    /// Ends every call and stops the stack on this thread; no callback arrives afterwards.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    /// The local signalling port in use (0 while stopped).
    virtual int LocalPort() const = 0;
    /// The level of the stack's lines that reach the SIP channel from now on
    /// (as Config::logLevel; one level for every stack of the process; a
    /// module loaded later takes it too).
    static void SetLogLevel(int level);
    /// Runs the stack's pending work now (the stack does it by itself when
    /// its sockets are readable, and at its pace).
    virtual void Iterate() = 0;

    // Accounts
    /// Adds and registers an account. identity "sip:user@proxy"; server the
    /// registrar's URI (also the proxy of every request); expires and keepAlive
    /// in seconds (keepAlive 0 = none); contactParameters are appended to the
    /// Contact URI. The new account id, or -1.
    virtual int AddAccount(const QString &identity, const QString &server, const QString &user, const QString &password,
                   int expires, int keepAlive, const QString &contactParameters) = 0;
    /// Sends a new REGISTER for the account.
    virtual bool RefreshRegistration(int accountId) = 0;
    virtual QList<int> Accounts() const = 0;
    /// The account's identity URI, last registration status code (200 when
    /// registered, 0 before any answer) and its text.
    virtual bool AccountInfo(int accountId, QString *uri, int *statusCode, QString *statusText) const = 0;

    // Calls
    /// Places a call from the account to the URI with the extra headers. The
    /// call id, or -1 with the reason in error.
    virtual int MakeCall(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers,
                 bool video, DialError *error = nullptr) = 0;
    /// Answers an incoming call: 180 rings, 200 accepts (with or without video),
    /// another code (486 ...) declines.
    virtual bool Answer(int callId, int code, bool video = false) = 0;
    /// Ends the call (a final answer when it was still ringing).
    virtual bool Hangup(int callId) = 0;
    virtual bool Hold(int callId) = 0;
    virtual bool Resume(int callId) = 0;
    /// Blind transfer: REFER to the URI; the progress arrives as transferStatus.
    virtual bool Transfer(int callId, const QString &uri) = 0;
    /// Attended transfer: REFER with Replaces of the other call.
    virtual bool TransferToCall(int callId, int otherCallId) = 0;
    /// Sends the digits (RFC 2833 or SIP INFO, as configured), one after the
    /// other with a pause between them; digits given while earlier ones are
    /// still being sent follow them.
    virtual bool SendDtmf(int callId, const QString &digits) = 0;
    /// Digits of the call still waiting to be sent.
    virtual QString PendingDtmf(int callId) const = 0;
    /// True while keys of the call wait to be sent or the last one sent as
    /// SIP INFO waits for its answer.
    virtual bool SendingDtmf(int callId) const = 0;
    /// Times one key sent as SIP INFO is sent at most when the far end answers 491.
    static constexpr int kMaxInfoTries = 4;
    /// How long the answer to a key sent as SIP INFO is waited for before the next key goes.
    static constexpr int kInfoAnswerWaitMs = 4000;
    /// Starts or stops sending the camera's video on a call with video
    /// (a re-INVITE with the new direction); false without video or call.
    virtual bool SetVideoSend(int callId, bool send) = 0;
    /// Joins the calls in one local conference (this side mixes), or false.
    virtual bool Conference(const QList<int> &callIds) = 0;
    virtual QList<int> Calls() const = 0;
    virtual bool HasCall(int callId) const = 0;
    virtual CallInfo GetCallInfo(int callId) const = 0;
    /// The native window the call's incoming video is drawn into (0: none, or no such call).
    virtual quintptr CallVideoWindow(int callId) const = 0;
    /// A header of the INVITE the far end sent (first of that name, any letter
    /// case; empty when absent).
    virtual QString RemoteHeader(int callId, const QString &name) const = 0;

    // Audio
    /// Microphone gain as a factor (1.0 = unchanged; 0.8 = 80 %).
    virtual void SetMicLevel(double level) = 0;
    virtual double MicLevel() const = 0;
    /// Playback gain as a factor.
    virtual void SetSpeakerLevel(double level) = 0;
    virtual void SetMicMuted(bool muted) = 0;
    virtual bool IsMicMuted() const = 0;
    /// The sound devices: name, can capture, can play.
    struct AudioDevice
    {
        QString name;
        bool capture = false;
        bool playback = false;
    };
    virtual QList<AudioDevice> AudioDevices() const = 0;
    /// Sets capture and playback devices by name, for the calls that run and
    /// the next ones; false when one is unknown. An empty name chooses none:
    /// the stack keeps what it uses, and calls never miss a device that is
    /// not chosen (nor one chosen before that is gone now).
    virtual bool SetAudioDevices(const QString &capture, const QString &playback) = 0;
    /// The places in AudioDevices() of the capture and playback devices the
    /// stack uses now (-1: none of the listed devices); false while stopped.
    virtual bool CurrentAudioDevices(int *capture, int *playback) const = 0;
    /// Rescans the sound devices.
    virtual void ReloadAudioDevices() = 0;
    /// Without a capture device the calls would send nothing, and the far
    /// end ends a call whose media stay silent on the wire: instead they send
    /// silence, read from a file of the stack's folder (incoming audio is not
    /// played then). Off: the sound devices again.
    virtual void SendSilence(bool on) = 0;
    virtual bool IsSendingSilence() const = 0;

    // Codecs: "NAME/rate/channels" and priority (0 = disabled, higher first),
    // in the order the stack offers them.
    virtual QList<std::pair<QString, int>> AudioCodecs() const = 0;
    /// Enables the codecs with priority > 0, in descending priority, and disables the rest.
    virtual void SetAudioCodecPriorities(const QHash<QString, int> &priorities) = 0;
    virtual QList<std::pair<QString, int>> VideoCodecs() const = 0;
    virtual void SetVideoCodecPriorities(const QHash<QString, int> &priorities) = 0;
    /// The encoding of the codec id's video. The stack encodes at one size
    /// and frame rate for all codecs: those of the enabled codec with the
    /// highest priority; sizes it does not offer become the nearest one it
    /// does. The bit rate is the codec's own.
    virtual void SetVideoEncoding(const QString &codecId, const VideoEncoding &encoding) = 0;
    /// The size and frame rate the stack encodes with now, and the codec's average bit rate.
    virtual VideoEncoding CurrentVideoEncoding(const QString &codecId) const = 0;

    /// Starts or stops the camera's preview, drawn into a native window the
    /// stack makes (PreviewWindow, reported by previewWindowChanged).
    virtual void SetPreview(bool on) = 0;
    virtual bool IsPreviewOn() const = 0;
    /// The preview's native window (0: none, or not made yet).
    virtual quintptr PreviewWindow() const = 0;

    // Cameras
    /// The cameras by name, in the stack's order (its static-image camera among them).
    virtual QStringList Cameras() const = 0;
    /// Chooses the camera by name (empty: the stack's first); false when there is no such camera.
    virtual bool SetCamera(const QString &name) = 0;
    virtual QString Camera() const = 0;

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
    /// The native window of the call's incoming video appeared, changed or went
    /// (CallVideoWindow); also once the call's streams run again (after a
    /// re-INVITE), as they may draw into a new window with the old one's id.
    void videoWindowChanged(int callId);
    /// The preview's native window appeared, changed or went (PreviewWindow).
    void previewWindowChanged();

protected:
    explicit SipStack(QObject *parent = nullptr);
};
