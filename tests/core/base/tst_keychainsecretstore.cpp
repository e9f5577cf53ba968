/*
 * Checks the keyring store against an in-memory wallet exported on a session bus that the test
 * starts itself. The environment leads QtKeychain to that bus and to KWallet, and the wallet
 * answers on its own thread, since the store's calls block the test thread. The tests share one
 * wallet and one log and run in declaration order. The round trip leaves the wallet empty, which
 * the count in the thread test relies on, and the stalled request comes last.
 */
#include "core/base/globals.h"
#include "core/base/keychainsecretstore.h"
#include "tests/kit/privatesessionbus.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

// The keyring store on a real session bus of the test's own, with a stand-in
// KWallet service (the keyring protocol QtKeychain speaks on a KDE desktop).

/// The org.kde.KWallet calls QtKeychain makes, over an in-memory wallet.
class FakeWallet final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

public:
    struct Entry {
        QString folder;
        QString key;
        QString value;
    };

    // Hands out a copy made under the lock, so the test thread can inspect it while the wallet's
    // thread serves calls.
    QList<Entry> entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    void setStallOnOpen(bool stall)
    {
        QMutexLocker lock(&m_mutex);
        m_stall = stall;
    }

public slots:
    QString networkWallet() { return QStringLiteral("kdewallet"); }
    // A delayed reply drops the returned value, so the caller hears nothing and has to end its own
    // wait. The other slots ignore their handle argument.
    int open(const QString &wallet, qlonglong wId, const QString &appid)
    {
        QMutexLocker lock(&m_mutex);
        if (m_stall)
            setDelayedReply(true); // never answered
        return 7;
    }
    // Folders need no creating here: each entry carries its folder's name as plain text.
    bool hasFolder(int handle, const QString &folder, const QString &appid) { return true; }
    bool createFolder(int handle, const QString &folder, const QString &appid) { return true; }
    // A second write to the same folder and key replaces the value. Appending would leave the old
    // one first for find(), and reads would keep returning it.
    int writePassword(int handle, const QString &folder, const QString &key, const QString &value,
                      const QString &appid)
    {
        QMutexLocker lock(&m_mutex);
        const int i = find(folder, key);
        if (i >= 0)
            m_entries[i].value = value;
        else
            m_entries.append({folder, key, value});
        return 0;
    }
    // Lets a client tell an absent entry from an empty password, which readPassword() alone
    // cannot: it returns an empty string for both.
    int entryType(int handle, const QString &folder, const QString &key, const QString &appid)
    {
        QMutexLocker lock(&m_mutex);
        return find(folder, key) >= 0 ? 1 : 0;
    }
    QString readPassword(int handle, const QString &folder, const QString &key, const QString &appid)
    {
        QMutexLocker lock(&m_mutex);
        const int i = find(folder, key);
        return i >= 0 ? m_entries.at(i).value : QString();
    }
    // Removing an absent entry also returns 0 and changes nothing.
    int removeEntry(int handle, const QString &folder, const QString &key, const QString &appid)
    {
        QMutexLocker lock(&m_mutex);
        const int i = find(folder, key);
        if (i >= 0)
            m_entries.removeAt(i);
        return 0;
    }

private:
    // The caller must hold m_mutex. QMutex is not recursive by default, so locking again here
    // would deadlock.
    int find(const QString &folder, const QString &key) const
    {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).folder == folder && m_entries.at(i).key == key)
                return i;
        }
        return -1;
    }

    // Guards m_entries and m_stall, which the test thread and the wallet's thread both use.
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    bool m_stall = false;
};

class TestKeychainSecretStore final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void roundTrip();
    void requestsFromOtherThreads();
    // Last: a request that never ends keeps QtKeychain busy for the rest of the process.
    void unansweredKeyringTimesOut();

private:
    QByteArray ReadLog() const;

    testkit::PrivateSessionBus m_bus;
    QThread m_walletThread;
    // Has no parent, because moveToThread() refuses an object with one; cleanupTestCase() deletes
    // it.
    FakeWallet *m_wallet = nullptr;
};

void TestKeychainSecretStore::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.Start(&error), qPrintable(error));
    const QString address = m_bus.address();
    QVERIFY2(!address.isEmpty(), "dbus-daemon printed no address");
    // Has to be set before anything in the process first uses the default session bus, as Qt opens
    // that connection once and keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // QtKeychain picks KWallet on a KDE Plasma 5 desktop.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");

    // The wallet answers on its own thread: the store's callers block while they wait.
    m_wallet = new FakeWallet;
    m_wallet->moveToThread(&m_walletThread);
    m_walletThread.start();
    QDBusConnection wallet = QDBusConnection::connectToBus(address, QStringLiteral("fake-wallet"));
    QVERIFY(wallet.isConnected());
    QVERIFY(wallet.registerObject(QStringLiteral("/modules/kwalletd5"), m_wallet, QDBusConnection::ExportAllSlots));
    QVERIFY(wallet.registerService(QStringLiteral("org.kde.kwalletd5")));
    // Starts from an empty log, so that later checks see only what this run wrote.
    QFile::remove(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
}

