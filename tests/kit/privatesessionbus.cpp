/*
 * Runs a dbus-daemon from a configuration file written for it and takes the bus address from the
 * first line it prints. Start() finds the program, writes the file, launches the daemon and reads
 * the address; a step that fails sets *error, which must not be null, and returns false. A
 * launched daemon stays in m_daemon until Stop(), even when no address came.
 */
#include "tests/kit/privatesessionbus.h"

#include "tests/kit/childprocess.h"

#include "tests/kit/testenvironment.h"

// Qt
#include <QFile>
#include <QStandardPaths>

namespace testkit {

PrivateSessionBus::~PrivateSessionBus()
{
    Stop();
}

void PrivateSessionBus::Stop()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        // Collects the process after kill(); when it has already ended this returns at once.
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::Start(QString *error)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon): it runs this test's "
                                "session bus");
        return false;
    }
    const QString work = TestEnvironment::NewFolder(QStringLiteral("bus"));
    const QString config = work + QStringLiteral("/session.conf");
    QFile conf(config);
    if (!conf.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // With unix:dir the daemon picks the socket's name in that folder itself, so the address is
    // known only from its output.
    conf.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>session</type>\n"
                              "  <listen>unix:dir=%1</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(work)
                   .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    conf.close();
    // Without --nofork the daemon could move to a process that m_daemon does not control.
    StartEndingWithTest(m_daemon, daemon,
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        *error = m_daemon.errorString();
        return false;
    }
    // Waits for a whole line, up to 10 s for each piece of output; a daemon that ends or stays
    // silent ends the loop too.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    return true;
}

} // namespace testkit
