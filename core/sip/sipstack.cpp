#include "core/sip/sipstack_linphone.h"

#include "core/base/diagnosticlog.h"
#include "core/base/privatefiles.h"
#include "core/sip/sipkeymasking.h"
#include "core/sip/siptraffic.h"
#include "core/sip/sipstack_shared.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QtMath>

// liblinphone
#include <linphone/api/c-account-params.h>
#include <linphone/api/c-account.h>
#include <linphone/api/c-address.h>
#include <linphone/api/c-audio-device.h>
#include <linphone/api/c-auth-info.h>
#include <linphone/api/c-call-stats.h>
#include <linphone/core.h>
#include <linphone/factory.h>
#include <linphone/logging.h>
#include <linphone/lpconfig.h>

// The media library below it.
#include <mediastreamer2/msfactory.h>

// The transport layer below it: its certificate check and its log domains.
#include <bctoolbox/crypto.h>
#include <bctoolbox/logging.h>
#include <belle-sip/auth-helper.h>

// std
#include <atomic>
#include <cstring>
#include <mutex>

using namespace SipStackDetail;

namespace {

/// Pause between two digits sent on a call.
constexpr int kDtmfGapMs = 250;
/// Longer than any PBX lets a call ring (a day): ringing ends with the caller.
constexpr int kIncomingCallTimeoutS = 24 * 60 * 60;

// The stack's log service is one per process; its lines go to the SIP channel.
std::atomic<int> g_logLevel{3};

void LogWritten(LinphoneLoggingService *, const char *domain, LinphoneLogLevel level, const char *message)
{
    // The transport's record of what it received tells where requests came from.
    if (level == LinphoneLogLevelMessage && domain && std::strcmp(domain, "belle-sip") == 0) {
        SipTraffic::instance().Note(message);
        if (LinphoneSipStack *stack = t_turningStack)
            stack->NoteTransportRecord(message);
    }
    const int wanted = g_logLevel.load();
    int rank = 5;
    switch (level) {
    case LinphoneLogLevelFatal:
    case LinphoneLogLevelError:
        rank = 1;
        break;
    case LinphoneLogLevelWarning:
        rank = 2;
        break;
    case LinphoneLogLevelMessage:
        rank = 3;
        break;
    case LinphoneLogLevelTrace:
        rank = 4;
        break;
    default:
        rank = 5;
        break;
    }
    // A session description's SRTP keys never reach the log.
    if (rank <= wanted)
        LogSIP(MaskSrtpKeys(Text(message)));
}

void InstallLogging(int level)
{
    static std::once_flag once;
    g_logLevel.store(level);
    std::call_once(once, [] {
        LinphoneLoggingService *service = linphone_logging_service_get();
        LinphoneLoggingServiceCbs *cbs = linphone_logging_service_get_callbacks(service);
        linphone_logging_service_cbs_set_log_message_written(cbs, LogWritten);
        // Everything reaches the callback; the level above filters.
        linphone_logging_service_set_log_level_mask(
            service, LinphoneLogLevelMessage | LinphoneLogLevelWarning | LinphoneLogLevelError | LinphoneLogLevelFatal);
        // The transport's records of received messages are always wanted (SipTraffic).
        bctbx_set_log_level_mask("belle-sip", BCTBX_LOG_MESSAGE | BCTBX_LOG_WARNING | BCTBX_LOG_ERROR |
                                                  BCTBX_LOG_FATAL);
    });
}

} // namespace

namespace SipStackDetail {

thread_local LinphoneSipStack *t_turningStack = nullptr;

// The registrar's address when the softphone reaches it by IP: the transport
// below the stack compares only host names (the certificate's DNS names and
// common name), so a certificate naming the IP in its subject alternative
// names would fail. This check accepts exactly that case: every other fault
// of the certificate (issuer not trusted, expired, wrong name) still fails.
QMutex g_registrarIpMutex;
QHostAddress g_registrarIp;

} // namespace SipStackDetail

