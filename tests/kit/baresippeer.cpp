/*
 * Runs a baresip process as the far end of a call and drives it over a loopback TCP connection.
 * Start writes a configuration folder, launches the process, connects, adds the account and waits
 * for the registration result. Commands go out as JSON in netstrings, marked with a token; Read
 * cuts the incoming stream into messages and Handle sorts them into answers and events. Waiting is
 * done in WaitFor, which spins the event loop, so Read runs while Command or a test waits. Stop
 * drops the connection before it ends the process.
 */
#include "tests/kit/baresippeer.h"

#include "tests/kit/childprocess.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

namespace testkit {

namespace {

/// The longest control message taken, and the most bytes kept unread.
constexpr int kMaxMessage = 64 * 1024;
constexpr int kMaxBuffer = 1024 * 1024;
/// The most output of baresip kept.
constexpr int kMaxOutput = 4 * 1024 * 1024;

/// A loopback port free for UDP and TCP; baresip takes the one after its SIP
/// port for SIP over TLS, so that one must be free too.
int FreeSipPort(int other)
{
    // With other = 5070, both 5070 and 5069 are turned down: the second would put the TLS port on
    // 5070.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = KamailioRegistrar::FreePort();
        // 65535 is excluded because port + 1 would wrap to 0 as a quint16, and listening on port 0
        // succeeds on some other port, which proves nothing.
        if (port <= 0 || port >= 65535 || port == other || port + 1 == other)
            continue;
        // The probe socket closes when it goes out of scope, so the port is free again when
        // baresip binds it.
        QTcpServer tcp;
        if (tcp.listen(QHostAddress::LocalHost, quint16(port + 1)))
            return port;
    }
    // Start takes 0 as a failure.
    return 0;
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    // Empty content counts as written too (0 bytes of 0), which is how the empty accounts and
    // contacts files are made.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

BaresipPeer::BaresipPeer() = default;

BaresipPeer::~BaresipPeer()
{
    Stop();
}

bool BaresipPeer::Start(const QString &user, const QString &password, const QString &proxy)
{
    // A second Start ends the earlier baresip first, so one object has at most one process and one
    // connection.
    Stop();
    m_proxy = proxy;
    const int controlPort = KamailioRegistrar::FreePort();
    // The control port is picked first and passed on, so that neither the SIP port nor the one
    // after it collides with it.
    const int sipPort = FreeSipPort(controlPort);
    if (controlPort == 0 || sipPort == 0)
        return false;
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("baresip-") + user);
    // Audio: a sine tone as the microphone, the bridge's player (it hands the
    // far end's audio to nobody): no sound device is opened.
    const QByteArray config = QStringLiteral("poll_method\tepoll\n"
                                             "sip_listen\t127.0.0.1:%1\n"
                                             "net_interface\t127.0.0.1\n"
                                             "audio_player\taubridge,tavelo\n"
                                             "audio_alert\taubridge,tavelo\n"
                                             "audio_source\tausine,440\n"
                                             "ausrc_srate\t48000\n"
                                             "ausrc_channels\t2\n"
                                             "rtp_timeout\t0\n"
                                             "module_path\t/usr/lib/baresip/modules\n"
                                             "module\tg711.so\n"
                                             "module\tausine.so\n"
                                             "module\taubridge.so\n"
                                             "module_app\taccount.so\n"
                                             "module_app\tmenu.so\n"
                                             "module_app\tctrl_tcp.so\n"
                                             "ctrl_tcp_listen\t127.0.0.1:%2\n")
                                  .arg(sipPort)
                                  .arg(controlPort)
                                  .toUtf8();
    // The account is added over the control channel once it is connected,
    // so that its registration events are not missed.
    if (!WriteFile(folder + QStringLiteral("/config"), config) ||
        !WriteFile(folder + QStringLiteral("/accounts"), QByteArray()) ||
        !WriteFile(folder + QStringLiteral("/contacts"), QByteArray()))
        return false;

