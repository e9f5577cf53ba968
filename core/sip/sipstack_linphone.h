#pragma once

#include "core/sip/sipdatagramgate.h"
#include "core/sip/sipstack.h"

// Qt
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QList>
#include <QString>
#include <QTimer>

struct _LinphoneAccount;
struct _LinphoneCall;
struct _LinphoneCore;
struct _LinphoneCoreCbs;
class QSocketNotifier;

/// The SIP stack on liblinphone, in the stack's module (libtavelo_sipstack):
/// one core, driven on the thread that started it (every callback arrives
/// there, inside Iterate), at a pace that follows what is under way (20 ms
/// with a call, a few seconds when idle) and whenever its sockets have
/// something to read. Its keep-alives are its own (sipstack_keepalive.cpp):
/// they go to the registrar only, at their period whatever the pace.
class LinphoneSipStack final : public SipStack
{
public:
    explicit LinphoneSipStack(QObject *parent = nullptr);
    ~LinphoneSipStack() override; // stops the stack

    /// The library's version text.
    static QString LibraryVersion();
    /// The level of the stack's lines that reach the SIP channel (one for every core of the process).
    static void SetLogLevel(int level);
    /// Makes what every core of the run shares (the library's factory, its
    /// log service, the certificate check, the media library's SRTP set-up)
    /// once; any thread, before the first core is made.
    static void PrepareFactory();

    bool Start(const Config &config, QString *errorText) override;
    void Stop() override;
    bool IsRunning() const override { return m_core != nullptr; }
    int LocalPort() const override;
    void Iterate() override;
    int AddAccount(const QString &identity, const QString &server, const QString &user, const QString &password,
                   int expires, int keepAlive, const QString &contactParameters) override;
    bool RefreshRegistration(int accountId) override;
    QList<int> Accounts() const override;
    bool AccountInfo(int accountId, QString *uri, int *statusCode, QString *statusText) const override;
    int MakeCall(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers,
                 bool video, DialError *error) override;
    bool Answer(int callId, int code, bool video) override;
    bool Hangup(int callId) override;
    bool Hold(int callId) override;
    bool Resume(int callId) override;
    bool Transfer(int callId, const QString &uri) override;
    bool TransferToCall(int callId, int otherCallId) override;
    bool SendDtmf(int callId, const QString &digits) override;
    QString PendingDtmf(int callId) const override { return m_pendingDtmf.value(callId); }
    bool SendingDtmf(int callId) const override
    {
        return m_pendingDtmf.contains(callId) || m_infoKeys.contains(callId);
    }
    bool SetVideoSend(int callId, bool send) override;
    bool Conference(const QList<int> &callIds) override;
    QList<int> Calls() const override;
    bool HasCall(int callId) const override { return m_calls.contains(callId); }
    CallInfo GetCallInfo(int callId) const override;
    quintptr CallVideoWindow(int callId) const override;
    QString RemoteHeader(int callId, const QString &name) const override;
    void SetMicLevel(double level) override;
    double MicLevel() const override;
    void SetSpeakerLevel(double level) override;
    void SetMicMuted(bool muted) override;
    bool IsMicMuted() const override;
    QList<AudioDevice> AudioDevices() const override;
    bool SetAudioDevices(const QString &capture, const QString &playback) override;
    bool CurrentAudioDevices(int *capture, int *playback) const override;
    void ReloadAudioDevices() override;
    void SendSilence(bool on) override;
    bool IsSendingSilence() const override { return m_sendingSilence; }
    QList<std::pair<QString, int>> AudioCodecs() const override;
    void SetAudioCodecPriorities(const QHash<QString, int> &priorities) override;
    QList<std::pair<QString, int>> VideoCodecs() const override;
    void SetVideoCodecPriorities(const QHash<QString, int> &priorities) override;
    void SetVideoEncoding(const QString &codecId, const VideoEncoding &encoding) override;
    VideoEncoding CurrentVideoEncoding(const QString &codecId) const override;
    void SetPreview(bool on) override;
    bool IsPreviewOn() const override;
    quintptr PreviewWindow() const override;
    QStringList Cameras() const override;
    bool SetCamera(const QString &name) override;
    QString Camera() const override;

    /// Reads a record of the transport written while this stack turns on
    /// this thread (where the REGISTER went tells where keep-alives go).
    void NoteTransportRecord(const char *record);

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
    /// Drops the datagrams at the head of the socket's queue that the gate
    /// refuses (the transport would read them one a turn); false when the
    /// socket is left with nothing for the transport to read.
    bool GateDatagrams(int fd, int maxDrops);
    /// Logs how many datagrams the gate dropped, at most once a minute.
    void ReportDropped();
    /// Tells the gate where the calls came from.
    void UpdateCallSources();
    /// Watches the sockets again whose second of turns is over.
    void ResumeSockets();

    // Keep-alives and the transport's channels (sipstack_keepalive.cpp).
    /// Sends a keep-alive to the registrar from the signalling socket.
    void SendKeepAlive();
    /// Sets how long the transport keeps a channel nothing was sent or
    /// received on: a little longer than the registration's period, so that
    /// the registrar's channel stays (its REGISTER renews it) and a channel
    /// a stranger opened goes soon after its transaction.
    void BoundChannelLife();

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
        /// A datagram socket (UDP signalling), not a stream.
        bool datagram = false;
    };
    QHash<int, SocketWatch> m_sockets;
    /// Watches paused sockets again once their second is over.
    QTimer m_resumeTimer;
    /// What the signalling socket lets through to the transport.
    SipDatagramGate m_gate;
    /// Datagrams the gate dropped since the last report, by verdict.
    QHash<int, int> m_dropped;
    qint64 m_droppedReportMs = 0;
    /// The turn about to run was asked for by a datagram socket whose head the gate passed.
    bool m_headJudged = false;
    /// The last turn ended with calls (their sources are told the gate once more when they went).
    bool m_hadCalls = false;
    /// Sends the keep-alives of an account that has them.
    QTimer m_keepAliveTimer;
    /// Where they go: the address the transport sent the REGISTER to (port 0: not known yet).
    QHostAddress m_keepAliveHost;
    int m_keepAlivePort = 0;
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
    /// The calls the far end asked to hand on, until they run again (CallInfo::followsTransfer).
    QSet<int> m_referred;
    QHash<int, int> m_lastCode;
    QHash<int, _LinphoneAccount *> m_accounts;
    /// The priorities last given for each codec id (the stack itself keeps only the order).
    QHash<QString, int> m_audioPriorities;
    QHash<QString, int> m_videoPriorities;
    QHash<QString, VideoEncoding> m_videoEncodings;
    /// The video window last reported for each call.
    QHash<int, quintptr> m_videoWindows;
    /// Calls whose window is reported again after the turn (their streams
    /// run again and may draw into a new window with the old one's id).
    QSet<int> m_videoWindowsToReport;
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
