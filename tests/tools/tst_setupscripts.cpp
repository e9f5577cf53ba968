// The set-up scripts, run as a user runs them: the simulator's test
// certificates made again before they expire, the demo client's own settings
// pointed at each run's port, the demo command without a display or with one
// that does not answer, demo runs side by side with a colleague's client
// beside them, and the package installer (for a user without root rights and
// without sudo, and keeping the servers' system services off).

#include "tests/kit/peersscript.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

// POSIX
#include <signal.h>

namespace {

// Reads TAVELO_SOURCE_DIR anew at each call. When the variable is unset the prefix is empty and
// the path starts at the file system's root, so a script named this way is not found and its run
// ends with an exit code no test expects.
QString sourcePath(const QString &relative)
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

// exitCode keeps -1 unless the program ran and ended by itself. A real exit status lies between 0
// and 255, so a program that did not start, crashed or timed out cannot be mistaken for one that
// returned 0, 1 or 2.
struct Result {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Blocks until the program ends and keeps its two output streams apart, because tests check
// warnings and normal output separately. waitForFinished() is false both after the timeout and
// when the program could not be started, so both are reported as "did not finish", with the exit
// code left at -1 and any output dropped.
Result run(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // kill() does not wait for the end; this second wait lets QProcess collect the killed
        // process before its destructor runs.
        process.waitForFinished(5000);
        result.errors = QStringLiteral("did not finish");
        return result;
    }
    // QProcess::exitCode() means something only after a normal exit, so death by a signal is
    // turned into -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Runs openssl inside the folder, so that bare names such as other.key or ./index.txt are read and
// written there. It returns just the exit code and the error text. The code stays at -1 when
// openssl is missing or hangs, which validForADay() and signedBy() then pass on as false.
Result openssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    Result result;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// The folder is the script's one argument. Calling this again on the same folder is how the tests
// ask whether the existing set is kept or replaced.
Result makeCerts(const QString &folder)
{
    return run(QStringLiteral("sh"), {sourcePath(QStringLiteral("tools/pbxsim/make-test-certs.sh")), folder});
}

// Gives an empty array for a missing or unreadable file as well as for an empty one. waitForFile()
// relies on this to poll for a file that does not exist yet; a caller comparing two results has to
// make sure elsewhere that the files are there.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

/// True when the certificate stays valid for at least another day.
bool validForADay(const QString &certificate)
{
    // -checkend takes seconds, 24 * 60 * 60 = 86400, and exits with 0 only if the certificate has
    // not run out by then. One issued just now for one day ends no later than that moment and so
    // counts as not valid. An unreadable file gives false too.
    return openssl({"x509", "-in", certificate, "-noout", "-checkend", "86400"}, QDir::tempPath()).exitCode == 0;
}

// openssl verify looks at the dates as well as the signature, so an expired certificate fails here
// even under the right CA. Both paths should be absolute, since the command runs in the temporary
// folder.
bool signedBy(const QString &certificate, const QString &ca)
{
    return openssl({"verify", "-CAfile", ca, certificate}, QDir::tempPath()).exitCode == 0;
}

// Keys are listed along with certificates, so that a run which swaps just a key also shows up in
// the byte comparison.
const char *const kCertFiles[] = {"ca.crt", "ca.key", "server.crt", "server.key"};

} // namespace

// Qt Test calls these slots in the order they are declared, and a test with a matching _data slot
// once for each row. Each test sets up its own folders, so no test needs another to have run
// before it.
class TestSetupScripts final : public QObject
{
    Q_OBJECT

private slots:
    void certificatesKeptWhileValid();
    void certificatesMadeAgain_data();
    void certificatesMadeAgain();
    void demoSettingsFollowEachRunsPort();
    void demoCommandWithoutDisplay_data();
    void demoCommandWithoutDisplay();
    void demoRunsSideBySide();
    void demoFirstStart();
    void installWithoutRootOrSudo_data();
    void installWithoutRootOrSudo();
    void installKeepsServerServicesOff_data();
    void installKeepsServerServicesOff();
};

void TestSetupScripts::certificatesKeptWhileValid()
{
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("certs"));
    QCOMPARE(makeCerts(folder).exitCode, 0);
    QMap<QString, QByteArray> first;
    for (const char *name : kCertFiles)
        first.insert(QLatin1String(name), contents(folder + QLatin1Char('/') + QLatin1String(name)));
    // Besides the dates and the signature, these two checks prove that server.crt and ca.crt
    // exist. Without them, two missing files would both read as empty and compare equal below.
    QVERIFY(validForADay(folder + QStringLiteral("/server.crt")));
    QVERIFY(signedBy(folder + QStringLiteral("/server.crt"), folder + QStringLiteral("/ca.crt")));

