/*
 * Runs the simulator as a child process, learns its ports from the READY line on its standard
 * output, and steers it over a loopback TCP socket with one line of JSON per command and per
 * reply. Start settles the certificates and the company file and launches on a port the system
 * picks; Restart launches again with the same file and port. The methods that command the
 * simulator build a map and pass it to Control, which opens the socket on demand and blocks for
 * the reply. Options such as the RPC port or the portal are read only while launching.
 */
#include "tests/kit/pbxsimulator.h"

#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace testkit {

namespace {

// Applies twice in launch, to the process start and again to the wait for the READY line, so a
// failing launch can take about 40 s.
constexpr int kStartTimeoutMs = 20000;
constexpr int kControlTimeoutMs = 5000;

// Shared by all simulators of the process. It is set only once the three files exist, so a failed
// attempt is made again on the next call.
QString g_certificateFolder;

// Only 101 and 102 have accounts; 103 to 105 exist in the directory alone. The entries differ in
// shape on purpose of coverage: 105 lists two names under "departments" where the others have one
// "department", and some "mobile_phones" lists are empty.
const char kBuiltInCompany[] = R"json({
  "company_name": "Example Ltd",
  "protocol_version": 5.2,
  "accounts": [
    {"email": "alice@example.com", "password": "alice-pw", "extension": "101", "name": "Alice Example",
     "roles": [6, 2, 4], "secret": "sip-101", "pin": "1234", "tenant": ""},
    {"email": "bob@example.com", "password": "bob-pw", "extension": "102", "name": "Bob Example",
     "roles": [6], "secret": "sip-102", "pin": "5678", "tenant": ""}
  ],
  "directory": {
    "extensions": [
      {"extension": "101", "name": "Alice Example", "department": "Sales", "email": "alice@example.com",
       "protocol": "SIP", "videosupport": "yes", "avatar": "", "dnd": 0, "show_in_app": 1, "suspend": 0,
       "mobile_phones": [{"+385 91 555 0101": "Mobile"}]},
      {"extension": "102", "name": "Bob Example", "department": "Support", "email": "bob@example.com",
       "protocol": "SIP", "videosupport": "no", "avatar": "", "dnd": 0, "show_in_app": 1, "suspend": 0,
       "mobile_phones": []},
      {"extension": "103", "name": "Zoë Åkesson", "department": "Sales", "email": "zoe@example.com",
       "protocol": "SIP", "videosupport": "yes", "avatar": "", "dnd": 1, "show_in_app": 1, "suspend": 0,
       "mobile_phones": [{"+44 7700 900103": "Mobile"}]},
      {"extension": "104", "name": "Łukasz Nowak", "department": "Support", "email": "lukasz@example.com",
       "protocol": "SIP", "videosupport": "no", "avatar": "", "dnd": 0, "show_in_app": 1, "suspend": 0,
       "mobile_phones": []},
      {"extension": "105", "name": "José Álvarez", "departments": ["Sales", "Support"], "email": "jose@example.com",
       "protocol": "SIP", "videosupport": "yes", "avatar": "", "dnd": 0, "show_in_app": 1, "suspend": 0,
       "mobile_phones": []}
    ],
    "departments": ["Sales", "Support"],
    "hints": {"101": 0, "102": 0, "103": 4, "104": 1, "105": 8},
    "conferences": [{"number": "800", "name": "Board Room"}, {"number": "801", "name": "Daily Stand-up"}],
    "ivrs": [{"name": "Main Menu", "number": "500"}],
    "dids": [{"destination": "500", "did_number": "+38515550000", "did_number_end": "+38515550099"}],
    "queues": [{"name": "Sales Queue", "number": "600"}]
  }
})json";

} // namespace

PbxSimulator::PbxSimulator() = default;

PbxSimulator::~PbxSimulator()
{
    Kill();
}

QByteArray PbxSimulator::BuiltInCompany()
{
    return QByteArray(kBuiltInCompany);
}

QString PbxSimulator::CertificateFolder()
{
    if (!g_certificateFolder.isEmpty())
        return g_certificateFolder;
    const QString script =
        QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/make-test-certs.sh");
    if (!QFile::exists(script)) {
        qWarning() << "PbxSimulator: certificate script not found:" << script << "(is TAVELO_SOURCE_DIR set?)";
        return QString();
    }
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("pbxsim-certs"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("sh"), {script, folder});
    // waitForFinished is false both when sh could not start and when the script still runs after
    // 60 s; a crash and a non-zero exit code are checked separately.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "PbxSimulator: make-test-certs.sh failed" << process.exitCode() << process.errorString();
        process.kill();
        return QString();
    }
    // A zero exit code alone is not enough, since launch passes the server files on and clients
    // need the CA file.
    for (const char *name : {"/ca.crt", "/server.crt", "/server.key"}) {
        if (!QFile::exists(folder + QLatin1String(name))) {
            qWarning() << "PbxSimulator: make-test-certs.sh made no" << name;
            return QString();
        }
    }
    g_certificateFolder = folder;
    return g_certificateFolder;
}