    m_output.clear();
    m_process = std::make_unique<QProcess>();
    // Errors and normal output arrive in one stream, so Output shows them together.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // setpriv (util-linux) runs baresip with a kill signal for when the test
    // program ends without its teardown (a crash), so no peer outlives it.
    m_process->start(QStringLiteral("setpriv"), {QStringLiteral("--pdeathsig"), QStringLiteral("KILL"),
                                                 QStringLiteral("baresip"), QStringLiteral("-f"), folder});
    if (!m_process->waitForStarted(kWaitMs))
        return false;

    m_control = std::make_unique<QTcpSocket>();
    // The socket is also the context object, so the connection ends with it and Read is not called
    // for a socket that is gone.
    QObject::connect(m_control.get(), &QTcpSocket::readyRead, m_control.get(), [this] { Read(); });
    // baresip opens its control port some time after it starts. A refused attempt puts the socket
    // back to unconnected, and the next round tries again. A process that has ended stops the wait
    // early by returning true, which is why the socket's state is checked once more afterwards.
    const bool connected = WaitFor([&] {
        if (!IsRunning())
            return true;
        if (m_control->state() == QAbstractSocket::ConnectedState)
            return true;
        // An attempt still under way is left alone; a new one begins only from the unconnected
        // state.
        if (m_control->state() == QAbstractSocket::UnconnectedState)
            m_control->connectToHost(QHostAddress::LocalHost, quint16(controlPort));
        return false;
    });
    if (!connected || m_control->state() != QAbstractSocket::ConnectedState)
        return false;

    // All three values are filled in by one arg call, so a "%1" inside a password is not replaced
    // in turn. With manual answering a call rings until Answer is called.
    const QString account = QStringLiteral("<sip:%1@%2;transport=udp>;auth_pass=%3;regint=600;answermode=manual")
                                .arg(user, proxy, password);
    if (!Command(QStringLiteral("uanew"), account))
        return false;
    // A refused registration ends the wait as well, so Start need not sit out the whole time-out
    // to report it.
    const auto answered = [this] {
        return Count(QStringLiteral("REGISTER_OK")) > 0 || Count(QStringLiteral("REGISTER_FAIL")) > 0;
    };
    return WaitFor(answered) && Count(QStringLiteral("REGISTER_OK")) > 0;
}

void BaresipPeer::Stop()
{
    if (m_control)
        m_control->abort();
    m_control.reset();
    if (m_process) {
        // SIGTERM: baresip unregisters (a bounded wait for the registrar) and ends.
        Output();
        // The output was drained just before, since it can no longer be read once the process
        // object is gone. Output therefore still works after Stop, without what baresip writes
        // while ending.
        StopChildProcess(*m_process);
    }
    m_process.reset();
    // Half a message from the old connection would spoil the framing of the next one.
    m_buffer.clear();
}

bool BaresipPeer::IsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool BaresipPeer::Dial(const QString &number)
{
    return Command(QStringLiteral("dial"), QStringLiteral("sip:%1@%2").arg(number, m_proxy));
}

bool BaresipPeer::Answer()
{
    return Command(QStringLiteral("accept"));
}

bool BaresipPeer::Hangup()
{
    return Command(QStringLiteral("hangup"));
}

bool BaresipPeer::SendDigits(const QString &digits)
{
    return Command(QStringLiteral("sndcode"), digits);
}

bool BaresipPeer::Hold()
{
    return Command(QStringLiteral("hold"));
}

bool BaresipPeer::Resume()
{
    return Command(QStringLiteral("resume"));
}

int BaresipPeer::Count(const QString &type) const
{
    int count = 0;
    for (const Event &event : events)
        count += event.type == type ? 1 : 0;
    return count;
}

bool BaresipPeer::WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that holds already succeeds without
        // spinning the loop.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Events and answers arrive during this wait; a plain sleep would keep the socket from
        // being read.
        QTest::qWait(10);
    }
    return true;
}

