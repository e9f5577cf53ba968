/*
 * Carries the sound, codec, preview and camera settings of the SIP stack to the liblinphone core
 * and reads them back. The public calls check m_core first: without a core a setter drops what it
 * was given rather than keeping it for later, and a getter gives an empty or default answer. Codec
 * priorities and video encodings are also kept in members, because the getters join them with what
 * the core reports. A new codec order passes through ApplyOrder and Ordered, and a new encoding
 * through ApplyVideoEncoding. Lists taken from the library are walked, then freed in the way their
 * elements' ownership demands.
 */
#include "core/sip/sipstack_linphone.h"

#include "core/base/diagnosticlog.h"
#include "core/base/privatefiles.h"
#include "core/sip/sipstack_shared.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// std
#include <cmath>

using namespace SipStackDetail;

namespace {

// Turns a linear level into the gain the core takes: 1.0 gives 0 dB, 0.5 about -6 dB, 2.0 about +6
// dB. Nothing limits it upwards.
float Decibels(double factor)
{
    // Zero and negative factors have no finite logarithm, so they get a fixed, practically silent
    // gain.
    if (factor <= 0.0)
        return -100.0F;
    return static_cast<float>(20.0 * std::log10(factor));
}

} // namespace

void LinphoneSipStack::SetMicLevel(double level)
{
    if (m_core)
        linphone_core_set_mic_gain_db(m_core, Decibels(level));
}

// The inverse of Decibels: -6 dB reads as about 0.5. The -100 dB that stands for a level of 0
// reads as 0.00001, so a caller should not compare the result with exactly 0.
double LinphoneSipStack::MicLevel() const
{
    return m_core ? std::pow(10.0, linphone_core_get_mic_gain_db(m_core) / 20.0) : 0.0;
}

void LinphoneSipStack::SetSpeakerLevel(double level)
{
    if (m_core)
        linphone_core_set_playback_gain_db(m_core, Decibels(level));
}

void LinphoneSipStack::SetMicMuted(bool muted)
{
    // The library's switch says whether the microphone is on, the opposite sense of muted.
    if (m_core)
        linphone_core_enable_mic(m_core, muted ? FALSE : TRUE);
}

bool LinphoneSipStack::IsMicMuted() const
{
    return m_core && !linphone_core_mic_enabled(m_core);
}

QList<SipStack::AudioDevice> LinphoneSipStack::AudioDevices() const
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
    // Gives back the list together with the reference it holds on each device, so a device pointer
    // taken from it must not be used past this point.
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_audio_device_unref));
    return devices;
}