namespace {

int VerifyCertificate(unsigned char *der, int length, int depth, uint32_t *flags)
{
    if (!flags || depth != 0 || !(*flags & BCTBX_CERTIFICATE_VERIFY_BADCERT_CN_MISMATCH) || !der || length <= 0)
        return 0;
    QHostAddress expected;
    {
        QMutexLocker lock(&g_registrarIpMutex);
        expected = g_registrarIp;
    }
    if (expected.isNull())
        return 0;
    const QSslCertificate certificate(QByteArray(reinterpret_cast<const char *>(der), length), QSsl::Der);
    const auto names = certificate.subjectAlternativeNames();
    for (auto it = names.constFind(QSsl::IpAddressEntry); it != names.constEnd() && it.key() == QSsl::IpAddressEntry;
         ++it) {
        if (QHostAddress(it.value()).isEqual(expected, QHostAddress::ConvertV4MappedToIPv4)) {
            bctbx_x509_certificate_unset_flag(flags, BCTBX_CERTIFICATE_VERIFY_BADCERT_CN_MISMATCH);
            break;
        }
    }
    return 0;
}

void InstallCertificateCheck()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        belle_sip_tls_set_verify_error_cb(reinterpret_cast<void *>(&VerifyCertificate));
        QT_WARNING_POP
    });
}

} // namespace

namespace SipStackDetail {

int InviteState(LinphoneCallState state)
{
    switch (state) {
    case LinphoneCallStateIdle:
        return 0;
    case LinphoneCallStateOutgoingInit:
    case LinphoneCallStateOutgoingProgress:
        return 1;
    case LinphoneCallStateIncomingReceived:
    case LinphoneCallStatePushIncomingReceived:
        return 2;
    case LinphoneCallStateOutgoingRinging:
    case LinphoneCallStateOutgoingEarlyMedia:
    case LinphoneCallStateIncomingEarlyMedia:
    case LinphoneCallStateEarlyUpdatedByRemote:
    case LinphoneCallStateEarlyUpdating:
        return 3;
    case LinphoneCallStateConnected:
    case LinphoneCallStateStreamsRunning:
    case LinphoneCallStatePausing:
    case LinphoneCallStatePaused:
    case LinphoneCallStateResuming:
    case LinphoneCallStateReferred:
    case LinphoneCallStatePausedByRemote:
    case LinphoneCallStateUpdatedByRemote:
    case LinphoneCallStateUpdating:
        return 5;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd:
    case LinphoneCallStateReleased:
        return 6;
    }
    return 0;
}

QString CodecId(const LinphonePayloadType *type)
{
    return QStringLiteral("%1/%2/%3")
        .arg(Text(linphone_payload_type_get_mime_type(type)))
        .arg(linphone_payload_type_get_clock_rate(type))
        .arg(qMax(1, linphone_payload_type_get_channels(type)));
}

} // namespace SipStackDetail

namespace {

int MediaState(LinphoneCallState state, int previous)
{
    switch (state) {
    case LinphoneCallStateStreamsRunning:
        return 1;
    case LinphoneCallStatePaused:
        // Held once the far end accepted the hold (Pausing keeps the previous state).
        return 2;
    case LinphoneCallStatePausedByRemote:
        return 3;
    case LinphoneCallStateError:
    case LinphoneCallStateEnd:
    case LinphoneCallStateReleased:
        return 0;
    default:
        return previous;
    }
}

/// Removes a settings file of the stack from the folder: settings live in
/// memory now, and a file an earlier version wrote may hold credentials.
void RemoveStoredSettings(const QString &folder)
{
    for (const char *name : {"linphonerc", "linphonerc.tmp"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFile::exists(path) && !QFile::remove(path))
            LogSIP(QStringLiteral("Could not remove %1").arg(path));
    }
}

} // namespace


// The callbacks of the core, which all arrive inside Iterate on the stack's thread.
struct SipStackCallbacks
{
    static LinphoneSipStack *Stack(LinphoneCore *core)
    {
        LinphoneCoreCbs *cbs = linphone_core_get_current_callbacks(core);
        return cbs ? static_cast<LinphoneSipStack *>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
    }

