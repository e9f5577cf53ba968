#include "core/sip/sipstack.h"

#include "core/base/diagnosticlog.h"
#include "core/base/privatefiles.h"
#include "core/sip/siptraffic.h"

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

// The transport layer below it: its certificate check and its log domains.
#include <bctoolbox/crypto.h>
#include <bctoolbox/logging.h>
#include <belle-sip/auth-helper.h>

// std
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

/// The stack's pace while it has a call, and without one.
constexpr int kIterateIntervalMs = 20;
constexpr int kIdleIntervalMs = 200;
/// Pause between two digits sent on a call.
constexpr int kDtmfGapMs = 250;
/// Longer than any PBX lets a call ring (a day): ringing ends with the caller.
constexpr int kIncomingCallTimeoutS = 24 * 60 * 60;

QString Text(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

// The stack's log service is one per process; its lines go to the SIP channel.
std::atomic<int> g_logLevel{3};

void LogWritten(LinphoneLoggingService *, const char *domain, LinphoneLogLevel level, const char *message)
{
    // The transport's record of what it received tells where requests came from.
    if (level == LinphoneLogLevelMessage && domain && std::strcmp(domain, "belle-sip") == 0)
        SipTraffic::instance().Note(message);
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
    if (rank <= wanted)
        LogSIP(Text(message));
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

// The registrar's address when the softphone reaches it by IP: the transport
// below the stack compares only host names (the certificate's DNS names and
// common name), so a certificate naming the IP in its subject alternative
// names would fail. This check accepts exactly that case: every other fault
// of the certificate (issuer not trusted, expired, wrong name) still fails.
QMutex g_registrarIpMutex;
QHostAddress g_registrarIp;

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

QString CodecId(const LinphonePayloadType *type)
{
    return QStringLiteral("%1/%2/%3")
        .arg(Text(linphone_payload_type_get_mime_type(type)))
        .arg(linphone_payload_type_get_clock_rate(type))
        .arg(qMax(1, linphone_payload_type_get_channels(type)));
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

float Decibels(double factor)
{
    if (factor <= 0.0)
        return -100.0F;
    return static_cast<float>(20.0 * std::log10(factor));
}

} // namespace

// The callbacks of the core, which all arrive inside Iterate on the stack's thread.
struct SipStackCallbacks
{
    static SipStack *Stack(LinphoneCore *core)
    {
        LinphoneCoreCbs *cbs = linphone_core_get_current_callbacks(core);
        return cbs ? static_cast<SipStack *>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
    }

    static void CallState(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state, const char *message)
    {
        SipStack *stack = Stack(core);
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

        if (state == LinphoneCallStateReleased) {
            stack->m_calls.remove(id);
            stack->m_lastMediaState.remove(id);
            stack->m_lastInviteState.remove(id);
            stack->m_lastCode.remove(id);
            stack->m_videoWindows.remove(id);
            stack->m_pendingDtmf.remove(id);
            stack->m_infoKeys.remove(id);
            linphone_call_set_user_data(call, nullptr);
            linphone_call_unref(call);
            return;
        }
        if (invite != previousInvite || state == LinphoneCallStateOutgoingRinging || code != previousCode)
            emit stack->callStateChanged(id);
        if (media != previousMedia && stack->m_calls.contains(id))
            emit stack->mediaStateChanged(id);
    }

    static void Registration(LinphoneCore *core, LinphoneAccount *account, LinphoneRegistrationState state,
                             const char *message)
    {
        Q_UNUSED(message)
        SipStack *stack = Stack(core);
        if (!stack || state == LinphoneRegistrationProgress || state == LinphoneRegistrationNone)
            return;
        const int id = stack->IdOfAccount(account);
        if (id >= 0)
            emit stack->registrationStateChanged(id);
    }

    static void TransferState(LinphoneCore *core, LinphoneCall *call, LinphoneCallState state)
    {
        SipStack *stack = Stack(core);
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
        SipStack *stack = Stack(core);
        if (!stack)
            return;
        const int id = stack->IdOfCall(call);
        if (id >= 0)
            emit stack->dtmfReceived(id, QChar(dtmf));
    }
};

SipStack::SipStack(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kIterateIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SipStack::Iterate);
    m_dtmfTimer.setSingleShot(true);
    m_dtmfTimer.setInterval(kDtmfGapMs);
    connect(&m_dtmfTimer, &QTimer::timeout, this, [this] {
        if (!m_pendingDtmf.isEmpty() || !m_infoKeys.isEmpty())
            SendNextDtmf();
    });
}

SipStack::~SipStack()
{
    Stop();
}

bool SipStack::Start(const Config &config, QString *errorText)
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
    // The keep-alive period of the UDP transport (its switch is per account).
    linphone_config_set_int(settings, "sip", "keepalive_period", qMax(1, config.keepAliveSeconds) * 1000);
    linphone_config_set_string(settings, "storage", "uri", Utf8(folder + QStringLiteral("/linphone.db")).constData());
    linphone_config_set_int(settings, "misc", "max_calls", qMax(1, config.maxCalls));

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
    m_timer.start();
    return true;
}

