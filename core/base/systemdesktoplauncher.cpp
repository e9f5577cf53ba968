#include "core/base/systemdesktoplauncher.h"

// Qt
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

// std
#include <memory>

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Whether the session bus has a file manager that answers ShowItems, running or activatable.
bool hasFileManagerService(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *iface = bus.interface();
    if (!iface)
        return false;
    if (iface->isServiceRegistered(kFileManagerService).value())
        return true;
    const QDBusReply<QStringList> activatable = iface->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kFileManagerService);
}

} // namespace

int SystemDesktopLauncher::Execute(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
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

void SystemDesktopLauncher::OpenFile(const QString &path, std::function<void(bool opened)> done)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (done)
            done(opened);
        return;
    }
    // Not waited for: xdg-open ends at once on most desktops, but may run the
    // program itself until it closes. The object goes when the program has
    // ended; one still running when this program quits is left to run.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({QFileInfo(path).absoluteFilePath()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto told = std::make_shared<bool>(false);
    auto tell = [done, told](bool opened) {
        if (*told)
            return;
        *told = true;
        if (done)
            done(opened);
    };
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, tell](int code, QProcess::ExitStatus status) {
                         tell(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false);
        process->deleteLater();
    });
    process->start();
}

bool SystemDesktopLauncher::ShowItemInFileManager(const QString &path)
{
    ShowInFolder(path, nullptr);
    return true;
}

void SystemDesktopLauncher::ShowInFolder(const QString &path, std::function<void(bool shown)> done)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The folder goes to the desktop's opener, whose exit status says
    // whether anything showed it (a desktop without a file manager has none).
    auto openFolder = [this, folder, done]() { OpenFile(folder, done); };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!hasFileManagerService(bus)) {
        openFolder();
        return;
    }

    // The path travels percent-encoded inside a file URI, so quotes, blanks
    // and any other character of the name reach the file manager unchanged.
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder, done](QDBusPendingCallWatcher *self) {
                         if (self->isError())
                             openFolder();
                         else if (done)
                             done(true);
                         self->deleteLater();
                     });
}
