// The session's event processor: call and conference events go to the call
// event handling first; then the status, directory and other events.

#include "core/qnproxy/server.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/desktop/keyinjection.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/calleventhandler.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/user.h"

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
/// Characters of a request id that a log line shows.
constexpr int kLoggedAsyncIdLength = 100;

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

/// The contact card of a "ue_vcard" user event: Base64 of UTF-8 text, up to the first zero byte.
QString DecodeVCard(const QString &data)
{
    QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes.constData(), bytes.size());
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
    emit userChanged(extension);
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
        QStringList dropped;
        if (state != kAsyncStateDone && state != kAsyncStateFailed) {
            if (!m_asyncRequests.Contains(id))
                LogGeneral(QStringLiteral("Async req started. Total: %1").arg(m_asyncRequests.Size() + 1), LogInfo);
            dropped = m_asyncRequests.Insert(id, event);
        } else {
            LogGeneral(QStringLiteral("Async req completed. Schedulling for cleanup."), LogInfo);
            QVariantMap finished = event;
            finished.insert(QStringLiteral("completed_timestamp"), uint(CurrentDateTime().toSecsSinceEpoch()));
            dropped = m_asyncRequests.Insert(id, finished);
            if (!m_asyncReqCleanupTimer.isActive())
                m_asyncReqCleanupTimer.start(kAsyncCleanupIntervalMs);
        }
        for (const QString &oldest : dropped) {
            LogGeneral(QStringLiteral("Async req dropped, the table is full: %1. Total: %2")
                           .arg(oldest.left(kLoggedAsyncIdLength))
                           .arg(m_asyncRequests.Size()),
                       LogWarning);
        }
        if (Number(event, "async_req_type") == kAsyncTypeAddToConference)
            emit addToConfStatusChange(event);
        if (state == kAsyncStateFailed) {
            const QString number = Text(event, "number");
            const QString title = number.isEmpty() ? tr("Call failed") : tr("Call failed (%1)").arg(number);
            emit notificationRequested(title, Call::getCallFailedErrorMessage(Text(event, "state_text")), QString(),
                                       5000, QSystemTrayIcon::Warning);
            emit callRequestFailed(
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
        emit voicemailCountChanged(Number(event, "new"), Number(event, "old"), true);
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
                emit avatarChanged(from);
            }
        }
        if (!fileName.isEmpty())
            return;

        // An empty file name resets the avatar to the default.
        if (user->own && user->GetAvatarHash().isEmpty())
            return;
        user->SetAvatar(QString());
        if (IsLoggedIn()) {
            LogGeneral(QStringLiteral("Reset to default avatar for ext %1").arg(user->GetExtension()), LogInfo);
            // The own avatar: the avatar manager follows setDefaultAvatar.
            if (!user->own) {
                emit userChanged(from);
                emit userAppearanceChanged(from);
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
            emit loggedOutRemotely(QStringLiteral("You have Logged In from another computer."));
        }
        return;
    }

    if (name == QLatin1String("event_dnd")) {
        const QString extension = Text(event, "extension");
        User *user = FindUser(extension);
        if (!user)
            return;
        user->SetPhoneDND(Text(event, "dnd") == QLatin1String("on"));
        emit userChanged(extension);
        if (IsSupervisorEdition() && g_CallCenterManager) {
            if (Agent *agent = g_CallCenterManager->findAgentByLoggedExt(extension))
                emit agentStatusChanged(agent);
        }
        if (user->IsOurUser())
            emit ownPhoneDndChanged();
        return;
    }

    if (name == QLatin1String("event_parked_call")) {
        emit callParked(event);
        if (IsOurUser(Text(event, "parker_num")) && g_CallEventHandler)
            g_CallEventHandler->onCallParked(Text(event, "slot"));
        emit parkingsChanged();
        return;
    }

    if (name == QLatin1String("event_unparked_call")) {
        emit callUnparked(event);
        emit parkingsChanged();
        return;
    }

    if (name == QLatin1String("event_fax_received")) {
        if (!IsOurUser(Text(event, "extension")))
            return;
        emit notificationRequested(tr("Fax received"), tr("You received fax from %1").arg(Text(event, "callerid")),
                                   QString(), 10000, QSystemTrayIcon::Information);
        emit faxReceived();
        return;
    }

    if (name == QLatin1String("event_block_callerid") || name == QLatin1String("event_block_callerid_next")) {
        if (gPhone)
            gPhone->updateCallerIDBlockStatus(event);
        return;
    }

    if (name == QLatin1String("event_call_remote_dtmf")) {
        const QString digit = Text(event, "digit");
        // The remote-DTMF input types it when it follows this call.
        if (!digit.isEmpty())
            emit remoteDtmfReceived(Text(event, "uid"), digit);
        return;
    }
}

void processKeyEvent(const QString &key)
{
    processKeyEventMac(key);
}
