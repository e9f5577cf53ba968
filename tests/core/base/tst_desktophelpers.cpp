/*
 * Checks what the desktop helpers ask of the system, how they play sounds and how they mask a
 * pixmap, without opening real programs. The opening cases put a launcher object in place for
 * their own scope and then look at what reached it; SlowLauncher also holds the call open, which
 * shows whether the caller waited. The sound cases share m_sounds and must leave a new player in
 * it for the next case. One case runs the binary again, limited to playSoundAndQuit, to see that a
 * process quitting in the middle of a sound still ends.
 */
#include "core/base/desktophelpers.h"
#include "core/base/desktoplauncher.h"
#include "core/base/soundplayer.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"

// Qt
#include <QBitmap>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QSound>
#include <QSoundEffect>
#include <QThread>

// std
#include <memory>

namespace {

// A launcher whose Execute takes its time: it waits until released (or a
// safety limit) and tells whether it has returned.
class SlowLauncher final : public DesktopLauncher
{
public:
    SlowLauncher() { DesktopLauncher::setInstance(this); }
    // A worker may still be inside Execute and using the members, so the tests wait for the thread
    // pointer to become null before the launcher goes out of scope.
    ~SlowLauncher() override { DesktopLauncher::setInstance(nullptr); }

    int Execute(const QString &program, const QStringList &arguments) override
    {
        {
            // Held only while the fields are written. The wait below runs without the mutex.
            QMutexLocker lock(&mutex);
            this->program = program;
            this->arguments = arguments;
            thread = QThread::currentThread();
        }
        // Comes after the fields are set, so a test that has acquired this semaphore finds them
        // filled in.
        started.release();
        // The result does not matter: the call goes on when it is released or when holdMs has
        // passed.
        release.tryAcquire(1, holdMs);
        // Pairs with loadAcquire in the tests: whoever reads 1 here also sees the program and
        // arguments stored before.
        returned.storeRelease(1);
        return 0;
    }
    bool StartDetached(const QString &, const QStringList &) override { return false; }
    bool OpenUrl(const QUrl &) override { return false; }
    bool ShowItemInFileManager(const QString &) override { return false; }

    int holdMs = 5000;
    QSemaphore started;
    QSemaphore release;
    QAtomicInt returned {0};
    QMutex mutex;
    QString program;
    QStringList arguments;
    // Becomes null when the thread object is deleted, which is how the tests notice the end of the
    // worker.
    QPointer<QThread> thread;
};

/// Sound objects the application object would have to destroy at exit.
int soundObjectsOfTheApplication()
{
    // findChildren searches the whole tree below the application, so objects parented further down
    // count too.
    return qApp->findChildren<QSound *>().size() + qApp->findChildren<QSoundEffect *>().size();
}

/// A short, valid WAV file (8 kHz, 16-bit mono square wave).
QString writeWave(const QString &path)
{
    QByteArray samples;
    for (int i = 0; i < 800; ++i) {
        // The sign changes every 10 samples, so one period takes 20 samples: 400 Hz at 8000
        // samples a second.
        const qint16 value = (i / 10) % 2 ? 6000 : -6000;
        samples.append(reinterpret_cast<const char *>(&value), 2);
    }
    // Both helpers copy the bytes as they lie in memory, which gives the little-endian order of
    // WAV on a little-endian machine.
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // The 800 samples take 1600 bytes, a tenth of a second. The RIFF size leaves out its own first
    // 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the data header make 36, so 1636 is
    // written. 16000 is 8000 samples times 2 bytes.
    QByteArray wave = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                      le32(16000) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
    QFile file(path);
    // If the file cannot be opened, the path is still returned and simply names no file.
    if (file.open(QIODevice::WriteOnly))
        file.write(wave);
    return path;
}


} // namespace

class TestDesktopHelpers final : public QObject
{
    Q_OBJECT

private slots:
    void openLinkWaitsForTheOpener();
    void openLinkWithoutWaiting();
    void sendEmail_data();
    void sendEmail();
    void sendEmailDoesNotWait();
    void openContainingFolderKeepsThePath();
    void openFileUsesFileUrl();
    void playSound_data();
    void playSound();
    void playSoundWithoutPlayer();
    void playSoundAndQuit();
    void quitAfterPlayingNeverHangs();
    void circleMask_data();
    void circleMask();

private:
    // Owned like the program's player: destroyed with the test object,
    // before the application object.
    std::unique_ptr<SoundPlayer> m_sounds = std::make_unique<SoundPlayer>();
};

