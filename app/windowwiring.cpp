#include "app/windowwiring.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/localserver.h"
#include "core/devices/sennheiser/sennheiserintegration.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/dtmfremoteinput.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/devices/polycomconfigdialog.h"
#include "ui/fax/sendfaxdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
// The agent card opens on the call-centre core's request.
#include "ui/supervisor/agentcardopener.h"
#include "ui/voicemail/voicemaildialog.h"
#include "ui/wizard/polycomsetup.h"

namespace startup {

void ConnectSetupWindows()
{
    // The phone-mode editor's "Configure" (of the first-start wizard and of
    // Preferences) and the migration configure a Polycom phone through its
    // configuration dialog.
    PolycomSetup::Install([](const QString &address, QWidget *parent) {
        PolycomConfigDialog dialog(parent);
        dialog.SetData(address.trimmed());
        dialog.exec();
        return dialog.GetPolycomIP();
    });
}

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
    if (g_pSupervisorWindow)
        g_pSupervisorWindow->ConnectSignals();
    if (g_pDTMFRemoteInput)
        g_pDTMFRemoteInput->ConnectSignals();
    if (g_pSmsModuleWidget) {
        g_pSmsModuleWidget->ConnectSignals();
    }
    // The agent card of the supervisor console and the agent panel.
    agentcard::ConnectSignals();
    // The Sennheiser headset's off-hook, on-hook and redial requests.
    if (g_pSennheiser) {
        SennheiserIntegration::WindowHooks hooks;
        hooks.showPhoneWindow = [] {
            if (g_pMainWindow)
                g_pMainWindow->onCallClicked();
        };
        hooks.hidePhoneWindow = [] {
            if (gModuleWindowManager)
                gModuleWindowManager->ShowPhoneDialog(false);
        };
        hooks.redial = [] {
            PhoneDialog *phone = gModuleWindowManager ? gModuleWindowManager->phoneDialog() : nullptr;
            return phone ? phone->Redial() : QString();
        };
        g_pSennheiser->SetWindowHooks(hooks);
    }
    if (g_pContactsView)
        ConnectContactsPage(*g_pContactsView);
}

void ConnectContactsPage(ContactsView &page)
{
    // "Send SMS" on a person opens the SMS window on the number.
    if (g_pSmsModuleWidget)
        QObject::connect(&page, &ContactsView::sendSmsToSelectedContact, g_pSmsModuleWidget,
                         &SmsModuleWidget::SendSmsToSelectedContact,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // A chat with an agent (the agent panel, the agents page, the agent card)
    // opens in the chat window through the contacts page.
    if (g_CallCenterManager)
        QObject::connect(g_CallCenterManager, &CallCenterManager::chatRequested, &page,
                         &ContactsView::StartChatWithExtension, Qt::UniqueConnection);
}

void ConnectChatHistoryWindow(ChatHistoryDialog &window)
{
    // The chat-history window lists the people with history at every log-in.
    window.ConnectSignals();
}

void ConnectVoicemailWindow(VoicemailDialog &window)
{
    window.ConnectSignals();
}

void ConnectAgentPanel(AgentModuleDialog &window)
{
    window.ConnectSignals();
    // A chat with an agent opens in the chat window through the contacts page.
    if (g_pContactsView)
        QObject::connect(&window, &AgentModuleDialog::chatRequested, g_pContactsView,
                         &ContactsView::StartChatWithExtension, Qt::UniqueConnection);
}

void ConnectLocalServer(LocalServer &localServer)
{
    // A second start of the program, a plug-in or a print to fax brings the
    // main window to the front, from a hidden or a minimised state.
    QObject::connect(&localServer, &LocalServer::showApplicationRequested, g_pMainWindow,
                     [] { g_pMainWindow->ShowApplication(true, true); });
    QObject::connect(&localServer, &LocalServer::numberChoiceRequested, gModuleWindowManager,
                     &ModuleWindowManager::OpenContactDialog);
    // A document handed in for faxing (checked by the local server): the
    // send-fax window, which shows itself and is deleted when closed.
    QObject::connect(&localServer, &LocalServer::sendFaxRequested, g_pMainWindow,
                     [](const QString &documentName, const QString &filePath) {
                         new SendFaxDialog(documentName, filePath, QString(), nullptr);
                     });
}

} // namespace startup
