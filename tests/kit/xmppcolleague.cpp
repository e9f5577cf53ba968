/*
 * Runs the Python chat client as a child process and exchanges lines with it: commands go to its
 * standard input, events come back on its standard output. The read handler cuts the output into
 * lines and appends them to one list, which the waiting calls search while the event loop turns. A
 * start ends the client before it, empties the list and returns once the "ready" line is there or
 * the attempt has failed.
 */
#include "tests/kit/xmppcolleague.h"

#include "tests/kit/childprocess.h"
#include "tests/kit/pbxsimulator.h"

// Qt
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QtTest>

// std
#include <algorithm>

namespace testkit {

namespace {

/// Debian's interpreter: the package's module lives in its dist-packages.
const char kPython[] = "/usr/bin/python3";
/// A longest line: a colleague's message is short, the rest is bookkeeping.
constexpr int kMaxLine = 64 * 1024;

} // namespace

XmppColleague::XmppColleague() = default;

XmppColleague::~XmppColleague()
{
    Stop();
}

bool XmppColleague::Start(int port, const QString &domain, const QString &node, const QString &password,
                          const QString &resource)
{
    Stop();
    const QString script =
        QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tests/kit/xmppcolleague.py");
    const QString authority = PbxSimulator::CertificateFolder();
    if (!QFile::exists(script) || authority.isEmpty()) {
        qWarning() << "XmppColleague: script or test CA missing:" << script;
        return false;
    }
    // Both are emptied before the new process exists, so a "ready" line of an earlier client
    // cannot satisfy the wait below.
    m_events.clear();
    m_pending.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The library's own diagnostics go to the test's error output.
    m_process->setReadChannel(QProcess::StandardOutput);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { Read(); });
    // The text is read even when nobody wants it printed, so it does not pile up in the process
    // object's buffer.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, [this] {
        const QByteArray text = m_process->readAllStandardError();
        if (qEnvironmentVariableIsSet("TAVELO_XMPP_COLLEAGUE_LOG"))
            qInfo().noquote() << "slixmpp:" << text.trimmed();
    });
    const QString full = node + QLatin1Char('@') + domain + QLatin1Char('/') + resource;
    m_process->start(QString::fromLatin1(kPython),
                     {script, QStringLiteral("--port"), QString::number(port), QStringLiteral("--jid"), full,
                      QStringLiteral("--password"), password, QStringLiteral("--ca"),
                      authority + QStringLiteral("/ca.crt")});
    if (!m_process->waitForStarted(15000)) {
        qWarning() << "XmppColleague: cannot start" << kPython << m_process->errorString();
        m_process.reset();
        return false;
    }
    const QString ready = WaitForPrefix(QStringLiteral("ready "), 60000);
    if (ready.isEmpty()) {
        qWarning() << "XmppColleague: not online; events:" << m_events;
        Stop();
        return false;
    }
    // Skips the six characters of "ready ": "ready bob@host/pc" leaves "bob@host/pc".
    m_jid = ready.mid(6);
    return true;
}

void XmppColleague::Stop()
{
    if (!m_process)
        return;
    // The client is asked to leave first and has five seconds for it; StopChildProcess() follows
    // either way, before the process object is freed.
    if (m_process->state() == QProcess::Running) {
        m_process->write("quit\n");
        m_process->closeWriteChannel();
        m_process->waitForFinished(5000);
    }
    StopChildProcess(*m_process);
    m_process.reset();
}

void XmppColleague::Send(const QString &command)
{
    if (!m_process)
        return;
    // A line break inside the command would make two commands of it: "a\nb" goes out as "a b" and
    // one newline.
    QString line = command;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_process->write(line.toUtf8() + '\n');
}

// Splits bytes, not text, so a character cut between two reads is whole again when it is decoded.
// After "ab\ncd" the event "ab" is stored and "cd" waits.
void XmppColleague::Read()
{
    m_pending += m_process->readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_events << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
    if (m_pending.size() > kMaxLine)
        m_pending.clear();
}

// The index outlives the single polls, so each line is tested once. It starts at 0: lines that
// came before the call count too. The list must not be cleared during the wait.
QString XmppColleague::WaitFor(const std::function<bool(const QString &)> &test, int timeoutMs)
{
    QString found;
    int checked = 0;
    // An empty result tells the caller nothing matched in time.
    (void)QTest::qWaitFor(
        [&] {
            for (; checked < m_events.size(); ++checked) {
                if (test(m_events.at(checked))) {
                    found = m_events.at(checked);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QString XmppColleague::WaitForPrefix(const QString &prefix, int timeoutMs)
{
    return WaitFor([&](const QString &line) { return line.startsWith(prefix); }, timeoutMs);
}

bool XmppColleague::Has(const std::function<bool(const QString &)> &test) const
{
    return std::any_of(m_events.cbegin(), m_events.cend(), test);
}

} // namespace testkit
