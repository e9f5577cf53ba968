/*
 * Runs the phone's SIP side on one SipStack: it configures and starts the stack, registers the
 * account and holds a SIPCall leg for a call it has taken up, in m_calls by id and in m_callList
 * in order of arrival. Commands such as Call, Hold and Transfer go down to the stack; its signals
 * come back into the on... slots, which update the leg, tell gPhone and let UpdateRinger choose
 * the tone. Initialize must succeed before a call can be placed, and Uninitialize deletes the legs
 * before it stops the stack. m_bOngoingVideoCall, guarded by m_videoMutex, decides whether video
 * windows reach the presenter.
 */
#include "core/sip/softphone.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/devices/jabra/jabraintegration.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/devices/plantronics/plantronicsintegration.h"
#include "core/base/privatefiles.h"
#include "core/qnproxy/server.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/sip/siptraffic.h"
#include "core/sip/videopresenter.h"
#include "core/sip/videoratekeys.h"
#include "core/sip/videowindowhandle.h"
#include "core/base/tlstrust.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

// SDL
#include <SDL.h>

// Set by the constructor and cleared by the destructor if it still points to that object, so the
// softphone built last is the one found here. Null before and after.
Softphone *gSoftphone = nullptr;
bool Softphone::m_bSDLInitialized = false;
// Tells "not tried yet" from "tried and failed": VideoAvailable starts SDL while this is false,
// and a failure is not tried again by it.
bool Softphone::m_bSDLTried = false;
QString Softphone::m_SDLError;
QString Softphone::SIPContactHeader;
bool Softphone::UseSoundFiles = false;
// Starts with the value a default-constructed Config carries. Initialize copies it into the
// configuration, so a change takes effect at the next start of the stack.
int Softphone::SocketTurnsPerSecond = SipStack::Config().socketTurnsPerSecond;
// While true, VideoCodecPriority gives 0 to a codec whose id starts with "h263", whatever the
// settings list.
bool g_bDisableH263Codec = true;

namespace {

// Empty without a server. Initialize then binds to loopback, and IsFromProxy accepts no source.
QString Proxy()
{
    return g_pServer ? g_pServer->GetSIPProxy() : QString();
}

/// Host and port of "host:port" (port 0 when absent).
std::pair<QString, int> HostAndPort(const QString &address)
{
    QString host = address.trimmed();
    int port = 0;
    if (host.startsWith(QLatin1Char('['))) {
        // The bracketed form of an IPv6 host. In "[::1]:5070" the bracket closes at index 4, the
        // text after it starts with a colon, so the port is 5070 and the host "::1". Without a
        // closing bracket the text comes back as it is, with port 0.
        const int end = host.indexOf(QLatin1Char(']'));
        if (end > 0) {
            if (host.mid(end + 1).startsWith(QLatin1Char(':')))
                port = host.mid(end + 2).toInt();
            host = host.mid(1, end - 1);
        }
        return {host, port};
    }
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // Exactly one colon separates host and port. Two or more mean a bare IPv6 address, which stays
    // whole with port 0. A port that is not a number also becomes 0, the same as none.
    if (colon >= 0 && host.indexOf(QLatin1Char(':')) == colon) {
        port = host.mid(colon + 1).toInt();
        host = host.left(colon);
    }
    return {host, port};
}

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // No name is looked up here: a host name gives a null address and counts as not loopback,
    // which is why "localhost" is compared as text first.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

/// The trusted authorities for the registrar's certificate: the system's and
/// the program's extra ones, in one file of the stack's folder.
QString WriteTrustFile(const QString &folder)
{
    // The extra authorities have to be added before the default configuration is read, or the list
    // below would lack them.
    AddTrustedCertificatesFromSettings();
    const QList<QSslCertificate> authorities = QSslConfiguration::defaultConfiguration().caCertificates();
    const QString path = folder + QStringLiteral("/trusted-ca.pem");
    QFile file(path);
    // Truncated, so that an authority dropped since the last start does not linger in the file.
    // When the file cannot be opened the empty path goes into the configuration as caFile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    for (const QSslCertificate &certificate : authorities)
        file.write(certificate.toPem());
    return path;
}

// Goes through the phone object when there is one, and straight to the softphone otherwise. The
// false passed to Mute says that the change did not come from the Sennheiser headset, so the
// headset is told of it.
void MuteThroughPhone(bool mute)
{
    if (gPhone)
        gPhone->muteMicrophone(mute, false);
    else if (gSoftphone)
        gSoftphone->Mute(mute, false);
}

} // namespace

Softphone::Softphone(QObject *parent)
    : QObject(parent)
{
    gSoftphone = this;
    SIPContactHeader = QStringLiteral(";x-tavelo-desktop-%1").arg(QDateTime::currentSecsSinceEpoch());
}

Softphone::~Softphone()
{
    // Runs while gSoftphone still points here, for the code it calls. The test below leaves the
    // pointer alone when another softphone has taken it over meanwhile.
    Uninitialize();
    if (gSoftphone == this)
        gSoftphone = nullptr;
}

