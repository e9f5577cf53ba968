/*
 * Synthesises call tones as 16-bit samples and feeds them to sound outputs that pull data when
 * they need it. A TonePort holds a list of timed elements and its place in it, while ToneGenerator
 * decides which ports are in the main mix and whether the ring tone goes to a separate ring mix
 * instead. Playing a tone connects its slot and opens the output if necessary; the device's reads
 * then run through MixSource into the render methods and advance the cadence. A source has to
 * outlive the output reading from it, so outputs are released first.
 */
#include "core/sip/tonegenerator.h"

#include "core/base/diagnosticlog.h"
#include "core/base/settings.h"

// Qt
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QIODevice>
#include <QtMath>

// std
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int kRingSlot = 1;
constexpr int kRingbackSlot = 2;
constexpr int kThirdSlot = 3;
constexpr int kDtmfSlot = 4;

qint64 Samples(int ms)
{
    return qint64(ms) * ToneGenerator::kClockRate / 1000;
}

/// Pulls the mix for the sound device.
class MixSource final : public QIODevice
{
public:
    explicit MixSource(std::function<QByteArray(int)> render)
        : m_render(std::move(render))
    {
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Only whole 64-sample frames of 128 bytes are delivered: a request for 1000 bytes becomes
        // 7 frames, 448 samples and 896 bytes. Less than one frame yields 0 bytes.
        const int frames = int(maxSize / (2 * ToneGenerator::kSamplesPerFrame));
        if (frames <= 0)
            return 0;
        const QByteArray bytes = m_render(frames * ToneGenerator::kSamplesPerFrame);
        std::copy(bytes.cbegin(), bytes.cend(), data);
        return bytes.size();
    }
    qint64 writeData(const char *, qint64) override { return -1; }
    qint64 bytesAvailable() const override { return 1 << 16; }
    bool isSequential() const override { return true; }

private:
    std::function<QByteArray(int)> m_render;
};

