// The session's side of the chat link: connection state, presence changes,
// the block list, reconnection, sign-in notices and pending callbacks.

#include "core/qnproxy/server.h"

#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"

// Qt
#include <QSystemTrayIcon>

namespace {

/// The wait of the chat-loss handling for the chat thread to end.
constexpr unsigned long kChatLossStopWaitMs = 500;
/// Reconnect ticks after one chat loss.
constexpr int kMaxChatReconnects = 15;
/// Sign-in notices are not shown this long after the chat thread started (the roster flood).
constexpr qint64 kSignInGraceSecs = 14;
/// At most kSignInBurst notices within kSignInWindowMs.
constexpr int kSignInBurst = 3;
constexpr qint64 kSignInWindowMs = 3000;

// This number has two uses: as the stored choice it keeps a lost link from being reconnected, and
// as a state it is given to the users and to ourselves once the link is gone.
constexpr int kPresenceUnavailable = 5;

int StoredPresence()
{
    return GetProfileSettingsValue(QStringLiteral("presence"), 0).toInt();
}

} // namespace

QString Server::GetChatName(const QString &extension) const
{
    // Agent records carry no name of their own yet: the directory name stands for both.
    return GetName(extension);
}

// Records and announces the status only; nothing is sent to the chat server from here.
void Server::SetOwnChatStatus(int presence, const QString &text)
{
    m_ownChatPresence = presence;
    m_ownChatStatusText = text;
    emit ownChatStatusChanged(presence, text);
}

// Leaves m_loginWaitsForChat alone: a login that waits for the chat ends with the roster in
// jabberRosterPresenceCompleted, or with a loss in jabberDisconnected.
void Server::jabberConnected()
{
    int presence = StoredPresence();
    // The contacts panel's "Do not Disturb" choice is stored as 9.
    if (presence == 9)
        presence = 3;
    SetOwnChatStatus(presence, QString());
    emit connectionStatusChanged(tr("Waiting for Chat server initialization..."));

    m_jabberReconnectTimer.stop();
    m_jabberReconnectTimer.setProperty("counter", 0);
    m_jabberConnected = true;
    m_jabberLostWithError = false;
    emit chatLinkChanged();
}

void Server::jabberDisconnected(QString error, bool reconnect)
{
    // Before the login is complete, a loss matters only if the login is waiting for the chat;
    // otherwise there is nothing to undo.
    if (!IsLoggedIn() && !m_loginWaitsForChat)
        return;

    // Both flags are read before they are reset further down. After the first loss
    // m_jabberConnected is false, so failed attempts that report here again do not restart the
    // count, and the limit in onJabberReconnectTimer can be reached.
    if ((m_jabberConnected || m_loginWaitsForChat) && reconnect && StoredPresence() != kPresenceUnavailable) {
        m_jabberReconnectTimer.setProperty("counter", 0);
        m_jabberReconnectTimer.start();
    }

    // The wait is bounded, so the thread may still be running afterwards. That is why the
    // reconnect tick checks isRunning() before it starts the thread again.
    if (m_jabberClient->isRunning()) {
        m_jabberClient->Stop();
        m_jabberClient->wait(kChatLossStopWaitMs);
    }

    for (User *user : qAsConst(m_users))
        user->SetJabberPresence(kPresenceUnavailable, QString(), QString());

    // The login is completed without the chat, since the roster it waited for will not come over
    // this link. The flag is cleared first, so that OnLoginFinished already sees the wait as over.
    if (m_loginWaitsForChat) {
        m_loginWaitsForChat = false;
        OnLoginFinished();
    }
    emit usersChanged();
    SetOwnChatStatus(kPresenceUnavailable, error.isEmpty() ? tr("Not connected") : error);

    m_jabberConnected = false;
    m_jabberLostWithError = !error.isEmpty();
    emit chatLinkChanged();
}

void Server::jabberRosterPresenceCompleted()
{
    if (m_loginWaitsForChat) {
        m_loginWaitsForChat = false;
        OnLoginFinished();
    } else {
        emit usersChanged();
    }
}

void Server::jabberSelfPresenceChanged(int presence)
{
    Q_UNUSED(presence)
}

void Server::jabberPresenceChanged(QString extension, QString resource, int presence, QString status)
{
    User *user = FindUser(extension);
    if (!user)
        return;

    // Taken before and after the update, because the notice and the appearance signal depend on
    // the crossing between offline and online. A change from one online state to another emits
    // userChanged alone.
    const bool wasOnline = user->IsJabberOnline();
    user->SetJabberPresence(presence, status, resource);
    const bool isOnline = user->IsJabberOnline();

    if (wasOnline != isOnline)
        emit userAppearanceChanged(extension);

    if (!m_loginWaitsForChat && !wasOnline && isOnline && !user->IsOurUser()
        && CurrentDateTime().toSecsSinceEpoch() - qint64(JabberClient::StartTime) > kSignInGraceSecs)
        ShowLoginNotification(extension);

    emit userChanged(extension);
    // Kept last, since it may ask the user a question and return only after the answer.
    CheckForCallbacks(user);
}