// Looks both devices up by name and by capability, in one pass. The two sides are independent:
// when the capture device is found and the playback device is not, the capture choice stays in
// force although the result is false. An empty name asks for nothing on that side and does not
// count as a failure.
bool LinphoneSipStack::SetAudioDevices(const QString &capture, const QString &playback)
{
    if (!m_core)
        return false;
    bool foundCapture = false;
    bool foundPlayback = false;
    bctbx_list_t *list = linphone_core_get_extended_audio_devices(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        auto *device = static_cast<LinphoneAudioDevice *>(bctbx_list_get_data(it));
        const QString name = Text(linphone_audio_device_get_device_name(device));
        // The first device that fits wins; a later one of the same name is passed over. The
        // capability is checked too, since a microphone and a speaker may share a name.
        if (!foundCapture && name == capture &&
            linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord)) {
            // The first call is for the calls already running, the second for those that follow.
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
    // The choice is this one: a device not chosen now (none given, or not
    // there any more) is not missed by the calls that follow.
    m_chosenCapture = foundCapture ? capture : QString();
    m_chosenPlayback = foundPlayback ? playback : QString();
    return (foundCapture || capture.isEmpty()) && (foundPlayback || playback.isEmpty());
}

// Gives the positions of the devices in use within the list of AudioDevices(), or -1 for a side
// that matches none. Both pointers must be valid. True only means there was a core to ask: either
// position may still be -1.
bool LinphoneSipStack::CurrentAudioDevices(int *capture, int *playback) const
{
    *capture = -1;
    *playback = -1;
    if (!m_core)
        return false;
    // A call's own devices while one runs, the cards of the next calls otherwise.
    const LinphoneAudioDevice *input = linphone_core_get_input_audio_device(m_core);
    const LinphoneAudioDevice *output = linphone_core_get_output_audio_device(m_core);
    // With no device set for a call, the library's configured card is taken, whose text has to
    // equal a device's id to be found below.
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
        // Matching goes by id, not by name, so two devices with the same name stay apart. The
        // index counts every device, also those without the wanted capability, or it would not fit
        // AudioDevices().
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

// The list of devices may change here, so positions taken earlier from CurrentAudioDevices may no
// longer fit.
void LinphoneSipStack::ReloadAudioDevices()
{
    if (m_core)
        linphone_core_reload_sound_devices(m_core);
}

QString LinphoneSipStack::SilenceFile() const
{
    // One second of 8000 Hz mono silence, which the stack plays in a loop.
    const QString path = QDir(m_config.dataFolder).absoluteFilePath(QStringLiteral("silence.wav"));
    // The WAV header written below takes 44 bytes, so a larger file has samples and is used again.
    // A missing file has size 0 and is made.
    if (QFileInfo(path).size() > 44)
        return path;
    EnsurePrivateFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LogSIP(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return QString();
    }
    const quint32 rate = 8000;
    // 16-bit samples take two bytes each: 16000 bytes for the second.
    const quint32 bytes = rate * 2;
    QByteArray wav;
    // WAV numbers are little-endian; shifting byte by byte gives that order on any host. 8000
    // (0x1F40) becomes 40 1F 00 00.
    auto put32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&wav](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header and 16000 of
    // samples make 16036, for a file of 16044.
    put32(36 + bytes);
    wav.append("WAVEfmt ");
    // The length of the format block: the six fields that follow, 2 + 2 + 4 + 4 + 2 + 2 bytes.
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(rate);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must agree
    // with the rate and the single channel above.
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(bytes);
    wav.append(QByteArray(int(bytes), '\0'));
    file.write(wav);
    return path;
}

// Switches the core between its sound devices and files, with silence as what is sent. Asking for
// the state already in force does nothing, and neither does any request when the configuration has
// sound files in use.
void LinphoneSipStack::SendSilence(bool on)
{
    if (!m_core || m_config.soundFiles || on == m_sendingSilence)
        return;
    if (on) {
        const QString path = SilenceFile();
        // The flag stays false here, so the next request tries to make the file again.
        if (path.isEmpty())
            return;
        linphone_core_set_play_file(m_core, Utf8(path).constData());
        // What comes in has no device to go to.
        linphone_core_set_record_file(m_core, "/dev/null");
        linphone_core_set_use_files(m_core, TRUE);
    } else {
        // File mode ends before the play file is taken away, so the core is not left in that mode
        // with nothing to play.
        linphone_core_set_use_files(m_core, FALSE);
        linphone_core_set_play_file(m_core, nullptr);
        linphone_core_set_record_file(
            m_core, Utf8(QDir(m_config.dataFolder).absoluteFilePath(QStringLiteral("recorded.wav"))).constData());
    }
    m_sendingSilence = on;
}

namespace {

// Pairs each codec id with a priority, in the core's order, and frees the list it was given: the
// caller must pass one it owns.
QList<std::pair<QString, int>> ListCodecs(bctbx_list_t *list, const QHash<QString, int> &priorities)
{
    QList<std::pair<QString, int>> codecs;
    int position = 0;
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it), ++position) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        const QString id = CodecId(type);
        int priority = 0;
        // A disabled codec shows 0. An enabled one without a stored priority gets one from its
        // place, disabled ones counted: the first 255, the third 253, and never below 1, which
        // would read as disabled.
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
        // A codec the map does not name counts as 0 and is switched off, so an empty map switches
        // off all of them.
        const int priority = priorities.value(CodecId(type), 0);
        linphone_payload_type_enable(type, priority > 0 ? TRUE : FALSE);
        entries.append({priority, type});
    }
    // Stable, so codecs of equal priority keep the core's order. With A 100, B 0 and C 200 the
    // result is C, A, B, with B disabled.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    bctbx_list_t *ordered = nullptr;
    for (const auto &entry : entries)
        ordered = bctbx_list_append(ordered, entry.second);
    // The new list borrows its elements from the old one and holds no references of its own.
    return ordered;
}

/// Gives the core's audio or video payload types the order and the on/off of the priorities.
void ApplyOrder(LinphoneCore *core, bctbx_list_t *(*get)(LinphoneCore *),
                void (*set)(LinphoneCore *, const bctbx_list_t *), const QHash<QString, int> &priorities)
{
    bctbx_list_t *list = get(core);
    bctbx_list_t *ordered = Ordered(list, priorities);
    set(core, ordered);
    // Only the links are freed here. The payload types belong to the first list, which must
    // therefore outlive the call to set and is released last, with its references.
    bctbx_list_free(ordered);
    bctbx_list_free_with_data(list, reinterpret_cast<bctbx_list_free_func>(linphone_payload_type_unref));
}

} // namespace

