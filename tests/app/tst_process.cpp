// Runs the built client as a separate process, as a user would start it.

#include "core/base/globals.h"
#include "tests/kit/childprocess.h"
#include "tests/kit/testmain.h"

// Qt
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <memory>
#include <vector>

// POSIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Home {
    QString path;
    QString dataFolder() const { return path + "/data/Tavelo"; }
    QString logFile() const { return dataFolder() + "/tavelo.log"; }
};

Home makeHome(const QString &name)
{
    Home home{testkit::TestEnvironment::NewFolder(name)};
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
    return env;
}

bool waitForText(const QString &file, const QString &text, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && QString::fromLatin1(f.readAll()).contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

QString fileText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

/// The stacks of every thread of a running process, when gdb is installed.
QString threadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return QStringLiteral("(gdb is not installed)");
    QProcess debugger;
    debugger.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
                         QStringLiteral("thread apply all bt 20")});
    debugger.waitForFinished(60000);
    return QString::fromLocal8Bit(debugger.readAllStandardOutput()).right(20000);
}

} // namespace

class TestProcess final : public QObject
{
    Q_OBJECT

private slots:
    void startsAndQuitsCleanly_data();
    void startsAndQuitsCleanly();
    void startsUnderXvfb();
    void terminatedWhileStarting();
    void secondCopiesHandTheirRequestsOver();
    void burstOfLinksReachesABusyRunningCopy();
    void linksForACopyThatDoesNotAnswerAreToldOnce();
    void copiesStartedTogetherLeaveOneRunning();
    void linksOutliveACopyThatDies();

private:
    void runAndTerminate(const Home &home, const QProcessEnvironment &env, const QStringList &args);
    /// Starts the client with a plain start and waits until it listens and handles SIGTERM.
    void startRunningCopy(QProcess &first, const Home &home, const QProcessEnvironment &env);
};

void TestProcess::runAndTerminate(const Home &home, const QProcessEnvironment &env, const QStringList &args)
{
    QProcess tavelo;
    tavelo.setProcessEnvironment(env);
    // The usual desktop umask: files it would leave readable to every local user.
    const mode_t saved = ::umask(022);
    tavelo.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), args);
    ::umask(saved);
    QVERIFY2(tavelo.waitForStarted(10000), qPrintable(tavelo.errorString()));
    // The revision is the build's, the one the About box shows.
    QVERIFY2(waitForText(home.logFile(),
                         QStringLiteral("Tavelo started. Version: 5.3.7, Build: 207, Rev: %1")
                             .arg(QLatin1String(tavelo::kRevision)),
                         30000),
             "no start-up line in tavelo.log");
    // Once the client handles SIGTERM itself (which it sets up just before its
    // event loop), let the loop run for a moment, then ask it to quit as a
    // desktop session would. Under the sanitizers start-up can take seconds.
    QTRY_VERIFY_WITH_TIMEOUT(testkit::CatchesSignal(tavelo.processId(), SIGTERM), 60000);
    QTest::qWait(500);
    QCOMPARE(tavelo.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(tavelo.processId()), SIGTERM);
    // Under the sanitizers on a loaded machine shut-down can take a while; a
    // client that does not end shows where its threads are.
    if (!tavelo.waitForFinished(120000))
        QFAIL(qPrintable(QStringLiteral("the client did not end after SIGTERM:\n") + threadStacks(tavelo.processId())));
    const QString errors = QString::fromLocal8Bit(tavelo.readAllStandardError());
    QVERIFY2(tavelo.exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QVERIFY2(tavelo.exitCode() == 0, qPrintable(errors));
    QVERIFY2(!errors.contains("Destroyed while thread", Qt::CaseInsensitive), qPrintable(errors));
    QVERIFY2(!errors.contains("runtime error"), qPrintable(errors));
    for (const char *sub : {"chat_history", "avatars", "file_transfers", "minidumps", "tmp"})
        QVERIFY(QDir(home.dataFolder() + "/" + sub).exists());
    // The data folder and what the program keeps are for the user alone.
    const auto mode = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QCOMPARE(mode(home.dataFolder()), 0700);
    for (const char *sub : {"chat_history", "avatars", "file_transfers", "minidumps", "tmp"})
        QCOMPARE(mode(home.dataFolder() + "/" + sub), 0700);
    for (const char *file : {"tavelo.log", "sip.log", "tavelo.db"})
        QCOMPARE(mode(home.dataFolder() + "/" + file), 0600);
    QCOMPARE(mode(home.path + "/config/Drevo Systems/Tavelo.conf"), 0600);
    QSettings conf(home.path + "/config/Drevo Systems/Tavelo.conf", QSettings::IniFormat);
    QCOMPARE(conf.value("app_info").toString(),
             QStringLiteral("Vantory | 5.3.7 | 207 | %1 | 2").arg(QLatin1String(tavelo::kRevision)));
    QCOMPARE(conf.value("edition").toInt(), 6);
    QCOMPARE(conf.value("tavelo_config_path").toString(), home.dataFolder());
}