void Softphone::Initialize()
{
    if (m_bInitialized)
        return;
    // Stamped again at each start, so that the contact AddAccount registers differs from the one
    // of an earlier start in another second.
    SIPContactHeader = QStringLiteral(";x-tavelo-desktop-%1").arg(QDateTime::currentSecsSinceEpoch());
    {
        QMutexLocker lock(&m_videoMutex);
        m_bOngoingVideoCall = false;
    }

    // With sip_encryption_server at 1, the default, the server decides on TLS, and no server means
    // none; otherwise the profile's own setting does. This must be settled before the lines below,
    // and AddAccount, Call and IsFromProxy rely on it for as long as the stack runs.
    if (GetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 1).toInt() == 1)
        m_bUseTLS = g_pServer && g_pServer->IsSipTls();
    else
        m_bUseTLS = GetProfileSettingsValue(QStringLiteral("sip_encryption"), 0).toInt() != 0;
    if (m_bUseTLS)
        LogSIP(QStringLiteral("Using TLS/SRTP encryption..."));
    if (g_pServer)
        g_pServer->formatSIPUri(m_bUseTLS);

    SipStack::Config config;
    config.dataFolder = g_AppSettingsFolderPath + QStringLiteral("/sip");
    // The folder has to exist before WriteTrustFile below puts its file there; that function does
    // not create it.
    MakePrivateFolder(config.dataFolder);
    // "Vantory v5.3.7": the display name and the program's version.
    config.userAgentName =
        QStringLiteral("%1 v%2").arg(QString::fromLatin1(tavelo::kDisplayName), QString::fromLatin1(tavelo::kVersion));
    config.tls = m_bUseTLS;
    const QString localPort = GetSettingsValue(QStringLiteral("sip_local_port"), QString()).toString().trimmed();
    // 0 stands for no configured port. An empty text, one that is no number and a negative number
    // such as -5 all end as 0.
    config.localPort = localPort.isEmpty() ? 0 : qMax(0, localPort.toInt());
    // A registrar on this machine (or none) is reached over loopback: bind and
    // advertise loopback then; otherwise the stack's own choice of interface.
    const QString proxyHost = HostAndPort(Proxy()).first;
    config.bindAddress = proxyHost.isEmpty() || IsLoopbackHost(proxyHost) ? QStringLiteral("127.0.0.1") : QString();
    // Encrypted media are mandatory exactly when the signalling uses TLS.
    config.srtpMandatory = m_bUseTLS;
    if (m_bUseTLS)
        config.caFile = WriteTrustFile(config.dataFolder);
    config.dtmfInfo = GetSettingsValue(QStringLiteral("sip_dtmf_info"), 0).toInt() != 0;
    config.soundFiles = UseSoundFiles;
    config.socketTurnsPerSecond = SocketTurnsPerSecond;
    config.qos = isQoSEnabled();
    config.logLevel = LogLevel();
    // Calls may carry video; each call says whether it does (Call, Answer).
    config.video = true;

    QString error;
    // When this fails, m_stack stays null and m_bInitialized false. The other methods test one or
    // both, so they can still be called and do nothing or return an empty result.
    m_stack = SipStack::Create(&error);
    if (!m_stack) {
        // The program runs on without its softphone: the status line tells
        // the user it is off, the logs tell why.
        const QString text = QStringLiteral("The softphone is off: %1").arg(error);
        LogSIP(text);
        LogGeneral(text, LogError);
        return;
    }
    if (!m_stack->Start(config, &error)) {
        LogSIP(QStringLiteral("Error creating %1 signalling transport: %2")
                   .arg(m_bUseTLS ? QStringLiteral("TLS") : QStringLiteral("UDP"), error));
        // Some methods, GetAccountsCount for one, test just m_stack, so a stack that did not start
        // must not stay behind.
        m_stack.reset();
        return;
    }
    // From here on Uninitialize has something to undo; it returns at once while this is false. The
    // signals are connected after Start, so what the stack reports during its start does not reach
    // the slots.
    m_bInitialized = true;
    connect(m_stack.get(), &SipStack::registrationStateChanged, this, &Softphone::onRegistrationStatusChanged);
    connect(m_stack.get(), &SipStack::incomingCall, this, &Softphone::onIncomingCall);
    connect(m_stack.get(), &SipStack::callStateChanged, this, &Softphone::onCallStateChanged);
    connect(m_stack.get(), &SipStack::mediaStateChanged, this, &Softphone::onMediaStateChanged);
    connect(m_stack.get(), &SipStack::transferStatus, this, &Softphone::onCallTransferStatus);
    connect(m_stack.get(), &SipStack::videoWindowChanged, this, &Softphone::onVideoWindowChanged);
    connect(m_stack.get(), &SipStack::previewWindowChanged, this, &Softphone::onPreviewWindowChanged);

    // Has to come before the tone generator starts, since it fills m_playbackDevice, which is
    // handed over there.
    SetAudioDevices();
    // Without a sound card (audio files) the tones are rendered, never played.
    m_toneGenerator.Initialize(!UseSoundFiles, OutputDevices(), m_playbackDevice);
    // tx_level2 holds the speaker's level and rx_level2, read by MicLevel, the microphone's. Both
    // are percentages: the default 80 becomes 0.8.
    m_stack->SetSpeakerLevel(GetSettingsValue(QStringLiteral("tx_level2"), 80).toInt() / 100.0);
    m_stack->SetMicLevel(MicLevel());
    if (m_bSDLTried && !m_bSDLInitialized)
        LogSIP(QStringLiteral("=================== SDL error: %1 ===================").arg(m_SDLError));
    SetupCodecs();
    SetupVideoCodecs();
    ApplyCamera();
    // SDL switches the screen saver off once its video part is running; this gives it back to the
    // desktop.
    SDL_EnableScreenSaver();
}

void Softphone::Uninitialize()
{
    if (!m_bInitialized)
        return;
    // The video window gives the stack's windows back before they go.
    SetPreview(false);
    // The presenter has to hear of this while the legs still exist, because they say which calls
    // had video.
    for (const SIPCall *leg : qAsConst(m_callList)) {
        if (leg->isVideoCall())
            showVideo(leg->GetCallID(), false, nullptr);
    }
    // The legs go first, so that every call loses its softphone leg before the stack.
    const QList<SIPCall *> legs = m_callList;
    // Both containers are emptied before the legs are deleted, so that code running during the
    // deletion finds no leg instead of a pointer to a deleted one. The copy above keeps the
    // pointers for qDeleteAll.
    m_calls.clear();
    m_callList.clear();
    qDeleteAll(legs);
    if (g_pJabra)
        g_pJabra->updateDeviceState();
    m_toneGenerator.Destroy();
    if (m_proxyLookup >= 0)
        QHostInfo::abortHostLookup(m_proxyLookup);
    // With -1 here, onProxyLookedUp also drops an answer that was already on its way when the
    // lookup was aborted.
    m_proxyLookup = -1;
    m_proxyAddresses.clear();
    // The stack stops on this thread; none of its threads waits for this one.
    if (m_stack) {
        // Disconnected before the stop, because the legs are gone and the reports that stopping
        // brings have nothing left to update.
        m_stack->disconnect(this);
        m_stack->Stop();
        m_stack.reset();
    }
    m_bInitialized = false;
}

bool Softphone::IsInitialized() const
{
    return m_bInitialized;
}

int Softphone::LogLevel()
{
    // Without debug information the level is 0 and the configured level, 3 by default, is not
    // read.
    return DiagnosticLog::generateDebugInfo ? GetSettingsValue(QStringLiteral("sip_log_level"), 3).toInt() : 0;
}

void Softphone::ConfigureLogging(bool reconfigure)
{
    // The start of the stack takes the level itself; a change of the log
    // settings reaches the running stack here.
    if (reconfigure && m_bInitialized)
        SipStack::SetLogLevel(LogLevel());
}

bool Softphone::isQoSEnabled() const
{
    // The server's ban outweighs the user's setting.
    if (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureQoS))
        return false;
    return GetSettingsValue(QStringLiteral("sip_qos"), 1).toInt() != 0;
}

// Picks the configured microphone and speaker by name, or the first of each kind when the
// configured one is missing, and hands the pair to the stack. Returns -1 when the stack refuses
// the pair; 0 also covers having no stack, no microphone or no speaker, so it does not prove that
// devices are set.
int Softphone::SetAudioDevices()
{
    if (!m_stack)
        return 0;
    const QString input = GetSettingsValue(QStringLiteral("sound_input_device"), QString()).toString();
    const QString output = GetSettingsValue(QStringLiteral("sound_output_device"), QString()).toString();
    m_nAudioDeviceCount = PhoneUtils::GetAudioDeviceCount();
    QString capture;
    QString playback;
    QString firstCapture;
    QString firstPlayback;
    const QList<SipStack::AudioDevice> devices = m_stack->AudioDevices();
    // Just the first 20 devices count. The first one with the configured name wins, and a device
    // that both captures and plays can fill both roles. The first... pair is the fallback and is
    // collected in the same pass.
    for (const SipStack::AudioDevice &device : devices.mid(0, 20)) {
        if (device.capture && capture.isEmpty() && device.name == input)
            capture = device.name;
        if (device.playback && playback.isEmpty() && device.name == output)
            playback = device.name;
        if (device.capture && firstCapture.isEmpty())
            firstCapture = device.name;
        if (device.playback && firstPlayback.isEmpty())
            firstPlayback = device.name;
    }
    if (capture.isEmpty())
        capture = firstCapture;
    if (playback.isEmpty())
        playback = firstPlayback;
    // The tones play where the calls do.
    m_playbackDevice = playback;
    m_toneGenerator.SetPlaybackDevice(playback);
    // Without a microphone the calls send silence (a far end ends a call
    // whose media stay quiet on the wire); the user is told once.
    if (!UseSoundFiles) {
        const bool silent = capture.isEmpty();
        const bool was = m_stack->IsSendingSilence();
        m_stack->SendSilence(silent);
        if (silent && !was) {
            LogSIP(QStringLiteral("No capture device: calls send silence."));
            // Static, so the user is told once in the life of the process, even if the softphone
            // is started again. The log line above is written at each change from sound to
            // silence.
            static bool told = false;
            if (!told) {
                told = true;
                emit noMicrophone();
            }
        }
    }
    if (capture.isEmpty() || playback.isEmpty()) {
        // Nothing is set; a device chosen before (a headset pulled out since)
        // is forgotten, or every call would be refused as missing it.
        m_stack->SetAudioDevices(QString(), QString());
        return 0;
    }
    if (!m_stack->SetAudioDevices(capture, playback)) {
        LogSIP(QStringLiteral("Failed to set sound devices: %1. Error code: %2")
                   .arg(QStringLiteral("device not found"))
                   .arg(-1));
        return -1;
    }
    return 0;
}

