// The session's event processor: call and conference events go to the call
// event handling first; then the status, directory and other events.

#include "core/qnproxy/server.h"

#include "core/callcenter/callcentermanager.h"
#include "core/diagnosticlog.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/mac/keyinjection.h"
#include "core/phone/call.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/user.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/avatarmanager.h"
#include "ui/chatwindow.h"
#include "ui/contactsview.h"
#include "ui/debuginfodialog.h"
#include "ui/dtmfremoteinput.h"
#include "ui/loginview.h"
#include "ui/mainwindow.h"
#include "ui/modulewindowmanager.h"
#include "ui/parkingdialog.h"
#include "ui/personaldialer.h"
#include "ui/supervisor/agentsview.h"
#include "ui/voicemaildialog.h"

// Qt
#include <QByteArray>
#include <QRandomGenerator>
#include <QSystemTrayIcon>

namespace {

/// States of "event_async_req_status" that finish a request; 5 is a failure.
constexpr int kAsyncStateDone = 4;
constexpr int kAsyncStateFailed = 5;
/// "async_req_type" of an add-to-conference request.
constexpr int kAsyncTypeAddToConference = 1;
constexpr int kAsyncCleanupIntervalMs = 60000;

/// The client type of this program in the PBX's client list and its log-out requests.
const char *const kOwnClientType = "tavelo2";

QString Text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

int Number(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toInt();
}

void ShowTrayMessage(const QString &title, const QString &text, int msecs, QSystemTrayIcon::MessageIcon icon)
{
    if (g_pMainWindow)
        g_pMainWindow->showTrayIconMessage(title, text, QString(), msecs, icon);
}

void RefreshCallWindowParkings()
{
    if (gModuleWindowManager)
        gModuleWindowManager->RefreshCallWindowParkings();
}

/// The contact card of a "ue_vcard" user event: Base64 of UTF-8 text, up to the first zero byte.
QString DecodeVCard(const QString &data)
{
    QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

} // namespace

void Server::ApplyExtensionHint(const QString &extension, int hint)
{
    User *user = FindUser(extension);
    if (!user)
        return;
    const bool wasOnline = user->IsExtensionOnline();
    user->SetHint(hint);
    CheckForCallbacks(user);
    if (g_pContactsView)
        g_pContactsView->UpdateUser(extension, true);
    if (g_pChatWindow)
        g_pChatWindow->UpdateUserState(extension, true);
    if (wasOnline != user->IsExtensionOnline() && gPhone && gPhone->IsOurAccount(extension))
        gPhone->UpdatePhoneRegistrationStatus(QString());
}

void Server::processEvent(const QVariantMap &event, const QString &name)
{
    ++m_processedEventCount;
    if (processCallEvent(event, name))
        return;

    if (name == QLatin1String("event_async_req_status")) {
        const QString id = Text(event, "id");
        const int state = Number(event, "state");
        if (state != kAsyncStateDone && state != kAsyncStateFailed) {
            if (!m_asyncRequests.contains(id))
                LogGeneral(QStringLiteral("Async req started. Total: %1").arg(m_asyncRequests.size() + 1), LogInfo);
            m_asyncRequests.insert(id, event);
        } else {
            LogGeneral(QStringLiteral("Async req completed. Schedulling for cleanup."), LogInfo);
            QVariantMap finished = event;
            finished.insert(QStringLiteral("completed_timestamp"), uint(CurrentDateTime().toSecsSinceEpoch()));
            m_asyncRequests.insert(id, finished);
            if (!m_asyncReqCleanupTimer.isActive())
                m_asyncReqCleanupTimer.start(kAsyncCleanupIntervalMs);
        }
        if (Number(event, "async_req_type") == kAsyncTypeAddToConference)
            emit addToConfStatusChange(event);
        if (state == kAsyncStateFailed) {
            const QString number = Text(event, "number");
            const QString title = number.isEmpty() ? tr("Call failed") : tr("Call failed (%1)").arg(number);
            ShowTrayMessage(title, Call::getCallFailedErrorMessage(Text(event, "state_text")), 5000,
                            QSystemTrayIcon::Warning);
            if (g_pPersonalDialer)
                g_pPersonalDialer->CallFailed(
                    event.value(QStringLiteral("user_data")).toMap().value(QStringLiteral("number_dialed")).toString());
        }
        return;
    }

    if (name == QLatin1String("reload")) {
        const int delay = int(QRandomGenerator::global()->bounded(60));
        LogGeneral(QStringLiteral("Activating reload in %1 seconds.").arg(delay), LogInfo);
        m_reloadTimer.start(delay * m_reloadSecondMs);
        return;
    }

    if (name == QLatin1String("extension_hint")) {
        ApplyExtensionHint(Text(event, "extension"), Number(event, "hint"));
        return;
    }

    if (name == QLatin1String("event_voicemail_message_waiting")) {
        if (!IsOurUser(Text(event, "ext")))
            return;
        if (g_pContactsView)
            g_pContactsView->UpdateVoicemailIndicator(Number(event, "new"), Number(event, "old"), true);
        if (g_pVoicemailDialog)
            g_pVoicemailDialog->ReloadMessages();
        return;
    }

    if (name == QLatin1String("event_client_connected")) {
        const QString type = Text(event, "client_type");
        if (type == QLatin1String("helper"))
            return;
        auto *client = new QNProxyClient(Text(event, "username"), Text(event, "agent"), Text(event, "client_uuid"),
                                         Text(event, "client_name"), type, Text(event, "client_build_number"));
        delete m_qnProxyClients.take(client->GetUID());
        m_qnProxyClients.insert(client->GetUID(), client);
        return;
    }

    if (name == QLatin1String("event_client_disconnected")) {
        delete m_qnProxyClients.take(Text(event, "client_uuid"));
        return;
    }

    if (name == QLatin1String("event_avatar_changed")) {
        const QString from = Text(event, "from");
        User *user = FindUser(from);
        if (!user)
            return;
        const QString fileName = Text(event, "file_name");
        const int dot = fileName.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString hash = fileName.left(dot);
            if (!(user->own && user->GetAvatarHash() == hash)) {
                user->SetAvatar(fileName);
                if (g_pAvatarManager)
                    g_pAvatarManager->DownloadAvatarForUser(user);
            }
        }
        if (!fileName.isEmpty())
            return;

        // An empty file name resets the avatar to the default.
        if (user->own && user->GetAvatarHash().isEmpty())
            return;
        user->SetAvatar(QString());
        if (g_pMainWindow && g_pMainWindow->IsLoggedIn()) {
            LogGeneral(QStringLiteral("Reset to default avatar for ext %1").arg(user->GetExtension()), LogInfo);
            if (user->own) {
                if (g_pAvatarManager)
                    g_pAvatarManager->UpdateAvatar();
            } else {
                if (g_pContactsView)
                    g_pContactsView->UpdateUser(from, false);
                if (g_pAgentPanelWindow)
                    g_pAgentPanelWindow->UpdateAgentByExtension(from);
                if (g_pChatWindow)
                    g_pChatWindow->UpdateSidePanelUser(user, true);
            }
        }
        if (user->own)
            emit setDefaultAvatar();
        return;
    }

