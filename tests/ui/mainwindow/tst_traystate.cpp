/*
 * Checks ComputeTrayState as a plain function from a TrayInput to a TrayState, with no window or
 * tray icon involved. Three tables feed it inputs and compare different parts of the result:
 * summary, badge and menu; icon and tooltip; agent entries. The last test builds its input by hand
 * because the order of its menu entries is left open. Inputs start from a logged-in baseline, and
 * some tables keep changing the same input from row to row, so moving or removing a row there can
 * alter the rows after it.
 */
#include "tests/kit/testmain.h"
#include "ui/mainwindow/traystate.h"

// Needed for use as test data columns, which store their values in QVariant. Declaring the entry
// type also covers the QList of entries, and the macros have to stand outside any namespace.
Q_DECLARE_METATYPE(TrayInput)
Q_DECLARE_METATYPE(TrayIcon)
Q_DECLARE_METATYPE(TrayMenuEntry)

namespace {

// The baseline is logged in with nothing pending. Its name lookup knows only extension 201; any
// other sender gets an empty name, which the menu shows as "Group Chat".
TrayInput loggedIn()
{
    TrayInput in;
    in.loggedIn = true;
    in.userName = [](const QString &extension) {
        return extension == QLatin1String("201") ? QStringLiteral("Ann Lee") : QString();
    };
    return in;
}

// The extension is left empty except for chat entries, which carry their sender.
TrayMenuEntry entry(TrayMenuEntry::Kind kind, const QString &text, const QString &ext = QString())
{
    return {kind, text, ext};
}

} // namespace

/// The attention state of the tray, badge, Notifications menu and summary
/// line, computed from the counts, the connection, the presence and the agent.
class TestTrayState final : public QObject
{
    Q_OBJECT

private slots:
    void summaryBadgeAndMenu_data();
    void summaryBadgeAndMenu();
    void iconAndToolTip_data();
    void iconAndToolTip();
    void agentEntries_data();
    void agentEntries();
    void chatEntriesCountPerSender();
};

// The kind column is 0 for nothing, 1 for chat, 2 for missed calls, 3 for voicemail, 4 for fax, 5
// for SMS and 6 when several sorts are pending together. The badge counts chat messages and missed
// calls only. The input is reset before each new case, so these rows are independent of one
// another.
void TestTrayState::summaryBadgeAndMenu_data()
{
    QTest::addColumn<TrayInput>("input");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QList<TrayMenuEntry>>("entries");

    TrayInput in = loggedIn();
    QTest::newRow("nothing") << in << QStringLiteral("No notifications") << 0 << QString() << QList<TrayMenuEntry>();

    in = loggedIn();
    in.chat = 1;
    in.chatSenders = QStringList{QStringLiteral("201")};
    QTest::newRow("one chat message from a user")
        << in << QStringLiteral("1 unread message") << 1 << QStringLiteral("1")
        << QList<TrayMenuEntry>{entry(TrayMenuEntry::Chat, QStringLiteral("Ann Lee (1)"), QStringLiteral("201"))};

    in = loggedIn();
    // The count and the list of senders are separate inputs: the summary and the badge use the
    // count, while the menu entries come from the senders. Without senders there is a badge of 3
    // but no entry.
    in.chat = 3;
    QTest::newRow("three chat messages, senders not known")
        << in << QStringLiteral("3 unread messages") << 1 << QStringLiteral("3") << QList<TrayMenuEntry>();

    in = loggedIn();
    in.missed = 1;
    QTest::newRow("one missed call") << in << QStringLiteral("1 missed call") << 2 << QStringLiteral("1")
                                     << QList<TrayMenuEntry>{entry(TrayMenuEntry::MissedCalls,
                                                                   QStringLiteral("Missed calls (1)"))};

    in = loggedIn();
    in.missed = 4;
    QTest::newRow("four missed calls") << in << QStringLiteral("4 missed calls") << 2 << QStringLiteral("4")
                                       << QList<TrayMenuEntry>{entry(TrayMenuEntry::MissedCalls,
                                                                     QStringLiteral("Missed calls (4)"))};

    in = loggedIn();
    // The summary changes its wording between one and several voicemails; the menu text stays the
    // same apart from the number.
    in.voicemail = 1;
    QTest::newRow("one voicemail, no badge")
        << in << QStringLiteral("1 new voicemail") << 3 << QString()
        << QList<TrayMenuEntry>{entry(TrayMenuEntry::Voicemail, QStringLiteral("New Voicemail (1)"))};

    in = loggedIn();
    in.voicemail = 5;
    QTest::newRow("five voicemails") << in << QStringLiteral("5 voicemail messages") << 3 << QString()
                                     << QList<TrayMenuEntry>{entry(TrayMenuEntry::Voicemail,
                                                                   QStringLiteral("New Voicemail (5)"))};

    in = loggedIn();
    in.fax = true;
    QTest::newRow("a fax") << in << QStringLiteral("New fax received") << 4 << QString()
                           << QList<TrayMenuEntry>{entry(TrayMenuEntry::Fax, QStringLiteral("New Fax"))};

    in = loggedIn();
    // The number of SMS is not shown and adds just one to the total, whatever its size.
    in.sms = 7;
    QTest::newRow("seven SMS count once") << in << QStringLiteral("New SMS") << 5 << QString()
                                          << QList<TrayMenuEntry>{entry(TrayMenuEntry::Sms, QStringLiteral("New SMS"))};

    in = loggedIn();
    // The total is 2 + 1 = 3, but the badge shows 2 because the voicemail is left out of it.
    in.missed = 2;
    in.voicemail = 1;
    QTest::newRow("two missed and a voicemail")
        << in << QStringLiteral("3 notifications") << 6 << QStringLiteral("2")
        << QList<TrayMenuEntry>{entry(TrayMenuEntry::MissedCalls, QStringLiteral("Missed calls (2)")),
                                entry(TrayMenuEntry::Voicemail, QStringLiteral("New Voicemail (1)"))};

    in = loggedIn();
    in.missed = 1;
    in.chat = 2;
    // Two messages from one room become a single entry with the count 2. The separator appears
    // because a missed-calls entry precedes the chats; the chat-only row above has none.
    in.chatSenders = QStringList{QStringLiteral("sales-room"), QStringLiteral("sales-room")};
    QTest::newRow("missed call and a room: separator before the chats")
        << in << QStringLiteral("3 notifications") << 6 << QStringLiteral("3")
        << QList<TrayMenuEntry>{entry(TrayMenuEntry::MissedCalls, QStringLiteral("Missed calls (1)")),
                                entry(TrayMenuEntry::Separator, QString()),
                                entry(TrayMenuEntry::Chat, QStringLiteral("Group Chat (2)"),
                                      QStringLiteral("sales-room"))};

    in = loggedIn();
    // The counts still give 2 + 1 = 3 in the summary and kind 6, so only the badge and the menu
    // depend on being logged in.
    in.loggedIn = false;
    in.missed = 2;
    in.chat = 1;
    QTest::newRow("logged out: counted, but no badge and no menu")
        << in << QStringLiteral("3 notifications") << 6 << QString() << QList<TrayMenuEntry>();
}

