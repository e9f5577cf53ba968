/*
 * Runs a Python helper script as a child process that plays the colleagues on the chat server.
 * Start writes the accounts to a file, lets one run of the script fill the rosters to its end if
 * asked, then keeps a second run alive in m_process for as long as the colleagues are to stay
 * online. That run reports on its standard output once they are, and Stop ends it by closing its
 * standard input.
 */
#include "benchmarks/kit/chatcolleagues.h"

#include "tests/kit/prosodyserver.h"
#include "tests/kit/testenvironment.h"

// Qt
#include <QFile>
#include <QProcess>
#include <QTextStream>

// std
#include <cmath>
#include <cstdio>

namespace benchkit {

namespace {

QString Script()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/benchmarks/kit/chatcolleagues.py");
}

/// The colleagues' accounts, one "node password" a line, in a file of the
/// benchmark's home.
QString WriteAccounts(const QString &user, const QMap<QString, QString> &accounts)
{
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("colleagues")) + QStringLiteral("/accounts");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QTextStream out(&file);
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        if (it.key() != user)
            out << it.key() << ' ' << it.value() << '\n';
    }
    // The stream buffers its text, so a failed write may show in the file's error only after this
    // flush.
    out.flush();
    return file.error() == QFile::NoError ? path : QString();
}

} // namespace

ChatColleagues::ChatColleagues() = default;

// Defined here, where QProcess is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete it.
ChatColleagues::~ChatColleagues()
{
    Stop();
}

double ChatColleagues::OnlineShare()
{
    bool ok = false;
    const int percent = qEnvironmentVariableIntValue("TAVELO_BENCH_CHAT_ONLINE_PERCENT", &ok);
    // An unset, non-numeric or out-of-range value falls back to 0.25, while 0 is valid and means
    // nobody online.
    return ok && percent >= 0 && percent <= 100 ? percent / 100.0 : 0.25;
}

bool ChatColleagues::Start(const testkit::ProsodyServer &server, const QString &user,
                           const QMap<QString, QString> &accounts, bool prefill)
{
    return Start(server.dataFolder() + QStringLiteral("/prosody.sqlite"), server.port(), server.domain(), user,
                 accounts, prefill);
}

bool ChatColleagues::Start(const QString &database, int port, const QString &domain, const QString &user,
                           const QMap<QString, QString> &accounts, bool prefill)
{
    Stop();
    const QString file = WriteAccounts(user, accounts);
    if (file.isEmpty()) {
        std::fprintf(stderr, "ChatColleagues: cannot write the accounts\n");
        return false;
    }
    if (prefill) {
        QProcess fill;
        fill.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fill.start(QStringLiteral("python3"), {Script(), QStringLiteral("prefill"), database, domain, user, file});
        // An exit code means something only after a normal exit, so a crash is checked for
        // separately.
        if (!fill.waitForFinished(120000) || fill.exitStatus() != QProcess::NormalExit || fill.exitCode() != 0) {
            std::fprintf(stderr, "ChatColleagues: the rosters were not written\n");
            return false;
        }
    }
    // One less for the user, whom the file leaves out: 101 accounts at 0.25 give 25 colleagues.
    const int count = int(std::lround((accounts.size() - 1) * OnlineShare()));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("python3"), {Script(), QStringLiteral("online"), QStringLiteral("127.0.0.1"),
                                                 QString::number(port), domain, file,
                                                 QString::number(count)});
    // The time limit applies to each wait for output, not to the whole login.
    QByteArray output;
    // A few thousand logins on a loaded machine take a minute or two.
    while (!output.contains('\n') && m_process->waitForReadyRead(300000))
        output += m_process->readAllStandardOutput();
    if (!output.startsWith("online ")) {
        std::fprintf(stderr, "ChatColleagues: the colleagues did not come online\n");
        Stop();
        return false;
    }
    // Skips the seven characters of "online ", so "online 25" and its newline give 25.
    m_online = output.mid(7).trimmed().toInt();
    return true;
}

void ChatColleagues::Stop()
{
    m_online = 0;
    if (!m_process)
        return;
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(30000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

} // namespace benchkit