void SipStack::Stop()
{
    if (!m_core)
        return;
    m_timer.stop();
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

void SipStack::SetLogLevel(int level)
{
    g_logLevel.store(level);
}

int SipStack::LocalPort() const
{
    if (!m_core)
        return 0;
    LinphoneTransports *used = linphone_core_get_transports_used(m_core);
    const int port = m_config.tls ? linphone_transports_get_tls_port(used) : linphone_transports_get_udp_port(used);
    linphone_transports_unref(used);
    return port;
}

void SipStack::Iterate()
{
    if (!m_core)
        return;
    linphone_core_iterate(m_core);
    if (m_config.video)
        WatchVideoWindows();
    if (!m_core)
        return;
    // The stack's own pace: every 20 ms while it has a call (its signalling,
    // media and ICE want that), slower without one, when all it has to do
    // is refresh the registration and send keep-alives, which have seconds
    // to spare. A call placed starts the fast pace at once (MakeCall); one
    // that comes in waits at most one slow step.
    const int interval = linphone_core_get_calls_nb(m_core) > 0 ? kIterateIntervalMs : kIdleIntervalMs;
    if (m_timer.interval() != interval)
        m_timer.setInterval(interval);
}

void SipStack::WatchVideoWindows()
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
        if (window == m_videoWindows.value(id, 0))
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

int SipStack::IdOfCall(LinphoneCall *call) const
{
    if (!call)
        return -1;
    const void *data = linphone_call_get_user_data(call);
    if (!data)
        return -1;
    const int id = static_cast<int>(reinterpret_cast<quintptr>(data)) - 1;
    return m_calls.value(id, nullptr) == call ? id : -1;
}

int SipStack::AddCall(LinphoneCall *call)
{
    const int id = m_nextCallId++;
    linphone_call_ref(call);
    linphone_call_set_user_data(call, reinterpret_cast<void *>(static_cast<quintptr>(id + 1)));
    m_calls.insert(id, call);
    return id;
}

int SipStack::IdOfAccount(LinphoneAccount *account) const
{
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        if (it.value() == account)
            return it.key();
    }
    return -1;
}

int SipStack::AddAccount(const QString &identity, const QString &server, const QString &user,
                         const QString &password, int expires, int keepAlive, const QString &contactParameters)
{
    if (!m_core)
        return -1;
    LinphoneAccountParams *params = linphone_core_create_account_params(m_core);
    LinphoneAddress *identityAddress = linphone_core_interpret_url(m_core, Utf8(identity).constData());
    LinphoneAddress *serverAddress = linphone_core_interpret_url(m_core, Utf8(server).constData());
    if (!identityAddress || !serverAddress) {
        if (identityAddress)
            linphone_address_unref(identityAddress);
        if (serverAddress)
            linphone_address_unref(serverAddress);
        linphone_account_params_unref(params);
        return -1;
    }
    // The REGISTER's Request-URI is made from the identity (without its
    // user): it names the registrar's transport too. From and To never
    // carry a port or transport with this stack.
    if (linphone_address_get_transport(serverAddress) != LinphoneTransportUdp)
        linphone_address_set_transport(identityAddress, linphone_address_get_transport(serverAddress));
    linphone_account_params_set_identity_address(params, identityAddress);
    linphone_account_params_set_server_address(params, serverAddress);
    // A registrar reached by IP is checked against the IPs its certificate names.
    const QHostAddress registrarIp(Text(linphone_address_get_domain(serverAddress)));
    if (!registrarIp.isNull()) {
        QMutexLocker lock(&g_registrarIpMutex);
        g_registrarIp = registrarIp;
        m_registrarIp = true;
    }
    linphone_address_unref(identityAddress);
    linphone_address_unref(serverAddress);
    linphone_account_params_set_expires(params, expires);
    linphone_account_params_enable_register(params, TRUE);
    // The registrar is the proxy of every request, so calls follow the
    // account's transport (TLS too) and in-dialog requests the record-route.
    linphone_account_params_enable_outbound_proxy(params, TRUE);
    linphone_account_params_enable_publish(params, FALSE);
    if (!contactParameters.isEmpty()) {
        QString parameters = contactParameters;
        if (parameters.startsWith(QLatin1Char(';')))
            parameters.remove(0, 1);
        linphone_account_params_set_contact_uri_parameters(params, Utf8(parameters).constData());
    }
    linphone_core_enable_keep_alive(m_core, keepAlive > 0 ? TRUE : FALSE);

    LinphoneAccount *account = linphone_core_create_account(m_core, params);
    linphone_account_params_unref(params);
    if (!account)
        return -1;
    LinphoneAuthInfo *auth = linphone_factory_create_auth_info(linphone_factory_get(), Utf8(user).constData(),
                                                               nullptr, Utf8(password).constData(), nullptr,
                                                               nullptr, nullptr);
    linphone_core_add_auth_info(m_core, auth);
    linphone_auth_info_unref(auth);
    if (linphone_core_add_account(m_core, account) != 0) {
        linphone_account_unref(account);
        return -1;
    }
    linphone_core_set_default_account(m_core, account);
    const int id = m_nextAccountId++;
    m_accounts.insert(id, account);
    return id;
}

