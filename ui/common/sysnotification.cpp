/*
 * Splits a notice into title and body, offers it to the desktop's notification service and falls
 * back to the main window's tray message when that reports it wasn't shown.
 */
#include "ui/common/sysnotification.h"

#include "core/desktop/desktopintegration.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/chat/chatwindow.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QImage>
#include <QPointer>

void SysNotification::showInformation(const QString &text, const QString &ext)
{
    // "Anna\nHello" has its LF at 4: left(4) is "Anna", mid(5) is "Hello".
    const int lf = text.indexOf(QLatin1Char('\n'));
    if (lf < 0)
        Show(text, QString(), ext);
    else
        Show(text.left(lf), text.mid(lf + 1), ext);
}

void SysNotification::Show(const QString &title, const QString &body, const QString &ext)
{
    QImage avatar;
    if (!ext.isEmpty() && g_pServer) {
        if (User *user = g_pServer->FindUser(ext))
            avatar = QImage(user->GetAvatarPath(false));
    }
    // The click may come after the chat window is gone; the guarded pointer is null by then.
    QPointer<ChatWindow> chat(g_pChatWindow);
    const bool shown = DesktopIntegration::instance()->ShowNotification(title, body, avatar, [chat, ext] {
        if (chat && !ext.isEmpty())
            chat->SelectConversation(ext, false);
    });
    if (!shown && g_pMainWindow)
        g_pMainWindow->showTrayIconMessage(title, body, ext, 10000, QSystemTrayIcon::Information);
}
