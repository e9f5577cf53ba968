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
#include <QUrl>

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

bool SystemDesktopLauncher::ShowItemInFileManager(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    auto openFolder = [folder]() {
        return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{folder});
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!hasFileManagerService(bus))
        return openFolder();

    // The path travels percent-encoded inside a file URI, so quotes, blanks
    // and any other character of the name reach the file manager unchanged.
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder](QDBusPendingCallWatcher *self) {
                         if (self->isError())
                             openFolder();
                         self->deleteLater();
                     });
    return true;
}