    const Result again = makeCerts(folder);
    QCOMPARE(again.exitCode, 0);
    // The script announces new certificates on its error stream, as certificatesMadeAgain()
    // checks, so silence here means it saw no reason to make any.
    QVERIFY2(again.errors.isEmpty(), qPrintable(again.errors));
    for (const char *name : kCertFiles)
        QCOMPARE(contents(folder + QLatin1Char('/') + QLatin1String(name)), first.value(QLatin1String(name)));
}

void TestSetupScripts::certificatesMadeAgain_data()
{
    // The word picks the branch in certificatesMadeAgain(). "server-foreign" is handled by the
    // final else, so a new row needs a branch of its own or it runs as the foreign CA case.
    QTest::addColumn<QString>("replace");
    QTest::newRow("server certificate expires within a day") << "server-short";
    QTest::newRow("server certificate already expired") << "server-expired";
    QTest::newRow("CA expires within a day") << "ca-short";
    QTest::newRow("server certificate of another CA") << "server-foreign";
}

void TestSetupScripts::certificatesMadeAgain()
{
    QFETCH(QString, replace);
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("certs"));
    QCOMPARE(makeCerts(folder).exitCode, 0);

    // Replace one part of the set as the test needs, with openssl alone.
    const QString work = testkit::TestEnvironment::NewFolder(QStringLiteral("openssl"));
    // A fresh key and signing request, from which every case but "ca-short" issues its replacement
    // server certificate. -nodes leaves the key without a passphrase, so openssl never stops to
    // ask for one.
    QCOMPARE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.csr", "-subj",
                      "/CN=localhost"},
                     work)
                 .exitCode,
             0);
    const QString ca = folder + QStringLiteral("/ca.crt");
    const QString caKey = folder + QStringLiteral("/ca.key");
    const QString server = folder + QStringLiteral("/server.crt");
    // The folder's own CA signs, so the signature is right and the date alone has to make the
    // script act.
    if (replace == QLatin1String("server-short")) {
        // Valid from now for one day: it expires within a day.
        QCOMPARE(openssl({"x509", "-req", "-in", "other.csr", "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out",
                          server, "-days", "1"},
                         work)
                     .exitCode,
                 0);
    } else if (replace == QLatin1String("server-expired")) {
        // Backdated by the CA tool's own start and end dates.
        QVERIFY(QDir().mkpath(work + QStringLiteral("/issued")));
        // The CA tool refuses to work without its database and serial files. An empty database
        // means nothing has been issued yet.
        QVERIFY(writeFile(work + QStringLiteral("/index.txt"), QByteArray()));
        QVERIFY(writeFile(work + QStringLiteral("/serial"), "1000\n"));
        // The paths are relative to the working folder, which openssl() sets. The policy asks for
        // a common name and nothing else, which is all that the request's subject /CN=localhost
        // has.
        QVERIFY(writeFile(work + QStringLiteral("/ca.cnf"),
                          "[ca]\ndefault_ca = backdated\n[backdated]\ndir = .\ndatabase = ./index.txt\n"
                          "new_certs_dir = ./issued\nserial = ./serial\ndefault_md = sha256\npolicy = any\n"
                          "[any]\ncommonName = supplied\n"));
        // The dates read as year, month, day and time in UTC: valid from 1 January to 1 February
        // 2020, wholly in the past. -batch answers the tool's questions, and -notext keeps the
        // readable dump out of server.crt.
        const Result issued = openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", ca, "-keyfile", caKey, "-in",
                                       "other.csr", "-out", server, "-startdate", "20200101000000Z", "-enddate",
                                       "20200201000000Z", "-notext"},
                                      work);
        QVERIFY2(issued.exitCode == 0, qPrintable(issued.errors));
    } else if (replace == QLatin1String("ca-short")) {
        // Overwrites the CA's certificate and key together and leaves server.crt alone. The set is
        // then wrong twice over: the CA ends within a day, and the server certificate was signed
        // by a key that is gone.
        QCOMPARE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", ca, "-days", "1",
                          "-subj", "/CN=Short-lived CA"},
                         work)
                     .exitCode,
                 0);
    } else {
        // Here all dates are good and the folder's CA is untouched. The server certificate comes
        // from a second CA made in the work folder, so a check of dates alone would miss it.
        QCOMPARE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "foreign.key", "-out",
                          "foreign.crt", "-days", "30", "-subj", "/CN=Another CA"},
                         work)
                     .exitCode,
                 0);
        QCOMPARE(openssl({"x509", "-req", "-in", "other.csr", "-CA", "foreign.crt", "-CAkey", "foreign.key",
                          "-CAcreateserial", "-out", server, "-days", "30"},
                         work)
                     .exitCode,
                 0);
    }
    // In the "ca-short" case this is still the original server certificate, so the later
    // comparison also demands that a new CA brings a new server certificate with it.
    const QByteArray replaced = contents(server);
    // Proves that the preparation really spoiled the set. Otherwise a replacement that failed
    // quietly would make the script look wrong for keeping good files.
    QVERIFY(!validForADay(server) || !validForADay(ca) || !signedBy(server, ca));

    const Result remade = makeCerts(folder);
    QCOMPARE(remade.exitCode, 0);
    QVERIFY2(remade.errors.contains(QStringLiteral("making new ones")), qPrintable(remade.errors));
    QVERIFY(contents(server) != replaced);
    QVERIFY(validForADay(server));
    QVERIFY(validForADay(ca));
    QVERIFY(signedBy(server, ca));
}