bool SipStack::RefreshRegistration(int accountId)
{
    LinphoneAccount *account = m_accounts.value(accountId, nullptr);
    if (!account)
        return false;
    linphone_account_refresh_register(account);
    return true;
}

QList<int> SipStack::Accounts() const
{
    QList<int> ids = m_accounts.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool SipStack::AccountInfo(int accountId, QString *uri, int *statusCode, QString *statusText) const
{
    LinphoneAccount *account = m_accounts.value(accountId, nullptr);
    if (!account)
        return false;
    const LinphoneAccountParams *params = linphone_account_get_params(account);
    if (uri) {
        const LinphoneAddress *identity = linphone_account_params_get_identity_address(params);
        char *text = identity ? linphone_address_as_string_uri_only(identity) : nullptr;
        *uri = Text(text);
        bctbx_free(text);
    }
    int code = 0;
    QString phrase;
    switch (linphone_account_get_state(account)) {
    case LinphoneRegistrationOk:
        code = 200;
        phrase = QStringLiteral("OK");
        break;
    case LinphoneRegistrationFailed:
    case LinphoneRegistrationCleared: {
        const LinphoneErrorInfo *info = linphone_account_get_error_info(account);
        code = info ? linphone_error_info_get_protocol_code(info) : 0;
        phrase = info ? Text(linphone_error_info_get_phrase(info)) : QString();
        if (code <= 0) {
            // No final answer from the registrar (time-out, connection failed).
            code = 408;
            if (phrase.isEmpty())
                phrase = QStringLiteral("Request Timeout");
        }
        break;
    }
    default:
        code = 0;
        phrase = QStringLiteral("In Progress");
        break;
    }
    if (statusCode)
        *statusCode = code;
    if (statusText)
        *statusText = phrase;
    return true;
}

int SipStack::MakeCall(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers,
                       bool video, DialError *error)
{
    DialError failure;
    const int id = Dial(accountId, uri, headers, video, &failure);
    if (error)
        *error = failure;
    if (id < 0)
        LogSIP(QStringLiteral("The call to %1 could not be started: %2 (%3)").arg(uri, failure.text).arg(failure.code));
    return id;
}

int SipStack::Dial(int accountId, const QString &uri, const QList<std::pair<QString, QString>> &headers, bool video,
                   DialError *error)
{
    // The call goes out through the default account, the one account the softphone adds.
    Q_UNUSED(accountId)
    if (!m_core) {
        *error = {DialNotRunning, QStringLiteral("The SIP stack is not running")};
        return -1;
    }
    if (linphone_core_get_calls_nb(m_core) >= linphone_core_get_max_calls(m_core)) {
        *error = {DialTooManyCalls, QStringLiteral("Too many calls")};
        return -1;
    }
    if (!SoundDevicesPresent()) {
        *error = {DialSoundDeviceMissing, QStringLiteral("The sound device is gone")};
        return -1;
    }
    LinphoneAddress *address = linphone_core_interpret_url(m_core, Utf8(uri).constData());
    if (!address) {
        *error = {DialInvalidAddress, QStringLiteral("Invalid address")};
        return -1;
    }
    LinphoneCallParams *params = linphone_core_create_call_params(m_core, nullptr);
    linphone_call_params_enable_video(params, video ? TRUE : FALSE);
    for (const auto &header : headers)
        linphone_call_params_add_custom_header(params, Utf8(header.first).constData(),
                                               Utf8(header.second).constData());
    LinphoneCall *call = linphone_core_invite_address_with_params(m_core, address, params);
    linphone_call_params_unref(params);
    linphone_address_unref(address);
    if (!call) {
        *error = {linphone_core_is_network_reachable(m_core) ? DialRefused : DialNetworkUnreachable,
                  linphone_core_is_network_reachable(m_core) ? QStringLiteral("The SIP stack refused the call")
                                                             : QStringLiteral("No network")};
        return -1;
    }
    // The call's signalling goes at the fast pace from now on, not after the idle step.
    if (m_timer.isActive() && m_timer.interval() != kIterateIntervalMs)
        m_timer.start(kIterateIntervalMs);
    int id = IdOfCall(call);
    if (id < 0)
        id = AddCall(call);
    return id;
}

bool SipStack::SoundDevicesPresent()
{
    // Audio from files needs no device; otherwise the devices chosen last
    // must still be there (a headset pulled out leaves the stack without
    // one). The stack's list is read again while no call uses a device.
    if (m_config.soundFiles || (m_chosenCapture.isEmpty() && m_chosenPlayback.isEmpty()))
        return true;
    if (linphone_core_get_calls_nb(m_core) == 0)
        linphone_core_reload_sound_devices(m_core);
    bool capture = m_chosenCapture.isEmpty();
    bool playback = m_chosenPlayback.isEmpty();
    const QList<AudioDevice> devices = AudioDevices();
    for (const AudioDevice &device : devices) {
        capture = capture || (device.capture && device.name == m_chosenCapture);
        playback = playback || (device.playback && device.name == m_chosenPlayback);
    }
    return capture && playback;
}

bool SipStack::Answer(int callId, int code, bool video)
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return false;
    if (code == 180) {
        linphone_call_notify_ringing(call);
        return true;
    }
    if (code >= 200 && code < 300) {
        LinphoneCallParams *params = linphone_core_create_call_params(m_core, call);
        linphone_call_params_enable_video(params, video ? TRUE : FALSE);
        const LinphoneStatus status = linphone_call_accept_with_params(call, params);
        linphone_call_params_unref(params);
        return status == 0;
    }
    // The refusal goes out with the code asked for (486 busy, 603 declined,
    // 404 not found, 480 unavailable ...); a code the stack has no reason for is "busy".
    LinphoneReason reason = linphone_error_code_to_reason(code);
    if (reason == LinphoneReasonNone || reason == LinphoneReasonUnknown)
        reason = LinphoneReasonBusy;
    return linphone_call_decline(call, reason) == 0;
}