void TestKeychainSecretStore::cleanupTestCase()
{
    // Unhooks the bus first, so no new call arrives, then ends the thread. Only after wait() may
    // this thread delete an object that lived on the other one.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-wallet"));
    m_walletThread.quit();
    m_walletThread.wait();
    delete m_wallet;
    m_bus.Stop();
}

QByteArray TestKeychainSecretStore::ReadLog() const
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestKeychainSecretStore::roundTrip()
{
    KeychainSecretStore store;
    QVERIFY(store.IsAvailable());
    const QString key = QStringLiteral("profile_alice/password");
    const QString secret = QString::fromUtf8("pässwörd пароль \xF0\x9F\x94\x91");

    // Starts as true, so that the check below proves Read() cleared it.
    bool ok = true;
    QCOMPARE(store.Read(key, &ok), QString());
    QVERIFY(!ok);

    QVERIFY(store.Write(key, secret));
    QCOMPARE(m_wallet->entries().size(), 1);
    QCOMPARE(m_wallet->entries().first().folder, QStringLiteral("Tavelo"));
    QCOMPARE(m_wallet->entries().first().key, key);
    QCOMPARE(store.Read(key, &ok), secret);
    QVERIFY(ok);

    QVERIFY(store.Write(key, QStringLiteral("second")));
    QCOMPARE(store.Read(key, &ok), QStringLiteral("second"));
    QVERIFY(ok);

    QVERIFY(store.Remove(key));
    QCOMPARE(store.Read(key, &ok), QString());
    QVERIFY(!ok);
    // An empty wallet here is also what the next test's count starts from.
    QVERIFY(m_wallet->entries().isEmpty());
    QVERIFY(store.IsAvailable());

    const QByteArray log = ReadLog();
    QVERIFY2(!log.contains("No keyring"), log.constData());
    QVERIFY(!log.contains("second"));
}

void TestKeychainSecretStore::requestsFromOtherThreads()
{
    KeychainSecretStore store;
    QAtomicInt failures {0};
    // The name in front keeps the three workers' keys apart, so each read must return its own
    // worker's value.
    auto worker = [&store, &failures](const QString &name) {
        for (int i = 0; i < 5; ++i) {
            const QString key = name + QLatin1Char('/') + QString::number(i);
            const QString value = name + QStringLiteral("-secret-") + QString::number(i);
            bool ok = false;
            if (!store.Write(key, value) || store.Read(key, &ok) != value || !ok)
                failures.ref();
        }
    };
    QScopedPointer<QThread> a(QThread::create(worker, QStringLiteral("a")));
    QScopedPointer<QThread> b(QThread::create(worker, QStringLiteral("b")));
    a->start();
    b->start();
    // The GUI thread asks at the same time.
    worker(QStringLiteral("gui"));
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    QCOMPARE(failures.loadAcquire(), 0);
    // Three workers with five keys each make 15 entries.
    QCOMPARE(m_wallet->entries().size(), 15);
}

void TestKeychainSecretStore::unansweredKeyringTimesOut()
{
    m_wallet->setStallOnOpen(true);
    KeychainSecretStore store;
    QVERIFY(store.IsAvailable());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!store.Write(QStringLiteral("profile_bob/password"), QStringLiteral("Hidden-Value-1")));
    // Allows 100 ms for timer inaccuracy; a much earlier return would mean that the write failed
    // for another reason than the timeout.
    QVERIFY(clock.elapsed() >= KeychainSecretStore::kJobTimeoutMs - 100);
    QVERIFY(clock.elapsed() < KeychainSecretStore::kJobTimeoutMs + 5000);
    QVERIFY(!store.IsAvailable());

    // Later requests give up at once, and the warning is written once.
    clock.restart();
    bool ok = true;
    QCOMPARE(store.Read(QStringLiteral("profile_bob/password"), &ok), QString());
    QVERIFY(!ok);
    QVERIFY(!store.Write(QStringLiteral("profile_bob/password"), QStringLiteral("Hidden-Value-2")));
    // Covers both requests together, so neither can have waited out the stalled wallet again.
    QVERIFY(clock.elapsed() < 1000);

    const QByteArray log = ReadLog();
    // Counts over the whole run, as the log was removed only in initTestCase().
    QCOMPARE(log.count("No keyring service is running: passwords will not be remembered."), 1);
    QVERIFY(!log.contains("Hidden-Value"));
}

TAVELO_TEST_MAIN(TestKeychainSecretStore)
#include "tst_keychainsecretstore.moc"