void TestSetupScripts::demoSettingsFollowEachRunsPort()
{
    const QString home = testkit::TestEnvironment::NewFolder(QStringLiteral("demo-home"));
    const QString config = home + QStringLiteral("/config/Drevo Systems/Tavelo.conf");
    const QString script = sourcePath(QStringLiteral("tools/setup/demo-settings.sh"));
    // The settings file does not exist yet, so this run has to create it, folders included. The
    // path has a blank in it, which also tests the script's quoting.
    QCOMPARE(run(QStringLiteral("sh"), {script, config, QStringLiteral("10005")}).exitCode, 0);
    {
        QSettings settings(config, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("login_email")).toString(), QStringLiteral("demo@tavelo.test"));
        QCOMPARE(settings.value(QStringLiteral("login_server")).toString(), QStringLiteral("localhost"));
        QCOMPARE(settings.value(QStringLiteral("qnproxy_port")).toInt(), 10005);
        QCOMPARE(settings.value(QStringLiteral("eula_accepted")).toInt(), 1);
        // Received files stay with the demo's data, not in the user's ~/Downloads.
        QCOMPARE(settings.value(QStringLiteral("download_folder")).toString(),
                 home + QStringLiteral("/downloads"));
        // What the client writes while it runs: global keys and groups.
        settings.setValue(QStringLiteral("app_info"), QStringLiteral("Vantory | 5.3.7"));
        settings.setValue(QStringLiteral("login_email"), QStringLiteral("someone@tavelo.test"));
        // QSettings writes keys without a slash under [General] and these under sections of their
        // own. A script that simply appended its port to the end of the file would put it in one
        // of those sections, and the client would not find it.
        settings.setValue(QStringLiteral("profiles2/localhost/someone@tavelo.test/presence"), 5);
        settings.setValue(QStringLiteral("profiles/Work/email"), QStringLiteral("work@tavelo.test"));
        // The comma matters: QSettings puts such a value in quotes, because a bare comma separates
        // list items. The script must carry the line over unchanged, or it reads back as a list.
        settings.setValue(QStringLiteral("download_folder"), QStringLiteral("/srv/files, received"));
        // Writes the changes to disk now, since the script is another process and sees just the
        // file.
        settings.sync();
    }

    // A later run on another port: the client dials that port and the demo's
    // chat server, and nothing the client wrote is lost.
    QCOMPARE(run(QStringLiteral("sh"), {script, config, QStringLiteral("10777"), QStringLiteral("15333"),
                                         QStringLiteral("demo@tavelo.test"), QStringLiteral("10443")})
                 .exitCode,
             0);
    QSettings settings(config, QSettings::IniFormat);
    // The demo's self-care portal.
    QCOMPARE(settings.value(QStringLiteral("osc_port")).toInt(), 10443);
    QCOMPARE(settings.value(QStringLiteral("qnproxy_port")).toInt(), 10777);
    QCOMPARE(settings.value(QStringLiteral("chat_server_port")).toInt(), 15333);
    QCOMPARE(settings.value(QStringLiteral("login_server")).toString(), QStringLiteral("localhost"));
    QCOMPARE(settings.value(QStringLiteral("login_email")).toString(), QStringLiteral("someone@tavelo.test"));
    QCOMPARE(settings.value(QStringLiteral("app_info")).toString(), QStringLiteral("Vantory | 5.3.7"));
    QCOMPARE(settings.value(QStringLiteral("profiles2/localhost/someone@tavelo.test/presence")).toInt(), 5);
    QCOMPARE(settings.value(QStringLiteral("profiles/Work/email")).toString(), QStringLiteral("work@tavelo.test"));
    QCOMPARE(settings.value(QStringLiteral("download_folder")).toString(), QStringLiteral("/srv/files, received"));
    // Reading through QSettings would hide a doubled key, so the raw text is counted: the port
    // line must be replaced, not added again.
    QCOMPARE(contents(config).count("qnproxy_port="), 1);

    // Each port argument in turn is not a number: first the PBX port, then the chat port, then the
    // portal's. "x10" ends in digits and "44x" begins with them, so the whole value has to be
    // checked.
    QCOMPARE(run(QStringLiteral("sh"), {script, config, QStringLiteral("x10")}).exitCode, 2);
    QCOMPARE(run(QStringLiteral("sh"), {script, config, QStringLiteral("10"), QStringLiteral("x")}).exitCode, 2);
    QCOMPARE(run(QStringLiteral("sh"), {script, config, QStringLiteral("10"), QStringLiteral("11"),
                                        QStringLiteral("demo@tavelo.test"), QStringLiteral("44x")})
                 .exitCode,
             2);
}