bool PbxSimulator::Start(const QString &companyFile)
{
    // A simulator still running from an earlier Start is replaced.
    Kill();
    // Made here first, so that launch finds the folder already cached and a failure ends Start
    // before any process exists.
    if (CertificateFolder().isEmpty())
        return false;
    if (companyFile.isEmpty()) {
        m_companyFile = TestEnvironment::NewFolder(QStringLiteral("pbxsim-company")) + QStringLiteral("/company.json");
        // The file object is destroyed at the end of this block, which flushes and closes the file
        // before launch hands its path to the simulator.
        QFile file(m_companyFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(BuiltInCompany()) < 0) {
            qWarning() << "PbxSimulator: cannot write" << m_companyFile;
            return false;
        }
    } else {
        m_companyFile = companyFile;
    }
    // Forgets the port of an earlier run, so port() gives 0 if this launch fails.
    m_port = 0;
    return launch(0);
}

// Only the main port can be asked for by number. The control, report and portal ports are
// requested as 0 each time, so they may change with a Restart and must be read again afterwards.
bool PbxSimulator::launch(int port)
{
    const QString program = TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim"));
    const QString certificates = CertificateFolder();
    QStringList arguments{QStringLiteral("--port"),
                          QString::number(port),
                          QStringLiteral("--control-port"),
                          QStringLiteral("0"),
                          QStringLiteral("--cert"),
                          certificates + QStringLiteral("/server.crt"),
                          QStringLiteral("--key"),
                          certificates + QStringLiteral("/server.key"),
                          QStringLiteral("--company"),
                          m_companyFile,
                          QStringLiteral("--sip-events-port"),
                          QStringLiteral("0"),
                          QStringLiteral("--sip-rpc-port"),
                          QString::number(m_sipRpcPort)};
    if (m_followRegistrations)
        arguments << QStringLiteral("--sip-registrations");
    if (m_portal)
        arguments << QStringLiteral("--portal-port") << QStringLiteral("0");
    // Only standard error is forwarded below; standard output stays with QProcess, because the
    // READY line is read from it.
    m_process.reset(new QProcess);
    // The simulator's log goes to the test's own output.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning() << "PbxSimulator: cannot start" << program << m_process->errorString();
        m_process.reset();
        return false;
    }

    // For "PBXSIM READY port=4001 control=4002 sip_events=4003 portal=4004" the first pattern
    // captures 4001, 4002 and 4003, and the second finds 4004. A missing sip_events or portal part
    // gives an empty capture, which toInt turns into port 0.
    static const QRegularExpression ready(
        QStringLiteral("^PBXSIM READY port=(\\d+) control=(\\d+)(?: sip_events=(\\d+))?"));
    static const QRegularExpression portal(QStringLiteral(" portal=(\\d+)"));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // One read may bring several lines, so all complete ones are tried; those before the READY
        // line are dropped.
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            const QRegularExpressionMatch match = ready.match(line);
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                m_controlPort = match.captured(2).toInt();
                m_sipEventsPort = match.captured(3).toInt();
                m_portalPort = portal.match(line).captured(1).toInt();
                return true;
            }
        }
        // Checked after the buffered lines, so that an early exit ends the wait at once instead of
        // after the full time-out.
        if (m_process->state() != QProcess::Running)
            break;
        m_process->waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
    }
    // The exit code has to be read before Kill, which deletes the process object.
    qWarning() << "PbxSimulator: no READY line from" << program << "exit code" << m_process->exitCode();
    Kill();
    return false;
}

// Does nothing when no process exists. The port and the company file are kept, so Restart also
// works after a test has called Kill itself.
void PbxSimulator::Kill()
{
    // The socket belongs to the control port of this process; the next Control call must connect
    // to the new one.
    m_control.reset();
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }
}

bool PbxSimulator::Restart()
{
    // No company file means that Start never got far enough for there to be anything to repeat.
    if (m_companyFile.isEmpty())
        return false;
    const int port = m_port;
    Kill();
    // The port was just freed; a few tries cover a slow release.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (launch(port))
            return true;
        QThread::msleep(200);
    }
    return false;
}

