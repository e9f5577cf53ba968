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

class TestSipModuleLoad final : public QObject
{
    Q_OBJECT

private slots:
    void programDoesNotLinkTheSipLibrary();
    void loginWindowHoldsNoSipLibrary();
};

void TestSipModuleLoad::programDoesNotLinkTheSipLibrary()
{
    const QString libraries =
        testkit::LinkedLibraries(testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo")));
    QVERIFY2(libraries.contains(QLatin1String("libtavelo_core.so")), qPrintable(libraries));
    for (const char *name : {"liblinphone", "libbellesip", "libbctoolbox", "libmediastreamer", "libtavelo_sipstack"})
        QVERIFY2(!libraries.contains(QLatin1String(name)), name);
}

void TestSipModuleLoad::loginWindowHoldsNoSipLibrary()
{
    QProcess tavelo;
    const auto stop = qScopeGuard([&tavelo] { testkit::StopChildProcess(tavelo, 0); });
    QString error;
    QVERIFY2(testkit::StartClientAtLoginWindow(&tavelo, QStringLiteral("sipmoduleload"), &error), qPrintable(error));
    const qint64 pid = tavelo.processId();
    // Start-up is through (its signal handlers are in place) and the login
    // window is up. Nobody logs in, so the SIP stack's module and its
    // libraries stay out of the process.
    const QString maps = testkit::MappingsOf(pid);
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