void TestDesktopHelpers::openLinkWaitsForTheOpener()
{
    SlowLauncher launcher;
    // The test's own thread is blocked in the call below and cannot release the launcher, so the
    // hold has to run out by itself; 300 ms keeps that short.
    launcher.holdMs = 300;
    // The space and the quotes have to arrive unchanged and in one argument, as they would not
    // after splitting by a shell.
    const QString link = QStringLiteral("https://example.com/a b?q='x'");
    OpenLinkInDefaultApplication(link);
    QVERIFY2(launcher.returned.loadAcquire(), "returned before the opener had finished");
    QCOMPARE(launcher.program, QStringLiteral("xdg-open"));
    QCOMPARE(launcher.arguments, QStringList{link});
    QVERIFY(launcher.thread != QThread::currentThread());
    // The worker thread frees itself once it has finished.
    QTRY_VERIFY(launcher.thread.isNull());
}

void TestDesktopHelpers::openLinkWithoutWaiting()
{
    SlowLauncher launcher;
    QElapsedTimer clock;
    clock.start();
    OpenLinkInDefaultApplication(QStringLiteral("/tmp/report.pdf"), true);
    // A call that waited would take the full hold of 5000 ms, so 2000 leaves room for a slow
    // machine and still tells the two apart.
    QVERIFY(clock.elapsed() < 2000);
    // Only once the worker is inside Execute does the next check mean that the opener is still
    // running.
    QVERIFY(launcher.started.tryAcquire(1, 5000));
    QVERIFY(!launcher.returned.loadAcquire());
    launcher.release.release();
    QTRY_VERIFY(launcher.returned.loadAcquire());
    QCOMPARE(launcher.arguments, QStringList{"/tmp/report.pdf"});
    QTRY_VERIFY(launcher.thread.isNull());
}

void TestDesktopHelpers::sendEmail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("link");

    QTest::newRow("empty does nothing") << QString() << QString();
    QTest::newRow("plain address") << "alice@example.com" << "mailto:alice@example.com";
    QTest::newRow("non-ASCII") << QString::fromUtf8("jörg@example.com") << "mailto:j%C3%B6rg@example.com";
    // Header fields cannot be smuggled in through the address.
    QTest::newRow("query in address") << "bob@example.com?attach=/etc/passwd&subject=x"
                                      << "mailto:bob@example.com%3Fattach=/etc/passwd&subject=x";
    // The percent sign itself becomes %25. Otherwise "%41" would be decoded to "A" and the mail
    // would go to another address.
    QTest::newRow("fragment and percent") << "a#b%41@example.com" << "mailto:a%23b%2541@example.com";
}

void TestDesktopHelpers::sendEmail()
{
    QFETCH(QString, address);
    QFETCH(QString, link);
    testkit::RecordingLauncher launcher;
    SendEmailUsingDefaultClient(address);
    if (link.isEmpty()) {
        // There is no event to wait for when nothing should happen, so a wrongly started call gets
        // 200 ms to show up.
        QTest::qWait(200);
        QVERIFY(launcher.calls().isEmpty());
        return;
    }
    // The helper does not wait for the launcher, so the call may arrive after it has returned.
    QTRY_COMPARE(launcher.calls().size(), 1);
    const testkit::RecordingLauncher::Call call = launcher.calls().first();
    QCOMPARE(call.kind, QStringLiteral("execute"));
    QCOMPARE(call.program, QStringLiteral("xdg-open"));
    QCOMPARE(call.arguments, QStringList{link});
    // Decoding the link must give back the address, all of it in the path.
    QCOMPARE(QUrl(link).path(), address);
}

void TestDesktopHelpers::sendEmailDoesNotWait()
{
    SlowLauncher launcher;
    SendEmailUsingDefaultClient(QStringLiteral("carol@example.com"));
    QVERIFY(launcher.started.tryAcquire(1, 5000));
    QVERIFY(!launcher.returned.loadAcquire());
    launcher.release.release();
    QTRY_VERIFY(launcher.thread.isNull());
}

void TestDesktopHelpers::openContainingFolderKeepsThePath()
{
    testkit::RecordingLauncher launcher;
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("reveal"));
    // Quotes, a backslash, an apostrophe and a space are what quoting for a command line could
    // alter.
    const QString path = folder + QStringLiteral("/say \"hi\" \\ it's.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    OpenContainingFolder(path);
    // Compared without retrying: the launcher has to be called before the helper returns.
    QCOMPARE(launcher.calls().size(), 1);
    QCOMPARE(launcher.calls().first().kind, QStringLiteral("reveal"));
    QCOMPARE(launcher.calls().first().arguments, QStringList{path});
}

void TestDesktopHelpers::openFileUsesFileUrl()
{
    testkit::RecordingLauncher launcher;
    // Read as URL text, the part from "#" on would become a fragment, and the lone "%" is no valid
    // escape.
    const QString path = QStringLiteral("/tmp/fax #3 100%.pdf");
    OpenFileInDefaultSystemApp(path);
    QCOMPARE(launcher.calls().size(), 1);
    const QUrl url = launcher.calls().first().url;
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), path);
}