bool SipStack::Hangup(int callId)
{
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_terminate(call) == 0;
}

bool SipStack::Hold(int callId)
{
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_pause(call) == 0;
}

bool SipStack::Resume(int callId)
{
    LinphoneCall *call = CallOf(callId);
    return call && linphone_call_resume(call) == 0;
}

bool SipStack::Transfer(int callId, const QString &uri)
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return false;
    LinphoneAddress *address = linphone_core_interpret_url(m_core, Utf8(uri).constData());
    if (!address)
        return false;
    const LinphoneStatus status = linphone_call_transfer_to(call, address);
    linphone_address_unref(address);
    return status == 0;
}

bool SipStack::TransferToCall(int callId, int otherCallId)
{
    LinphoneCall *call = CallOf(callId);
    LinphoneCall *other = CallOf(otherCallId);
    return call && other && linphone_call_transfer_to_another(call, other) == 0;
}

bool SipStack::SendDtmf(int callId, const QString &digits)
{
    LinphoneCall *call = CallOf(callId);
    if (!call || digits.isEmpty())
        return false;
    m_pendingDtmf[callId] += digits;
    // The first digit goes at once unless earlier ones are still being sent.
    if (!m_dtmfTimer.isActive())
        SendNextDtmf();
    return true;
}

bool SipStack::InfoKeyAnswered(int callId, LinphoneCall *call)
{
    auto key = m_infoKeys.find(callId);
    if (key == m_infoKeys.end())
        return true;
    const LinphoneCallLog *log = linphone_call_get_call_log(call);
    const SipTraffic::InfoAnswers answers =
        SipTraffic::instance().InfoAnswersOf(log ? Text(linphone_call_log_get_call_id(log)) : QString());
    const qint64 waited = QDateTime::currentMSecsSinceEpoch() - key->sentAtMs;
    if (answers.count == key->answersBefore) {
        // Not answered yet: the next key waits, so that the keys keep their order.
        if (waited >= 0 && waited < kInfoAnswerWaitMs)
            return false;
        LogSIP(QStringLiteral("The digit %1 on call %2 got no answer.").arg(QChar::fromLatin1(key->digit)).arg(callId));
        m_infoKeys.erase(key);
        return true;
    }
    if (answers.lastStatus == 491 && key->tries < kMaxInfoTries) {
        ++key->tries;
        key->answersBefore = answers.count;
        key->sentAtMs = QDateTime::currentMSecsSinceEpoch();
        LogSIP(QStringLiteral("The digit %1 on call %2 was answered 491: sent again.")
                   .arg(QChar::fromLatin1(key->digit))
                   .arg(callId));
        if (linphone_call_send_dtmf(call, key->digit) != 0)
            m_infoKeys.erase(key);
        return false;
    }
    if (answers.lastStatus >= 300)
        LogSIP(QStringLiteral("The digit %1 on call %2 was refused: %3.")
                   .arg(QChar::fromLatin1(key->digit))
                   .arg(callId)
                   .arg(answers.lastStatus));
    m_infoKeys.erase(key);
    return true;
}