void TestProcess::startsAndQuitsCleanly_data()
{
    QTest::addColumn<QStringList>("args");
    // Started as root without the web engine's sandbox switch of the test
    // environment: the client switches the sandbox off itself.
    QTest::addColumn<bool>("rootWithoutSwitch");
    QTest::newRow("plain") << QStringList() << false;
    QTest::newRow("developer, native crash handler, one-run role")
        << QStringList{"--developer", "--nativecrashhandler", "--edition=4"} << false;
    QTest::newRow("as root, no sandbox switch given") << QStringList() << true;
}

void TestProcess::startsAndQuitsCleanly()
{
    QFETCH(QStringList, args);
    QFETCH(bool, rootWithoutSwitch);
    if (rootWithoutSwitch && ::geteuid() != 0)
        QSKIP("not running as root");
    const Home home = makeHome("offscreen");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (rootWithoutSwitch)
        env.remove("QTWEBENGINE_DISABLE_SANDBOX");
    runAndTerminate(home, env, args);
    const QString log = fileText(home.logFile());
    QCOMPARE(log.count(QLatin1String("Running as root: the web engine's sandbox is switched off.")),
             rootWithoutSwitch ? 1 : 0);
}

void TestProcess::terminatedWhileStarting()
{
    // SIGTERM as soon as the program has written its first log line, long
    // before its event loop runs: it still ends, cleanly and by itself.
    const Home home = makeHome("offscreen-early");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess tavelo;
    tavelo.setProcessEnvironment(env);
    tavelo.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY2(tavelo.waitForStarted(10000), qPrintable(tavelo.errorString()));
    QVERIFY2(waitForText(home.logFile(), "Tavelo started.", 30000), "no start-up line in tavelo.log");
    ::kill(static_cast<pid_t>(tavelo.processId()), SIGTERM);
    if (!tavelo.waitForFinished(120000))
        QFAIL(qPrintable(QStringLiteral("the client did not end after SIGTERM:\n") + threadStacks(tavelo.processId())));
    const QString errors = QString::fromLocal8Bit(tavelo.readAllStandardError());
    QVERIFY2(tavelo.exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QVERIFY2(tavelo.exitCode() == 0, qPrintable(errors));
}

void TestProcess::startsUnderXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    // A display number of our own; Xvfb writes it to the given descriptor once it is ready.
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    testkit::StartEndingWithTest(server, xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted(10000));
    server.setReadChannel(QProcess::StandardOutput);
    QVERIFY(server.waitForReadyRead(20000));
    const QString display = QString::fromLatin1(server.readAllStandardOutput()).trimmed();
    QVERIFY(!display.isEmpty());

    const Home home = makeHome("xvfb");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", ":" + display);
    runAndTerminate(home, env, {});
    server.terminate();
    server.waitForFinished(10000);
}