    static void CallState(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state, const char *message)
    {
        LinphoneSipStack *stack = Stack(core);
        if (!stack)
            return;
        int id = stack->IdOfCall(call);
        if (id < 0) {
            if (state == LinphoneCallStateReleased || state == LinphoneCallStateEnd || state == LinphoneCallStateError)
                return;
            id = stack->AddCall(call);
            if (state == LinphoneCallStateIncomingReceived) {
                // One account: the core's default one receives every call.
                stack->m_lastInviteState.insert(id, 2);
                emit stack->incomingCall(stack->IdOfAccount(linphone_core_get_default_account(core)), id);
                return;
            }
        }
        Q_UNUSED(message)
        int &code = stack->m_lastCode[id];
        const int previousCode = code;
        if (state == LinphoneCallStateOutgoingRinging || state == LinphoneCallStateOutgoingEarlyMedia) {
            // The stack reports 180 and 183 alike; the transport saw which it was.
            const LinphoneCallLog *log = linphone_call_get_call_log(call);
            const int seen =
                log ? SipTraffic::instance().ProvisionalStatus(Text(linphone_call_log_get_call_id(log))) : 0;
            code = seen > 100 && seen < 200 ? seen : 180;
        } else if (state == LinphoneCallStateConnected)
            code = 200;
        else if (state == LinphoneCallStateError || state == LinphoneCallStateEnd) {
            const LinphoneErrorInfo *info = linphone_call_get_error_info(call);
            const int reported = info ? linphone_error_info_get_protocol_code(info) : 0;
            if (reported > 0)
                code = reported;
            else if (state == LinphoneCallStateEnd)
                code = 200;
        }

        const int previousMedia = stack->m_lastMediaState.value(id, 0);
        const int media = MediaState(state, previousMedia);
        const int invite = InviteState(state);
        const int previousInvite = stack->m_lastInviteState.value(id, -1);
        stack->m_lastMediaState.insert(id, media);
        stack->m_lastInviteState.insert(id, invite);
        // Asked to hand the call on, the core holds it while it calls the
        // target; when that fails it resumes the call, which runs again.
        if (state == LinphoneCallStateReferred)
            stack->m_referred.insert(id);
        else if (state == LinphoneCallStateStreamsRunning && previousMedia == 2)
            stack->m_referred.remove(id);

        if (state == LinphoneCallStateReleased) {
            stack->m_calls.remove(id);
            stack->m_lastMediaState.remove(id);
            stack->m_lastInviteState.remove(id);
            stack->m_referred.remove(id);
            stack->m_lastCode.remove(id);
            stack->m_videoWindows.remove(id);
            stack->m_videoWindowsToReport.remove(id);
            stack->m_pendingDtmf.remove(id);
            stack->m_infoKeys.remove(id);
            linphone_call_set_user_data(call, nullptr);
            linphone_call_unref(call);
            return;
        }
        // Running streams may be new ones (after a re-INVITE) drawing into a
        // new window, whose id may be the old one's: the window is reported
        // afresh once the turn is over, also when it went.
        if (state == LinphoneCallStateStreamsRunning && stack->m_videoWindows.contains(id))
            stack->m_videoWindowsToReport.insert(id);
        if (invite != previousInvite || state == LinphoneCallStateOutgoingRinging || code != previousCode)
            emit stack->callStateChanged(id);
        if (media != previousMedia && stack->m_calls.contains(id))
            emit stack->mediaStateChanged(id);
    }

    static void Registration(LinphoneCore *core, LinphoneAccount *account, LinphoneRegistrationState state,
                             const char *message)
    {
        Q_UNUSED(message)
        LinphoneSipStack *stack = Stack(core);
        if (!stack || state == LinphoneRegistrationProgress || state == LinphoneRegistrationNone)
            return;
        const int id = stack->IdOfAccount(account);
        if (id >= 0)
            emit stack->registrationStateChanged(id);
    }

    static void TransferState(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state)
    {
        LinphoneSipStack *stack = Stack(core);
        if (!stack)
            return;
        const int id = stack->IdOfCall(call);
        if (id < 0)
            return;
        int code = 100;
        switch (state) {
        case LinphoneCallStateOutgoingRinging:
        case LinphoneCallStateOutgoingEarlyMedia:
            code = 180;
            break;
        case LinphoneCallStateConnected:
        case LinphoneCallStateStreamsRunning:
            code = 200;
            break;
        case LinphoneCallStateError:
            code = 500;
            break;
        case LinphoneCallStateEnd:
            // The transfer target went away before it answered.
            code = 487;
            break;
        default:
            code = 100;
            break;
        }
        emit stack->transferStatus(id, code);
    }

    static void Dtmf(LinphoneCore *core, LinphoneCall *call, int dtmf)
    {
        LinphoneSipStack *stack = Stack(core);
        if (!stack)
            return;
        const int id = stack->IdOfCall(call);
        if (id >= 0)
            emit stack->dtmfReceived(id, QChar(dtmf));
    }
};

LinphoneSipStack::LinphoneSipStack(QObject *parent)
    : SipStack(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LinphoneSipStack::Iterate);
    m_clock.start();
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, &LinphoneSipStack::ResumeSockets);
    m_keepAliveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &LinphoneSipStack::SendKeepAlive);
    m_dtmfTimer.setSingleShot(true);
    m_dtmfTimer.setInterval(kDtmfGapMs);
    connect(&m_dtmfTimer, &QTimer::timeout, this, [this] {
        if (!m_pendingDtmf.isEmpty() || !m_infoKeys.isEmpty())
            SendNextDtmf();
    });
}

