#include "app/windowwiring.h"

#include "core/sms/sms.h"
#include "core/updater.h"
#include "ui/updatedialog.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/avatarmanager.h"
#include "ui/chatwindow.h"
#include "ui/dtmfremoteinput.h"
#include "ui/mainwindow.h"
#include "ui/modulewindowmanager.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemaildialog.h"

namespace startup {

void ConnectWindows()
{
    if (g_pAvatarManager)
        g_pAvatarManager->ConnectSignals();
    if (g_pMainWindow)
        g_pMainWindow->ConnectSignals();
    if (gModuleWindowManager)
        gModuleWindowManager->ConnectSignals();
    if (g_pChatWindow)
        g_pChatWindow->ConnectSignals();
    if (g_pVoicemailDialog)
        g_pVoicemailDialog->ConnectSignals();
    if (g_pSupervisorWindow)
        g_pSupervisorWindow->ConnectSignals();
    if (g_pAgentPanelWindow)
        g_pAgentPanelWindow->ConnectSignals();
    if (g_pDTMFRemoteInput)
        g_pDTMFRemoteInput->ConnectSignals();
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->ConnectSignals();
    // A version the user asked for opens the update window.
    if (gUpdater)
        QObject::connect(gUpdater, &Updater::updateWindowRequested, gUpdater, &UpdateDialog::Offer);
    // The SMS core's unread count and notices reach the main window.
    if (g_pSMS && g_pMainWindow) {
        QObject::connect(g_pSMS, &SMS::unreadChanged, g_pMainWindow, &MainWindow::UpdateApplicationIcon,
                         Qt::UniqueConnection);
        QObject::connect(
            g_pSMS, &SMS::notificationRequested, g_pMainWindow,
            [](const QString &title, const QString &text, const QString &extension, int msecs, int icon) {
                if (g_pMainWindow)
                    g_pMainWindow->showTrayIconMessage(title, text, extension, msecs,
                                                       static_cast<QSystemTrayIcon::MessageIcon>(icon));
            });
    }
}

} // namespace startup