void TestProcess::secondCopiesHandTheirRequestsOver()
{
    // A second copy of the client hands its request to the running one over
    // the local socket, as the fax print script, the plug-ins and the
    // desktop's URL handling start it.
    const Home home = makeHome("second-instance");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    // Whatever happens, the copies started here end with the test.
    const auto stopFirst = qScopeGuard([&first] { testkit::StopChildProcess(first, 60000); });
    first.setProcessEnvironment(env);
    first.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(fileText(home.logFile()).contains("Local server listening on: tavelo_ipc_server"), 90000);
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
        const int expected = fileText(home.logFile()).count("Local server request: ") + 1;
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), requests.at(i));
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(second.waitForFinished(60000), qPrintable(requests.at(i).join(' ')));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: "), expected, 20000);
        QCOMPARE(fileText(home.logFile()).count(QStringLiteral("Local server request: %1\r\n").arg(commands.at(i))),
                 commands.mid(0, i + 1).count(commands.at(i)));
        // Only one copy was ever started as a program.
        QVERIFY(!fileText(home.logFile()).contains("Failed listen() on local server."));
    }

    // A second plain start does not take the socket of the running one over:
    // it asks the running copy to bring its window to the front and ends.
    QProcess third;
    const auto stopThird = qScopeGuard([&third] { testkit::StopChildProcess(third, 60000); });
    third.setProcessEnvironment(env);
    const int shown = fileText(home.logFile()).count("Local server request: show_app\r\n");
    third.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY(third.waitForStarted(10000));
    QVERIFY(third.waitForFinished(60000));
    QCOMPARE(third.exitStatus(), QProcess::NormalExit);
    QCOMPARE(third.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: show_app\r\n"), shown + 1,
                              20000);
    QVERIFY(!fileText(home.logFile()).contains("Failed listen() on local server."));

    QProcess fourth;
    fourth.setProcessEnvironment(env);
    const int before = fileText(home.logFile()).count("Local server request: ");
    fourth.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), {"callto:200"});
    QVERIFY(fourth.waitForFinished(60000));
    QCOMPARE(fourth.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: "), before + 1, 20000);
    QCOMPARE(first.state(), QProcess::Running);
}

namespace {

/// The starts that are still running.
int stillRunning(const std::vector<std::unique_ptr<QProcess>> &starts)
{
    int running = 0;
    for (const std::unique_ptr<QProcess> &start : starts)
        running += start->state() != QProcess::NotRunning ? 1 : 0;
    return running;
}

/// Starts the program once per argument list, as the desktop does for each link clicked.
void startEach(std::vector<std::unique_ptr<QProcess>> &starts, const QProcessEnvironment &env,
               const QList<QStringList> &arguments)
{
    for (const QStringList &args : arguments) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setProcessEnvironment(env);
        starts.back()->start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), args);
        QVERIFY(starts.back()->waitForStarted(10000));
    }
}

