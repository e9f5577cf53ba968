#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/voicemail/mediavoicemailplayer.h"

// Qt
#include <QFile>
#include <QSignalSpy>
#include <QtMath>

namespace {

/// A WAV file of a tone: 8 kHz, 16-bit mono.
QString writeWave(const QString &path, int milliseconds)
{
    const quint32 samples = quint32(milliseconds) * 8;
    QByteArray data;
    auto put = [&data](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.append(char((value >> (8 * i)) & 0xff));
    };
    data.append("RIFF");
    put(36 + samples * 2, 4);
    data.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    data.append("data");
    put(samples * 2, 4);
    for (quint32 i = 0; i < samples; ++i)
        put(quint32(qint16(8000 * qSin(2 * M_PI * 440.0 * i / 8000))) & 0xffff, 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

} // namespace

/// The voicemail player on the real multimedia backend (GStreamer): a WAV
/// file loads with its length, plays with position reports and ends with
/// the end-of-media status, which the voicemail window takes as the end of
/// the message.
class TestMediaVoicemailPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void playsAWaveFileToItsEnd();
};

void TestMediaVoicemailPlayer::playsAWaveFileToItsEnd()
{
    const QString file = writeWave(testkit::TestEnvironment::NewFolder(QStringLiteral("wave")) + QStringLiteral("/m.wav"), 1500);
    QVERIFY(!file.isEmpty());
    MediaVoicemailPlayer player;
    QSignalSpy statuses(&player, &VoicemailPlayer::mediaStatusChanged);
    QSignalSpy positions(&player, &VoicemailPlayer::positionChanged);
    QSignalSpy states(&player, &VoicemailPlayer::stateChanged);
    player.setMedia(QUrl::fromLocalFile(file));
    QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia
                                 || player.mediaStatus() == QMediaPlayer::InvalidMedia,
                             15000);
    if (player.mediaStatus() == QMediaPlayer::InvalidMedia)
        QSKIP("the multimedia backend cannot play WAV files here");
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 20000);
    QVERIFY(qAbs(player.duration() - 1500) <= 100);
    QVERIFY(!positions.isEmpty());
    QVERIFY(states.first().first().value<QMediaPlayer::State>() == QMediaPlayer::PlayingState);
    QCOMPARE(player.state(), QMediaPlayer::StoppedState);
}

TAVELO_TEST_MAIN(TestMediaVoicemailPlayer)
#include "tst_mediavoicemailplayer.moc"