void SipStack::SendNextDtmf()
{
    // The last key of a call sent as SIP INFO: sent again when refused with
    // 491; a call that went keeps none. Calls with keys still queued are read below.
    const QList<int> sent = m_infoKeys.keys();
    for (const int id : sent) {
        LinphoneCall *call = CallOf(id);
        if (!call)
            m_infoKeys.remove(id);
        else if (!m_pendingDtmf.contains(id))
            InfoKeyAnswered(id, call);
    }
    for (auto it = m_pendingDtmf.begin(); it != m_pendingDtmf.end();) {
        LinphoneCall *call = CallOf(it.key());
        if (!call || it.value().isEmpty()) {
            it = m_pendingDtmf.erase(it);
            continue;
        }
        if (m_config.dtmfInfo && !InfoKeyAnswered(it.key(), call)) {
            ++it;
            continue;
        }
        const char digit = it.value().at(0).toLatin1();
        it.value().remove(0, 1);
        if (m_config.dtmfInfo) {
            const LinphoneCallLog *log = linphone_call_get_call_log(call);
            InfoKey key;
            key.digit = digit;
            key.answersBefore =
                SipTraffic::instance().InfoAnswersOf(log ? Text(linphone_call_log_get_call_id(log)) : QString()).count;
            key.sentAtMs = QDateTime::currentMSecsSinceEpoch();
            key.tries = 1;
            m_infoKeys.insert(it.key(), key);
        }
        if (linphone_call_send_dtmf(call, digit) != 0) {
            LogSIP(QStringLiteral("The digit %1 could not be sent on call %2.").arg(QChar::fromLatin1(digit)).arg(it.key()));
            m_infoKeys.remove(it.key());
        }
        if (it.value().isEmpty())
            it = m_pendingDtmf.erase(it);
        else
            ++it;
    }
    // The pause lets the far end hear each key: an RFC 2833 event lasts
    // about 100 ms, and a key sent while one sounds replaces it.
    m_dtmfTimer.start();
}

bool SipStack::SetVideoSend(int callId, bool send)
{
    LinphoneCall *call = CallOf(callId);
    if (!call || !m_core)
        return false;
    const LinphoneCallParams *current = linphone_call_get_current_params(call);
    if (!current || !linphone_call_params_video_enabled(current))
        return false;
    LinphoneCallParams *params = linphone_core_create_call_params(m_core, call);
    linphone_call_params_enable_video(params, TRUE);
    linphone_call_params_set_video_direction(params, send ? LinphoneMediaDirectionSendRecv
                                                          : LinphoneMediaDirectionRecvOnly);
    const LinphoneStatus status = linphone_call_update(call, params);
    linphone_call_params_unref(params);
    return status == 0;
}

bool SipStack::Conference(const QList<int> &callIds)
{
    if (!m_core || callIds.size() < 2)
        return false;
    LinphoneConference *conference = linphone_core_get_conference(m_core);
    LinphoneConference *created = nullptr;
    if (!conference) {
        LinphoneConferenceParams *params = linphone_core_create_conference_params(m_core);
        linphone_conference_params_enable_video(params, FALSE);
        linphone_conference_params_enable_local_participant(params, TRUE);
        created = linphone_core_create_conference_with_params(m_core, params);
        linphone_conference_params_unref(params);
        if (!created)
            return false;
        conference = created;
    }
    bool ok = true;
    for (int id : callIds) {
        LinphoneCall *call = CallOf(id);
        // liblinphone answers 0 or 1 on success.
        if (!call || linphone_conference_add_participant(conference, call) < 0)
            ok = false;
    }
    // The core keeps the conference; ours was the creator's reference.
    if (created)
        linphone_conference_unref(created);
    return ok;
}

QList<int> SipStack::Calls() const
{
    QList<int> ids = m_calls.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

quintptr SipStack::CallVideoWindow(int callId) const
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return 0;
    return reinterpret_cast<quintptr>(linphone_call_get_native_video_window_id(call));
}