    if (name == QLatin1String("event_mobile_phones_changed")) {
        const QString from = Text(event, "from");
        User *user = FindUser(from);
        if (!user)
            return;
        const QVariantList phones = event.value(QStringLiteral("phones")).toList();
        if (phones == user->GetMobileNumbers())
            return;
        user->SetMobileNumbers(phones);
        if (IsOurUser(from) && gPhone)
            gPhone->SetPhoneMode();
        return;
    }

    if (name == QLatin1String("user_event")) {
        const QString kind = Text(event, "user_event");
        if (!IsOurUser(Text(event, "to")))
            return;
        const QString from = Text(event, "from");
        if (kind == QLatin1String("ue_vcard")) {
            emit contactVCardReceived(GetTenantExtension(from), DecodeVCard(Text(event, "data")));
        } else if (kind == QLatin1String("ue_nudge")) {
            emit nudgeReceived(from);
        } else if (kind == QLatin1String("ue_logout_tavelo_dev_req")) {
            if (Text(event, "data") != QLatin1String(kOwnClientType))
                return;
            // Only another client of the same account may log this one out.
            if (!IsOurUser(GetTenantExtension(from))) {
                LogGeneral(QStringLiteral("Log-out request from another extension (%1) ignored.").arg(from),
                           LogWarning);
                return;
            }
            if (g_pMainWindow) {
                g_pMainWindow->LogOut(true);
                if (LoginView *view = g_pMainWindow->loginView())
                    view->ShowErrorMessage(QStringLiteral("You have Logged In from another computer."), false);
            }
        }
        return;
    }

    if (name == QLatin1String("event_dnd")) {
        const QString extension = Text(event, "extension");
        User *user = FindUser(extension);
        if (!user)
            return;
        user->SetPhoneDND(Text(event, "dnd") == QLatin1String("on"));
        if (g_pContactsView)
            g_pContactsView->UpdateUser(extension, true);
        if (g_pChatWindow)
            g_pChatWindow->UpdateUserState(extension, true);
        if (g_pAgentPanelWindow)
            g_pAgentPanelWindow->UpdateAgentByExtension(extension);
        if (IsSupervisorEdition() && g_CallCenterManager && g_pAgentsView) {
            if (Agent *agent = g_CallCenterManager->findAgentByLoggedExt(extension))
                g_pAgentsView->updateAgentStatus(agent);
        }
        if (user->IsOurUser() && g_pContactsView)
            g_pContactsView->UpdatePhoneDNDState();
        return;
    }

    if (name == QLatin1String("event_parked_call")) {
        if (g_pParkingDialog)
            g_pParkingDialog->park(event);
        if (IsOurUser(Text(event, "parker_num")) && g_CallEventHandler)
            g_CallEventHandler->onCallParked(Text(event, "slot"));
        RefreshCallWindowParkings();
        return;
    }

    if (name == QLatin1String("event_unparked_call")) {
        if (g_pParkingDialog)
            g_pParkingDialog->unpark(event);
        RefreshCallWindowParkings();
        return;
    }

    if (name == QLatin1String("event_fax_received")) {
        if (!IsOurUser(Text(event, "extension")))
            return;
        ShowTrayMessage(tr("Fax received"), tr("You received fax from %1").arg(Text(event, "callerid")), 10000,
                        QSystemTrayIcon::Information);
        if (g_pContactsView)
            g_pContactsView->UpdateFaxModuleIcon(true);
        return;
    }

    if (name == QLatin1String("event_block_callerid") || name == QLatin1String("event_block_callerid_next")) {
        if (gPhone)
            gPhone->updateCallerIDBlockStatus(event);
        return;
    }

    if (name == QLatin1String("event_call_remote_dtmf")) {
        const QString digit = Text(event, "digit");
        // Remote DTMF input is off while the input window holds no call id.
        const QString activeCall = g_pDTMFRemoteInput ? g_pDTMFRemoteInput->GetCallId() : QString();
        if (!digit.isEmpty() && !activeCall.isEmpty() && Text(event, "uid") == activeCall)
            processKeyEvent(digit);
        return;
    }
}

void processKeyEvent(const QString &key)
{
    processKeyEventMac(key);
}