void TestTrayState::summaryBadgeAndMenu()
{
    QFETCH(TrayInput, input);
    QFETCH(QString, summary);
    QFETCH(int, kind);
    QFETCH(QString, badge);
    QFETCH(QList<TrayMenuEntry>, entries);

    const TrayState state = ComputeTrayState(input);
    QCOMPARE(state.summary, summary);
    QCOMPARE(state.kind, kind);
    QCOMPARE(state.badge, badge);
    // Compares the whole list, so the order of the entries counts here.
    QCOMPARE(state.entries, entries);
    // Derived from the input instead of given a column: the logged-out row has a total of 3 and
    // must still yield false for both flags.
    QCOMPARE(state.notificationsEnabled, state.total > 0 && input.loggedIn);
    QCOMPARE(state.pending, state.notificationsEnabled);
}

// The first four rows add flags to one input without clearing the earlier ones, and so show which
// state wins: away over busy, then phone DND over away.
void TestTrayState::iconAndToolTip_data()
{
    QTest::addColumn<TrayInput>("input");
    QTest::addColumn<TrayIcon>("icon");
    QTest::addColumn<QString>("toolTip");

    TrayInput in = loggedIn();
    QTest::newRow("online") << in << TrayIcon::Online << QStringLiteral("Vantory");
    in.busyChecked = true;
    QTest::newRow("busy") << in << TrayIcon::Busy << QStringLiteral("Vantory");
    in.awayChecked = true;
    QTest::newRow("away wins over busy") << in << TrayIcon::Away << QStringLiteral("Vantory");
    in.phoneDND = true;
    QTest::newRow("away with phone DND shows DND") << in << TrayIcon::DND << QStringLiteral("Vantory");

    in = loggedIn();
    in.dndChecked = true;
    QTest::newRow("do not disturb") << in << TrayIcon::DND << QStringLiteral("Vantory");

    in = loggedIn();
    in.chatDisconnected = true;
    // Do not disturb is set as well, to show that a lost chat connection takes precedence over it
    // in the icon.
    in.dndChecked = true;
    QTest::newRow("chat down, nothing pending")
        << in << TrayIcon::Offline << QStringLiteral("Vantory - Chat server disconnected");

    in = loggedIn();
    in.missed = 1;
    QTest::newRow("pending") << in << TrayIcon::Notification
                             << QStringLiteral("Vantory - There are pending notifications");
    // The missed call is still set. Pending notifications outrank the lost chat connection in the
    // icon, while the tooltip reports both, on separate lines.
    in.chatDisconnected = true;
    QTest::newRow("pending, chat down")
        << in << TrayIcon::Notification
        << QStringLiteral("Vantory - Chat server disconnected\nThere are pending notifications");

    in = loggedIn();
    in.loggedIn = false;
    in.missed = 3;
    // Being logged out overrides both the three missed calls and do not disturb, and the tooltip
    // does not mention the pending calls.
    in.dndChecked = true;
    QTest::newRow("logged out, whatever the counts")
        << in << TrayIcon::Offline << QStringLiteral("Vantory - Disconnected");

    in = loggedIn();
    in.agentRole = true;
    in.agentKnown = true;
    in.agentLoggedIn = true;
    // A paused agent gets the notification icon even with all counts at zero. The tooltip then has
    // no text about pending notifications, only the agent line below the name.
    in.agentPaused = true;
    QTest::newRow("paused agent, nothing pending")
        << in << TrayIcon::Notification << QStringLiteral("Vantory\nAgent paused.");
    // The paused flag stays true, so this row also shows that being logged off wins over being
    // paused in the tooltip.
    in.agentLoggedIn = false;
    in.missed = 1;
    QTest::newRow("logged-off agent, pending")
        << in << TrayIcon::Notification
        << QStringLiteral("Vantory - There are pending notifications\nAgent logged off.");
}