SipStack::CallInfo SipStack::GetCallInfo(int callId) const
{
    CallInfo info;
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return info;
    LinphoneCallLog *log = linphone_call_get_call_log(call);
    info.sipCallId = log ? Text(linphone_call_log_get_call_id(log)) : QString();
    const LinphoneAddress *remote = linphone_call_get_remote_address(call);
    if (remote) {
        char *uri = linphone_address_as_string_uri_only(remote);
        info.remoteUri = Text(uri);
        bctbx_free(uri);
        info.remoteName = Text(linphone_address_get_display_name(remote));
    }
    info.incoming = linphone_call_get_dir(call) == LinphoneCallIncoming;
    // The far end of an outgoing call is named by its answers, when they name it.
    if (info.remoteName.isEmpty() && !info.incoming)
        info.remoteName = SipTraffic::instance().AnsweredName(info.sipCallId);
    info.inviteState = m_lastInviteState.value(callId, InviteState(linphone_call_get_state(call)));
    info.mediaState = m_lastMediaState.value(callId, 0);
    info.lastStatusCode = m_lastCode.value(callId, 0);
    const LinphoneErrorInfo *error = linphone_call_get_error_info(call);
    info.lastStatusText = error ? Text(linphone_error_info_get_phrase(error)) : QString();
    const LinphoneCallParams *remoteParams = linphone_call_get_remote_params(call);
    info.remoteVideo = remoteParams && linphone_call_params_video_enabled(remoteParams);
    const LinphoneCallParams *current = linphone_call_get_current_params(call);
    info.encrypted = current && linphone_call_params_get_media_encryption(current) != LinphoneMediaEncryptionNone;
    if (current && linphone_call_params_video_enabled(current)) {
        switch (linphone_call_params_get_video_direction(current)) {
        case LinphoneMediaDirectionSendOnly:
            info.videoDirection = VideoSend;
            break;
        case LinphoneMediaDirectionRecvOnly:
            info.videoDirection = VideoReceive;
            break;
        case LinphoneMediaDirectionSendRecv:
            info.videoDirection = VideoSend | VideoReceive;
            break;
        default:
            info.videoDirection = VideoNone;
            break;
        }
    }
    if (LinphoneCallStats *stats = linphone_call_get_video_stats(call)) {
        if (const rtp_stats_t *rtp = linphone_call_stats_get_rtp_stats(stats)) {
            info.videoPacketsSent = rtp->packet_sent;
            info.videoPacketsReceived = rtp->packet_recv;
        }
        linphone_call_stats_unref(stats);
    }
    if (LinphoneCallStats *stats = linphone_call_get_audio_stats(call)) {
        if (const rtp_stats_t *rtp = linphone_call_stats_get_rtp_stats(stats)) {
            info.audioPacketsSent = rtp->packet_sent;
            info.audioPacketsReceived = rtp->packet_recv;
        }
        linphone_call_stats_unref(stats);
    }
    return info;
}

QString SipStack::RemoteHeader(int callId, const QString &name) const
{
    LinphoneCall *call = CallOf(callId);
    if (!call)
        return QString();
    const LinphoneCallParams *params = linphone_call_get_remote_params(call);
    if (!params)
        return QString();
    return Text(linphone_call_params_get_custom_header(params, Utf8(name).constData()));
}

void SipStack::SetMicLevel(double level)
{
    if (m_core)
        linphone_core_set_mic_gain_db(m_core, Decibels(level));
}

double SipStack::MicLevel() const
{
    return m_core ? std::pow(10.0, linphone_core_get_mic_gain_db(m_core) / 20.0) : 0.0;
}

void SipStack::SetSpeakerLevel(double level)
{
    if (m_core)
        linphone_core_set_playback_gain_db(m_core, Decibels(level));
}

void SipStack::SetMicMuted(bool muted)
{
    if (m_core)
        linphone_core_enable_mic(m_core, muted ? FALSE : TRUE);
}

bool SipStack::IsMicMuted() const
{
    return m_core && !linphone_core_mic_enabled(m_core);
}

QList<SipStack::AudioDevice> SipStack::AudioDevices() const
{
    QList<AudioDevice> devices;
    if (!m_core)
        return devices;
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        const auto *device = static_cast<const LinphoneAudioDevice *>(bctbx_list_get_data(it));
        AudioDevice entry;
        entry.name = Text(linphone_audio_device_get_device_name(device));
        entry.capture = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord);
        entry.playback = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay);
        devices << entry;
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return devices;
}

bool SipStack::SetAudioDevices(const QString &capture, const QString &playback)
{
    if (!m_core)
        return false;
    bool foundCapture = false;
    bool foundPlayback = false;
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        auto *device = static_cast<LinphoneAudioDevice *>(bctbx_list_get_data(it));
        const QString name = Text(linphone_audio_device_get_device_name(device));
        if (!foundCapture && name == capture &&
            linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord)) {
            linphone_core_set_input_audio_device(m_core, device);
            linphone_core_set_default_input_audio_device(m_core, device);
            foundCapture = true;
        }
        if (!foundPlayback && name == playback &&
            linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay)) {
            linphone_core_set_output_audio_device(m_core, device);
            linphone_core_set_default_output_audio_device(m_core, device);
            foundPlayback = true;
        }
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    if (foundCapture)
        m_chosenCapture = capture;
    if (foundPlayback)
        m_chosenPlayback = playback;
    return foundCapture && foundPlayback;
}

