#include "core/base/globals.h"
#include "core/base/keychainsecretstore.h"
#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QThread>

class TestSecretStore final : public QObject
{
    Q_OBJECT

private slots:
    void memoryWriteReadOverwriteRemove();
    void memoryKeepsText_data();
    void memoryKeepsText();
    void memoryConcurrentWriters();
    void instanceFollowsEnvironment();
    void keyForProfile();
    void keychainWithoutSessionBus();

private:
    QString logPath() const { return g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"); }
};

void TestSecretStore::memoryWriteReadOverwriteRemove()
{
    MemorySecretStore store;
    QVERIFY(store.IsAvailable());
    bool ok = true;
    QCOMPARE(store.Read(QStringLiteral("p1/password"), &ok), QString());
    QVERIFY(!ok);

    QVERIFY(store.Write(QStringLiteral("p1/password"), QStringLiteral("first")));
    QVERIFY(store.Write(QStringLiteral("p2/password"), QStringLiteral("other")));
    QCOMPARE(store.Read(QStringLiteral("p1/password"), &ok), QStringLiteral("first"));
    QVERIFY(ok);

    QVERIFY(store.Write(QStringLiteral("p1/password"), QStringLiteral("second")));
    QCOMPARE(store.Read(QStringLiteral("p1/password"), &ok), QStringLiteral("second"));
    QVERIFY(ok);

    QVERIFY(store.Remove(QStringLiteral("p1/password")));
    QCOMPARE(store.Read(QStringLiteral("p1/password"), &ok), QString());
    QVERIFY(!ok);
    QVERIFY(store.Remove(QStringLiteral("p1/password")));
    // Other keys are untouched, and ok may be left out.
    QCOMPARE(store.Read(QStringLiteral("p2/password")), QStringLiteral("other"));
}

void TestSecretStore::memoryKeepsText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("outside Latin-1") << "profile_1/password" << QString::fromUtf8("пароль 密码 \xF0\x9F\x94\x91");
    QTest::newRow("non-Latin-1 key") << QString::fromUtf8("Профиль/pin") << "1234";
    QTest::newRow("empty value is a value") << "profile_1/agent_pin" << "";
    QTest::newRow("zero character inside") << "profile_1/token" << QString::fromUtf16(u"a\0b", 3);
}

void TestSecretStore::memoryKeepsText()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    MemorySecretStore store;
    QVERIFY(store.Write(key, value));
    bool ok = false;
    const QString read = store.Read(key, &ok);
    QVERIFY(ok);
    QCOMPARE(read, value);
    QCOMPARE(read.size(), value.size());
}

void TestSecretStore::memoryConcurrentWriters()
{
    MemorySecretStore store;
    constexpr int kCount = 3000;
    auto writer = [&store](const QString &prefix) {
        for (int i = 0; i < kCount; ++i) {
            store.Write(prefix + QString::number(i), prefix + QString::number(i * 7));
            store.Write(QStringLiteral("shared"), prefix);
            store.Read(QStringLiteral("shared"));
            if (i % 3 == 0)
                store.Remove(prefix + QString::number(i));
        }
    };
    QScopedPointer<QThread> a(QThread::create(writer, QStringLiteral("a/")));
    QScopedPointer<QThread> b(QThread::create(writer, QStringLiteral("b/")));
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));

    for (const QString &prefix : {QStringLiteral("a/"), QStringLiteral("b/")}) {
        for (int i = 0; i < kCount; ++i) {
            bool ok = false;
            const QString value = store.Read(prefix + QString::number(i), &ok);
            if (i % 3 == 0) {
                QVERIFY(!ok);
            } else {
                QVERIFY(ok);
                QCOMPARE(value, prefix + QString::number(i * 7));
            }
        }
    }
    const QString shared = store.Read(QStringLiteral("shared"));
    QVERIFY(shared == QLatin1String("a/") || shared == QLatin1String("b/"));
}

void TestSecretStore::instanceFollowsEnvironment()
{
    // The test kit asks for the in-memory store.
    QCOMPARE(qEnvironmentVariable("TAVELO_SECRET_STORE"), QStringLiteral("memory"));
    SecretStore *standard = SecretStore::instance();
    QVERIFY(dynamic_cast<MemorySecretStore *>(standard));
    QVERIFY(standard->Write(QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(SecretStore::instance()->Read(QStringLiteral("k")), QStringLiteral("v"));

    MemorySecretStore mine;
    SecretStore::setInstance(&mine);
    QCOMPARE(SecretStore::instance(), static_cast<SecretStore *>(&mine));
    SecretStore::setInstance(nullptr);
    QCOMPARE(SecretStore::instance(), standard);
}

void TestSecretStore::keyForProfile()
{
    QCOMPARE(SecretKeyForProfile(QStringLiteral("profile_alice"), QStringLiteral("password")),
             QStringLiteral("profile_alice/password"));
    QCOMPARE(SecretKeyForProfile(QStringLiteral("profile_alice"), QStringLiteral("crm_password")),
             SecretKeyForProfile(QStringLiteral("profile_alice"), QStringLiteral("crm_password")));
    QVERIFY(SecretKeyForProfile(QStringLiteral("a"), QStringLiteral("password")) !=
            SecretKeyForProfile(QStringLiteral("b"), QStringLiteral("password")));
}

void TestSecretStore::keychainWithoutSessionBus()
{
    // The kit runs every test without a session bus.
    QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    QFile::remove(logPath());
    const QString secret = QStringLiteral("Sup3r-S3cret");

    QElapsedTimer clock;
    clock.start();
    KeychainSecretStore store;
    QVERIFY(!store.IsAvailable());
    QVERIFY(!store.Write(QStringLiteral("profile_alice/password"), secret));
    bool ok = true;
    QCOMPARE(store.Read(QStringLiteral("profile_alice/password"), &ok), QString());
    QVERIFY(!ok);
    QVERIFY(!store.Remove(QStringLiteral("profile_alice/password")));

    // A second store in the same process does not repeat the warning.
    KeychainSecretStore again;
    QVERIFY(!again.Write(QStringLiteral("profile_bob/password"), secret));
    QVERIFY(!again.IsAvailable());
    // Nothing waited for a keyring request to time out.
    QVERIFY(clock.elapsed() < KeychainSecretStore::kJobTimeoutMs);

    QFile file(logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    QCOMPARE(log.count("No keyring service is running: passwords will not be remembered."), 1);
    QVERIFY(!log.contains(secret.toLatin1()));
    QCOMPARE(log.count('\n'), 1);
}

TAVELO_TEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
