// A second copy of the client hands its request to the running one over the
// local socket, as the fax print script, the plug-ins and the desktop's URL
// handling start it.

#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QProcess>
#include <QScopeGuard>

// POSIX
#include <csignal>

namespace {

struct Home {
    QString path;
    QString logFile() const { return path + "/data/Tavelo/tavelo.log"; }
};

Home makeHome()
{
    Home home{testkit::TestEnvironment::NewFolder("second-instance")};
    for (const char *sub : {"/config/Drevo Systems", "/data", "/cache", "/run"})
        QDir().mkpath(home.path + sub);
    QFile::setPermissions(home.path + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(home.path + "/config/Drevo Systems/Tavelo.conf");
    conf.open(QIODevice::WriteOnly);
    conf.write("[General]\neula_accepted=1\nlogin_email=alice@example.com\n");
    return home;
}

QProcessEnvironment environmentFor(const Home &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path);
    env.insert("XDG_CONFIG_HOME", home.path + "/config");
    env.insert("XDG_DATA_HOME", home.path + "/data");
    env.insert("XDG_CACHE_HOME", home.path + "/cache");
    env.insert("XDG_RUNTIME_DIR", home.path + "/run");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString logText(const Home &home)
{
    QFile file(home.logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class TestSecondInstance final : public QObject
{
    Q_OBJECT

private slots:
    void requestsReachTheRunningCopy();
};

void TestSecondInstance::requestsReachTheRunningCopy()
{
    const Home home = makeHome();
    const QProcessEnvironment env = environmentFor(home);
    QProcess first;
    // Whatever happens, the copies started here end with the test.
    const auto stopFirst = qScopeGuard([&first] { testkit::StopChildProcess(first, 60000); });
    first.setProcessEnvironment(env);
    first.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(logText(home).contains("Local server listening on: tavelo_ipc_server"), 90000);
    QVERIFY(QFileInfo::exists(home.path + "/run/tavelo_ipc_server"));

    // Each second copy ends at once with code 0 and shows nothing (a box would
    // keep it running); the running copy logs each request it accepted.
    const QList<QStringList> requests{
        {"send_fax", QString::fromUtf8("Offer für Zoë"), home.path + "/offer.pdf"},
        {"outlook_call", "browser call", "tel:+1 555 0100"},
        {"outlook_call", "Bob Stone", "email:bob@example.com | Work:100 | Mobile:200"},
        {"tel:+15550100"},
    };
    const QStringList commands{"send_fax", "outlook_call", "outlook_call", "open_url"};
    for (int i = 0; i < requests.size(); ++i) {
        const int expected = logText(home).count("Local server request: ") + 1;
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), requests.at(i));
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(second.waitForFinished(60000), qPrintable(requests.at(i).join(' ')));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(logText(home).count("Local server request: "), expected, 20000);
        QCOMPARE(logText(home).count(QStringLiteral("Local server request: %1\r\n").arg(commands.at(i))),
                 commands.mid(0, i + 1).count(commands.at(i)));
        // Only one copy was ever started as a program.
        QVERIFY(!logText(home).contains("Failed listen() on local server."));
    }

    // A second full copy does not take the socket of the running one over.
    QProcess third;
    const auto stopThird = qScopeGuard([&third] { testkit::StopChildProcess(third, 60000); });
    third.setProcessEnvironment(env);
    third.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY(third.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(logText(home).contains("Failed listen() on local server. Another instance answers"),
                             90000);
    QProcess fourth;
    fourth.setProcessEnvironment(env);
    const int before = logText(home).count("Local server request: ");
    fourth.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), {"callto:200"});
    QVERIFY(fourth.waitForFinished(60000));
    QCOMPARE(fourth.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(logText(home).count("Local server request: "), before + 1, 20000);
    QCOMPARE(first.state(), QProcess::Running);
}

TAVELO_TEST_MAIN(TestSecondInstance)
#include "tst_secondinstance.moc"
