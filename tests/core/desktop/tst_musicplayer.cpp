// Pausing the desktop's media players during a call, over MPRIS on a private
// session bus with players of the test.

#include "core/desktop/linuxdesktopintegration.h"
#include "tests/kit/privatesessionbus.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDBusConnection>
#include <QMutex>
#include <QThread>

/// One media player as MPRIS describes it (the part the client uses).
class FakePlayer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)

public:
    explicit FakePlayer(const QString &status)
        : m_status(status)
    {
    }
    // Read over D-Bus on the players' thread while the test may call setStatus on its own, hence
    // the lock.
    QString playbackStatus() const
    {
        QMutexLocker lock(&m_mutex);
        return m_status;
    }
    // Stands for the user operating the player: the status changes, but no command is recorded.
    void setStatus(const QString &status)
    {
        QMutexLocker lock(&m_mutex);
        m_status = status;
    }
    QStringList commands() const
    {
        QMutexLocker lock(&m_mutex);
        return m_commands;
    }

public slots:
    // Besides recording the command it changes the status, so the client later reads the state a
    // real player would report.
    void Pause()
    {
        QMutexLocker lock(&m_mutex);
        m_commands << QStringLiteral("Pause");
        m_status = QStringLiteral("Paused");
    }
    void Play()
    {
        QMutexLocker lock(&m_mutex);
        m_commands << QStringLiteral("Play");
        m_status = QStringLiteral("Playing");
    }

private:
    mutable QMutex m_mutex;
    QString m_status;
    QStringList m_commands;
};

class TestMusicPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pausedForTheCallAndResumedAfter();

private:
    // The name is used both as the player's bus name and as the name of its Qt connection, so it
    // must be unique within the test.
    FakePlayer *addPlayer(const QString &name, const QString &status);

    testkit::PrivateSessionBus m_bus;
    QThread m_thread;
    // The players have no parent because they move to another thread; cleanupTestCase deletes
    // them.
    QList<FakePlayer *> m_players;
    QStringList m_connections;
};

void TestMusicPlayer::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.Start(&error), qPrintable(error));
    // The players answer on this thread, so a client that blocks the test's thread while it waits
    // for a reply still gets one.
    m_thread.start();
}

void TestMusicPlayer::cleanupTestCase()
{
    // Connections are closed first, then the thread ends, and only then are the players deleted,
    // when nothing can call them any more.
    for (const QString &name : qAsConst(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_thread.quit();
    m_thread.wait();
    qDeleteAll(m_players);
}

FakePlayer *TestMusicPlayer::addPlayer(const QString &name, const QString &status)
{
    auto *player = new FakePlayer(status);
    player->moveToThread(&m_thread);
    m_players << player;
    m_connections << name;
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), name);
    // The slots carry Pause and Play, the properties carry PlaybackStatus; the client needs both.
    // The object is in place before the name appears on the bus.
    connection.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), player,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    connection.registerService(name);
    return player;
}

void TestMusicPlayer::pausedForTheCallAndResumedAfter()
{
    LinuxDesktopIntegration desktop(m_bus.address());
    // Nothing plays: nothing to pause.
    FakePlayer *pausedByUser = addPlayer("org.mpris.MediaPlayer2.paused", "Paused");
    FakePlayer *stopped = addPlayer("org.mpris.MediaPlayer2.stopped", "Stopped");
    // Has the same interface and is playing, but its name lacks the MPRIS prefix, so it must not
    // count as a player.
    addPlayer("org.example.NotAPlayer", "Playing");
    QVERIFY(!desktop.PauseMusicPlayer(true));

    FakePlayer *playing = addPlayer("org.mpris.MediaPlayer2.playing", "Playing");
    QVERIFY(desktop.PauseMusicPlayer(true));
    // Compared without waiting: the command must have been carried out when PauseMusicPlayer
    // returns.
    QCOMPARE(playing->commands(), QStringList{"Pause"});
    QVERIFY(pausedByUser->commands().isEmpty());
    QVERIFY(stopped->commands().isEmpty());

    // After the call only the player paused for it resumes, not the one the user had paused.
    QVERIFY(desktop.PauseMusicPlayer(false));
    QCOMPARE(playing->commands(), QStringList({"Pause", "Play"}));
    QVERIFY(pausedByUser->commands().isEmpty());
    // The first resume used up what was remembered, so a second one finds nothing to do and
    // reports false.
    QVERIFY(!desktop.PauseMusicPlayer(false));

    // A player the user started again meanwhile is left playing.
    QVERIFY(desktop.PauseMusicPlayer(true));
    playing->setStatus("Playing");
    QVERIFY(!desktop.PauseMusicPlayer(false));
    // The last entry is the second Pause. No Play follows it, because the player was already
    // playing when the call ended.
    QCOMPARE(playing->commands(), QStringList({"Pause", "Play", "Pause"}));
}

TAVELO_TEST_MAIN(TestMusicPlayer)
#include "tst_musicplayer.moc"