void TestSetupScripts::demoCommandWithoutDisplay_data()
{
    // DISPLAY as the session left it: unset, or naming an X server that is gone.
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("says");
    QTest::newRow("no display") << "" << "no display";
    QTest::newRow("a display nobody answers") << ":987" << "no X server answers there";
}

void TestSetupScripts::demoCommandWithoutDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, says);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    // Removed as well, so that the test gives the same result when it is run from a Wayland
    // session.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The empty row stands for an unset variable, not for one set to an empty text.
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QElapsedTimer clock;
    clock.start();
    const Result result =
        run(QStringLiteral("bash"), {sourcePath(QStringLiteral("tools/setup/run-client.sh"))}, environment);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
    QVERIFY(result.errors.contains(QStringLiteral("--headless")));
    // It says so at once: nothing is installed, built or started first.
    QVERIFY(!result.output.contains(QStringLiteral("install-deps")));
    // Measured from before the start and well under the 60 seconds run() allows, so a slow refusal
    // fails here and not as a timeout.
    QVERIFY(clock.elapsed() < 30000);
}

namespace {

/// A demo run (tools/setup/demo-client.sh) with the test build's programs.
struct DemoRun {
    // QProcess cannot be copied, so a DemoRun is passed by reference. End it with StopDemo(): if
    // it goes out of scope while running, QProcess kills the runner outright, which gives it no
    // chance to stop its servers.
    QProcess process;
    // Meaningful once the process has finished. A runner that dies of the signal itself gives -1,
    // so the 130 and 143 expected below must come from a runner that catches the signal and exits
    // on its own.
    int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }
};

/// A build folder with the test build's client and simulator; empty when it cannot be made.
QString DemoBuild()
{
    const QString build = testkit::TestEnvironment::NewFolder(QStringLiteral("demo-build"));
    if (!QDir().mkpath(build + QStringLiteral("/app")) || !QDir().mkpath(build + QStringLiteral("/tools/pbxsim")))
        return QString();
    // The programs are linked into a folder of their own. The runs keep their demo-peers and
    // demo-home folders there, and the client's path is unique to this test, which lets
    // ClientsOf() count its clients and no others.
    for (const char *program : {"app/tavelo", "tools/pbxsim/pbxsim"}) {
        if (!QFile::link(testkit::TestEnvironment::BuiltProgram(QLatin1String(program)),
                         build + QLatin1Char('/') + QLatin1String(program)))
            return QString();
    }
    return build;
}