void Server::onJabberReconnectTimer()
{
    if (isFeatureDisabled(FeatureChat)) {
        m_jabberReconnectTimer.stop();
        return;
    }
    // A thread that is still running is left alone, but the tick counts all the same.
    if (!m_jabberClient->isRunning()) {
        m_jabberClient->PrepareRestart();
        m_jabberClient->start(QThread::InheritPriority);
    }

    // The count lives in a property of the timer, where connecting and losing the link reset it.
    // It runs from 0 to 14, so the fifteenth tick is the last.
    const int counter = m_jabberReconnectTimer.property("counter").toInt();
    m_jabberReconnectTimer.setProperty("counter", counter + 1);
    if (counter >= kMaxChatReconnects - 1)
        m_jabberReconnectTimer.stop();
}

// Only adds blocks: a user missing from the list keeps the mark as it is.
void Server::jabberPrivacyListReceived(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (User *user = FindUser(JabberClient::getExt(address)))
            user->SetBlocked(true);
    }
    emit usersChanged();
}

// Judged by the chat thread, not by m_jabberConnected, so a link that is still being set up does
// not count as disconnected. withError may be null.
bool Server::IsJabberDisconnected(bool *withError) const
{
    const bool running = m_jabberClient->isRunning();
    if (withError)
        *withError = running ? false : m_jabberLostWithError;
    return !running;
}

// Drops old entries and counts the rest, but records nothing itself. With notices at 0, 1000 and
// 2000 ms, one at 2500 ms is refused; at 3001 ms the first has expired and another may be shown.
bool Server::shouldDisplayLoginNotification()
{
    const QDateTime now = CurrentDateTime();
    int recent = 0;
    for (auto it = m_signInNotices.begin(); it != m_signInNotices.end();) {
        // The absolute distance also expires entries that lie in the future after the clock was
        // set back.
        if (qAbs(it->msecsTo(now)) > kSignInWindowMs) {
            it = m_signInNotices.erase(it);
        } else {
            ++recent;
            ++it;
        }
    }
    return recent < kSignInBurst;
}

void Server::ShowLoginNotification(const QString &extension)
{
    if (!shouldDisplayLoginNotification())
        return;
    User *user = FindUser(extension);
    if (!user || !user->IsJabberOnline())
        return;
    if (GetSettingsValue(QStringLiteral("notify_sign_in"), 1).toInt() == 0)
        return;
    const QString department = GetProfileSettingsValue(QStringLiteral("department_selection_2"), QString()).toString();
    if (!user->IsMemberOfDepartment(department))
        return;

    // Recorded only after the checks have passed, so suppressed notices do not use up the burst.
    m_signInNotices.append(CurrentDateTime());
    const QString title = IsCallCenterEdition() ? GetChatName(extension) : user->GetName(false);
    // The main window picks the desktop's notification service (or the tray) itself.
    emit notificationRequested(title, tr("Connected"), extension, 10000, QSystemTrayIcon::Information);
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_sign_in"), QString()).toString());
}

void Server::CheckForCallbacks(User *changed)
{
    if (User::m_CallbackUsers.isEmpty() || !changed)
        return;
    const User *own = FindTaveloUser();
    // Nothing is offered while the own phone is busy.
    if (own && own->GetHint() != 0)
        return;
    // A change of our own user may free the phone, so it makes all pending callbacks eligible;
    // another user's change counts only if that user is pending.
    if (!changed->IsOurUser() && !User::m_CallbackUsers.contains(changed->GetExtension()))
        return;

    User *ready = nullptr;
    int kind = 0;
    // The loop walks a copy, because it removes unknown extensions from the shared list.
    const QStringList pending = User::m_CallbackUsers;
    for (const QString &extension : pending) {
        User *user = FindUser(extension);
        if (!user) {
            User::m_CallbackUsers.removeAll(extension);
            continue;
        }
        const User::UserCallback callBack = user->GetCallBack();
        if (callBack == User::CallbackWhenAvailable && user->GetHint() == 0 && !user->IsDND()) {
            ready = user;
            kind = 1;
            break;
        }
        if (callBack == User::CallbackWhenOnline && user->IsJabberOnline() && !user->IsDND()) {
            ready = user;
            kind = 2;
            break;
        }
    }
    if (!ready)
        return;

    const QString text = kind == 1
                             ? tr("%1 is now available. Do you want to call this person now?").arg(ready->GetName(false))
                             : tr("%1 has logged in. Do you want to call this person now?").arg(ready->GetName(false));
    // The extension is copied and the mark cleared before the question: either answer ends the
    // callback, and the User is not touched again afterwards.
    const QString extension = ready->GetExtension();
    ready->SetCallBack(User::CallbackNone);
    emit showApplicationRequested();
    const auto answer =
        MsgBoxInformation(text, QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(tavelo::kDisplayName));
    if (answer == QMessageBox::Yes && gPhone)
        gPhone->PlaceCall(extension, -1, false, false, true, false);
}