QList<std::pair<QString, int>> LinphoneSipStack::AudioCodecs() const
{
    if (!m_core)
        return {};
    return ListCodecs(linphone_core_get_audio_payload_types(m_core), m_audioPriorities);
}

void LinphoneSipStack::SetAudioCodecPriorities(const QHash<QString, int> &priorities)
{
    if (!m_core)
        return;
    // Replaces the earlier map as a whole; priorities are not merged from one call to the next.
    m_audioPriorities = priorities;
    ApplyOrder(m_core, linphone_core_get_audio_payload_types, linphone_core_set_audio_payload_types, priorities);
}

QList<std::pair<QString, int>> LinphoneSipStack::VideoCodecs() const
{
    if (!m_core)
        return {};
    return ListCodecs(linphone_core_get_video_payload_types(m_core), m_videoPriorities);
}

void LinphoneSipStack::SetVideoCodecPriorities(const QHash<QString, int> &priorities)
{
    if (!m_core)
        return;
    m_videoPriorities = priorities;
    ApplyOrder(m_core, linphone_core_get_video_payload_types, linphone_core_set_video_payload_types, priorities);
}

void LinphoneSipStack::SetVideoEncoding(const QString &codecId, const VideoEncoding &encoding)
{
    if (!m_core)
        return;
    m_videoEncodings.insert(codecId, encoding);
    ApplyVideoEncoding();
}

// Applies all stored encodings again, not just the latest. It does not check m_core itself, so the
// caller has to.
void LinphoneSipStack::ApplyVideoEncoding()
{
    // Each codec its own bit rate; size and frame rate those of the codec a
    // call would use: the enabled one the stack offers first.
    const VideoEncoding *chosen = nullptr;
    bctbx_list_t *list = linphone_core_get_video_payload_types(m_core);
    for (bctbx_list_t *it = list; it; it = bctbx_list_next(it)) {
        auto *type = static_cast<LinphonePayloadType *>(bctbx_list_get_data(it));
        const auto found = m_videoEncodings.constFind(CodecId(type));
        // A codec without a stored encoding keeps its bit rate and cannot decide the picture size,
        // even when it is enabled and comes first.
        if (found == m_videoEncodings.constEnd())
            continue;
        linphone_payload_type_set_normal_bitrate(type, found->averageKbps);
        // The pointer leads into m_videoEncodings, which must not change until the size and frame
        // rate are set below. A disabled codec still got its bit rate above, ready for when it is
        // enabled.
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
    // The definition was created here, so this reference is ours to give back.
    linphone_video_definition_unref(definition);
    linphone_core_set_preferred_framerate(m_core, static_cast<float>(chosen->framesPerSecond));
}

// Size and frame rate are the core's single preference and so come out the same for every codec
// id. The average rate is read from the codec itself and stays 0 for an unknown id; the maximum
// comes from the stored encoding, as ApplyVideoEncoding does not hand it to the core.
SipStack::VideoEncoding LinphoneSipStack::CurrentVideoEncoding(const QString &codecId) const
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

void LinphoneSipStack::SetPreview(bool on)
{
    if (m_core && m_config.video) {
        linphone_core_enable_video_preview(m_core, on ? TRUE : FALSE);
        // An idle stack may be seconds from its next turn; waking it lets the change take effect
        // without that wait.
        Wake();
    }
}

bool LinphoneSipStack::IsPreviewOn() const
{
    return m_core && linphone_core_video_preview_enabled(m_core);
}

quintptr LinphoneSipStack::PreviewWindow() const
{
    if (!m_core || !linphone_core_video_preview_enabled(m_core))
        return 0;
    return reinterpret_cast<quintptr>(linphone_core_get_native_preview_window_id(m_core));
}

QStringList LinphoneSipStack::Cameras() const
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

// An empty name picks the first camera. Any other must match an entry of Cameras() exactly, or the
// current camera is left as it is.
bool LinphoneSipStack::SetCamera(const QString &name)
{
    if (!m_core)
        return false;
    const QStringList cameras = Cameras();
    // With no cameras value(0) is an empty string, which the next check refuses.
    const QString chosen = name.isEmpty() ? cameras.value(0) : name;
    if (chosen.isEmpty() || !cameras.contains(chosen))
        return false;
    // The library reports success as 0.
    return linphone_core_set_video_device(m_core, Utf8(chosen).constData()) == 0;
}

QString LinphoneSipStack::Camera() const
{
    return m_core ? Text(linphone_core_get_video_device(m_core)) : QString();
}