/// Starts the demo runner on the build, headless, on free preferred ports.
bool StartDemo(DemoRun &run, const QString &build, const QStringList &options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // New ports are asked for at every call, so that runs side by side do not all prefer the same
    // ones.
    environment.insert(QStringLiteral("TAVELO_DEMO_PORT"), QString::number(testkit::PeersScript::FreePort()));
    environment.insert(QStringLiteral("TAVELO_DEMO_CHAT_PORT"), QString::number(testkit::PeersScript::FreePort()));
    environment.insert(QStringLiteral("TAVELO_DEMO_SIP_PORT"), QString::number(testkit::PeersScript::FreePort()));
    run.process.setProcessEnvironment(environment);
    // Merged, so that the readAll() in a failure message shows errors and normal output in the
    // order they came.
    run.process.setProcessChannelMode(QProcess::MergedChannels);
    run.process.start(QStringLiteral("bash"), QStringList{sourcePath(QStringLiteral("tools/setup/demo-client.sh")),
                                                          build, QStringLiteral("--headless")} + options);
    // True means that bash has started, nothing more. Callers wait for peers.env and the client's
    // log before they rely on servers or client.
    return run.process.waitForStarted(10000);
}

// Signals the runner alone and leaves it up to a minute to take down what it started. Call it
// while the run is still going: afterwards processId() is 0, and kill() with 0 addresses the
// test's own process group.
bool StopDemo(DemoRun &run, int signal)
{
    ::kill(static_cast<pid_t>(run.process.processId()), signal);
    return run.process.waitForFinished(60000);
}

/// The running processes whose program is the build's client (each run's
/// client, however it was started: directly or under xvfb-run).
int ClientsOf(const QString &build)
{
    const QByteArray program = (build + QStringLiteral("/app/tavelo")).toLocal8Bit();
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // /proc also has folders such as "self" and "sys"; just the numeric names are processes.
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // The arguments in cmdline are separated by zero bytes, and the first is the program. A
        // wrapper like xvfb-run carries the client's path as a later argument and is therefore not
        // counted. A process that ended since the listing cannot be opened and is skipped.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.read(4096).split('\0').value(0) == program)
            ++count;
    }
    return count;
}

bool waitForFile(const QString &path, const QString &text, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (QString::fromLocal8Bit(contents(path)).contains(text))
            return true;
        // Unlike a plain sleep, qWait() keeps the event loop going, so QProcess goes on reading
        // the runner's output and a talkative run does not block on a full pipe.
        QTest::qWait(100);
    }
    return false;
}

} // namespace

void TestSetupScripts::demoRunsSideBySide()
{
    const QString build = DemoBuild();
    QVERIFY(!build.isEmpty());
    auto start = [&](DemoRun &run, const QStringList &options) { return StartDemo(run, build, options); };
    auto stop = StopDemo;

    // The first run: its servers and the demo user's client.
    DemoRun first;
    QVERIFY(start(first, {}));
    const QString firstEnv = build + QStringLiteral("/demo-peers/peers.env");
    QVERIFY2(waitForFile(firstEnv, QStringLiteral("PBX_PORT="), 90000), first.process.readAll().constData());
    QVERIFY2(waitForFile(build + QStringLiteral("/demo-home/data/Tavelo/tavelo.log"), QStringLiteral("Tavelo started"),
                         90000),
             first.process.readAll().constData());
    // Kept for comparison after each later start and stop: if this file changes, another run has
    // interfered with the first run's servers.
    const QByteArray firstPeers = contents(firstEnv);

    // A second run beside it: a state folder of its own, the first run's untouched.
    DemoRun second;
    QVERIFY(start(second, {}));
    const QString secondEnv = build + QStringLiteral("/demo-peers-2/peers.env");
    QVERIFY2(waitForFile(secondEnv, QStringLiteral("PBX_PORT="), 90000), second.process.readAll().constData());
    QCOMPARE(contents(firstEnv), firstPeers);
    QVERIFY(contents(secondEnv) != firstPeers);
    QVERIFY(waitForFile(build + QStringLiteral("/demo-home-2/data/Tavelo/tavelo.log"), QStringLiteral("Tavelo started"),
                        90000));

    // A colleague's client against the first run's servers, with its own settings and data.
    DemoRun zoe;
    // Two demos are running by now, so the port check below also shows that this client joined the
    // first one.
    QVERIFY(start(zoe, {QStringLiteral("--as"), QStringLiteral("zoe")}));
    const QString zoeConfig = build + QStringLiteral("/demo-home-zoe/config/Drevo Systems/Tavelo.conf");
    QVERIFY2(waitForFile(build + QStringLiteral("/demo-home-zoe/data/Tavelo/tavelo.log"),
                         QStringLiteral("Tavelo started"), 90000),
             zoe.process.readAll().constData());
    {
        QSettings settings(zoeConfig, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("login_email")).toString(), QStringLiteral("zoe.obrien@tavelo.test"));
        QCOMPARE(settings.value(QStringLiteral("phone_default_account")).toInt(), 0);
        // Takes the text after "PBX_PORT=" up to the end of its line: from "PBX_PORT=10005\nX=1"
        // the first section() leaves "10005\nX=1" and the second "10005".
        const QString firstPort = QString::fromLatin1(firstPeers).section(QStringLiteral("PBX_PORT="), 1).section(
            QLatin1Char('\n'), 0, 0);
        QCOMPARE(settings.value(QStringLiteral("qnproxy_port")).toString(), firstPort);
    }

    // Ctrl-C ends the second run with 130 and stops its servers; the first keeps running.
    QVERIFY(stop(second, SIGINT));
    // The shell's convention is 128 plus the signal's number: SIGINT is 2, giving 130, and SIGTERM
    // is 15, giving 143 below.
    QCOMPARE(second.exitCode(), 130);
    // Polled, because the file may go a little after the runner has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(secondEnv), 20000);
    QCOMPARE(contents(firstEnv), firstPeers);
    // The colleague's client goes before the first run, whose servers it uses. Its end must leave
    // those servers alone, which the next comparison of peers.env checks.
    QVERIFY(stop(zoe, SIGTERM));
    QCOMPARE(zoe.exitCode(), 143);
    QCOMPARE(contents(firstEnv), firstPeers);
    QVERIFY(stop(first, SIGTERM));
    QCOMPARE(first.exitCode(), 143);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(firstEnv), 20000);
    // No run's client outlives its run (headless, each ran under xvfb-run).
    QTRY_COMPARE_WITH_TIMEOUT(ClientsOf(build), 0, 10000);
}