QStringList Softphone::OutputDevices() const
{
    QStringList outputs;
    if (!m_stack)
        return outputs;
    const QList<SipStack::AudioDevice> devices = m_stack->AudioDevices();
    // The same 20 devices as in SetAudioDevices, so the playback device chosen there is also in
    // this list while the stack's devices stay the same.
    for (const SipStack::AudioDevice &device : devices.mid(0, 20)) {
        if (device.playback)
            outputs << device.name;
    }
    return outputs;
}

void Softphone::RefreshAudioDevices()
{
    if (!m_bInitialized || !m_stack)
        return;
    LogSIP(QStringLiteral("============== Audio devices changed. Re-init sound devices... =============="));
    // The tone that sounds now stops while the devices change and sounds again after.
    const int active = m_toneGenerator.GetActiveConfSlot();
    // The slot is read before this line because stopping the player ends the tone it names.
    m_toneGenerator.StopPlayer(!m_calls.isEmpty());
    // The stack has to read its devices anew first: SetAudioDevices picks from that list, and
    // SetRingDevice gets its choices from it through OutputDevices.
    m_stack->ReloadAudioDevices();
    SetAudioDevices();
    SetRingDevice();
    // -1 means that no tone was sounding, so there is none to resume.
    if (active != -1)
        m_toneGenerator.play(active);
}

void Softphone::SetRingDevice()
{
    m_toneGenerator.SetRingDevice(OutputDevices());
}

QString Softphone::SoundStatusText(int status)
{
    if (status == 0)
        return tr("Success");
    if (IsSoundDeviceGone(status))
        return tr("The sound device is not available");
    return tr("Unknown error %1").arg(status);
}

void Softphone::SetupCodecs()
{
    if (!m_stack)
        return;
    const QStringList wanted =
        GetSettingsValue(QStringLiteral("codecs_new"), QStringList{QStringLiteral("PCMU"), QStringLiteral("PCMA"),
                                                                   QStringLiteral("G722")})
            .toStringList();
    // An empty list leaves the stack's own priorities as they are; it does not switch the codecs
    // off.
    if (wanted.isEmpty())
        return;
    QHash<QString, int> priorities;
    const QList<std::pair<QString, int>> codecs = m_stack->AudioCodecs();
    for (const auto &codec : codecs) {
        // The settings hold the bare name, the stack's id may carry more after a slash:
        // "PCMU/8000/1" is looked up as "PCMU". Ids that differ just in the later parts therefore
        // get the same priority.
        const QString name = codec.first.section(QLatin1Char('/'), 0, 0);
        int priority = 0;
        // The order in the settings is the order of preference: with PCMU, PCMA, G722 they get
        // 254, 253 and 252. A codec that is not listed gets 0, and so does L16 even when it is
        // listed. The names must match in case.
        const int position = wanted.indexOf(name);
        if (position >= 0 && name.compare(QLatin1String("L16"), Qt::CaseInsensitive) != 0)
            priority = 254 - position;
        priorities.insert(codec.first, priority);
    }
    m_stack->SetAudioCodecPriorities(priorities);
}

void Softphone::SetupVideoCodecs()
{
    if (!m_stack)
        return;
    const QStringList wanted = GetSettingsValue(QStringLiteral("video_codecs"), QStringList()).toStringList();
    QHash<QString, int> priorities;
    const QList<std::pair<QString, int>> codecs = m_stack->VideoCodecs();
    if (codecs.isEmpty()) {
        LogSIP(QStringLiteral("Error enumerating codecs"));
        return;
    }
    LogSIP(QStringLiteral("Setup video codecs..."));
    for (const auto &codec : codecs.mid(0, 40)) {
        LogSIP(QStringLiteral("Video codec: %1").arg(codec.first));
        priorities.insert(codec.first, VideoCodecPriority(codec.first, codec.second, wanted));
    }
    // Both calls cover the first 40 codecs. The encoding is set for the ones with priority 0 as
    // well.
    m_stack->SetVideoCodecPriorities(priorities);
    for (const auto &codec : codecs.mid(0, 40))
        m_stack->SetVideoEncoding(codec.first, VideoEncodingFor(codec.first));
}

int Softphone::VideoCodecPriority(const QString &codecId, int current, const QStringList &wanted)
{
    if (g_bDisableH263Codec && codecId.startsWith(QLatin1String("h263"), Qt::CaseInsensitive))
        return 0;
    // A list names the enabled codecs: those it leaves out are off; no list
    // leaves the stack's priority alone.
    if (wanted.isEmpty())
        return current;
    // Compares the whole id, unlike the audio codecs, which are compared by the part before the
    // slash. The first in the list gets 255, the second 254, and one left out 0.
    const int position = wanted.indexOf(codecId);
    return position >= 0 ? 255 - position : 0;
}

SipStack::VideoEncoding Softphone::VideoEncodingFor(const QString &codecId)
{
    SipStack::VideoEncoding encoding;
    // An unset value counts as 1 and gives 430 by 320. The 320 by 240 of the default branch is for
    // values other than 1 and 2, among them text that is no number, which reads as 0.
    switch (GetSettingsValue(QStringLiteral("video_resolution"), 1).toInt()) {
    case 1:
        encoding.width = 430;
        encoding.height = 320;
        break;
    case 2:
        encoding.width = 640;
        encoding.height = 480;
        break;
    default:
        encoding.width = 320;
        encoding.height = 240;
        break;
    }
    const bool h264 = codecId.startsWith(QLatin1String("h264"), Qt::CaseInsensitive);
    const VideoRateKeys &keys = h264 ? VideoRateKeys::H264() : VideoRateKeys::Other();
    // The built-in rates stand unless the codec family's "use defaults" setting is 0. Even then a
    // rate that has no setting of its own falls back to the built-in one, so the three can be
    // mixed.
    encoding.framesPerSecond = keys.builtInFps;
    encoding.averageKbps = keys.builtInAverage;
    encoding.maximumKbps = keys.builtInMaximum;
    if (GetSettingsValue(QLatin1String(keys.useDefaults), 1).toInt() == 0) {
        encoding.framesPerSecond = GetSettingsValue(QLatin1String(keys.fps), keys.builtInFps).toInt();
        encoding.averageKbps = GetSettingsValue(QLatin1String(keys.average), keys.builtInAverage).toInt();
        encoding.maximumKbps = GetSettingsValue(QLatin1String(keys.maximum), keys.builtInMaximum).toInt();
    }
    return encoding;
}