QString BaresipPeer::Output() const
{
    // Appends what has come since the last call, which is why m_output is mutable.
    if (m_process && m_output.size() < kMaxOutput)
        m_output += QString::fromUtf8(m_process->readAll());
    return m_output;
}

bool BaresipPeer::Command(const QString &command, const QString &params)
{
    if (!m_control || m_control->state() != QAbstractSocket::ConnectedState)
        return false;
    // The token ties an answer to its command. The counter runs on across restarts, so a new
    // command does not reuse an old token.
    const QString token = QStringLiteral("t%1").arg(m_nextToken++);
    QJsonObject request{{QStringLiteral("command"), command}, {QStringLiteral("token"), token}};
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), params);
    const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // The length counts the bytes of the JSON: a hold with token t3 goes out as
    // 31:{"command":"hold","token":"t3"},
    m_control->write(QByteArray::number(json.size()) + ':' + json + ',');
    bool ok = false;
    const bool answered = WaitFor([&] {
        for (int i = 0; i < m_answers.size(); ++i) {
            if (m_answers.at(i).first == token) {
                // The answer is taken out of the list; answers to other tokens stay for their own
                // callers.
                ok = m_answers.takeAt(i).second;
                return true;
            }
        }
        // Without this a crashed baresip would cost the full time-out; ok is still false then, so
        // the command fails.
        return !IsRunning();
    });
    return answered && ok;
}

void BaresipPeer::Read()
{
    m_buffer += m_control->read(kMaxBuffer);
    while (true) {
        // A netstring: "<length>:<message>,".
        const int colon = m_buffer.indexOf(':');
        if (colon < 0) {
            // The largest length allowed, 65536, has five digits, so more than ten bytes without a
            // colon cannot be the start of a message. Fewer may still be completed by the next
            // read.
            if (m_buffer.size() > 10) {
                m_buffer.clear();
                m_control->abort();
            }
            return;
        }
        bool isNumber = false;
        const int length = m_buffer.left(colon).toInt(&isNumber);
        if (!isNumber || length < 0 || length > kMaxMessage) {
            // Not the framing expected: the stream cannot be followed any further.
            m_buffer.clear();
            m_control->abort();
            return;
        }
        // The message is not complete yet and stays in the buffer. For "5:hello," the colon is at
        // 1 and the length is 5, so 1 + 1 + 5 + 1 = 8 bytes are needed.
        if (m_buffer.size() < colon + 1 + length + 1)
            return;
        const QByteArray message = m_buffer.mid(colon + 1, length);
        // The message goes with its length and its comma, so the loop finds the next length at the
        // front; one read may bring several messages.
        m_buffer.remove(0, colon + 1 + length + 1);
        Handle(message);
    }
}

void BaresipPeer::Handle(const QByteArray &message)
{
    // Text that is not a JSON object gives an empty object, which is neither response nor event
    // and is dropped.
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    if (object.value(QStringLiteral("response")).toBool()) {
        if (m_answers.size() < kMaxEvents)
            m_answers.append({object.value(QStringLiteral("token")).toString(),
                              object.value(QStringLiteral("ok")).toBool()});
        return;
    }
    // Once the list is full, later events are dropped, and their digits with them.
    if (!object.value(QStringLiteral("event")).toBool() || events.size() >= kMaxEvents)
        return;
    Event event{object.value(QStringLiteral("type")).toString(), object.value(QStringLiteral("param")).toString(),
                object.value(QStringLiteral("direction")).toString(),
                object.value(QStringLiteral("peeruri")).toString()};
    // One event carries one digit; an event with a longer or empty param is recorded below but
    // adds no digit.
    if (event.type == QLatin1String("CALL_DTMF_START") && event.param.size() == 1)
        receivedDigits += event.param;
    events.append(event);
}

} // namespace testkit
