// The built client as a user starts it: Qt Quick is not among the libraries
// the program is linked with, and the login window holds none of it; the SMS
// window's scene module brings it when that window opens (the SMS window's
// own test and the singletons' test open it).

#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

const char *const kQuickLibraries[] = {"libQt5Quick", "libQt5Qml", "libQt5QuickWidgets", "libtavelo_smsscene"};

} // namespace

class TestSmsSceneModule final : public QObject
{
    Q_OBJECT

private slots:
    void moduleIsBuiltBesideTheWindows();
    void programDoesNotLinkQtQuick();
    void loginWindowHoldsNoQtQuick();
};

void TestSmsSceneModule::moduleIsBuiltBesideTheWindows()
{
    QVERIFY(QFileInfo::exists(testkit::TestEnvironment::BuiltProgram(QStringLiteral("ui/libtavelo_smsscene.so"))));
}

void TestSmsSceneModule::programDoesNotLinkQtQuick()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo"))});
    QVERIFY(ldd.waitForFinished(60000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QLatin1String("libtavelo_ui.so")), qPrintable(libraries));
    for (const char *name : kQuickLibraries)
        QVERIFY2(!libraries.contains(QLatin1String(name)), name);
}

void TestSmsSceneModule::loginWindowHoldsNoQtQuick()
{
    const QString home = testkit::TestEnvironment::NewFolder(QStringLiteral("smsscenemodule"));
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
    // Start-up is through (its signal handlers are in place) and the login
    // window is up. Nobody opens the SMS window, so Qt Quick stays out.
    QTRY_VERIFY_WITH_TIMEOUT(testkit::CatchesSignal(pid, SIGTERM), 120000);
    const QString maps = MapsOf(pid);
    QVERIFY2(maps.contains(QLatin1String("libtavelo_ui.so")), qPrintable(maps));
    for (const char *name : kQuickLibraries)
        QVERIFY2(!maps.contains(QLatin1String(name)), name);
    QCOMPARE(tavelo.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QVERIFY(tavelo.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(tavelo.readAllStandardError());
    QVERIFY2(tavelo.exitStatus() == QProcess::NormalExit && tavelo.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("runtime error")), qPrintable(errors));
}

TAVELO_TEST_MAIN(TestSmsSceneModule)
#include "tst_smsscenemodule.moc"