void TestDesktopHelpers::playSound_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("effects");
    QTest::newRow("empty does nothing") << QStringList{QString()} << 0;
    // A path that is not there still makes an effect: shows the count works.
    QTest::newRow("a path") << QStringList{"/nonexistent/ring.wav"} << 1;
    QTest::newRow("the same file again reuses its effect")
        << QStringList{"/nonexistent/ring.wav", "/nonexistent/ring.wav"} << 1;
    QStringList many;
    // Three distinct files more than the limit, so keeping an effect for each of them would show
    // in the count.
    for (int i = 0; i < SoundPlayer::kMaxEffects + 3; ++i)
        many << QStringLiteral("/nonexistent/%1.wav").arg(i);
    QTest::newRow("at most a few files kept") << many << int(SoundPlayer::kMaxEffects);
}

void TestDesktopHelpers::playSound()
{
    QFETCH(QStringList, paths);
    QFETCH(int, effects);
    // A player of this test's own, so every row starts empty.
    m_sounds.reset();
    // The old player goes first. A plain assignment would build the new one before destroying the
    // old, and a destroyed player leaves g_pSoundPlayer null, as checked below.
    m_sounds = std::make_unique<SoundPlayer>();
    QCOMPARE(g_pSoundPlayer, m_sounds.get());
    for (const QString &path : paths)
        PlaySoundFile(path);
    QCOMPARE(m_sounds->findChildren<QSoundEffect *>().size(), effects);
    // Nothing is left for the application object to destroy at exit.
    QCOMPARE(soundObjectsOfTheApplication(), 0);
    m_sounds.reset();
    QVERIFY(!g_pSoundPlayer);
    m_sounds = std::make_unique<SoundPlayer>();
}

void TestDesktopHelpers::playSoundWithoutPlayer()
{
    m_sounds.reset();
    // Without a player the call must do nothing, and above all not fall back to an object owned by
    // the application.
    PlaySoundFile(QStringLiteral("/nonexistent/ring.wav"));
    QCOMPARE(soundObjectsOfTheApplication(), 0);
    m_sounds = std::make_unique<SoundPlayer>();
}

// Run on its own by quitAfterPlayingNeverHangs, where the process ends right
// after the sounds started, while their files are still loading: the path of
// a client quitting just after a sign-in sound.
void TestDesktopHelpers::playSoundAndQuit()
{
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("sounds"));
    PlaySoundFile(writeWave(folder + QStringLiteral("/sign-in.wav")));
    PlaySoundFile(QStringLiteral("/nonexistent/ring.wav"));
    QCOMPARE(m_sounds->findChildren<QSoundEffect *>().size(), 2);
    QCOMPARE(soundObjectsOfTheApplication(), 0);
}

void TestDesktopHelpers::quitAfterPlayingNeverHangs()
{
    // Whether quitting meets a file that is still loading depends on timing, so one good run would
    // prove little.
    for (int run = 1; run <= 20; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the slot restricts the child to it. Without the name the child would run this
        // case too and start children of its own.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("playSoundAndQuit")});
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        if (!child.waitForFinished(30000)) {
            // The hung child is ended and collected before QFAIL leaves the function.
            child.kill();
            child.waitForFinished(5000);
            QFAIL(qPrintable(QStringLiteral("run %1 did not end after playing a sound").arg(run)));
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("run %1: %2").arg(run).arg(output)));
    }
}

void TestDesktopHelpers::circleMask_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("20x20") << QSize(20, 20);
    QTest::newRow("64x64") << QSize(64, 64);
    // Width and height differ here, which tells an ellipse over the whole pixmap from a circle of
    // one radius.
    QTest::newRow("40x30") << QSize(40, 30);
}

void TestDesktopHelpers::circleMask()
{
    QFETCH(QSize, size);
    QPixmap pixmap(size);
    pixmap.fill(Qt::red);
    addCircleMask(pixmap);
    QVERIFY(pixmap.hasAlpha());
    const QImage image = pixmap.toImage();
    const int w = size.width();
    const int h = size.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // The ellipse fills the whole pixmap: opaque in the centre and at the middle of each edge.
    for (const QPoint inside :
         {QPoint(w / 2, h / 2), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
        // For 40x30 the points are (20,15), (0,15), (39,15), (20,0) and (20,29). The red check
        // below shows that masking left the colour alone.
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
        QCOMPARE(qRed(image.pixel(inside)), 255);
    }
}

TAVELO_TEST_MAIN(TestDesktopHelpers)
#include "tst_desktophelpers.moc"