void TestSetupScripts::demoFirstStart()
{
    // As on a computer where the client never ran: settings that hold only
    // the run's PBX and chat ports, emptied at every run.
    const QString build = DemoBuild();
    QVERIFY(!build.isEmpty());
    const QString home = build + QStringLiteral("/first-start-home");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/data/Tavelo")));
    // Planted before the start, because in a new build folder there would be nothing to show that
    // the home is emptied.
    QVERIFY(writeFile(home + QStringLiteral("/data/Tavelo/left-over.txt"), "from an earlier run"));
    DemoRun run;
    QVERIFY(StartDemo(run, build, {QStringLiteral("--first-start")}));
    const QString env = build + QStringLiteral("/demo-peers/peers.env");
    QVERIFY2(waitForFile(env, QStringLiteral("PBX_PORT="), 90000), run.process.readAll().constData());
    QVERIFY2(waitForFile(home + QStringLiteral("/data/Tavelo/tavelo.log"), QStringLiteral("Tavelo started"), 90000),
             run.process.readAll().constData());
    // Checked after the log has appeared in the same folder, so the emptying is over by then.
    QVERIFY(!QFile::exists(home + QStringLiteral("/data/Tavelo/left-over.txt")));
    {
        QSettings settings(home + QStringLiteral("/config/Drevo Systems/Tavelo.conf"), QSettings::IniFormat);
        const QString port = QString::fromLatin1(contents(env)).section(QStringLiteral("PBX_PORT="), 1).section(
            QLatin1Char('\n'), 0, 0);
        QCOMPARE(settings.value(QStringLiteral("qnproxy_port")).toString(), port);
        // This is the difference from an ordinary demo run, where demo-settings.sh fills in the
        // login address.
        QVERIFY(!settings.contains(QStringLiteral("login_email")));
        QCOMPARE(settings.value(QStringLiteral("download_folder")).toString(), home + QStringLiteral("/downloads"));
    }
    // --first-start starts a demo of its own: it does not join a running one.
    DemoRun both;
    // Asked for while the first demo is still up, so the refusal with exit code 2 cannot be put
    // down to a lack of servers to join.
    QVERIFY(StartDemo(both, build, {QStringLiteral("--first-start"), QStringLiteral("--as"), QStringLiteral("zoe")}));
    QVERIFY(both.process.waitForFinished(30000));
    QCOMPARE(both.exitCode(), 2);
    QVERIFY(StopDemo(run, SIGTERM));
    QCOMPARE(run.exitCode(), 143);
    QTRY_COMPARE_WITH_TIMEOUT(ClientsOf(build), 0, 10000);
}

void TestSetupScripts::installWithoutRootOrSudo_data()
{
    QTest::addColumn<bool>("withSudo");
    QTest::newRow("no sudo: what to run as root") << false;
    QTest::newRow("sudo present: installs through it") << true;
}

