/*
 * Runs other programs and opens URLs through Qt, either waiting for the program to end or letting
 * it run on its own.
 */
#include "core/systemdesktoplauncher.h"

// Qt
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

int SystemDesktopLauncher::Execute(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    // No time limit: the calling thread is held until the program ends, where the default would
    // give up after 30 seconds.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool SystemDesktopLauncher::StartDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool SystemDesktopLauncher::OpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopLauncher::ShowItemInFileManager(const QString &path)
{
    Q_UNUSED(path)
    return false;
}