LinphoneSipStack::~LinphoneSipStack()
{
    Stop();
}

bool LinphoneSipStack::Start(const Config &config, QString *errorText)
{
    if (m_core)
        return true;
    m_config = config;
    InstallLogging(config.logLevel);

    // Every file of the stack lives in the data folder given. Its settings
    // live in memory only: the stack would otherwise keep the account's
    // credentials in its configuration file. A file left by an earlier
    // version goes (it may hold them).
    if (config.dataFolder.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no data folder");
        return false;
    }
    MakePrivateFolder(config.dataFolder);
    const QString folder = QDir(config.dataFolder).absolutePath();
    RemoveStoredSettings(folder);
    // The stack's databases are the user's alone from their first byte.
    for (const char *name : {"linphone.db", "call-history.db", "friends.db", "zrtp-secrets.db"})
        EnsurePrivateFile(folder + QLatin1Char('/') + QLatin1String(name));
    InstallCertificateCheck();
    LinphoneConfig *settings = linphone_config_new(nullptr);
    if (!config.bindAddress.isEmpty()) {
        const QByteArray bind = Utf8(config.bindAddress);
        linphone_config_set_string(settings, "sip", "bind_address", bind.constData());
        linphone_config_set_int(settings, "sip", "guess_hostname", 0);
        linphone_config_set_string(settings, "rtp", "bind_address", bind.constData());
    }
    linphone_config_set_int(settings, "sip", "use_rfc2833", config.dtmfInfo ? 0 : 1);
    linphone_config_set_int(settings, "sip", "use_info", config.dtmfInfo ? 1 : 0);
    // A second call of the same caller rings like any other (call waiting):
    // the stack would refuse it as a duplicate.
    linphone_config_set_int(settings, "sip", "reject_duplicated_calls", 0);
    linphone_config_set_string(settings, "storage", "uri", Utf8(folder + QStringLiteral("/linphone.db")).constData());
    linphone_config_set_int(settings, "misc", "max_calls", qMax(1, config.maxCalls));
    // The conference event package stays off: a conference hosted here
    // serves no events (a participant's SUBSCRIBE to it is refused), and the
    // stack subscribes to a far end's only when asked to.
    linphone_config_set_int(settings, "misc", "conference_event_log_enabled", config.conferenceEvents ? 1 : 0);

    LinphoneFactory *factory = linphone_factory_get();
    m_core = linphone_factory_create_core_with_config_3(factory, settings, nullptr);
    linphone_config_unref(settings);
    if (!m_core) {
        if (errorText)
            *errorText = QStringLiteral("the SIP core could not be made");
        return false;
    }
    m_cbs = linphone_factory_create_core_cbs(factory);
    linphone_core_cbs_set_user_data(m_cbs, this);
    linphone_core_cbs_set_call_state_changed(m_cbs, SipStackCallbacks::CallState);
    linphone_core_cbs_set_account_registration_state_changed(m_cbs, SipStackCallbacks::Registration);
    linphone_core_cbs_set_transfer_state_changed(m_cbs, SipStackCallbacks::TransferState);
    linphone_core_cbs_set_dtmf_received(m_cbs, SipStackCallbacks::Dtmf);
    linphone_core_add_callbacks(m_core, m_cbs);

    linphone_core_set_call_logs_database_path(m_core, Utf8(folder + QStringLiteral("/call-history.db")).constData());
    linphone_core_set_friends_database_path(m_core, Utf8(folder + QStringLiteral("/friends.db")).constData());
    linphone_core_set_zrtp_secrets_file(m_core, Utf8(folder + QStringLiteral("/zrtp-secrets.db")).constData());
    linphone_core_set_record_file(m_core, Utf8(folder + QStringLiteral("/recorded.wav")).constData());
    // Without a version the name is the whole User-Agent.
    linphone_core_set_user_agent(m_core, Utf8(config.userAgentName).constData(),
                                 config.userAgentVersion.isEmpty() ? nullptr
                                                                   : Utf8(config.userAgentVersion).constData());
    if (!config.bindAddress.isEmpty()) {
        linphone_core_set_guess_hostname(m_core, FALSE);
        linphone_core_set_primary_contact(
            m_core, Utf8(QStringLiteral("sip:tavelo@%1").arg(config.bindAddress)).constData());
    }
    // The softphone answers 180 itself (or 486, or 200 at once).
    linphone_core_enable_auto_send_ringing(m_core, FALSE);
    linphone_core_enable_ipv6(m_core, FALSE);
    linphone_core_set_ring(m_core, nullptr);
    linphone_core_set_ringback(m_core, nullptr);
    if (config.video) {
        // Each call says whether it carries video: nothing adds video to a
        // call by itself, and a far end's offer to add it later is answered
        // without video.
        LinphoneVideoActivationPolicy *policy = linphone_factory_create_video_activation_policy(factory);
        linphone_video_activation_policy_set_automatically_initiate(policy, FALSE);
        linphone_video_activation_policy_set_automatically_accept(policy, FALSE);
        linphone_core_set_video_activation_policy(m_core, policy);
        linphone_video_activation_policy_unref(policy);
        if (!config.videoDisplay.isEmpty())
            linphone_core_set_video_display_filter(m_core, Utf8(config.videoDisplay).constData());
        // The display makes a window of its own for each call's video and
        // for the preview; the local picture is not drawn into a call's.
        linphone_core_set_native_video_window_id(m_core, LINPHONE_VIDEO_DISPLAY_AUTO);
        linphone_core_set_native_preview_window_id(m_core, LINPHONE_VIDEO_DISPLAY_AUTO);
        linphone_core_enable_self_view(m_core, FALSE);
        linphone_core_enable_video_preview(m_core, FALSE);
        const char *picture = linphone_core_get_static_picture(m_core);
        if (!picture || !QFile::exists(Text(picture))) {
            // The static-image camera's picture as the media library installs it.
            const QString installed = QStringLiteral("/usr/share/mediastreamer2/images/nowebcamCIF.jpg");
            if (QFile::exists(installed))
                linphone_core_set_static_picture(m_core, Utf8(installed).constData());
        }
    }
    // Media ports of the system's choice: another stack on this machine (a
    // second client, a far end in the same process) never gets our streams.
    linphone_core_set_audio_port(m_core, -1);
    linphone_core_set_video_port(m_core, -1);
    linphone_core_enable_video_capture(m_core, config.video ? TRUE : FALSE);
    linphone_core_enable_video_display(m_core, config.video ? TRUE : FALSE);
    linphone_core_set_max_calls(m_core, qMax(1, config.maxCalls));
    // The stack declines an unanswered incoming call after its own time-out
    // (30 s by default) with 486 Busy here: the caller hears busy although
    // nobody declined. A call rings until the caller or the PBX gives up.
    linphone_core_set_inc_timeout(m_core, kIncomingCallTimeoutS);
    linphone_core_set_use_info_for_dtmf(m_core, config.dtmfInfo ? TRUE : FALSE);
    linphone_core_set_use_rfc2833_for_dtmf(m_core, config.dtmfInfo ? FALSE : TRUE);
    if (config.soundFiles) {
        // Silence goes out, as from a quiet microphone: the far end hears the media run.
        linphone_core_set_use_files(m_core, TRUE);
        const QString silence = SilenceFile();
        linphone_core_set_play_file(m_core, silence.isEmpty() ? nullptr : Utf8(silence).constData());
    }
    if (config.qos) {
        linphone_core_set_sip_dscp(m_core, 0x1a); // AF31, call signalling
        linphone_core_set_audio_dscp(m_core, 0x2e); // EF, voice
    }

    LinphoneTransports *transports = linphone_factory_create_transports(factory);
    const int port = config.localPort > 0 ? config.localPort : LC_SIP_TRANSPORT_RANDOM;
    linphone_transports_set_udp_port(transports, config.tls ? LC_SIP_TRANSPORT_DISABLED : port);
    linphone_transports_set_tcp_port(transports, LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_tls_port(transports, config.tls ? port : LC_SIP_TRANSPORT_DISABLED);
    linphone_transports_set_dtls_port(transports, LC_SIP_TRANSPORT_DISABLED);
    const LinphoneStatus transportStatus = linphone_core_set_transports(m_core, transports);
    linphone_transports_unref(transports);
    if (config.tls) {
        if (!config.caFile.isEmpty())
            linphone_core_set_root_ca(m_core, Utf8(config.caFile).constData());
        linphone_core_verify_server_certificates(m_core, TRUE);
        linphone_core_verify_server_cn(m_core, TRUE);
    }
    if (config.srtpMandatory) {
        linphone_core_set_media_encryption(m_core, LinphoneMediaEncryptionSRTP);
        linphone_core_set_media_encryption_mandatory(m_core, TRUE);
    } else {
        linphone_core_set_media_encryption(m_core, LinphoneMediaEncryptionNone);
        linphone_core_set_media_encryption_mandatory(m_core, FALSE);
    }
    if (transportStatus != 0) {
        if (errorText)
            *errorText = QStringLiteral("status %1").arg(transportStatus);
        Stop();
        return false;
    }
    if (linphone_core_start(m_core) != 0 || linphone_core_get_global_state(m_core) != LinphoneGlobalOn) {
        if (errorText)
            *errorText = QStringLiteral("the SIP core did not start");
        Stop();
        return false;
    }
    m_stopping = false;
    WatchSockets(nullptr);
    Wake();
    return true;
}

void LinphoneSipStack::Stop()
{
    if (!m_core)
        return;
    m_timer.stop();
    m_keepAliveTimer.stop();
    m_keepAliveHost.clear();
    m_keepAlivePort = 0;
    StopWatchingSockets();
    m_turnAgain = false;
    m_stopping = true;
    // Every call ends first; the core then says good-bye to the registrar
    // while it stops. Everything happens on this thread, so no callback
    // thread can be left waiting for it.
    linphone_core_terminate_all_calls(m_core);
    linphone_core_stop(m_core);
    linphone_core_remove_callbacks(m_core, m_cbs);
    for (LinphoneCall *call : qAsConst(m_calls)) {
        linphone_call_set_user_data(call, nullptr);
        linphone_call_unref(call);
    }
    m_calls.clear();
    m_lastMediaState.clear();
    m_lastInviteState.clear();
    m_lastCode.clear();
    m_videoWindows.clear();
    m_videoWindowsToReport.clear();
    m_pendingDtmf.clear();
    m_infoKeys.clear();
    m_chosenCapture.clear();
    m_chosenPlayback.clear();
    m_sendingSilence = false;
    m_dtmfTimer.stop();
    m_previewWindow = 0;
    for (LinphoneAccount *account : qAsConst(m_accounts))
        linphone_account_unref(account);
    m_accounts.clear();
    linphone_core_cbs_unref(m_cbs);
    m_cbs = nullptr;
    linphone_core_unref(m_core);
    m_core = nullptr;
    m_stopping = false;
    if (m_registrarIp) {
        QMutexLocker lock(&g_registrarIpMutex);
        g_registrarIp.clear();
        m_registrarIp = false;
    }
    if (!m_config.dataFolder.isEmpty())
        RemoveStoredSettings(QDir(m_config.dataFolder).absolutePath());
}

void LinphoneSipStack::SetLogLevel(int level)
{
    g_logLevel.store(level);
}

void LinphoneSipStack::PrepareFactory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InstallLogging(g_logLevel.load());
        InstallCertificateCheck();
        linphone_factory_get();
        // Each core makes a media factory of its own, and the first media
        // factory alive sets up SRTP (its ciphers' self-tests) and the
        // crypto library under it, which the last one to go tears down
        // again: about 25 ms of every login's softphone start. One factory
        // held for the run keeps them set up; it holds no device open.
        static MSFactory *const kept = ms_factory_new_with_voip();
        Q_UNUSED(kept)
    });
}