void TestSetupScripts::installWithoutRootOrSudo()
{
    QFETCH(bool, withSudo);
    // A PATH with only what the installer needs; id reports an ordinary user,
    // dpkg-query finds no package installed, apt-get and sudo record calls.
    const QString bin = testkit::TestEnvironment::NewFolder(QStringLiteral("bin"));
    const QString calls = bin + QStringLiteral("/calls.txt");
    // The real tools are linked by name into a folder that becomes the whole PATH. Anything else
    // the installer calls ends in "command not found", which the test looks for, so a new tool in
    // the script has to be added here.
    for (const char *tool : {"bash", "dirname", "grep", "awk", "env"}) {
        const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
        QVERIFY2(!real.isEmpty(), tool);
        QVERIFY(QFile::link(real, bin + QLatin1Char('/') + QLatin1String(tool)));
    }
    // Appends one line per call, the command's name and its arguments, for example "sudo apt-get
    // update". The file first appears with the first call, so empty contents mean that nothing was
    // called.
    const QByteArray record = "#!" + QStandardPaths::findExecutable(QStringLiteral("bash")).toLocal8Bit() +
                              "\necho \"$(basename \"$0\") $*\" >> '" + calls.toLocal8Bit() + "'\n";
    QVERIFY(writeFile(bin + QStringLiteral("/id"), "#!/bin/sh\necho 1000\n", true));
    QVERIFY(writeFile(bin + QStringLiteral("/dpkg-query"), "#!/bin/sh\nexit 1\n", true));
    QVERIFY(writeFile(bin + QStringLiteral("/basename"), "#!/bin/sh\necho \"${1##*/}\"\n", true));
    QVERIFY(writeFile(bin + QStringLiteral("/apt-get"), record, true));
    // This sudo records the call and succeeds without running the command, so no apt-get line of
    // its own follows.
    if (withSudo)
        QVERIFY(writeFile(bin + QStringLiteral("/sudo"), record + "exit 0\n", true));

    // Starts empty and not from the system's environment, so neither the real sudo nor any
    // variable of the session reaches the installer.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bin);
    environment.insert(QStringLiteral("HOME"), testkit::TestEnvironment::home());
    const Result result = run(bin + QStringLiteral("/bash"),
                              {sourcePath(QStringLiteral("tools/setup/install-deps.sh"))}, environment);
    const QString called = QString::fromLocal8Bit(contents(calls));
    if (withSudo) {
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QVERIFY2(called.contains(QStringLiteral("sudo apt-get update")), qPrintable(called));
        QVERIFY(called.contains(QStringLiteral("sudo apt-get install -y -qq --no-install-recommends cmake ")));
        return;
    }
    QCOMPARE(result.exitCode, 1);
    // Without sudo the installer must not even try apt-get; it may just print the command for
    // root.
    QVERIFY2(called.isEmpty(), qPrintable(called));
    QVERIFY2(!result.errors.contains(QStringLiteral("command not found")), qPrintable(result.errors));
    QVERIFY2(result.errors.contains(QStringLiteral("sudo is not installed. Run as root:")), qPrintable(result.errors));
    QVERIFY(result.errors.contains(QStringLiteral("apt-get update && apt-get install -y --no-install-recommends cmake ")));
    // The blanks on both sides make this match a whole package name and not the start or end of a
    // longer one.
    QVERIFY(result.errors.contains(QStringLiteral(" qtbase5-dev ")));
}

void TestSetupScripts::installKeepsServerServicesOff_data()
{
    QTest::addColumn<bool>("prosodyInstalledBefore");
    QTest::newRow("both servers new") << false;
    QTest::newRow("the user's own prosody stays") << true;
}