bool SipStack::CurrentAudioDevices(int *capture, int *playback) const
{
    *capture = -1;
    *playback = -1;
    if (!m_core)
        return false;
    // A call's own devices while one runs, the cards of the next calls otherwise.
    const LinphoneAudioDevice *input = linphone_core_get_input_audio_device(m_core);
    const LinphoneAudioDevice *output = linphone_core_get_output_audio_device(m_core);
    const QString inputId =
        input ? Text(linphone_audio_device_get_id(input)) : Text(linphone_core_get_capture_device(m_core));
    const QString outputId =
        output ? Text(linphone_audio_device_get_id(output)) : Text(linphone_core_get_playback_device(m_core));
    // In the order of AudioDevices().
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(m_core);
    int index = 0;
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it), ++index) {
        const auto *device = static_cast<const LinphoneAudioDevice *>(bctbx_list_get_data(it));
        const QString id = Text(linphone_audio_device_get_id(device));
        if (*capture < 0 && !inputId.isEmpty() && id == inputId &&
            linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord))
            *capture = index;
        if (*playback < 0 && !outputId.isEmpty() && id == outputId &&
            linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay))
            *playback = index;
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return true;
}

void SipStack::ReloadAudioDevices()
{
    if (m_core)
        linphone_core_reload_sound_devices(m_core);
}

QString SipStack::SilenceFile() const
{
    // One second of 8000 Hz mono silence, which the stack plays in a loop.
    const QString path = QDir(m_config.dataFolder).absoluteFilePath(QStringLiteral("silence.wav"));
    if (QFileInfo(path).size() > 44)
        return path;
    EnsurePrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogSIP(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return QString();
    }
    const quint32 rate = 8000;
    const quint32 bytes = rate * 2;
    QByteArray wav;
    auto put32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
    wav.append("RIFF");
    put32(36 + bytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(bytes);
    wav.append(QByteArray(int(bytes), '\0'));
    file.write(wav);
    return path;
}

void SipStack::SendSilence(bool on)
{
    if (!m_core || m_config.soundFiles || on == m_sendingSilence)
        return;
    if (on) {
        const QString path = SilenceFile();
        if (path.isEmpty())
            return;
        linphone_core_set_play_file(m_core, Utf8(path).constData());
        // What comes in has no device to go to.
        linphone_core_set_record_file(m_core, "/dev/null");
        linphone_core_set_use_files(m_core, TRUE);
    } else {
        linphone_core_set_use_files(m_core, FALSE);
        linphone_core_set_play_file(m_core, nullptr);
        linphone_core_set_record_file(
            m_core, Utf8(QDir(m_config.dataFolder).absoluteFilePath(QStringLiteral("recorded.wav"))).constData());
    }
    m_sendingSilence = on;
}

namespace {

QList<std::pair<QString, int>> ListCodecs(bctbx_list_t *list, const QHash<QString, int> &priorities)
{
    QList<std::pair<QString, int>> codecs;
    int position = 0;
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it), ++position) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        const QString id = CodecId(type);
        int priority = 0;
        if (linphone_payload_type_enabled(type))
            priority = priorities.contains(id) ? priorities.value(id) : qMax(1, 255 - position);
        codecs.append({id, priority});
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    return codecs;
}

// Orders the payload types by descending priority (the stack offers them in
// list order) and enables exactly those with a priority above 0.
bctbx_list_t *Ordered(bctbx_list_t *list, const QHash<QString, int> &priorities)
{
    QList<std::pair<int, LinphonePayloadType *>> entries;
    int position = 0;
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it), ++position) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        const int priority = priorities.value(CodecId(type), 0);
        linphone_payload_type_enable(type, priority > 0 ? TRUE : FALSE);
        entries.append({priority, type});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    bctbx_list_t *ordered = nullptr;
    for (const auto &entry : entries)
        ordered = bctbx_list_append(ordered, entry.second);
    return ordered;
}

/// Gives the core's audio or video payload types the order and the on/off of the priorities.
void ApplyOrder(LinphoneCore *core, bctbx_list_t *(*get)(LinphoneCore *),
                void (*set)(LinphoneCore *, const bctbx_list_t *), const QHash<QString, int> &priorities)
{
    bctbx_list_t *list = get(core);
    bctbx_list_t *ordered = Ordered(list, priorities);
    set(core, ordered);
    bctbx_list_free(ordered);
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

} // namespace