qint64 PbxSimulator::processId() const
{
    // The process object outlives a simulator that ended by itself, so the state is asked and not
    // just the pointer.
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

int PbxSimulator::port() const
{
    return m_port;
}

QString PbxSimulator::caFile() const
{
    // Usable before Start as well: the certificates are made here if nothing has made them yet.
    return CertificateFolder() + QStringLiteral("/ca.crt");
}

// Call it after a successful Start, as the port is 0 before that. The settings stay valid across a
// Restart, which keeps the port.
void PbxSimulator::ConfigureClient() const
{
    SetSettingsValue(QStringLiteral("qnproxy_port"), m_port);
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), caFile());
}

// The connection is kept between commands and opened again when it was lost. Connecting and
// waiting for the reply have 5 s each, so a call can block for about 10 s. A failure returns a map
// with "ok" false and the reason in "error", so callers that read "ok" or a list from it get false
// or an empty list.
QVariantMap PbxSimulator::Control(const QVariantMap &command)
{
    auto failed = [this](const QString &why) {
        qWarning() << "PbxSimulator: control command failed:" << why;
        // A late reply must not be taken for the answer to the next command.
        m_control.reset();
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
    };
    if (!m_process || m_controlPort == 0)
        return failed(QStringLiteral("the simulator is not running"));
    if (!m_control || m_control->state() != QAbstractSocket::ConnectedState) {
        m_control.reset(new QTcpSocket);
        m_control->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_controlPort));
        if (!m_control->waitForConnected(kControlTimeoutMs))
            return failed(m_control->errorString());
    }
    // The compact form matters: indented JSON contains line breaks, and a line break ends the
    // command.
    QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(command)).toJson(QJsonDocument::Compact);
    line.append('\n');
    m_control->write(line);
    QDeadlineTimer deadline(kControlTimeoutMs);
    // Waits for a whole line, so a reply that arrives in pieces is not parsed half-way.
    while (!m_control->canReadLine()) {
        if (deadline.hasExpired() || m_control->state() != QAbstractSocket::ConnectedState)
            return failed(QStringLiteral("no reply to %1").arg(command.value(QStringLiteral("cmd")).toString()));
        // Waits between 1 and 100 ms, then looks at the deadline and the connection again: with 30
        // ms left it waits at most 30.
        m_control->waitForReadyRead(static_cast<int>(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 100))));
    }
    const QJsonDocument reply = QJsonDocument::fromJson(m_control->readLine());
    if (!reply.isObject())
        return failed(QStringLiteral("a reply that is not a JSON object"));
    return reply.object().toVariantMap();
}

// Nothing is returned, so a failed command shows only as the warning from Control. The same goes
// for the other void methods that send commands.
void PbxSimulator::PushEvent(const QVariantMap &event)
{
    Control({{QStringLiteral("cmd"), QStringLiteral("push")}, {QStringLiteral("event"), event}});
}

void PbxSimulator::PushRaw(const QByteArray &bytes, const QList<int> &chunkSizes, bool everyConnection)
{
    // Converted to a QVariantList, the form that Qt's JSON conversion turns into an array;
    // ReleaseEvents does the same with its positions.
    QVariantList chunks;
    for (int size : chunkSizes)
        chunks.append(size);
    // Base64 lets any bytes pass through a JSON string unchanged, such as line breaks or part of a
    // UTF-8 character.
    Control({{QStringLiteral("cmd"), QStringLiteral("push_raw")},
             {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())},
             {QStringLiteral("chunks"), chunks},
             {QStringLiteral("all"), everyConnection}});
}

// A failed control command gives an empty list too, just as if no request had arrived.
QVariantList PbxSimulator::ReceivedCommands()
{
    return Control({{QStringLiteral("cmd"), QStringLiteral("received")}}).value(QStringLiteral("commands")).toList();
}

QList<QVariantMap> PbxSimulator::ReceivedCommands(const QString &action)
{
    QList<QVariantMap> commands;
    for (const QVariant &command : ReceivedCommands()) {
        if (command.toMap().value(QStringLiteral("action")).toString() == action)
            commands.append(command.toMap());
    }
    return commands;
}

QVariantMap PbxSimulator::LastCommand(const QString &action)
{
    const QList<QVariantMap> commands = ReceivedCommands(action);
    return commands.isEmpty() ? QVariantMap() : commands.last();
}