void TestSetupScripts::installKeepsServerServicesOff()
{
    QFETCH(bool, prosodyInstalledBefore);
    // Through sudo, with the system tools recorded; the file operations on
    // the test's policy-rc.d really happen.
    const QString bin = testkit::TestEnvironment::NewFolder(QStringLiteral("bin"));
    const QString calls = bin + QStringLiteral("/calls.txt");
    const QString policy = testkit::TestEnvironment::NewFolder(QStringLiteral("sbin")) + QStringLiteral("/policy-rc.d");
    QVERIFY(writeFile(policy, "#!/bin/sh\nexit 0\n", true)); // one of the machine's own
    for (const char *tool : {"bash", "dirname", "grep", "awk", "env", "rm", "mv", "chmod", "tee"}) {
        const QString real = QStandardPaths::findExecutable(QLatin1String(tool));
        QVERIFY2(!real.isEmpty(), tool);
        QVERIFY(QFile::link(real, bin + QLatin1Char('/') + QLatin1String(tool)));
    }
    const QByteArray shell = "#!" + QStandardPaths::findExecutable(QStringLiteral("bash")).toLocal8Bit() + "\n";
    const QByteArray record = shell + "echo \"${0##*/} $*\" >> '" + calls.toLocal8Bit() + "'\n";
    QVERIFY(writeFile(bin + QStringLiteral("/id"), "#!/bin/sh\necho 1000\n", true));
    QVERIFY(writeFile(bin + QStringLiteral("/dpkg-query"),
                      prosodyInstalledBefore ? "#!/bin/sh\n[ \"$3\" = prosody ] && echo 'install ok installed' || exit 1\n"
                                             : "#!/bin/sh\nexit 1\n",
                      true));
    // The sudo below really runs what it is given, so a call through it leaves two lines, "sudo
    // systemctl ..." and "systemctl ...". The checks therefore search for the text with sudo in
    // front.
    for (const char *tool : {"apt-get", "systemctl", "update-rc.d", "service"})
        QVERIFY(writeFile(bin + QLatin1Char('/') + QLatin1String(tool), record, true));
    // sudo records every command and carries out the file operations.
    QVERIFY(writeFile(bin + QStringLiteral("/sudo"),
                      record + "case \"$1\" in tee|rm|mv|chmod) exec \"$@\" ;; esac\n\"$@\"\n", true));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bin);
    environment.insert(QStringLiteral("HOME"), testkit::TestEnvironment::home());
    // Points the installer at the test's policy file, so the machine's own is not touched.
    environment.insert(QStringLiteral("TAVELO_POLICY_RC_D"), policy);
    // Receives the exit status of the policy as apt-get sees it in the middle of an install. If no
    // install happens the file is never written, reads as empty and fails the comparison with 101.
    const QString watch = bin + QStringLiteral("/policy-during-install");
    // apt-get looks at the policy while it installs.
    QVERIFY(writeFile(bin + QStringLiteral("/apt-get"),
                      record + "[ \"$1\" = install ] && { " + policy.toLocal8Bit() + "; echo $? > '" +
                          watch.toLocal8Bit() + "'; }\nexit 0\n",
                      true));
    const Result result = run(bin + QStringLiteral("/bash"),
                              {sourcePath(QStringLiteral("tools/setup/install-deps.sh"))}, environment);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors + result.output));
    // While the packages were installed every service start was refused (101) ...
    QCOMPARE(contents(watch).trimmed(), QByteArray("101"));
    // ... and afterwards the machine's own policy is back.
    QCOMPARE(contents(policy), QByteArray("#!/bin/sh\nexit 0\n"));
    const QString called = QString::fromLocal8Bit(contents(calls));
    // Lines are appended in the order of the calls, so a smaller position means an earlier call.
    const int install = called.indexOf(QStringLiteral("sudo apt-get install"));
    // Above 0 and not just found: some other recorded call has to come before the install.
    QVERIFY2(install > 0, qPrintable(called));
    QVERIFY(called.indexOf(QStringLiteral("sudo tee ") + policy) < install);
    // The services the install brought are disabled and stopped, said so; a
    // service the user had before is left alone.
    for (const char *service : {"prosody", "kamailio"}) {
        // With prosody there before, this is false for prosody and true for kamailio; with both
        // new it is true for both.
        const bool touched = !(prosodyInstalledBefore && QLatin1String(service) == QLatin1String("prosody"));
        const bool viaSystemd = called.contains(QStringLiteral("sudo systemctl disable --now %1").arg(service));
        const bool viaScripts = called.contains(QStringLiteral("sudo update-rc.d %1 disable").arg(service)) &&
                                called.contains(QStringLiteral("sudo service %1 stop").arg(service));
        // Either way of switching a service off will do, but the script way needs both its calls.
        // Comparing with touched works in both directions: a new service must be switched off, and
        // the user's own must show neither way.
        QVERIFY2((viaSystemd || viaScripts) == touched, qPrintable(called));
        QCOMPARE(result.output.contains(QStringLiteral("install-deps: %1 was installed").arg(service)), touched);
    }
}

// The class is declared in this .cpp file, so the moc output has to be included after it; without
// that the class has no meta-object and the slots cannot be found.
TAVELO_TEST_MAIN(TestSetupScripts)
#include "tst_setupscripts.moc"