QList<QStringList> telLinks(int count, const QString &prefix)
{
    QList<QStringList> links;
    for (int i = 0; i < count; ++i)
        links.append({QStringLiteral("tel:%1%2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'))});
    return links;
}

/// Ends every start still running, each given `ms` to end on SIGTERM.
void stopEach(const std::vector<std::unique_ptr<QProcess>> &starts, int ms)
{
    for (const std::unique_ptr<QProcess> &start : starts)
        testkit::StopChildProcess(*start, ms);
}

/// Lets a running copy stopped with SIGSTOP go on, then ends it.
void resumeAndStop(QProcess &copy)
{
    if (copy.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(copy.processId()), SIGCONT);
    testkit::StopChildProcess(copy, 60000);
}

/// Every start that has ended ended normally, with exit code 0.
void verifyEndedCleanly(const std::vector<std::unique_ptr<QProcess>> &starts)
{
    for (const std::unique_ptr<QProcess> &start : starts) {
        if (start->state() != QProcess::NotRunning)
            continue;
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 0);
    }
}

} // namespace

void TestProcess::startRunningCopy(QProcess &first, const Home &home, const QProcessEnvironment &env)
{
    first.setProcessEnvironment(env);
    first.start(testkit::TestEnvironment::BuiltProgram("app/tavelo"), QStringList());
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(fileText(home.logFile()).contains("Local server listening on: tavelo_ipc_server"), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(testkit::CatchesSignal(first.processId(), SIGTERM), 60000);
    QCOMPARE(fileText(home.logFile()).count("Tavelo started."), 1);
}

void TestProcess::burstOfLinksReachesABusyRunningCopy()
{
    // The desktop starts the program once per link clicked. While the
    // running copy does not answer (stopped here), a burst of such starts,
    // more than the copy takes connections at once, leaves one start
    // waiting for the copy: every other one hands its link to that one and
    // ends. Once the copy answers, every link arrives and the waiting start
    // ends too; none runs as a client of its own.
    constexpr int kStarts = 50;
    const Home home = makeHome("busy-copy");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    const auto stopFirst = qScopeGuard([&first] { resumeAndStop(first); });
    startRunningCopy(first, home, env);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    std::vector<std::unique_ptr<QProcess>> starts;
    const auto stopStarts = qScopeGuard([&starts] { stopEach(starts, 10000); });
    startEach(starts, env, telLinks(kStarts, QStringLiteral("55501")));
    if (QTest::currentTestFailed())
        return;
    // While the copy is still stopped, all starts but one have ended, each
    // having handed its link on.
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(starts), 1, 120000);
    verifyEndedCleanly(starts);
    if (QTest::currentTestFailed())
        return;
    QString log = fileText(home.logFile());
    QCOMPARE(log.count("Second start: the link went to the start that waits for the running copy."), kStarts - 1);
    QCOMPARE(log.count("Second start: waiting for the running copy"), 1);
    QCOMPARE(log.count("Local server request: open_url\r\n"), 0);
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);

    // The copy answers again: every link arrives, the last start ends by itself.
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(starts), 0, 120000);
    for (const std::unique_ptr<QProcess> &start : starts) {
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: open_url\r\n"), kStarts, 60000);
    log = fileText(home.logFile());
    QVERIFY(log.contains(QStringLiteral("Second start: %1 requests handed over to the running copy.").arg(kStarts)));
    QVERIFY(!log.contains(QStringLiteral("were not handed over")));
    QCOMPARE(log.count("Tavelo started."), 1);
    QVERIFY(!log.contains("Failed listen() on local server."));
    QCOMPARE(first.state(), QProcess::Running);

    // Starts that wait for a copy that does not answer end on SIGTERM, as
    // they are, without going on to start a client of their own.
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    std::vector<std::unique_ptr<QProcess>> ended;
    const auto stopEnded = qScopeGuard([&ended] { stopEach(ended, 10000); });
    startEach(ended, env, telLinks(3, QStringLiteral("55502")));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(ended), 1, 120000);
    for (const std::unique_ptr<QProcess> &start : ended) {
        if (start->state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(start->processId()), SIGTERM);
    }
    for (const std::unique_ptr<QProcess> &start : ended) {
        if (start->state() != QProcess::NotRunning)
            QVERIFY2(start->waitForFinished(60000), "a waiting start did not end on SIGTERM");
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 0);
    }
    log = fileText(home.logFile());
    QVERIFY(log.contains("Second start: ended by a signal; 3 links were not handed over."));
    QCOMPARE(log.count("Tavelo started."), 1);
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
}