QList<std::pair<QString, int>> SipStack::AudioCodecs() const
{
    if (!m_core)
        return {};
    return ListCodecs(linphone_core_get_audio_payload_types(m_core), m_audioPriorities);
}

void SipStack::SetAudioCodecPriorities(const QHash<QString, int> &priorities)
{
    if (!m_core)
        return;
    m_audioPriorities = priorities;
    ApplyOrder(m_core, linphone_core_get_audio_payload_types, linphone_core_set_audio_payload_types, priorities);
}

QList<std::pair<QString, int>> SipStack::VideoCodecs() const
{
    if (!m_core)
        return {};
    return ListCodecs(linphone_core_get_video_payload_types(m_core), m_videoPriorities);
}

void SipStack::SetVideoCodecPriorities(const QHash<QString, int> &priorities)
{
    if (!m_core)
        return;
    m_videoPriorities = priorities;
    ApplyOrder(m_core, linphone_core_get_video_payload_types, linphone_core_set_video_payload_types, priorities);
}

void SipStack::SetVideoEncoding(const QString &codecId, const VideoEncoding &encoding)
{
    if (!m_core)
        return;
    m_videoEncodings.insert(codecId, encoding);
    ApplyVideoEncoding();
}

void SipStack::ApplyVideoEncoding()
{
    // Each codec its own bit rate; size and frame rate those of the codec a
    // call would use: the enabled one the stack offers first.
    const VideoEncoding *chosen = nullptr;
    bctbx_list_t *list = linphone_core_get_video_payload_types(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        const auto found = m_videoEncodings.constFind(CodecId(type));
        if (found == m_videoEncodings.constEnd())
            continue;
        linphone_payload_type_set_normal_bitrate(type, found->averageKbps);
        if (!chosen && linphone_payload_type_enabled(type))
            chosen = &found.value();
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    if (!chosen)
        return;
    LinphoneVideoDefinition *definition =
        linphone_factory_create_video_definition(linphone_factory_get(), static_cast<unsigned>(chosen->width),
                                                 static_cast<unsigned>(chosen->height));
    linphone_core_set_preferred_video_definition(m_core, definition);
    linphone_video_definition_unref(definition);
    linphone_core_set_preferred_framerate(m_core, static_cast<float>(chosen->framesPerSecond));
}

SipStack::VideoEncoding SipStack::CurrentVideoEncoding(const QString &codecId) const
{
    VideoEncoding encoding;
    if (!m_core)
        return encoding;
    if (const LinphoneVideoDefinition *definition = linphone_core_get_preferred_video_definition(m_core)) {
        encoding.width = static_cast<int>(linphone_video_definition_get_width(definition));
        encoding.height = static_cast<int>(linphone_video_definition_get_height(definition));
    }
    encoding.framesPerSecond = qRound(linphone_core_get_preferred_framerate(m_core));
    encoding.averageKbps = 0;
    encoding.maximumKbps = m_videoEncodings.value(codecId).maximumKbps;
    bctbx_list_t *list = linphone_core_get_video_payload_types(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        if (CodecId(type) == codecId)
            encoding.averageKbps = linphone_payload_type_get_normal_bitrate(type);
    }
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
    return encoding;
}

void SipStack::SetPreview(bool on)
{
    if (m_core && m_config.video)
        linphone_core_enable_video_preview(m_core, on ? TRUE : FALSE);
}

bool SipStack::IsPreviewOn() const
{
    return m_core && linphone_core_video_preview_enabled(m_core);
}

quintptr SipStack::PreviewWindow() const
{
    if (!m_core || !linphone_core_video_preview_enabled(m_core))
        return 0;
    return reinterpret_cast<quintptr>(linphone_core_get_native_preview_window_id(m_core));
}

QStringList SipStack::Cameras() const
{
    QStringList names;
    if (!m_core)
        return names;
    bctbx_list_t *list = linphone_core_get_video_devices_list(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it))
        names << Text(static_cast<const char *>(bctbx_list_get_data(it)));
    // The names belong to the stack's camera list; only the list is ours.
    bctbx_list_free(list);
    return names;
}

bool SipStack::SetCamera(const QString &name)
{
    if (!m_core)
        return false;
    const QStringList cameras = Cameras();
    const QString chosen = name.isEmpty() ? cameras.value(0) : name;
    if (chosen.isEmpty() || !cameras.contains(chosen))
        return false;
    return linphone_core_set_video_device(m_core, Utf8(chosen).constData()) == 0;
}

QString SipStack::Camera() const
{
    return m_core ? Text(linphone_core_get_video_device(m_core)) : QString();
}

QString SipStack::LibraryVersion()
{
    return Text(linphone_core_get_version());
}
