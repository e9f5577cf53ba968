#include "core/base/desktophelpers.h"

#include "core/base/desktoplauncher.h"
#include "core/base/openlinkthread.h"
#include "core/base/soundplayer.h"

// Qt
#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QUrl>

void OpenLinkInDefaultApplication(const QString &link, bool noWait)
{
    auto *thread = new OpenLinkThread(link);
    thread->start(QThread::InheritPriority);
    if (!noWait)
        thread->wait();
}

void OpenFileInDefaultSystemApp(const QString &path)
{
    DesktopLauncher::instance()->OpenUrl(QUrl::fromLocalFile(path));
}

void OpenFileInDefaultSystemApp(const QString &path, QObject *context, std::function<void()> failed)
{
    const QPointer<QObject> guard(context);
    DesktopLauncher::instance()->OpenFile(path, [guard, failed](bool opened) {
        if (!opened && guard && failed)
            failed();
    });
}

void OpenContainingFolder(const QString &path)
{
    DesktopLauncher::instance()->ShowItemInFileManager(path);
}

void OpenContainingFolder(const QString &path, QObject *context, std::function<void()> failed)
{
    const QPointer<QObject> guard(context);
    DesktopLauncher::instance()->ShowInFolder(path, [guard, failed](bool shown) {
        if (!shown && guard && failed)
            failed();
    });
}

void SendEmailUsingDefaultClient(const QString &address)
{
    if (address.isEmpty())
        return;
    // The address is percent-encoded as the path of the mailto URL, so that a
    // "?" or "&" in it cannot add header fields or attachments to the message.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address, QUrl::DecodedMode);
    OpenLinkInDefaultApplication(QString::fromLatin1(url.toEncoded()), true);
}

void PlaySoundFile(const QString &path)
{
    // The program's sound player owns the effect, so that it ends before the
    // application object does; without a player there is nothing to play on.
    if (path.isEmpty() || !g_pSoundPlayer)
        return;
    g_pSoundPlayer->Play(path);
}

void addCircleMask(QPixmap &pixmap)
{
    const int w = pixmap.width();
    const int h = pixmap.height();
    QBitmap mask(pixmap.size());
    mask.fill(Qt::white);
    {
        QPainter painter(&mask);
        painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
        painter.drawEllipse(QRect(QPoint(w / 2 - w / 2, h / 2 - h / 2), QPoint(w / 2 + w / 2 - 1, h / 2 + h / 2 - 1)));
    }
    pixmap.setMask(mask);
}

void qSleep(int milliseconds)
{
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}