int LinphoneSipStack::LocalPort() const
{
    if (!m_core)
        return 0;
    LinphoneTransports *used = linphone_core_get_transports_used(m_core);
    const int port = m_config.tls ? linphone_transports_get_tls_port(used) : linphone_transports_get_udp_port(used);
    linphone_transports_unref(used);
    return port;
}

void LinphoneSipStack::WatchVideoWindows()
{
    const quintptr preview = PreviewWindow();
    if (preview != m_previewWindow) {
        m_previewWindow = preview;
        emit previewWindowChanged();
        if (!m_core)
            return;
    }
    // The display makes a call's window once its video runs, on the media
    // thread, and drops it when the video stops; a look after every turn of
    // the stack reports it within one turn.
    const QList<int> ids = m_calls.keys();
    for (int id : ids) {
        const quintptr window = CallVideoWindow(id);
        const bool toReport = m_videoWindowsToReport.remove(id);
        if (window == m_videoWindows.value(id, 0) && !toReport)
            continue;
        if (window)
            m_videoWindows.insert(id, window);
        else
            m_videoWindows.remove(id);
        emit videoWindowChanged(id);
        if (!m_core)
            return;
    }
}

QString LinphoneSipStack::LibraryVersion()
{
    return Text(linphone_core_get_version());
}
