/*
 * Turns one snapshot of counts, connection, presence and agent state into what the tray shows,
 * without touching a widget or a stored value. summaryText() picks the summary line and its kind;
 * ComputeTrayState() then works out the agent entries and follows one of two paths, pending
 * notifications while logged in or the plain status icon. The agent part runs first because both
 * paths may append its note to the tool tip.
 */
#include "ui/mainwindow/traystate.h"

#include "core/base/globals.h"

// Qt
#include <QCoreApplication>
#include <QMap>

namespace {

QString tr(const char *text)
{
    // Texts are looked up in the "MainWindow" context, so their translations must be kept under
    // that name.
    return QCoreApplication::translate("MainWindow", text);
}

// A kind is chosen when it alone makes up the total. Three chats and nothing else give kind 1; two
// chats and one missed call match no single count and give "3 notifications" with kind 6.
QString summaryText(const TrayInput &in, int total, int *kind)
{
    const bool one = total == 1;
    // Must come first: with a total of 0 the chat count is 0 too and would match the next test.
    if (total == 0) {
        *kind = 0;
        return tr("No notifications");
    }
    if (total == in.chat) {
        *kind = 1;
        return one ? tr("1 unread message") : tr("%1 unread messages").arg(total);
    }
    if (total == in.missed) {
        *kind = 2;
        return one ? tr("1 missed call") : tr("%1 missed calls").arg(total);
    }
    if (total == in.voicemail) {
        *kind = 3;
        return one ? tr("1 new voicemail") : tr("%1 voicemail messages").arg(total);
    }
    // Fax and SMS add at most 1 each to the total, so either can stand alone only when the total
    // is 1.
    if (one && in.fax) {
        *kind = 4;
        return tr("New fax received");
    }
    if (one && in.sms != 0) {
        *kind = 5;
        return tr("New SMS");
    }
    *kind = 6;
    return tr("%1 notifications").arg(total);
}

} // namespace

TrayState ComputeTrayState(const TrayInput &in)
{
    TrayState state;
    const QString name = QString::fromLatin1(tavelo::kDisplayName);
    // Fax and SMS count as one each, however many SMS there are: 2 chats, 1 missed call, a fax and
    // 5 SMS make 2 + 1 + 0 + 1 + 1 = 5.
    state.total = in.chat + in.missed + in.voicemail + (in.fax ? 1 : 0) + (in.sms != 0 ? 1 : 0);
    state.summary = summaryText(in, state.total, &state.kind);

    // The agent's state, for the agent role.
    bool paused = false;
    bool loggedOff = false;
    if (in.agentRole) {
        if (in.loggedIn && in.agentKnown) {
            if (in.agentLoggedIn && in.agentPaused) {
                state.agentNote = tr("Agent paused.");
                paused = true;
            } else if (!in.agentLoggedIn) {
                state.agentNote = tr("Agent logged off.");
                loggedOff = true;
            }
        }
        state.agentMenuEnabled = in.loggedIn;
        const bool unpause = paused && !loggedOff;
        state.pauseText = unpause ? tr("Un-pause") : tr("Pause");
        // Reasons apply only to pausing; an entry that un-pauses has no submenu.
        state.pauseSubmenu = !unpause && in.pauseReasons;
        state.pauseEnabled = !loggedOff;
    }
    const bool agentAttention = paused || loggedOff;

    if (state.total > 0 && in.loggedIn) {
        state.pending = true;
        // Voicemail, fax and SMS stay out of the badge: 2 chats, 1 missed call and 4 voicemails
        // show "3" although the total is 7.
        const int badge = in.chat + in.missed;
        if (badge > 0)
            state.badge = QString::number(badge);
        state.toolTip = in.chatDisconnected
                            ? tr("%1 - Chat server disconnected").arg(name) + QLatin1Char('\n') +
                                  tr("There are pending notifications")
                            : tr("%1 - There are pending notifications").arg(name);
        if (agentAttention)
            state.toolTip += QLatin1Char('\n') + state.agentNote;
        state.icon = TrayIcon::Notification;
        state.notificationsEnabled = true;
        if (in.missed > 0)
            state.entries.append({TrayMenuEntry::MissedCalls, tr("Missed calls (%1)").arg(in.missed), QString()});
        if (in.voicemail > 0)
            state.entries.append({TrayMenuEntry::Voicemail, tr("New Voicemail (%1)").arg(in.voicemail), QString()});
        if (in.fax)
            state.entries.append({TrayMenuEntry::Fax, tr("New Fax"), QString()});
        if (in.sms != 0)
            state.entries.append({TrayMenuEntry::Sms, tr("New SMS"), QString()});
        if (!in.chatSenders.isEmpty()) {
            if (in.missed > 0)
                state.entries.append({TrayMenuEntry::Separator, QString(), QString()});
            // One entry per sender or room with its count of unread messages.
            QMap<QString, int> perSender;
            // The map merges repeated senders and sorts them: 102, 101, 101 becomes 101 with 2 and
            // 102 with 1.
            for (const QString &sender : in.chatSenders)
                ++perSender[sender];
            for (auto it = perSender.cbegin(); it != perSender.cend(); ++it) {
                // The lookup function may be unset. A sender without a directory name is labelled
                // as a group chat.
                const QString userName = in.userName ? in.userName(it.key()) : QString();
                const QString text = userName.isEmpty() ? tr("Group Chat (%1)").arg(it.value())
                                                        : QStringLiteral("%1 (%2)").arg(userName).arg(it.value());
                state.entries.append({TrayMenuEntry::Chat, text, it.key()});
            }
        }
        return state;
    }

    if (in.loggedIn) {
        if (in.chatDisconnected) {
            state.icon = TrayIcon::Offline;
            state.toolTip = tr("%1 - Chat server disconnected").arg(name);
        } else {
            if (in.dndChecked || in.phoneDND)
                state.icon = TrayIcon::DND;
            else if (in.awayChecked)
                state.icon = TrayIcon::Away;
            else if (in.busyChecked)
                state.icon = TrayIcon::Busy;
            else
                state.icon = TrayIcon::Online;
            state.toolTip = name;
        }
        // Replaces the presence or offline icon chosen above, while the tool tip keeps its first
        // line and gains the note.
        if (agentAttention) {
            state.icon = TrayIcon::Notification;
            state.toolTip += QLatin1Char('\n') + state.agentNote;
        }
    } else {
        state.icon = TrayIcon::Offline;
        state.toolTip = tr("%1 - Disconnected").arg(name);
    }
    return state;
}