void TestProcess::linksForACopyThatDoesNotAnswerAreToldOnce()
{
    // The copy stays stopped past the time a start waits for it: one box
    // tells of the links (the start that waits for the copy shows it; every
    // other start has ended). The copy answers later, while the box is
    // open: the links are handed over all the same, and the box and its
    // start go.
    constexpr int kStarts = 10;
    const Home home = makeHome("stuck-copy");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    const auto stopFirst = qScopeGuard([&first] { resumeAndStop(first); });
    startRunningCopy(first, home, env);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    std::vector<std::unique_ptr<QProcess>> starts;
    const auto stopStarts = qScopeGuard([&starts] { stopEach(starts, 10000); });
    startEach(starts, env, telLinks(kStarts, QStringLiteral("55503")));
    if (QTest::currentTestFailed())
        return;
    const QString told = QStringLiteral("The running copy did not take the link in time (%1 links wait for it).")
                             .arg(kStarts);
    QTRY_VERIFY_WITH_TIMEOUT(fileText(home.logFile()).contains(told), 120000);
    QCOMPARE(stillRunning(starts), 1);
    QCOMPARE(fileText(home.logFile()).count("did not take the link in time"), 1);

    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(starts), 0, 120000);
    for (const std::unique_ptr<QProcess> &start : starts) {
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: open_url\r\n"), kStarts, 60000);
    const QString log = fileText(home.logFile());
    QCOMPARE(log.count("did not take the link in time"), 1);
    QVERIFY(!log.contains(QStringLiteral("were not handed over")));
    QCOMPARE(log.count("Tavelo started."), 1);
}

void TestProcess::copiesStartedTogetherLeaveOneRunning()
{
    // Two plain starts at the same moment, no copy running yet: both find
    // nobody to hand over to and start up. The one that comes second to the
    // local socket hands "show_app" to the first and ends; one client runs.
    const Home home = makeHome("together");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Neither listens before both are past their first look for a copy.
    QLockFile socketClaim(home.path + "/run/tavelo_ipc_server.lock");
    QVERIFY(socketClaim.tryLock(0));
    std::vector<std::unique_ptr<QProcess>> copies;
    const auto stopCopies = qScopeGuard([&copies] { stopEach(copies, 60000); });
    startEach(copies, env, {QStringList(), QStringList()});
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Tavelo started."), 2, 60000);
    socketClaim.unlock();
    QTRY_VERIFY_WITH_TIMEOUT(fileText(home.logFile()).contains("Another instance answers on"), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(copies), 1, 60000);
    verifyEndedCleanly(copies);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server request: show_app\r\n"), 1, 30000);
    QCOMPARE(fileText(home.logFile()).count("Local server listening on: tavelo_ipc_server"), 1);
}

void TestProcess::linksOutliveACopyThatDies()
{
    // The copy hangs, then dies: the start that waits for it becomes the
    // client and handles every link it carried (logged out, they give one
    // notice between them).
    constexpr int kStarts = 5;
    const Home home = makeHome("dying-copy");
    QProcessEnvironment env = environmentFor(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    const auto stopFirst = qScopeGuard([&first] { testkit::StopChildProcess(first, 10000); });
    startRunningCopy(first, home, env);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    std::vector<std::unique_ptr<QProcess>> starts;
    const auto stopStarts = qScopeGuard([&starts] { stopEach(starts, 60000); });
    startEach(starts, env, telLinks(kStarts, QStringLiteral("55504")));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(stillRunning(starts), 1, 120000);
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    QVERIFY(first.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(fileText(home.logFile())
                                 .contains(QStringLiteral("Second start: the running copy is gone; %1 links are left "
                                                          "to this start.")
                                               .arg(kStarts)),
                             60000);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server listening on: tavelo_ipc_server"), 2, 90000);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(home.logFile()).count("Local server: the same notice is open already."),
                              kStarts - 1, 60000);
    QCOMPARE(stillRunning(starts), 1);
    QCOMPARE(fileText(home.logFile()).count("Tavelo started."), 2);
}

TAVELO_TEST_MAIN(TestProcess)
#include "tst_process.moc"
