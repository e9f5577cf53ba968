#include "benchmarks/kit/xserver.h"

// Qt
#include <QStandardPaths>

namespace benchkit {

XServer::~XServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XServer::Start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (the package xvfb)");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the given
    // descriptor (its standard output here) once it accepts connections.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QByteArray output;
    while (!output.contains('\n') && m_process.waitForReadyRead(20000))
        output += m_process.readAllStandardOutput();
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    m_display = QStringLiteral(":%1").arg(number);
    return true;
}

void XServer::UseForChildren() const
{
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace benchkit
