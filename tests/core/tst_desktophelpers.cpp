#include "core/desktophelpers.h"
#include "core/desktoplauncher.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"

// Qt
#include <QBitmap>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QSemaphore>
#include <QSound>
#include <QThread>

namespace {

// A launcher whose Execute takes its time: it waits until released (or a
// safety limit) and tells whether it has returned.
class SlowLauncher final : public DesktopLauncher
{
public:
    SlowLauncher() { DesktopLauncher::setInstance(this); }
    ~SlowLauncher() override { DesktopLauncher::setInstance(nullptr); }

    int Execute(const QString &program, const QStringList &arguments) override
    {
        {
            // Execute runs on a worker thread. The fields are filled before started is released
            // and returned is set, so a test that has seen either signal can read them. The lock
            // ends before the wait below.
            QMutexLocker lock(&mutex);
            this->program = program;
            this->arguments = arguments;
            thread = QThread::currentThread();
        }
        started.release();
        // The result is ignored on purpose of the flow: released or timed out, Execute goes on to
        // return, so a test that never releases still ends after holdMs.
        release.tryAcquire(1, holdMs);
        // Pairs with loadAcquire in the tests: whoever reads 1 also sees the recorded fields.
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
    // Becomes null when the QThread object is deleted, which is how the tests see that the worker
    // is gone.
    QPointer<QThread> thread;
};

// Searches the whole object tree below the application, so only players that have qApp as an
// ancestor are counted.
int soundObjects()
{
    return qApp->findChildren<QSound *>().size();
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
    void circleMask_data();
    void circleMask();
};

void TestDesktopHelpers::openLinkWaitsForTheOpener()
{
    SlowLauncher launcher;
    // Nobody can release the launcher while the helper blocks this thread, so the time limit ends
    // the wait after 300 ms.
    launcher.holdMs = 300;
    const QString link = QStringLiteral("https://example.com/a b?q='x'");
    OpenLinkInDefaultApplication(link);
    // Read once, without retrying: a helper that came back early would find 0 here, as the opener
    // is still held.
    QVERIFY2(launcher.returned.loadAcquire(), "returned before the opener had finished");
    QCOMPARE(launcher.program, QStringLiteral("xdg-open"));
    // The space and the quotes must arrive unchanged in one single argument.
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
    // The launcher holds for 5000 ms, so a helper that waited for it would overrun this limit.
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(launcher.started.tryAcquire(1, 5000));
    QVERIFY(!launcher.returned.loadAcquire());
    launcher.release.release();
    QTRY_VERIFY(launcher.returned.loadAcquire());
    QCOMPARE(launcher.arguments, QStringList{"/tmp/report.pdf"});
    // The launcher lives on this stack frame and the worker runs inside it, so the worker must be
    // gone before the test returns.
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
    // The percent sign is itself encoded: "%41" becomes "%2541" and decodes back to "%41", not to
    // "A".
    QTest::newRow("fragment and percent") << "a#b%41@example.com" << "mailto:a%23b%2541@example.com";
}

void TestDesktopHelpers::sendEmail()
{
    QFETCH(QString, address);
    QFETCH(QString, link);
    testkit::RecordingLauncher launcher;
    SendEmailUsingDefaultClient(address);
    if (link.isEmpty()) {
        // There is no event to wait for when nothing should happen, so a stray call gets 200 ms to
        // show up.
        QTest::qWait(200);
        QVERIFY(launcher.calls().isEmpty());
        return;
    }
    // The helper does not wait for the opener, so the call may be recorded after it has returned.
    QTRY_COMPARE(launcher.calls().size(), 1);
    const testkit::RecordingLauncher::Call call = launcher.calls().first();
    QCOMPARE(call.kind, QStringLiteral("execute"));
    QCOMPARE(call.program, QStringLiteral("xdg-open"));
    QCOMPARE(call.arguments, QStringList{link});
    // Decoding the path must give back the exact address; an unescaped "?" or "#" would cut it
    // short.
    QCOMPARE(QUrl(link).path(), address);
}

void TestDesktopHelpers::sendEmailDoesNotWait()
{
    SlowLauncher launcher;
    SendEmailUsingDefaultClient(QStringLiteral("carol@example.com"));
    QVERIFY(launcher.started.tryAcquire(1, 5000));
    // A helper that waited would come back only after the hold time, with returned already set.
    QVERIFY(!launcher.returned.loadAcquire());
    launcher.release.release();
    QTRY_VERIFY(launcher.thread.isNull());
}

void TestDesktopHelpers::openContainingFolderKeepsThePath()
{
    testkit::RecordingLauncher launcher;
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("reveal"));
    // Spaces, both kinds of quotes and a backslash are what a command line built as text would
    // break on.
    const QString path = folder + QStringLiteral("/say \"hi\" \\ it's.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    OpenContainingFolder(path);
    QCOMPARE(launcher.calls().size(), 1);
    QCOMPARE(launcher.calls().first().kind, QStringLiteral("reveal"));
    QCOMPARE(launcher.calls().first().arguments, QStringList{path});
}

void TestDesktopHelpers::openFileUsesFileUrl()
{
    testkit::RecordingLauncher launcher;
    // Pasted into a URL as plain text, "#" would begin a fragment and "%" an escape, so the path
    // would not survive the round trip.
    const QString path = QStringLiteral("/tmp/fax #3 100%.pdf");
    OpenFileInDefaultSystemApp(path);
    QCOMPARE(launcher.calls().size(), 1);
    const QUrl url = launcher.calls().first().url;
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), path);
}

void TestDesktopHelpers::playSound_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("players");
    QTest::newRow("empty does nothing") << QString() << 0;
    // A path that is not there still makes a player: shows the count works.
    QTest::newRow("a path") << QStringLiteral("/nonexistent/ring.wav") << 1;
}

void TestDesktopHelpers::playSound()
{
    QFETCH(QString, path);
    QFETCH(int, players);
    // Only the difference counts, so players left over from an earlier row do no harm.
    const int before = soundObjects();
    PlaySoundFile(path);
    QCOMPARE(soundObjects() - before, players);
}

void TestDesktopHelpers::circleMask_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("20x20") << QSize(20, 20);
    QTest::newRow("64x64") << QSize(64, 64);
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
    // The corners lie outside the inscribed ellipse. For 40x30 they are (0,0), (39,0), (0,29) and
    // (39,29).
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // The ellipse fills the whole pixmap: opaque in the centre and at the middle of each edge.
    for (const QPoint inside :
         {QPoint(w / 2, h / 2), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)}) {
        QCOMPARE(qAlpha(image.pixel(inside)), 255);
        // The mask may change only the alpha: the red fill must keep its full value.
        QCOMPARE(qRed(image.pixel(inside)), 255);
    }
}

TAVELO_TEST_MAIN(TestDesktopHelpers)
#include "tst_desktophelpers.moc"