// Looks at everything received so far, so a request that came before this call counts and returns
// true at once. To wait for a second request of the same action, compare the number of
// ReceivedCommands instead.
bool PbxSimulator::WaitForCommand(const QString &action, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QVariant &command : ReceivedCommands()) {
            if (command.toMap().value(QStringLiteral("action")).toString() == action)
                return true;
        }
        // Tested after the lookup, so even a time-out of 0 looks once. A lookup that blocks in
        // Control can make the whole wait longer than timeoutMs.
        if (deadline.hasExpired())
            return false;
        // Runs the event loop, so a client in this thread can send its request; the socket waits
        // in Control do not.
        QTest::qWait(20);
    }
}

void PbxSimulator::SetAccount(const QString &email, const QVariantMap &fields)
{
    Control({{QStringLiteral("cmd"), QStringLiteral("set_account")},
             {QStringLiteral("email"), email},
             {QStringLiteral("fields"), fields}});
}

void PbxSimulator::SetReply(const QString &action, const QVariantMap &reply)
{
    Control({{QStringLiteral("cmd"), QStringLiteral("set_reply")},
             {QStringLiteral("action"), action},
             {QStringLiteral("reply"), reply}});
}

void PbxSimulator::SetSilent(const QStringList &actions)
{
    Control({{QStringLiteral("cmd"), QStringLiteral("silent")}, {QStringLiteral("actions"), actions}});
}

QVariantMap PbxSimulator::Calls()
{
    return Control({{QStringLiteral("cmd"), QStringLiteral("calls")}});
}

// There is no early exit, so the last match wins: if the list holds two channels of "101", the uid
// of the later one is returned.
QString PbxSimulator::ChannelOf(const QString &number)
{
    QString uid;
    for (const QVariant &channel : Calls().value(QStringLiteral("calls")).toList()) {
        if (channel.toMap().value(QStringLiteral("number")).toString() == number)
            uid = channel.toMap().value(QStringLiteral("uid")).toString();
    }
    return uid;
}

QVariantMap PbxSimulator::IncomingCall(const QString &from, const QVariantMap &options)
{
    // The options go in first and the fixed keys after them, so an option named "cmd" or "from"
    // cannot replace the real one. HangUpCall and FailNext build their commands in the same order.
    QVariantMap command = options;
    command.insert(QStringLiteral("cmd"), QStringLiteral("incoming_call"));
    command.insert(QStringLiteral("from"), from);
    return Control(command);
}

// False covers both a refusal by the simulator and a command that failed in Control, whose error
// map also has "ok" false.
bool PbxSimulator::AnswerCall(const QString &uid)
{
    return Control({{QStringLiteral("cmd"), QStringLiteral("answer")}, {QStringLiteral("uid"), uid}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool PbxSimulator::HangUpCall(const QString &uid, const QVariantMap &options)
{
    QVariantMap command = options;
    command.insert(QStringLiteral("cmd"), QStringLiteral("hangup"));
    command.insert(QStringLiteral("uid"), uid);
    return Control(command).value(QStringLiteral("ok")).toBool();
}

bool PbxSimulator::UpdateCall(const QString &uid, const QVariantMap &fields)
{
    return Control({{QStringLiteral("cmd"), QStringLiteral("update_call")},
                    {QStringLiteral("uid"), uid},
                    {QStringLiteral("fields"), fields}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool PbxSimulator::FailNext(const QString &action, const QVariantMap &failure)
{
    QVariantMap command = failure;
    command.insert(QStringLiteral("cmd"), QStringLiteral("fail_next"));
    command.insert(QStringLiteral("action"), action);
    return Control(command).value(QStringLiteral("ok")).toBool();
}

void PbxSimulator::SetAutoAnswer(bool enabled)
{
    Control({{QStringLiteral("cmd"), QStringLiteral("auto_answer")}, {QStringLiteral("enabled"), enabled}});
}

void PbxSimulator::HoldEvents()
{
    Control({{QStringLiteral("cmd"), QStringLiteral("hold_events")}});
}

QVariantList PbxSimulator::HeldEvents()
{
    return Control({{QStringLiteral("cmd"), QStringLiteral("held_events")}}).value(QStringLiteral("events")).toList();
}

int PbxSimulator::ReleaseEvents(const QList<int> &order)
{
    QVariantList positions;
    for (int position : order)
        positions.append(position);
    const QVariantMap answer =
        Control({{QStringLiteral("cmd"), QStringLiteral("release_events")}, {QStringLiteral("order"), positions}});
    // The -1 keeps an error apart from a release that sent 0 events.
    return answer.value(QStringLiteral("ok")).toBool() ? answer.value(QStringLiteral("sent")).toInt() : -1;
}

} // namespace testkit