// Returns the configured camera's position among the first 10 the stack lists, compared without
// regard to case, or -1 when none is configured or found. The position holds just as long as the
// stack's list stays the same.
int Softphone::GetCaptureDeviceID() const
{
    const QString wanted = GetSettingsValue(QStringLiteral("camera_device"), QString()).toString();
    if (wanted.isEmpty() || !m_stack)
        return -1;
    // Every camera the stack lists can capture.
    const QStringList cameras = m_stack->Cameras().mid(0, 10);
    for (int i = 0; i < cameras.size(); ++i) {
        if (cameras.at(i).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Softphone::SetupCameraDevice()
{
    if (!m_bInitialized || !m_stack)
        return;
    LogSIP(QStringLiteral("Changing video device..."));
    ApplyCamera();
}

void Softphone::ApplyCamera()
{
    const int id = GetCaptureDeviceID();
    // The list is read a second time here. If it has become shorter since, value() gives an empty
    // name instead of reading past the end, the same name as for no camera.
    m_stack->SetCamera(id >= 0 ? m_stack->Cameras().value(id) : QString());
}

QMultiMap<int, QString> Softphone::GetCodecs() const
{
    // The key is the priority, and several codecs can share one, 0 above all, hence a container
    // that keeps duplicates. Iteration goes from the lowest priority to the highest.
    QMultiMap<int, QString> codecs;
    if (!m_stack)
        return codecs;
    const QList<std::pair<QString, int>> list = m_stack->AudioCodecs();
    for (const auto &codec : list.mid(0, 40))
        codecs.insert(codec.second, codec.first);
    return codecs;
}

QMultiHash<int, QString> Softphone::GetVideoCodecs() const
{
    QMultiHash<int, QString> codecs;
    if (!m_stack)
        return codecs;
    const QList<std::pair<QString, int>> list = m_stack->VideoCodecs();
    for (const auto &codec : list.mid(0, 32))
        codecs.insert(codec.second, codec.first);
    return codecs;
}

void Softphone::showVideo(int callId, bool show, const VideoWindowHandle *handle)
{
    // Hiding passes this test too, so a window must be taken back before m_bOngoingVideoCall is
    // cleared; RemoveCall keeps to that order.
    if (!GetOngoingVideoCallFlag() || !m_videoPresenter)
        return;
    // The stack runs on this thread: its reports arrive here, so the window
    // is reached directly and nothing waits on another thread.
    m_videoPresenter->ShowVideo(callId, show, handle);
}

bool Softphone::IsCallVideoWindow(int callId, quintptr window) const
{
    // A call without a window reports 0, so a 0 from the caller would otherwise match it.
    if (callId < 0 || window == 0 || !m_stack)
        return false;
    return m_stack->CallVideoWindow(callId) == window;
}

bool Softphone::GetOngoingVideoCallFlag() const
{
    QMutexLocker lock(&m_videoMutex);
    return m_bOngoingVideoCall;
}

// ---------------------------------------------------------------------------
// Account and registration

void Softphone::AddAccount(const QString &username, const QString &password)
{
    if (!m_bInitialized || !m_stack)
        return;
    const QString proxy = Proxy();
    LogSIP(QStringLiteral("Using '%1' for SIP registration").arg(proxy));
    // For user 101 and proxy P the identity is "sip:101@P" and the registrar "sip:P", with
    // ";transport=tls" appended under TLS. The proxy text goes in whole, with its port if it has
    // one.
    const QString identity = QStringLiteral("sip:%1@%2").arg(username, proxy);
    const QString registrar =
        QStringLiteral("sip:%1%2").arg(proxy, m_bUseTLS ? QStringLiteral(";transport=tls") : QString());
    const int expires = GetSettingsValue(QStringLiteral("sip_register_interval"), 300).toInt();
    const int keepAlive = GetSettingsValue(QStringLiteral("sip_keep_alive"), 1).toInt() != 0 ? 15 : 0;
    // Started before the account is added, so that the proxy's addresses are on their way when
    // calls can come in. IsFromProxy needs them to recognise datagrams from a proxy given by name.
    ResolveProxy();
    // An id of 0 or more says that the stack took the account. Whether the registrar accepted it
    // is seen in FindAccountID, by the status code 200.
    const int id = m_stack->AddAccount(identity, registrar, username, password, expires, keepAlive, SIPContactHeader);
    if (id >= 0)
        LogSIP(QStringLiteral("Account %1 successfully registered").arg(username));
    else
        LogSIP(QStringLiteral("Failed to register: %1").arg(id));
}

void Softphone::RegisterAccounts()
{
    if (!m_bInitialized || !m_stack)
        return;
    const QList<int> accounts = m_stack->Accounts();
    for (int id : accounts.mid(0, 10)) {
        if (!m_stack->RefreshRegistration(id))
            LogSIP(QStringLiteral("Failed to register: %1").arg(id));
    }
}

int Softphone::GetAccountsCount() const
{
    return m_stack ? m_stack->Accounts().size() : 0;
}

// Looks through the first 10 accounts for the user name and returns the account's id, or -1.
// registered is set to false first and so is valid on each return; status is written just for a
// match, which lets GetAccountRegistrationStatus keep its "Unavailable".
int Softphone::FindAccountID(const QString &username, bool *registered, QString *status) const
{
    if (registered)
        *registered = false;
    if (!m_stack)
        return -1;
    const QList<int> accounts = m_stack->Accounts();
    for (int id : accounts.mid(0, 10)) {
        QString uri;
        int code = 0;
        QString text;
        if (!m_stack->AccountInfo(id, &uri, &code, &text))
            continue;
        // GetUsernameFromURI takes the tenant code off, so the name to look for has to come
        // without it.
        if (GetUsernameFromURI(uri) != username)
            continue;
        if (registered)
            *registered = code == 200;
        if (status)
            *status = text;
        return id;
    }
    return -1;
}

void Softphone::GetAccountRegistrationStatus(const QString &username, bool &registered, QString &status) const
{
    registered = false;
    status = tr("Unavailable");
    if (m_bInitialized)
        FindAccountID(username, &registered, &status);
}

void Softphone::onRegistrationStatusChanged()
{
    if (gPhone)
        gPhone->UpdatePhoneRegistrationStatus(QString());
    bool registered = false;
    FindAccountID(g_pServer ? g_pServer->GetUsername(false) : QString(), &registered);
    // Sent at each report that finds the account registered, a renewal included, so a receiver has
    // to cope with hearing it more than once.
    if (registered)
        emit softphoneRegistered();
}

QString Softphone::GetUsernameFromURI(const QString &uri)
{
    // In "<sip:101@host>" the scheme is found at 1, the user starts 4 characters later and ends
    // before the @, which gives "101". A text without "sip:" or without an @ after it gives
    // "Unknown", a value RefreshLeg tests for.
    const int scheme = uri.indexOf(QLatin1String("sip:"));
    if (scheme < 0)
        return QStringLiteral("Unknown");
    const int at = uri.indexOf(QLatin1Char('@'), scheme + 4);
    if (at < 0)
        return QStringLiteral("Unknown");
    QString user = uri.mid(scheme + 4, at - scheme - 4);
    if (g_pServer && g_pServer->IsTenantMode()) {
        const QString tenant = g_pServer->GetTenantCode();
        // With tenant code 77 the user 77101 becomes 101. A user that equals the code, 77 itself,
        // is kept, since nothing would be left of it.
        if (user.startsWith(tenant) && user.length() > tenant.length())
            user = user.mid(tenant.length());
    }
    return user;
}

QString Softphone::GetNameFromURI(const QString &uri)
{
    const int end = uri.indexOf(QLatin1String(" <sip:"));
    if (end < 0)
        return QString();
    return uri.left(end).trimmed().remove(QLatin1Char('"'));
}

// ---------------------------------------------------------------------------
// Call control

SIPCall *Softphone::Call(const QString &account, const QString &number, bool holdOthers, int atxferSource,
                         bool video)
{
    Q_UNUSED(atxferSource)
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (number.isEmpty())
        return nullptr;
    if (!IsInitialized()) {
        MsgBoxError(tr("Softphone could not be initialized. You cannot place calls."), QMessageBox::Ok, title);
        return nullptr;
    }
    bool registered = false;
    const int accountId = FindAccountID(account, &registered);
    if (accountId < 0) {
        MsgBoxError(tr("Could not find account."), QMessageBox::Ok, title);
        return nullptr;
    }
    if (!registered) {
        MsgBoxError(tr("Account is not registered."), QMessageBox::Ok, title);
        return nullptr;
    }
    const QString uri =
        QStringLiteral("sip:%1@%2%3").arg(number, Proxy(), m_bUseTLS ? QStringLiteral(";transport=tls") : QString());
    // The others go on hold before the new call is placed. Hold passes over ids that have no leg
    // here.
    if (holdOthers) {
        const QList<int> calls = m_stack->Calls();
        for (int id : calls.mid(0, 20))
            Hold(id, true, false);
    }
    // Set before the call is placed, because showVideo drops windows while the flag is false.
    if (video) {
        QMutexLocker lock(&m_videoMutex);
        m_bOngoingVideoCall = true;
    }
    SipStack::DialError error;
    // The stack reports the new call before it returns its id: that is no
    // call it placed by itself.
    m_placingCall = true;
    // Reports that arrive during this line find no leg yet. AdoptTransferCall turns them away
    // while m_placingCall is set; otherwise the same call could get a second leg there.
    const int callId = m_stack->MakeCall(accountId, uri, {}, video, &error);
    m_placingCall = false;
    if (callId < 0) {
        // The devices are read again for the next attempt; this call is not repeated, and the
        // caller gets null as for other failures.
        if (error.code == SipStack::DialSoundDeviceMissing) {
            MsgBoxInformation(
                tr("Seems that you have unplugged your audio device? Press OK to refresh available audio devices."),
                QMessageBox::Ok, title);
            RefreshAudioDevices();
        } else {
            MsgBoxInformation(tr("Call failed. %1 (error code: %2).").arg(error.text).arg(error.code),
                              QMessageBox::Ok, title);
        }
        return nullptr;
    }
    auto *leg = new SIPCall(callId, false, 1);
    leg->SetRemoteNumber(number);
    leg->setVideoCallFlag(video);
    MuteThroughPhone(false);
    // Catches up on the reports that went by before the leg existed. A state of 0 is not copied,
    // so the leg keeps the one it was built with.
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    leg->m_linkId = info.sipCallId;
    if (info.inviteState > 0)
        leg->SetState(info.inviteState);
    // The leg has to be in both containers before the call model hears of it, so that a lookup by
    // id from there finds it, and before UpdateRinger, which goes through m_calls.
    m_calls.insert(callId, leg);
    m_callList.append(leg);
    if (gPhone)
        gPhone->newDevCall(leg);
    if (g_pPlantronics)
        g_pPlantronics->notifyOutgoingCall(callId);
    UpdateRinger();
    return leg;
}

void Softphone::Answer(int callId, bool video)
{
    if (!m_bInitialized)
        return;
    MuteThroughPhone(false);
    if (video) {
        QMutexLocker lock(&m_videoMutex);
        m_bOngoingVideoCall = true;
    }
    m_stack->Answer(callId, 200, video);
    if (g_pPlantronics)
        g_pPlantronics->notifyAnswer(callId);
}

void Softphone::Reject(int callId)
{
    if (!m_bInitialized)
        return;
    // An incoming call that is still unanswered is declined with 603. Anything else, an outgoing
    // call or one already answered, is hung up.
    const SIPCall *leg = FindCall(callId);
    if (leg && !leg->IsAnswered() && leg->IsIncoming())
        m_stack->Answer(callId, 603);
    else
        m_stack->Hangup(callId);
}

void Softphone::Hangup(int callId, bool unused)
{
    Q_UNUSED(unused)
    if (m_bInitialized)
        m_stack->Hangup(callId);
}

void Softphone::Hold(int callId, bool hold, bool fromSennheiser)
{
    // Calls the stack knows but that have no leg here are left alone; the loops that hold "the
    // others" rely on this.
    if (!m_bInitialized || !FindCall(callId))
        return;
    if (hold) {
        m_stack->Hold(callId);
    } else {
        MuteThroughPhone(false);
        // Resuming one call holds the others first, so that two conversations do not run at once.
        // The nested calls pass hold as true and do not reach this branch, so the recursion is one
        // level deep.
        const QList<int> calls = m_stack->Calls();
        for (int id : calls.mid(0, 20)) {
            if (id != callId)
                Hold(id, true, false);
        }
        m_stack->Resume(callId);
    }
    // A change that came from the headset is not sent back to it.
    if (!fromSennheiser && g_pSennheiser)
        g_pSennheiser->SendActiveCallHeldResumed(callId, hold);
}

void Softphone::Transfer(int callId, const QString &number)
{
    if (!m_bInitialized)
        return;
    LogSIP(QStringLiteral("Blind transfer of call %1 to %2").arg(callId).arg(number));
    // A refusal here is reported at once, with 0 for "never started". After a start the number is
    // remembered, and onCallTransferStatus uses it to report a later failure.
    if (!m_stack->Transfer(callId, QStringLiteral("sip:%1@%2").arg(number, Proxy()))) {
        ReportFailedTransfer(number, 0);
        return;
    }
    m_transferTargets.insert(callId, number);
}

void Softphone::TransferToCall(int callId, int otherCallId)
{
    if (m_bInitialized)
        m_stack->TransferToCall(callId, otherCallId);
}

void Softphone::SendDTMF(int callId, const QString &digits)
{
    if (!m_bInitialized)
        return;
    m_stack->SendDtmf(callId, digits);
    // Only the first digit sounds locally.
    const QChar first = digits.isEmpty() ? QChar() : digits.at(0);
    m_toneGenerator.PlayDTMF(first.unicode() < 256 ? first : QChar());
}

void Softphone::UpdateRinger()
{
    // Chooses one tone for all legs together. An answered leg that is not on hold silences
    // everything; otherwise the first unanswered leg that calls for a tone decides. One held
    // conversation and a new incoming call therefore ring, while an active conversation and an
    // incoming call stay quiet.
    enum { None, Ring, Ringback } chosen = None;
    for (const SIPCall *leg : qAsConst(m_calls)) {
        if (leg->IsAnswered() && !leg->IsOnHold()) {
            // No tone during a conversation, not even for a second call ringing in.
            m_toneGenerator.StopPlayer(!m_calls.isEmpty());
            if (g_pJabra)
                g_pJabra->updateDeviceState();
            return;
        }
        // Goes on instead of leaving the loop, because a leg further on may still be in
        // conversation, and that outweighs a tone already chosen.
        if (chosen != None || leg->IsAnswered())
            continue;
        // An outgoing leg gets the local ringback just for 180 and while no media flow. With media
        // already active the far end's own sound is heard, and the tone would lie over it.
        if (leg->IsIncoming())
            chosen = Ring;
        else if (leg->GetStatusCode() == 180 && !leg->IsMediaActive())
            chosen = Ringback;
    }
    if (chosen == Ringback)
        m_toneGenerator.PlayRingbackTone();
    else if (chosen == Ring)
        m_toneGenerator.PlayRingTone();
    else
        m_toneGenerator.StopPlayer(!m_calls.isEmpty());
    if (g_pJabra)
        g_pJabra->updateDeviceState();
}

void Softphone::DisconnectDTMFFromConferenceBridge()
{
    // Tested again because RemoveCall may run this three seconds late, when a new call may have
    // begun.
    if (m_calls.isEmpty())
        m_toneGenerator.ConnectDTMFMediaPortToConfBridge(false);
}

bool Softphone::Conference(const QList<int> &callIds)
{
    return m_bInitialized && m_stack->Conference(callIds);
}

double Softphone::MicLevel()
{
    return GetSettingsValue(QStringLiteral("rx_level2"), 80).toInt() / 100.0;
}

void Softphone::Mute(bool mute, bool fromSennheiser)
{
    if (!IsInitialized()) {
        m_bMuted = false;
        return;
    }
    // Unmuting gives the microphone its configured level back, not full gain.
    m_stack->SetMicMuted(mute);
    if (!mute)
        m_stack->SetMicLevel(MicLevel());
    const bool wasMuted = m_bMuted;
    m_bMuted = mute;
    // The Sennheiser headset hears of real changes, and not of those it made itself. Plantronics
    // and Jabra are told on each call, even when the state stays the same.
    if (!fromSennheiser && wasMuted != mute && g_pSennheiser)
        g_pSennheiser->SendMuteUnmute(mute);
    if (g_pPlantronics)
        g_pPlantronics->notifyMute(mute);
    if (g_pJabra)
        g_pJabra->updateDeviceState();
}

// True for a final success. Of the answers 180, 200 and 486, the first changes nothing, the second
// lets onCallTransferStatus hang up this side, and the third is reported as a failed transfer.
bool Softphone::TransferStatusEndsCall(int statusCode)
{
    return statusCode >= 200 && statusCode < 300;
}

void Softphone::onCallTransferStatus(int callId, int statusCode)
{
    // A refused or failed transfer keeps the conversation: only the far end's
    // final success hands the call over.
    if (TransferStatusEndsCall(statusCode)) {
        m_transferTargets.remove(callId);
        Hangup(callId, false);
        return;
    }
    // Reported once, for a transfer this softphone asked for.
    if (statusCode >= 300 && m_transferTargets.contains(callId))
        ReportFailedTransfer(m_transferTargets.take(callId), statusCode);
}

void Softphone::ReportFailedTransfer(const QString &number, int statusCode)
{
    LogSIP(QStringLiteral("The transfer to %1 failed: %2").arg(number).arg(statusCode));
    QString reason;
    if (statusCode == 0)
        reason = tr("The transfer could not be started");
    else if (statusCode == 487)
        reason = tr("The transfer target did not answer");
    else
        reason = tr("The far end could not reach the transfer target");
    // Without a code from the far end the text names none. The text is copied into the timer's
    // function, and because this object is the timer's context, the box does not appear if the
    // softphone is deleted first.
    const QString text = statusCode == 0
                             ? tr("Transfer to %1 failed. %2. The call goes on.").arg(number, reason)
                             : tr("Transfer to %1 failed. %2 (error code: %3). The call goes on.")
                                   .arg(number, reason)
                                   .arg(statusCode);
    // Shown from the event loop: this may run inside a turn of the stack.
    QTimer::singleShot(0, this, [text] {
        MsgBoxInformation(text, QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
    });
}

// ---------------------------------------------------------------------------
// Incoming calls and the stack's reports

bool Softphone::IsAutoAnswerRequest(const QString &callInfo)
{
    // Looks for the request to answer without delay: "answer-after=5" does not count.
    return callInfo.contains(QLatin1String("answer-after=0"), Qt::CaseInsensitive);
}

bool Softphone::IsFromProxy(const SipTraffic::Source &source, const QString &proxy,
                            const QList<QHostAddress> &proxyAddresses, bool tls)
{
    if (!source.IsValid())
        return false;
    // The account's one transport: UDP, or the TLS connection its registration opened.
    if (source.transport != (tls ? QLatin1String("tls") : QLatin1String("udp")))
        return false;
    auto [proxyHost, proxyPort] = HostAndPort(proxy);
    if (proxyHost.isEmpty())
        return false;
    // SIP's standard ports stand in for a missing one: 5061 for TLS and 5060 for UDP. The source
    // port has to match as well, so another program on the proxy's host that sends from a
    // different port is not taken for the proxy.
    if (proxyPort == 0)
        proxyPort = tls ? 5061 : 5060;
    if (source.port != proxyPort)
        return false;
    // A connection is named by the host it was opened to; a datagram by its
    // sender's address, which must be one of the proxy's.
    if (source.host.compare(proxyHost, Qt::CaseInsensitive) == 0)
        return true;
    // A source host that is a name and did not match above cannot be compared further.
    const QHostAddress sender(source.host);
    if (sender.isNull())
        return false;
    // A proxy given as an address is compared directly, with no lookup. The conversion makes an
    // IPv4 address equal to its IPv6-mapped form, in which a dual-stack socket may report it.
    const QHostAddress literal(proxyHost);
    if (!literal.isNull())
        return sender.isEqual(literal, QHostAddress::ConvertV4MappedToIPv4);
    // Empty until the lookup has answered. Until then a datagram does not match a proxy given by
    // name, and the call just rings.
    for (const QHostAddress &address : proxyAddresses) {
        if (sender.isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void Softphone::ResolveProxy()
{
    // The old addresses go first, so that those of a previous proxy do not count while the new
    // lookup runs.
    m_proxyAddresses.clear();
    if (m_proxyLookup >= 0)
        QHostInfo::abortHostLookup(m_proxyLookup);
    m_proxyLookup = -1;
    const QString host = HostAndPort(Proxy()).first;
    // An address needs no lookup; IsFromProxy compares it as it stands.
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return;
    // Never on the GUI thread's time: the answer arrives later, long before
    // the first call comes through the proxy it registered with.
    m_proxyLookup = QHostInfo::lookupHost(host, this, SLOT(onProxyLookedUp(QHostInfo)));
}

void Softphone::onProxyLookedUp(const QHostInfo &info)
{
    // An answer to a lookup that has been replaced or aborted carries another id and is dropped,
    // so it cannot overwrite newer addresses.
    if (info.lookupId() != m_proxyLookup)
        return;
    m_proxyLookup = -1;
    m_proxyAddresses = info.addresses();
    if (m_proxyAddresses.isEmpty())
        LogSIP(QStringLiteral("The SIP proxy's name %1 did not resolve: %2").arg(info.hostName(), info.errorString()));
}

void Softphone::onIncomingCall(int accountId, int callId)
{
    Q_UNUSED(accountId)
    if (!m_stack || !m_stack->HasCall(callId) || m_calls.contains(callId))
        return;
    // Auto-answer and the PBX's call id count only for an INVITE that came
    // through the account's own proxy: from its address and port (or on the
    // TLS connection the registration opened), whatever the request's own
    // headers claim. From anywhere else the call just rings.
    const SipStack::CallInfo first = m_stack->GetCallInfo(callId);
    const bool fromProxy =
        IsFromProxy(SipTraffic::instance().InviteSource(first.sipCallId), Proxy(), m_proxyAddresses, m_bUseTLS);
    const bool autoAnswerRequested =
        IsAutoAnswerRequest(m_stack->RemoteHeader(callId, QStringLiteral("Call-Info")));
    const bool autoAnswer = autoAnswerRequested && fromProxy;
    if (autoAnswerRequested && !fromProxy)
        LogSIP(QStringLiteral("Auto-answer request ignored: the call did not come through the SIP proxy"));
    // Stays empty for a call from elsewhere, so that a header the caller wrote cannot tie the leg
    // to a PBX channel.
    const QString linkId =
        fromProxy ? m_stack->RemoteHeader(callId, QStringLiteral("x-tavelo-id")).trimmed() : QString();

    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    auto *leg = new SIPCall(callId, true, 2);
    leg->SetRemoteNumber(GetUsernameFromURI(info.remoteUri));
    leg->SetRemoteName(QString(info.remoteName).remove(QLatin1Char('"')).trimmed());
    leg->m_linkId = linkId;
    leg->setVideoCallFlag(info.remoteVideo);
    // Has to be read before the leg is inserted below; afterwards m_calls is not empty.
    const bool onlyLeg = m_calls.isEmpty();
    m_calls.insert(callId, leg);
    m_callList.append(leg);
    // A lone call rings unless it is answered automatically. A second one rings when call waiting
    // is on, which is the default; with it off the call is refused as busy further down.
    const bool rings =
        !autoAnswer && (onlyLeg || GetSettingsValue(QStringLiteral("softphone_call_waiting"), 1).toInt() != 0);
    if (rings) {
        // The ring and the far end's 180 come first: the call's windows,
        // which the call model builds, take longer than both.
        UpdateRinger();
        m_stack->Answer(callId, 180);
        // The call may have ended in the meantime (the leg is gone then).
        if (m_calls.value(callId) != leg)
            return;
    }
    if (gPhone)
        gPhone->newDevCall(leg);
    if (g_pPlantronics)
        g_pPlantronics->notifyIncomingCall(callId);
    if (rings)
        return;
    UpdateRinger();

    if (!autoAnswer) {
        // 486 is "Busy Here". The leg is already listed and the call model knows it, so it leaves
        // through onCallStateChanged and RemoveCall once the stack reports the end.
        m_stack->Answer(callId, 486);
        return;
    }
    MuteThroughPhone(false);
    // Answered without video, even when the caller offers it.
    m_stack->Answer(callId, 200, false);
    if (g_pPlantronics)
        g_pPlantronics->notifyAnswer(callId);
}

void Softphone::RefreshLeg(SIPCall *leg, int callId)
{
    // Every report refreshes who is on the other end, for outgoing legs too:
    // the far end's answers may name it.
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    const QString number = GetUsernameFromURI(info.remoteUri);
    // An outgoing leg keeps the number that was dialled when the remote address cannot be read.
    // The name below is treated alike: an empty one does not replace the name of an outgoing leg.
    if (leg->IsIncoming() || number != QLatin1String("Unknown"))
        leg->SetRemoteNumber(number);
    const QString name = QString(info.remoteName).remove(QLatin1Char('"')).trimmed();
    if (leg->IsIncoming() || !name.isEmpty())
        leg->SetRemoteName(name);
    leg->SetState(info.inviteState);
    leg->SetStatusCode(info.lastStatusCode);
    leg->SetFollowsTransfer(info.followsTransfer);
}

// Of the outgoing calls that were not answered, one that ended with 486 counts as failed; one with
// 487 does not, nor does one whose last status is below 300.
bool Softphone::IsFailedDial(bool incoming, bool answered, int statusCode)
{
    // 487: the user gave up before the far end answered.
    return !incoming && !answered && statusCode >= 300 && statusCode != 487;
}

void Softphone::onCallStateChanged(int callId)
{
    if (!m_stack)
        return;
    // A report for a call without a leg may be the first sign of one the stack placed to follow a
    // transfer, so it is offered for adoption before it is given up.
    SIPCall *leg = FindCall(callId);
    if (!leg)
        leg = AdoptTransferCall(callId);
    if (!leg) {
        // A call that ends without having got a leg still has to lose its mark in m_transferCalls.
        if (!m_stack->HasCall(callId) || m_stack->GetCallInfo(callId).inviteState == 6)
            m_transferCalls.remove(callId);
        return;
    }
    if (!m_stack->HasCall(callId) || m_stack->GetCallInfo(callId).inviteState == 6) {
        // Read, together with the leg's number below, before RemoveCall deletes the leg.
        const SipStack::CallInfo end = m_stack->GetCallInfo(callId);
        // A transfer's call that fails is the transfer's failure: its
        // requester hears of it, and the call handed on goes on here.
        if (m_stack->HasCall(callId) && !m_transferCalls.contains(callId) &&
            IsFailedDial(leg->IsIncoming(), leg->IsAnswered(), end.lastStatusCode))
            ReportFailedDial(leg->GetRemoteNumber(), end.lastStatusCode, end.lastStatusText);
        m_transferCalls.remove(callId);
        RemoveCall(callId);
        return;
    }
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    // The leg still shows its state from before this report, which is how the moment of
    // confirmation is recognised. RefreshLeg has to stay below this block, or the leg would
    // already count as answered and the other calls would not be held.
    if (info.inviteState == 5 && !leg->IsAnswered()) {
        // Answering a second call holds the first: once, at the leg's
        // confirmation. The adapter reports a confirmed leg again when only
        // its status code changes (the answer to a re-INVITE); that is no
        // new confirmation.
        const QList<int> calls = m_stack->Calls();
        for (int id : calls.mid(0, 20)) {
            if (id != callId)
                Hold(id, true, false);
        }
    }
    RefreshLeg(leg, callId);
    if (gPhone)
        gPhone->updateSipCall(callId);
    UpdateRinger();
}

SIPCall *Softphone::AdoptTransferCall(int callId)
{
    // A call the stack placed by itself: the far end of a call handed it on
    // with a blind transfer (REFER), and the stack calls the target. It is
    // the user's call from now on, on the softphone, and joins its PBX
    // channel by its SIP Call-ID as a call dialled here does.
    if (m_placingCall || !m_stack->HasCall(callId))
        return nullptr;
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    // Just an outgoing call that is under way qualifies, with a state from 1 to 5; 6 is the ended
    // state.
    if (info.incoming || info.inviteState <= 0 || info.inviteState >= 6)
        return nullptr;
    // Known as such when the stack places it: while one of the calls here is being handed on.
    if (!m_transferCalls.contains(callId)) {
        bool handedOn = false;
        for (const SIPCall *other : qAsConst(m_callList))
            handedOn = handedOn || m_stack->GetCallInfo(other->GetCallID()).followsTransfer;
        if (!handedOn)
            return nullptr;
        // The mark lets a later report of this call pass even if the call that was handed on has
        // ended by then. It also keeps onCallStateChanged from showing the user a failed dial for
        // it.
        m_transferCalls.insert(callId);
    }
    // Taken once its SIP Call-ID, the key to its PBX channel, is known (a later report).
    if (info.sipCallId.isEmpty())
        return nullptr;
    auto *leg = new SIPCall(callId, false, 1);
    leg->SetRemoteNumber(GetUsernameFromURI(info.remoteUri));
    leg->m_linkId = info.sipCallId;
    leg->SetState(info.inviteState);
    // Listed before the call model is told, for the same reason as in Call.
    m_calls.insert(callId, leg);
    m_callList.append(leg);
    LogSIP(QStringLiteral("Call %1 to %2 placed to follow a transfer").arg(callId).arg(leg->GetRemoteNumber()));
    if (gPhone)
        gPhone->newDevCall(leg);
    // The call model may have run the event loop.
    return m_calls.value(callId) == leg ? leg : nullptr;
}

void Softphone::ReportFailedDial(const QString &number, int statusCode, const QString &reason)
{
    LogSIP(QStringLiteral("The call to %1 failed: %2 %3").arg(number).arg(statusCode).arg(reason));
    // Shown from the event loop: this runs inside a turn of the stack.
    const QString text = tr("Call failed. %1 (error code: %2).")
                             .arg(reason.isEmpty() ? tr("The call could not be completed") : reason)
                             .arg(statusCode);
    QTimer::singleShot(0, this, [text] {
        MsgBoxInformation(text, QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName));
    });
}

void Softphone::onMediaStateChanged(int callId)
{
    SIPCall *leg = FindCall(callId);
    if (!leg || !m_stack)
        return;
    // Taken before SetMediaState changes the leg, so that the comparison below can tell whether
    // the hold began or ended. Other media changes reach neither the call model nor the ringer
    // from here.
    const bool wasHeld = leg->IsOnHold();
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    const int mediaState = info.mediaState;
    HandOverVideo(callId, info);
    leg->SetMediaState(mediaState);
    leg->SetFollowsTransfer(info.followsTransfer);
    if (wasHeld != leg->IsOnHold()) {
        if (gPhone)
            gPhone->updateSipCall(callId);
        UpdateRinger();
    }
}

void Softphone::HandOverVideo(int callId, const SipStack::CallInfo &info)
{
    // The stack sends the camera's video by itself wherever the call's
    // video direction includes sending; only the window is handed over.
    if (info.mediaState != 1 || !(info.videoDirection & SipStack::VideoReceive))
        return;
    // 0 means that there is no window yet; when it appears, onVideoWindowChanged comes through
    // here again.
    const quintptr window = m_stack->CallVideoWindow(callId);
    if (window == 0)
        return;
    const VideoWindowHandle handle{VideoWindowHandle::X11, window, 0};
    showVideo(callId, true, &handle);
}

void Softphone::onVideoWindowChanged(int callId)
{
    if (!FindCall(callId) || !m_stack)
        return;
    HandOverVideo(callId, m_stack->GetCallInfo(callId));
}

void Softphone::SetPreview(bool show)
{
    if (!m_stack)
        return;
    // The presenter lets go of the window before the stack is told to close it. Since
    // m_shownPreview is already 0, the stack's report that the window is gone matches it in
    // onPreviewWindowChanged and is not passed on a second time. Showing works the other way
    // round: the presenter hears of the window from that slot.
    if (!show && m_shownPreview != 0) {
        m_shownPreview = 0;
        if (m_videoPresenter)
            m_videoPresenter->ShowPreview(false, nullptr);
    }
    m_stack->SetPreview(show);
}

bool Softphone::IsSendingVideo(int callId) const
{
    if (!m_stack || !m_stack->HasCall(callId))
        return false;
    const SipStack::CallInfo info = m_stack->GetCallInfo(callId);
    // The direction is a set of bits, so a call that sends and receives passes this test as well
    // as the one for receiving in HandOverVideo.
    return info.mediaState == 1 && (info.videoDirection & SipStack::VideoSend);
}

void Softphone::SetSendingVideo(int callId, bool send)
{
    if (m_stack && !m_stack->SetVideoSend(callId, send))
        LogSIP(QStringLiteral("Call %1: the video could not be %2.").arg(callId).arg(send ? "sent" : "stopped"));
}

void Softphone::onPreviewWindowChanged()
{
    if (!m_stack)
        return;
    const quintptr window = m_stack->PreviewWindow();
    // Repeated reports of the same window end here.
    if (window == m_shownPreview)
        return;
    m_shownPreview = window;
    if (!m_videoPresenter)
        return;
    if (window == 0) {
        m_videoPresenter->ShowPreview(false, nullptr);
        return;
    }
    const VideoWindowHandle handle{VideoWindowHandle::X11, window, 0};
    m_videoPresenter->ShowPreview(true, &handle);
}

void Softphone::RemoveCall(int callId)
{
    // Taken out of m_calls first, so that code called from below finds no leg under this id, and a
    // second removal of the same call returns early.
    SIPCall *leg = m_calls.take(callId);
    m_transferTargets.remove(callId);
    m_transferCalls.remove(callId);
    if (!leg)
        return;
    m_callList.removeAll(leg);
    leg->SetState(6);
    // The stack disposes of the call's video window with the call.
    if (leg->isVideoCall())
        showVideo(callId, false, nullptr);
    // Deleted after the video window has been handed back, since the leg says whether there was
    // one.
    delete leg;
    if (m_calls.isEmpty()) {
        // After a video call the key-tone port stays on the output a little longer.
        if (GetOngoingVideoCallFlag())
            QTimer::singleShot(3000, this, &Softphone::DisconnectDTMFFromConferenceBridge);
        else
            m_toneGenerator.ConnectDTMFMediaPortToConfBridge(false);
        // Locked after GetOngoingVideoCallFlag has been asked above, because that takes the same
        // mutex and would wait for itself. The flag is cleared when the last leg is gone; while
        // others remain, it stays and their windows still pass showVideo.
        QMutexLocker lock(&m_videoMutex);
        m_bOngoingVideoCall = false;
    }
    UpdateRinger();
}

void Softphone::Log(const QString &text)
{
    LogSIP(text);
}

bool Softphone::VideoAvailable()
{
    // The first question starts SDL; later ones repeat the stored answer, also after a failure.
    if (!m_bSDLTried)
        initSDL();
    return m_bSDLInitialized;
}

void initSDL()
{
    Softphone::m_bSDLTried = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        Softphone::m_bSDLInitialized = true;
    } else {
        Softphone::m_bSDLInitialized = false;
        // Copied at once, since SDL keeps one current error text that later calls may replace.
        // Initialize writes the copy to the log again when the softphone starts after the failure.
        Softphone::m_SDLError = QString::fromUtf8(SDL_GetError());
        LogSIP(QStringLiteral("=================== SDL error: %1 ===================").arg(Softphone::m_SDLError));
    }
    SDL_EnableScreenSaver();
}