QAudioFormat ToneFormat()
{
    QAudioFormat format;
    format.setSampleRate(ToneGenerator::kClockRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

/// Plays through Qt Multimedia on the output that matches the device's name.
std::unique_ptr<QObject> OpenQtOutput(const QString &device, QIODevice *source)
{
    const QAudioFormat format = ToneFormat();
    const QList<QAudioDeviceInfo> outputs = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    QStringList names;
    for (const QAudioDeviceInfo &output : outputs)
        names << output.deviceName();
    const int index = device.isEmpty() ? -1 : ToneGenerator::MatchOutputDevice(device, names);
    const QAudioDeviceInfo chosen = index >= 0 ? outputs.at(index) : QAudioDeviceInfo::defaultOutputDevice();
    if (chosen.isNull() || !chosen.isFormatSupported(format)) {
        LogSIP(QStringLiteral("Tone output: no sound device for 8000 Hz mono (%1)").arg(device));
        return nullptr;
    }
    auto output = std::make_unique<QAudioOutput>(chosen, format);
    output->start(source);
    return output;
}

ToneGenerator::OutputOpener &Opener()
{
    static ToneGenerator::OutputOpener opener;
    return opener;
}

} // namespace

// ---------------------------------------------------------------------------
// TonePort

void TonePort::Play(const QList<Element> &elements, bool loop)
{
    m_elements = elements;
    m_loop = loop;
    m_index = 0;
    m_position = 0;
}

bool TonePort::DigitFrequencies(QChar digit, double *low, double *high)
{
    // The keypad read row by row, four keys to a row, so index / 4 picks the row tone and index %
    // 4 the column tone. '5' is at index 5: row 1 and column 1, 770 and 1336 Hz.
    static const char keys[] = "123A456B789C*0#D";
    static const double rows[] = {697, 770, 852, 941};
    static const double columns[] = {1209, 1336, 1477, 1633};
    const char key = digit.toUpper().toLatin1();
    // toLatin1 gives 0 for a character outside Latin-1, and strchr would match 0 to the string's
    // terminator at index 16, so 0 is ruled out first.
    const char *found = key ? std::strchr(keys, key) : nullptr;
    if (!found)
        return false;
    const int index = int(found - keys);
    *low = rows[index / 4];
    *high = columns[index % 4];
    return true;
}

bool TonePort::PlayDigit(QChar digit, int onMs, int offMs, int volume)
{
    Element element;
    if (!DigitFrequencies(digit, &element.frequency1, &element.frequency2))
        return false;
    element.onMs = onMs;
    element.offMs = offMs;
    element.volume = volume;
    // A looping list would repeat the key tone forever, so it is dropped and the port turns into a
    // play-once queue.
    if (m_loop) {
        m_elements.clear();
        m_loop = false;
        m_index = 0;
        m_position = 0;
    }
    m_elements.append(element);
    return true;
}

void TonePort::Stop()
{
    m_elements.clear();
    m_index = 0;
    m_position = 0;
}

void TonePort::Rewind()
{
    m_index = 0;
    m_position = 0;
}

// Adds to what out already holds instead of overwriting it, which lets several ports share one
// buffer. The place in the list is kept between calls, so a tone continues across buffers and a
// port that is not mixed stands still.
void TonePort::MixInto(qint16 *out, int samples)
{
    int done = 0;
    while (done < samples && !m_elements.isEmpty()) {
        if (m_index >= m_elements.size()) {
            if (!m_loop) {
                Stop();
                break;
            }
            m_index = 0;
        }
        const Element &element = m_elements.at(m_index);
        const qint64 on = Samples(element.onMs);
        const qint64 length = on + Samples(element.offMs);
        if (length <= 0) {
            ++m_index;
            continue;
        }
        while (done < samples && m_position < length) {
            if (m_position < on) {
                const double t = double(m_position) / ToneGenerator::kClockRate;
                double value = std::sin(2 * M_PI * element.frequency1 * t);
                if (element.frequency2 > 0)
                    value = (value + std::sin(2 * M_PI * element.frequency2 * t)) / 2;
                // Summed as int and then clamped, since two tones together can pass the 16-bit
                // range: 20000 + 20000 becomes 32767 instead of wrapping to a negative value.
                const int mixed = out[done] + int(value * element.volume);
                out[done] = qint16(qBound(-32768, mixed, 32767));
            }
            ++done;
            ++m_position;
        }
        if (m_position >= length) {
            m_position = 0;
            ++m_index;
            if (!m_loop && m_index >= m_elements.size()) {
                // Key tones play once.
                m_elements.clear();
                m_index = 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// ToneGenerator

ToneGenerator::ToneGenerator() = default;

ToneGenerator::~ToneGenerator()
{
    Destroy();
}

int ToneGenerator::getVolume()
{
    // The default of 80 gives 80 * 25000 / 100 = 20000; a setting of 0 gives 1.
    const double percent = GetSettingsValue(QStringLiteral("sip_ring_volume"), 80).toDouble();
    const int volume = int(percent * 25000 / 100);
    return volume == 0 ? 1 : volume;
}

void ToneGenerator::SetOutputOpener(OutputOpener opener)
{
    Opener() = std::move(opener);
}

int ToneGenerator::MatchOutputDevice(const QString &wanted, const QStringList &available)
{
    if (wanted.isEmpty())
        return -1;
    const int exact = available.indexOf(wanted);
    if (exact >= 0)
        return exact;
    for (int i = 0; i < available.size(); ++i) {
        const QString &name = available.at(i);
        // Every string contains the empty string, so without this test an unnamed output would
        // match whatever device is wanted.
        if (!name.isEmpty() &&
            (wanted.contains(name, Qt::CaseInsensitive) || name.contains(wanted, Qt::CaseInsensitive)))
            return i;
    }
    return -1;
}

void ToneGenerator::Initialize(bool audioOutput, const QStringList &outputDevices, const QString &playbackDevice)
{
    Destroy();
    m_initialized = true;
    m_audioOutput = audioOutput;
    m_outputDevices = outputDevices;
    m_playbackDevice = playbackDevice;
    // Read once for the three looping tones: a changed setting reaches them with the next
    // Initialize, while PlayDTMF reads it for every key.
    const int volume = getVolume();
    m_ring.Play({{400, 450, 2000, 4000, volume}}, true);
    m_ringSlot = kRingSlot;
    m_ringback.Play({{400, 450, 400, 200, volume}, {400, 450, 400, 2000, volume}}, true);
    m_ringbackSlot = kRingbackSlot;
    m_third.Play({{400, 0, 300, 300, volume}}, true);
    m_thirdSlot = kThirdSlot;
    m_dtmfSlot = kDtmfSlot;
    // Must follow m_initialized = true, as SetRingDevice otherwise leaves the index at -1.
    SetRingDevice(outputDevices);
}

void ToneGenerator::SetPlaybackDevice(const QString &playbackDevice)
{
    if (playbackDevice == m_playbackDevice)
        return;
    m_playbackDevice = playbackDevice;
    // An open output follows at once; a closed one opens there when a tone plays.
    if (m_output) {
        // The connected slots and the ports' positions are untouched, so a sounding tone carries
        // on at the new output from where it was.
        m_output.reset();
        m_source.reset();
        StartOutput();
    }
}

void ToneGenerator::Destroy()
{
    if (!m_initialized)
        return;
    // Goes first because it finds the port to rewind through m_activeSlot, which is reset below.
    // It leaves a connected DTMF slot in place, hence the clear after it.
    StopPlayer(false);
    m_connected.clear();
    m_ringPlayerOpen = false;
    StopRingOutput();
    m_output.reset();
    m_source.reset();
    m_ring.Stop();
    m_ringback.Stop();
    m_third.Stop();
    m_dtmf.Stop();
    m_ringSlot = m_ringbackSlot = m_thirdSlot = m_dtmfSlot = m_activeSlot = -1;
    m_initialized = false;
}

void ToneGenerator::SetRingDevice(const QStringList &outputDevices)
{
    m_ringDeviceIndex = -1;
    if (!m_initialized)
        return;
    m_outputDevices = outputDevices;
    const QString wanted = GetSettingsValue(QStringLiteral("sound_ringtone_device"), QString()).toString();
    if (wanted.isEmpty())
        return;
    // The last of equally named outputs is taken. A configured name that is not in the list falls
    // back to output 0, and -1 remains for an empty list.
    const int last = outputDevices.lastIndexOf(wanted);
    m_ringDeviceIndex = last >= 0 ? last : (outputDevices.isEmpty() ? -1 : 0);
}

TonePort *ToneGenerator::PortOf(int slot)
{
    switch (slot) {
    case kRingSlot:
        return &m_ring;
    case kRingbackSlot:
        return &m_ringback;
    case kThirdSlot:
        return &m_third;
    case kDtmfSlot:
        return &m_dtmf;
    default:
        return nullptr;
    }
}

void ToneGenerator::StartOutput()
{
    if (!m_audioOutput || m_output)
        return;
    m_source = std::make_unique<MixSource>([this](int samples) { return Render(samples); });
    m_output = Opener() ? Opener()(m_playbackDevice, m_source.get()) : OpenQtOutput(m_playbackDevice, m_source.get());
    if (!m_output) {
        m_source.reset();
        // One failure stops further opening of outputs, the ring device's included, until the next
        // Initialize, so a failing device is not retried for every tone.
        m_audioOutput = false;
    }
}

void ToneGenerator::StartRingOutput()
{
    if (!m_audioOutput || m_ringOutput || m_ringDeviceIndex < 0 || m_ringDeviceIndex >= m_outputDevices.size())
        return;
    const QString device = m_outputDevices.at(m_ringDeviceIndex);
    m_ringSource = std::make_unique<MixSource>([this](int samples) { return RenderRingDevice(samples); });
    m_ringOutput = Opener() ? Opener()(device, m_ringSource.get()) : OpenQtOutput(device, m_ringSource.get());
    if (!m_ringOutput) {
        LogSIP(QStringLiteral("pjmedia_snd_port_create_player failed: %1").arg(device));
        m_ringSource.reset();
    }
}

void ToneGenerator::StopRingOutput()
{
    m_ringOutput.reset();
    m_ringSource.reset();
}

void ToneGenerator::PlayRingTone()
{
    if (!m_initialized)
        return;
    // Has to happen before play, which looks at m_ringPlayerOpen to choose between the ring mix
    // and the main mix.
    if (m_ringDeviceIndex != -1 && !m_ringPlayerOpen) {
        m_ringPlayerOpen = true;
        StartRingOutput();
    }
    play(m_ringSlot);
}

void ToneGenerator::PlayRingbackTone()
{
    if (m_initialized)
        play(m_ringbackSlot);
}

void ToneGenerator::play(int slot)
{
    // A tone that is already active is left running, so repeated requests do not restart its
    // cadence. Slot -1 passes and silences the active tone.
    if (!m_initialized || (slot == m_activeSlot && slot != -1))
        return;
    StopPlayer(true);
    if (slot == -1 || !PortOf(slot))
        return;
    // The ring tone goes to one mix only; in both, two outputs would advance the same port and its
    // cadence would run too fast.
    if (slot == m_ringSlot && m_ringPlayerOpen)
        m_ringToPlayer = true;
    else
        m_connected.insert(slot);
    m_activeSlot = slot;
    if (m_connected.contains(slot))
        StartOutput();
}

void ToneGenerator::StopPlayer(bool callsRemain)
{
    if (m_activeSlot != -1) {
        m_connected.remove(m_activeSlot);
        m_ringToPlayer = false;
        if (TonePort *port = PortOf(m_activeSlot))
            port->Rewind();
        m_activeSlot = -1;
    }
    if (m_ringPlayerOpen && !callsRemain) {
        m_ringPlayerOpen = false;
        StopRingOutput();
    }
}

void ToneGenerator::PlayDTMF(QChar digit)
{
    if (!m_initialized || m_dtmfSlot == -1)
        return;
    m_connected.insert(m_dtmfSlot);
    // Clears the queue so that a new key cuts off the previous one instead of waiting for it. Each
    // key then lasts 1600 samples of tone and 800 of silence.
    m_dtmf.Stop();
    if (!m_dtmf.PlayDigit(digit, 200, 100, getVolume()))
        LogSIP(QStringLiteral("Failed pjmedia_tonegen_play_digits with status: %1").arg(-1));
    StartOutput();
}

void ToneGenerator::ConnectDTMFMediaPortToConfBridge(bool connect)
{
    if (m_dtmfSlot == -1)
        return;
    if (connect)
        m_connected.insert(m_dtmfSlot);
    else
        m_connected.remove(m_dtmfSlot);
}

QByteArray ToneGenerator::Render(int samples, QByteArray *ringDevice)
{
    QByteArray main(samples * 2, '\0');
    auto *out = reinterpret_cast<qint16 *>(main.data());
    for (int slot : qAsConst(m_connected)) {
        if (TonePort *port = PortOf(slot))
            port->MixInto(out, samples);
    }
    if (ringDevice)
        *ringDevice = RenderRingDevice(samples);
    return main;
}

QByteArray ToneGenerator::RenderRingDevice(int samples)
{
    QByteArray ring(samples * 2, '\0');
    // While the ring tone is not routed here, the result is silence of the full length, so the
    // device still gets the samples it asked for.
    if (m_ringToPlayer)
        m_ring.MixInto(reinterpret_cast<qint16 *>(ring.data()), samples);
    return ring;
}