void TestTrayState::iconAndToolTip()
{
    QFETCH(TrayInput, input);
    QFETCH(TrayIcon, icon);
    QFETCH(QString, toolTip);

    const TrayState state = ComputeTrayState(input);
    QCOMPARE(state.icon, icon);
    QCOMPARE(state.toolTip, toolTip);
}

// One input is changed step by step through all the rows, so each row holds the flags of those
// before it unless it resets them.
void TestTrayState::agentEntries_data()
{
    QTest::addColumn<TrayInput>("input");
    QTest::addColumn<bool>("menuEnabled");
    QTest::addColumn<QString>("pauseText");
    QTest::addColumn<bool>("submenu");
    QTest::addColumn<bool>("pauseEnabled");

    TrayInput in = loggedIn();
    in.agentRole = true;
    in.agentKnown = true;
    in.agentLoggedIn = true;
    QTest::newRow("working agent, no reasons") << in << true << QStringLiteral("Pause") << false << true;
    in.pauseReasons = true;
    QTest::newRow("working agent with pause reasons") << in << true << QStringLiteral("Pause") << true << true;
    // The pause reasons are still set, yet the submenu goes away: a reason is picked when pausing,
    // not when ending a pause.
    in.agentPaused = true;
    QTest::newRow("paused agent") << in << true << QStringLiteral("Un-pause") << false << true;
    // The paused flag is still true but is ignored for an agent who is logged off: the text
    // returns to "Pause" with its submenu, and the entry is disabled.
    in.agentLoggedIn = false;
    QTest::newRow("logged-off agent") << in << true << QStringLiteral("Pause") << true << false;
    // Now the session itself is logged out, which disables the agent menu as a whole. The pause
    // entry on its own counts as enabled again, although the agent is still logged off.
    in.loggedIn = false;
    QTest::newRow("logged out") << in << false << QStringLiteral("Pause") << true << true;
}

void TestTrayState::agentEntries()
{
    QFETCH(TrayInput, input);
    QFETCH(bool, menuEnabled);
    QFETCH(QString, pauseText);
    QFETCH(bool, submenu);
    QFETCH(bool, pauseEnabled);

    const TrayState state = ComputeTrayState(input);
    QCOMPARE(state.agentMenuEnabled, menuEnabled);
    QCOMPARE(state.pauseText, pauseText);
    QCOMPARE(state.pauseSubmenu, submenu);
    QCOMPARE(state.pauseEnabled, pauseEnabled);
}

// Extension 201 occurs three times, with the room in between, so messages must be grouped by
// sender even when they are not adjacent. Four messages give a total of 4 but only two entries.
void TestTrayState::chatEntriesCountPerSender()
{
    TrayInput in = loggedIn();
    in.chatSenders =
        QStringList{QStringLiteral("201"), QStringLiteral("room-a"), QStringLiteral("201"), QStringLiteral("201")};
    // Taken from the list so that the count and the senders agree; the function receives them
    // separately.
    in.chat = in.chatSenders.size();
    const TrayState state = ComputeTrayState(in);
    QCOMPARE(state.total, 4);
    QCOMPARE(state.summary, QStringLiteral("4 unread messages"));
    // The order of the senders is not part of the behaviour.
    QCOMPARE(state.entries.size(), 2);
    // Looks for each entry anywhere in the list; together with the size check this rules out extra
    // entries without fixing their order.
    QVERIFY(state.entries.contains(entry(TrayMenuEntry::Chat, QStringLiteral("Ann Lee (3)"), QStringLiteral("201"))));
    QVERIFY(state.entries.contains(
        entry(TrayMenuEntry::Chat, QStringLiteral("Group Chat (1)"), QStringLiteral("room-a"))));
}

TAVELO_TEST_MAIN(TestTrayState)
#include "tst_traystate.moc"
