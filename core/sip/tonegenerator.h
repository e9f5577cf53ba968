#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// std
#include <functional>
#include <memory>

class QIODevice;
class QObject;

/// One looping list of tones (or queued key tones) rendered as 16-bit mono
/// PCM at 8000 Hz: the softphone's tone port.
class TonePort final
{
public:
    struct Element
    {
        double frequency1 = 0;
        double frequency2 = 0;
        int onMs = 0;
        int offMs = 0;
        int volume = 0;
    };

    /// Plays the list; with loop it starts again after its last element.
    void Play(const QList<Element> &elements, bool loop);
    /// Queues the key tone of a DTMF character (after any queued one).
    bool PlayDigit(QChar digit, int onMs, int offMs, int volume);
    /// Drops everything queued.
    void Stop();
    /// Back to the first element's start.
    void Rewind();
    bool IsPlaying() const { return !m_elements.isEmpty(); }
    /// Adds the next samples to out (mixing), advancing the cadence.
    void MixInto(qint16 *out, int samples);

    /// The standard DTMF pair of a key ("0"-"9", "*", "#", "A"-"D"); false for any other.
    static bool DigitFrequencies(QChar digit, double *low, double *high);

private:
    QList<Element> m_elements;
    bool m_loop = false;
    int m_index = 0;
    qint64 m_position = 0; // samples into the current element
};

/// The softphone's local tones: the ring tone of an incoming call, the
/// ringback tone of an outgoing call that rings without early media, and the
/// key tones of DTMF, mixed to the sound output at 8000 Hz, 64 samples a
/// frame. The ring tone can go to a ring device of its own. Runs on the GUI
/// thread; slots number the tones in the local mix (-1: none).
class ToneGenerator final
{
public:
    ToneGenerator();
    ~ToneGenerator();

    ToneGenerator(const ToneGenerator &) = delete;
    ToneGenerator &operator=(const ToneGenerator &) = delete;

    static constexpr int kClockRate = 8000;
    static constexpr int kSamplesPerFrame = 64;

    /// Opens a sound device that plays one mix: the device by the name the
    /// SIP stack gives it (empty: the system's default output) and the source
    /// the device pulls its 8000 Hz mono samples from; the object playing it,
    /// null when the device cannot play. The default plays through Qt
    /// Multimedia on the output whose name matches (MatchOutputDevice).
    using OutputOpener = std::function<std::unique_ptr<QObject>(const QString &device, QIODevice *source)>;
    /// Replaces the opener (tests); an empty one restores the default.
    static void SetOutputOpener(OutputOpener opener);
    /// The index of the output among the available ones that plays the
    /// device named wanted: the same name, else one whose name contains the
    /// other (letter case ignored); -1 when none does (the default output then).
    static int MatchOutputDevice(const QString &wanted, const QStringList &available);

    /// Creates the tones (looping, silent until connected) and chooses the ring
    /// device; the tones play on playbackDevice, the ring tone on the ring
    /// device when there is one. With audioOutput false nothing is ever sent
    /// to a sound device (the mix can still be rendered with Render).
    void Initialize(bool audioOutput, const QStringList &outputDevices, const QString &playbackDevice = QString());
    /// The output the tones play on from now on (after a change of the
    /// devices); an open output moves to it.
    void SetPlaybackDevice(const QString &playbackDevice);
    QString PlaybackDevice() const { return m_playbackDevice; }
    void Destroy();
    bool IsInitialized() const { return m_initialized; }

    void PlayRingTone();
    void PlayRingbackTone();
    /// A busy call has no local tone.
    void PlayBusyTone() {}
    /// Silences the active tone; the ring-device player goes once no call remains (callsRemain false).
    void StopPlayer(bool callsRemain = false);
    /// Makes the tone of the slot the active one.
    void play(int slot);
    int GetActiveConfSlot() const { return m_activeSlot; }
    /// One key tone to the local output.
    void PlayDTMF(QChar digit);
    void ConnectDTMFMediaPortToConfBridge(bool connect);
    /// Chooses the ring device from "sound_ringtone_device" among the output devices.
    void SetRingDevice(const QStringList &outputDevices);
    /// "sip_ring_volume" (default 80) scaled to 25000; never 0.
    static int getVolume();

    int RingSlot() const { return m_ringSlot; }
    int RingbackSlot() const { return m_ringbackSlot; }
    int DtmfSlot() const { return m_dtmfSlot; }
    int RingDeviceIndex() const { return m_ringDeviceIndex; }
    bool HasRingDevicePlayer() const { return m_ringPlayerOpen; }
    /// The slots connected to the main output now.
    QSet<int> ConnectedSlots() const { return m_connected; }

    /// Renders the next samples of the main output's mix (and, when given,
    /// of the ring device's): what the sound device would play.
    QByteArray Render(int samples, QByteArray *ringDevice = nullptr);
    /// The next samples of the ring device's mix alone.
    QByteArray RenderRingDevice(int samples);

private:
    TonePort *PortOf(int slot);
    void StartOutput();
    /// Opens the ring device's player on its sound device.
    void StartRingOutput();
    void StopRingOutput();

    TonePort m_ring;
    TonePort m_ringback;
    TonePort m_third;
    TonePort m_dtmf;
    int m_ringSlot = -1;
    int m_ringbackSlot = -1;
    int m_dtmfSlot = -1;
    int m_thirdSlot = -1;
    int m_activeSlot = -1;
    int m_ringDeviceIndex = -1;
    bool m_ringPlayerOpen = false;
    bool m_ringToPlayer = false;
    bool m_initialized = false;
    bool m_audioOutput = false;
    QSet<int> m_connected;
    QStringList m_outputDevices;
    QString m_playbackDevice;
    // The output playing the mix, and the ring device's player.
    std::unique_ptr<QIODevice> m_source;
    std::unique_ptr<QObject> m_output;
    std::unique_ptr<QIODevice> m_ringSource;
    std::unique_ptr<QObject> m_ringOutput;
};
