// The built client as a user starts it: the SIP library is not among the
// libraries the program is linked with; the SIP stack's module (and with it
// liblinphone) is loaded once the login window is on the screen, before any
// login, and the program quits cleanly with it.

#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QProcess>
#include <QScopeGuard>

// POSIX
#include <csignal>

namespace {

QString MapsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

} // namespace

class TestSipModuleLoad final : public QObject
{
    Q_OBJECT

private slots:
    void programDoesNotLinkTheSipLibrary();
    void loginWindowHoldsNoSipLibrary();
};

void TestSipModuleLoad::programDoesNotLinkTheSipLibrary()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo"))});
    QVERIFY(ldd.waitForFinished(60000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QLatin1String("libtavelo_core.so")), qPrintable(libraries));
    for (const char *name : {"liblinphone", "libbellesip", "libbctoolbox", "libmediastreamer", "libtavelo_sipstack"})
        QVERIFY2(!libraries.contains(QLatin1String(name)), name);
}

void TestSipModuleLoad::loginWindowHoldsNoSipLibrary()
{
    const QString home = testkit::TestEnvironment::NewFolder(QStringLiteral("sipmoduleload"));
    for (const char *sub : {"/config/Drevo Systems", "/data", "/cache", "/run"})
        QDir().mkpath(home + QLatin1String(sub));
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile conf(home + "/config/Drevo Systems/Tavelo.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\neula_accepted=1\nlogin_email=alice@example.com\n");
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/run");

    QProcess tavelo;
    tavelo.setProcessEnvironment(env);
    tavelo.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo")), QStringList());
    QVERIFY2(tavelo.waitForStarted(10000), qPrintable(tavelo.errorString()));
    const auto stop = qScopeGuard([&tavelo] {
        if (tavelo.state() != QProcess::NotRunning) {
            tavelo.kill();
            tavelo.waitForFinished(60000);
        }
    });
    const qint64 pid = tavelo.processId();
    QTRY_VERIFY_WITH_TIMEOUT(testkit::CatchesSignal(pid, SIGTERM), 120000);
    // Start-up is through (its signal handlers are in place) and the login
    // window is up. Nobody logs in, so the SIP stack's module and its
    // libraries stay out of the process.
    const QString maps = MapsOf(pid);
    QVERIFY2(maps.contains(QLatin1String("libtavelo_core.so")), qPrintable(maps));
    QVERIFY2(!maps.contains(QLatin1String("libtavelo_sipstack.so")), "the SIP module is loaded at the login window");
    QVERIFY2(!maps.contains(QLatin1String("liblinphone")), "liblinphone is loaded at the login window");
    QCOMPARE(tavelo.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QVERIFY(tavelo.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(tavelo.readAllStandardError());
    QVERIFY2(tavelo.exitStatus() == QProcess::NormalExit && tavelo.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("runtime error")), qPrintable(errors));
}

TAVELO_TEST_MAIN(TestSipModuleLoad)
#include "tst_sipmoduleload.moc"
