// The built client as a user starts it: Qt Quick is not among the libraries
// the program is linked with, and the login window holds none of it; the SMS
// window's scene module brings it when that window opens (the SMS window's
// own test and the singletons' test open it).

#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

// POSIX
#include <csignal>

namespace {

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
    const QString libraries =
        testkit::LinkedLibraries(testkit::TestEnvironment::BuiltProgram(QStringLiteral("app/tavelo")));
    QVERIFY2(libraries.contains(QLatin1String("libtavelo_ui.so")), qPrintable(libraries));
    for (const char *name : kQuickLibraries)
        QVERIFY2(!libraries.contains(QLatin1String(name)), name);
}

void TestSmsSceneModule::loginWindowHoldsNoQtQuick()
{
    QProcess tavelo;
    const auto stop = qScopeGuard([&tavelo] { testkit::StopChildProcess(tavelo, 0); });
    QString error;
    QVERIFY2(testkit::StartClientAtLoginWindow(&tavelo, QStringLiteral("smsscenemodule"), &error), qPrintable(error));
    const qint64 pid = tavelo.processId();
    // Start-up is through (its signal handlers are in place) and the login
    // window is up. Nobody opens the SMS window, so Qt Quick stays out.
    const QString maps = testkit::MappingsOf(pid);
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
