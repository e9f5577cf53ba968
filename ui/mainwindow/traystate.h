#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// C++
#include <functional>

/// What the user's attention state is made of: the pending counts, the
/// connection, the own presence and the agent state.
struct TrayInput {
    /// Unread chat messages.
    int chat = 0;
    /// One entry per unread chat message: the sender's extension or the
    /// group-chat room's name (may be empty while only the count is known).
    QStringList chatSenders;
    int missed = 0;
    int voicemail = 0;
    bool fax = false;
    /// Unread SMS (0 when SMS is off).
    int sms = 0;

    bool loggedIn = false;
    bool chatDisconnected = false;
    /// The own presence as the tray menu's check marks show it, and the phone's DND.
    bool dndChecked = false;
    bool awayChecked = false;
    bool busyChecked = false;
    bool phoneDND = false;

    /// The working role is agent.
    bool agentRole = false;
    /// The own agent is known to the call centre.
    bool agentKnown = false;
    bool agentLoggedIn = false;
    bool agentPaused = false;
    /// The panel's pause-reason menu exists and holds at least one entry.
    bool pauseReasons = false;

    /// The directory name of an extension; empty when it names no directory user.
    std::function<QString(const QString &)> userName;
};

/// The icons the tray can show.
enum class TrayIcon { Online, Busy, DND, Away, Offline, Notification };

/// One entry of the tray's Notifications menu.
struct TrayMenuEntry {
    enum Kind { MissedCalls, Voicemail, Fax, Sms, Separator, Chat };
    Kind kind = Separator;
    QString text;
    /// Chat entries: the extension or room the entry opens.
    QString ext;
    bool operator==(const TrayMenuEntry &other) const
    {
        return kind == other.kind && text == other.text && ext == other.ext;
    }
};

/// Everything the tray, the badge, the panel's summary line and the agent
/// entries show for one TrayInput.
struct TrayState {
    int total = 0;
    /// The summary line and its kind (0 nothing, 1 chat, 2 missed, 3 voicemail, 4 fax, 5 SMS, 6 mixed).
    QString summary;
    int kind = 0;

    TrayIcon icon = TrayIcon::Offline;
    QString toolTip;
    /// Something is pending while logged in: the icon blinks or stays on the notification icon.
    bool pending = false;
    /// The application badge: chat + missed while pending; empty for no badge.
    QString badge;

    bool notificationsEnabled = false;
    QList<TrayMenuEntry> entries;

    /// Agent entries (agent role only).
    bool agentMenuEnabled = false;
    QString pauseText;
    bool pauseSubmenu = false;
    bool pauseEnabled = true;
    /// "Agent paused." or "Agent logged off." when that applies, else empty.
    QString agentNote;
};

/// Computes the tray's whole state from its input; no side effects.
TrayState ComputeTrayState(const TrayInput &input);
