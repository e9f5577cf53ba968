// The chat-history window of a client logged in to the PBX simulator, over a
// generated history of day files, group-chat files and their index rows:
// the people and days it lists, the conversation it shows, the search with
// its ranks, filters and preview marks, the deletions, the index repair,
// the saving switch and the links it hands to the desktop.
#include "core/base/appdatabase.h"
#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/xmpp/chathistorystore.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/recordinglauncher.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/demologin.h"
#include "tests/ui/loginfixture.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/highlighter.h"
#include "ui/common/imageloader.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>

// std
#include <limits>
#include <memory>

using logintest::LoginFixture;

namespace {

// The simulator's address doubles as the name of the server's history folder and as the server
// value in the index rows. It must equal what GetServer() reports after the login, which
// initTestCase checks.
const QString kHost = QStringLiteral("127.0.0.1");
const QString kOtherHost = QStringLiteral("pbx.other.test");
// A day in seconds. The names of the day files are epoch seconds of a midnight, so stamps can be
// added and subtracted directly.
const qint64 kDay = 86400;

// Builds one line of a history file. Name and text go in as given, so the caller has to escape
// them. The direction picks the colour of the name, and the last two parameters let init() write a
// file with the earlier colours.
QString Record(const QString &time, const QString &name, const QString &text, bool incoming,
               const QString &theirs = QStringLiteral("#FF9226"), const QString &ours = QStringLiteral("#1588C9"))
{
    // All four values are filled in by a single call, so a percent sign with a digit in a message
    // is not taken for another place to fill.
    return QStringLiteral("<font color=#808080>%1 <font color=%2>%3: <font color=#000000>%4<br>\n")
        .arg(time, incoming ? theirs : ours, name, text);
}

} // namespace

class TestChatHistory final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void peopleFollowTheFoldersAndTheFilter_data();
    void peopleFollowTheFoldersAndTheFilter();
    void typingFiltersWithoutListingTheFoldersAgain();
    void openedFromTheMenuWithAFreshList();
    void noHistoryShowsTheNotice();
    void daysAndConversations();
    void selectPersonAndGroupChat();
    void searchRanksFiltersAndPreviews_data();
    void searchRanksFiltersAndPreviews();
    void searchDropsResultsOfVanishedFiles();
    void resultColumnsSortByTheirNumbers();
    void highlighterMarksAndAlwaysEnds_data();
    void highlighterMarksAndAlwaysEnds();
    void deletingDays_data();
    void deletingDays();
    void deletingTheWholeHistoryOfTheServer();
    void indexRepairDropsRowsOfVanishedFiles();
    void savingSwitch();
    void linksHandedToTheDesktop_data();
    void linksHandedToTheDesktop();

private:
    QString serverFolder() const { return ChatHistoryStore::ServerFolder(kHost); }
    // The path is the server's folder, the extension and the stamp, as in 101/<stamp>.gch.
    // ServerFolder() has to end with a slash, because the extension is appended directly.
    QString dayFile(const QString &ext, qint64 stamp) const
    {
        return serverFolder() + ext + QLatin1Char('/') + QString::number(stamp) + QStringLiteral(".gch");
    }
    // Opens for appending, so several messages with the same stamp end up in one file, in the
    // order of the calls. A failing QVERIFY in a helper only leaves the helper: the test is marked
    // as failed but its caller runs on.
    void write(const QString &path, const QString &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(content.toUtf8());
    }
    void addRow(qint64 file, const QString &data, qint64 ext, const QString &server = kHost)
    {
        QVERIFY(ChatHistoryStore::AddRow(appDatabase(), file, data, ext, server));
    }
    /// A message record in the file and its index row, as the chat tabs write them.
    void message(const QString &ext, qint64 stamp, const QString &name, const QString &text, bool incoming = true)
    {
        // The file gets the text escaped and the index row gets it raw, so the search sees "<b>"
        // as typed. Group-chat rows have 0 as their extension, since "muc" is no number.
        write(ext == QLatin1String("muc")
                  ? serverFolder() + QStringLiteral("muc/") + QString::number(stamp) + QStringLiteral(".gch")
                  : dayFile(ext, stamp),
              Record(QStringLiteral("10:00"), name, text.toHtmlEscaped(), incoming));
        addRow(stamp, text, ext == QLatin1String("muc") ? 0 : ext.toLongLong());
    }
    // Returns -1 when the query fails. A mistyped condition therefore cannot pass for "no rows
    // left" in the tests that expect 0.
    int rows(const QString &condition) const
    {
        QSqlQuery query(appDatabase());
        query.exec(QStringLiteral("SELECT COUNT(*) FROM chat_history WHERE ") + condition);
        return query.next() ? query.value(0).toInt() : -1;
    }
    QStringList people() const
    {
        QStringList texts;
        for (int i = 0; i < m_users->topLevelItemCount(); ++i)
            texts << m_users->topLevelItem(i)->text(0);
        return texts;
    }
    // Gives each result as "user|stamp|rank" in display order. The stamp comes from the user data
    // of the date column, because the column's text is not what the tests compare.
    QStringList results() const
    {
        QStringList texts;
        for (int i = 0; i < m_results->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = m_results->topLevelItem(i);
            texts << item->text(0) + QLatin1Char('|') + item->data(1, Qt::UserRole).toString() + QLatin1Char('|') +
                         item->text(2);
        }
        return texts;
    }
    // Needs exactly one person of that name in the list. Making the item current is what fills the
    // day list and shows the newest day, so callers can read both right afterwards.
    void selectPerson(const QString &name)
    {
        const QList<QTreeWidgetItem *> found = m_users->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        m_users->setCurrentItem(found.first());
    }
    // Finds a widget of the dialog by its object name and gives null if the name or the type does
    // not fit. A renamed widget therefore shows up here at run time, not when compiling.
    template<typename T>
    T *child(const char *name) const
    {
        return m_dialog->findChild<T *>(QString::fromLatin1(name));
    }

    // The simulator, the resolver and the secret store are declared before the fixture and the
    // dialog that depend on them, so they are destroyed after them.
    testkit::PbxSimulator m_sim;
    logintest::FakeSrvResolver m_resolver;
    MemorySecretStore m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
    std::unique_ptr<ChatHistoryDialog> m_dialog;
    testkit::MessageBoxDriver m_boxes;
    QTreeWidget *m_users = nullptr;
    QListWidget *m_days = nullptr;
    QTreeWidget *m_results = nullptr;
    qint64 m_today = 0;
    qint64 m_roomEarlier = 0;
    qint64 m_roomLater = 0;
};

void TestChatHistory::initTestCase()
{
    // The resolver is installed before anything can log in, so that looking up the demo domain is
    // answered by the fake and not by the network.
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    ImageLoader::getInstance()->LoadImages();
    QVERIFY(logintest::PrepareDemoLogin(m_sim, &m_secrets));
    m_fx = std::make_unique<LoginFixture>();
    m_dialog = std::make_unique<ChatHistoryDialog>();
    m_dialog->ConnectSignals();
    QCOMPARE(g_pChatHistoryWindow, m_dialog.get());
    m_users = child<QTreeWidget>("treeUsers");
    m_days = child<QListWidget>("listDate");
    m_results = child<QTreeWidget>("treeSearchResults");
    QVERIFY(m_users && m_days && m_results);

    // History made before this login is listed once the login completes.
    m_today = ChatHistoryStore::TodayMidnight();
    // Written before the login, to show that completing the login makes the dialog list its people
    // without a call of LoadUsers(). The record says "Zoë" but the list below expects "Zoë
    // O'Brien": the name comes from the server's directory, not from the file.
    write(dayFile(QStringLiteral("101"), m_today), Record("09:00", "Zoë", "before login", true));
    m_fx->mainWindow->show();
    QVERIFY(m_fx->TypeAndLogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->mainWindow->IsLoggedIn(), 20000);
    QCOMPARE(m_fx->server->GetServer(), kHost);
    QTRY_COMPARE(people(), QStringList{QStringLiteral("Zoë O'Brien")});
    QVERIFY(appDatabase().isOpen());
}

// Also runs when initTestCase has failed halfway, hence the test of m_fx before it is used. The
// dialog goes before the main window, and the static secret store is cleared before the member it
// points to is destroyed.
void TestChatHistory::cleanupTestCase()
{
    m_dialog.reset();
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_resolver.Release();
}

// Runs before each test and again before each data row, so every row starts from the same files,
// index rows and recents. Tests may delete what they like, but the counts they expect depend on
// what is written here.
void TestChatHistory::init()
{
    // An answer armed by a test that stopped early would otherwise press a button in the next one,
    // and its recorded texts would be counted there.
    m_boxes.disarm();
    m_boxes.clear();
    QDir(ChatHistoryStore::Root()).removeRecursively();
    QSqlQuery(appDatabase()).exec(QStringLiteral("DELETE FROM chat_history"));
    // The static flag and the menu action are set together, because savingSwitch() leaves saving
    // turned off.
    ChatHistoryDialog::bSaveChatHistory = true;
    m_dialog->saveHistoryAction()->setChecked(true);

    // Zoë (101): three days, the oldest written with the old colours.
    const QString zoe = QStringLiteral("Zoë O&#39;Brien");
    // Two records go into this file but just one index row follows. Zoë therefore has 1 + 2 + 3 =
    // 6 rows over her three days, the number the index repair test expects to keep.
    write(dayFile("101", m_today - 2 * kDay),
          Record("08:00", zoe, "old colours", true, "#0000FF", "#00AE57") +
              Record("08:01", "Łukasz", "blue answer", false, "#0000FF", "#00AE57"));
    addRow(m_today - 2 * kDay, QStringLiteral("old colours"), 101);
    message("101", m_today - kDay, zoe, QStringLiteral("hello from yesterday"));
    message("101", m_today - kDay, zoe, QStringLiteral("the budget is late"));
    message("101", m_today, zoe, QStringLiteral("hello today"));
    message("101", m_today, zoe, QStringLiteral("help me with the budget"));
    // Tags typed as text. They are escaped in the file, so the conversation must show them as
    // letters and not draw the word in bold.
    message("101", m_today, zoe, QStringLiteral("Hello? <b>bold</b>"));
    // Łukasz Ødegård (102): a folder without history files.
    write(serverFolder() + QStringLiteral("102/notes.txt"), QStringLiteral("not history"));
    // José (103): one day forty days ago.
    message("103", m_today - 40 * kDay, QStringLiteral("José"), QStringLiteral("budget meeting in forty days"));
    // The own extension and an extension not in the directory are never listed.
    message("100", m_today, QStringLiteral("me"), QStringLiteral("note to self hello"));
    // Both extensions have files and index rows. They are missing from the list of people, yet the
    // search over everybody finds them.
    message("999", m_today, QStringLiteral("999"), QStringLiteral("hello from a stranger"));
    // Two group-chat tabs.
    m_roomEarlier = m_today - kDay + 3600;
    // Unlike the day files, group-chat files have stamps within a day: these two lie one hour into
    // yesterday and two hours into today. The later one counts as the newest group chat.
    m_roomLater = m_today + 7200;
    message("muc", m_roomEarlier, QStringLiteral("101"), QStringLiteral("room meeting"));
    message("muc", m_roomLater, QStringLiteral("107"), QStringLiteral("hello room"));
    // Another server's history.
    write(ChatHistoryStore::ServerFolder(kOtherHost) + QStringLiteral("101/") + QString::number(m_today) +
              QStringLiteral(".gch"),
          Record("10:00", "Zoë", "hello elsewhere", true));
    // Has the same extension and stamp as Zoë's file of today, so that nothing but the server
    // tells the two rows apart. A deletion that left the server out of its condition would take
    // this row too.
    addRow(m_today, QStringLiteral("hello elsewhere"), 101, kOtherHost);

    // Recent messages are kept in the settings, apart from the files. Having them for two people
    // shows whether a deletion clears those of the right person.
    SetProfileSettingsValue(QStringLiteral("history"), QStringList{QStringLiteral("x|10:00|0")},
                            QStringLiteral("chat/recents/101"));
    SetProfileSettingsValue(QStringLiteral("history"), QStringList{QStringLiteral("y|10:00|0")},
                            QStringLiteral("chat/recents/103"));
    child<QTabWidget>("tabWidget")->setCurrentIndex(0);
    child<QLineEdit>("txtSearch")->clear();
    child<QComboBox>("cboDate")->setCurrentIndex(0);
    // Comes last, because it lists the folders once and everything written above has to be there
    // by then.
    m_dialog->LoadUsers(true);
}

void TestChatHistory::peopleFollowTheFoldersAndTheFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    const QString jose = QStringLiteral("José Fernández");
    const QString zoe = QStringLiteral("Zoë O'Brien");
    const QString room = QStringLiteral("Group Chat");
    QTest::newRow("no filter") << QString() << QStringList{jose, zoe, room};
    QTest::newRow("lower case finds any case") << QStringLiteral("o'brien") << QStringList{zoe};
    QTest::newRow("upper case") << QStringLiteral("FERN") << QStringList{jose};
    QTest::newRow("common letters") << QStringLiteral("o") << QStringList{jose, zoe, room};
    QTest::newRow("group chat by its name") << QStringLiteral("chat") << QStringList{room};
    QTest::newRow("nobody") << QStringLiteral("xyz") << QStringList{};
    // The own extension (100) and one not in the directory (999) have files too.
    QTest::newRow("own name") << QStringLiteral("Nguy") << QStringList{};
}

void TestChatHistory::peopleFollowTheFoldersAndTheFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    auto *field = child<QLineEdit>("txtSearchUser");
    auto *persons = child<QComboBox>("cboSearchUser");
    QStringList entries;
    for (int i = 0; i < persons->count(); ++i)
        entries << persons->itemText(i) + QLatin1Char('=') + persons->itemData(i).toString();
    // The entries carry the extension as their data, "muc" for group chat and nothing for all
    // users. Here group chat comes before the people, while the list on the left has it last.
    QCOMPARE(entries, (QStringList{"All users=", "Group Chat=muc", "José Fernández (103)=103",
                                   "Zoë O'Brien (101)=101"}));
    // isVisibleTo() asks whether the label would show if the dialog did. isVisible() would be
    // false for every child as long as the dialog has not been opened.
    QVERIFY(!child<QLabel>("lblNoConversations")->isVisibleTo(m_dialog.get()));

    QTest::keyClicks(field, filter);
    // The list follows 200 ms after the last key.
    QTRY_COMPARE(people(), expected);
    // After filtering, the first remaining person is made current, so that the conversation shown
    // belongs to somebody still in the list.
    if (!expected.isEmpty())
        QCOMPARE(m_users->currentItem()->text(0), expected.first());
    // Escape brings everybody back and leaves the field empty.
    QTest::keyClick(field, Qt::Key_Escape);
    // Read without waiting: Escape clears the field and restores the list at once, not after the
    // delay that follows typing.
    QVERIFY(field->text().isEmpty());
    QCOMPARE(people().size(), 3);
}

void TestChatHistory::typingFiltersWithoutListingTheFoldersAgain()
{
    // History that appears after the window listed the folders (Maria, 104)
    // is not found by typing, only by the next reset (a log-in, opening the
    // window, selecting a person).
    message("104", m_today, QStringLiteral("Maria"), QStringLiteral("new history"));
    // "ar" occurs in Maria's name and in none of the three listed. An empty list therefore shows
    // both that the filter has run and that her new folder was not read.
    QTest::keyClicks(child<QLineEdit>("txtSearchUser"), QStringLiteral("ar"));
    QTRY_COMPARE(people(), QStringList{});
    // Waits longer than the 200 ms delay, so that a second update, if one were pending, would have
    // changed the list by the next check.
    QTest::qWait(300);
    QCOMPARE(people(), QStringList{});
    m_dialog->LoadUsers(true);
    QCOMPARE(people(), (QStringList{"José Fernández", "Maria Lefèvre", "Zoë O'Brien", "Group Chat"}));
}

void TestChatHistory::openedFromTheMenuWithAFreshList()
{
    message("104", m_today, QStringLiteral("Maria"), QStringLiteral("new history"));
    QAction *menu = m_fx->mainWindow->findChild<QAction *>(QStringLiteral("actionChatHistory"));
    QVERIFY(menu);
    // Nothing here calls LoadUsers(), so Maria can appear only if opening the window through the
    // menu lists the folders anew.
    menu->trigger();
    QVERIFY(m_dialog->isVisible());
    QVERIFY(people().contains(QStringLiteral("Maria Lefèvre")));
    m_dialog->close();
    QVERIFY(!m_dialog->isVisible());
}

void TestChatHistory::noHistoryShowsTheNotice()
{
    QDir(ChatHistoryStore::Root()).removeRecursively();
    m_dialog->LoadUsers(true);
    QVERIFY(people().isEmpty());
    QVERIFY(child<QLabel>("lblNoConversations")->isVisibleTo(m_dialog.get()));
    QVERIFY(!child<QTabWidget>("tabWidget")->isVisibleTo(m_dialog.get()));
    // The remaining entry is "All users". Days, conversation and name must be empty or hidden as
    // well, or they would go on showing somebody whose history is gone.
    QCOMPARE(child<QComboBox>("cboSearchUser")->count(), 1);
    QCOMPARE(m_days->count(), 0);
    QVERIFY(child<QTextBrowser>("txtHistory")->toPlainText().isEmpty());
    QVERIFY(!child<QLabel>("lblName")->isVisibleTo(m_dialog.get()));
}

void TestChatHistory::daysAndConversations()
{
    auto *view = child<QTextBrowser>("txtHistory");
    // Selecting in the list also sets the person filter of the search and the name above the
    // conversation, which the next two checks read.
    selectPerson(QStringLiteral("Zoë O'Brien"));
    QCOMPARE(child<QComboBox>("cboSearchUser")->currentData().toString(), QStringLiteral("101"));
    QCOMPARE(child<QLabel>("lblName")->text(), QStringLiteral("Zoë O'Brien"));
    // Oldest first, the newest current and shown; the date of the stamp.
    QCOMPARE(m_days->count(), 3);
    QCOMPARE(m_days->currentRow(), 2);
    QCOMPARE(m_days->item(2)->text(),
             QLocale::system().toString(QDate::currentDate(), QStringLiteral("dddd dd. MMMM yyyy")));
    // The full path of the file is the item's data. The tests for group chats and deletions rely
    // on it to tell which file a row stands for.
    QCOMPARE(m_days->item(0)->data(Qt::UserRole).toString(), dayFile("101", m_today - 2 * kDay));
    QString text = view->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Hello? <b>bold</b>")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("yesterday")));
    // A single day is shown without its date as a heading. The heading appears once several days
    // are shown together, as checked below.
    QVERIFY(!text.contains(m_days->item(2)->text()));

    // Two days: each under its bold date; the old colours become the new ones.
    m_days->item(0)->setSelected(true);
    // Selecting a second item adds to the selection, since the newest day is still selected. The
    // view then holds both files, today's first.
    text = view->toPlainText();
    QVERIFY(text.contains(m_days->item(0)->text()) && text.contains(m_days->item(2)->text()));
    // In the order of selection: the newest was selected first.
    QVERIFY(text.indexOf(QStringLiteral("old colours")) > text.indexOf(QStringLiteral("hello today")));
    // Lowered first, so that the check does not depend on how toHtml() spells the colours. The
    // file keeps its old colours on disk, and only the shown text has them replaced.
    const QString html = view->toHtml().toLower();
    QVERIFY(!html.contains(QStringLiteral("#0000ff")) && !html.contains(QStringLiteral("#00ae57")));
    QVERIFY(html.contains(QStringLiteral("#ff9226")) && html.contains(QStringLiteral("#1588c9")));

    // A day whose file went away meanwhile says so in the view.
    QVERIFY(QFile::remove(dayFile("101", m_today - kDay)));
    m_days->clearSelection();
    m_days->item(1)->setSelected(true);
    QCOMPARE(view->toPlainText(),
             QStringLiteral("Could not open chat history file: %1").arg(dayFile("101", m_today - kDay)));
}

void TestChatHistory::selectPersonAndGroupChat()
{
    auto *tabs = child<QTabWidget>("tabWidget");
    // Without history: false, but the window is on MESSAGES with a fresh list.
    QVERIFY(!m_dialog->SelectUser(QStringLiteral("102")));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(people().size(), 3);
    // Back to the first tab, so that the next call has to switch tabs itself for the check to
    // pass.
    tabs->setCurrentIndex(0);
    QVERIFY(m_dialog->SelectUser(QStringLiteral("101")));
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(m_users->selectedItems().size(), 1);
    QCOMPARE(m_users->selectedItems().first()->text(0), QStringLiteral("Zoë O'Brien"));
    QCOMPARE(m_days->currentRow(), 2);

    // A group-chat tab's own file, or the newest one when its file is gone.
    QVERIFY(m_dialog->SelectMUC(QString::number(m_roomEarlier)));
    QCOMPARE(m_users->selectedItems().first()->text(0), QStringLiteral("Group Chat"));
    QCOMPARE(m_days->currentItem()->data(Qt::UserRole).toString(),
             serverFolder() + QStringLiteral("muc/%1.gch").arg(m_roomEarlier));
    QVERIFY(child<QTextBrowser>("txtHistory")->toPlainText().contains(QStringLiteral("room meeting")));
    // No file has this stamp, yet the call succeeds and falls back to the newest group chat, row 1
    // of the two.
    QVERIFY(m_dialog->SelectMUC(QStringLiteral("1234567890")));
    QCOMPARE(m_days->currentRow(), 1);
    QVERIFY(child<QTextBrowser>("txtHistory")->toPlainText().contains(QStringLiteral("hello room")));

    // Without group-chat files there is no group-chat entry.
    QVERIFY(QDir(serverFolder() + QStringLiteral("muc")).removeRecursively());
    // The stamp was valid until the folder was removed. Without a group-chat entry in the list
    // there is nothing to fall back to, so the result is false.
    QVERIFY(!m_dialog->SelectMUC(QString::number(m_roomLater)));
}

void TestChatHistory::searchRanksFiltersAndPreviews_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("person"); // data of the person filter; empty: all
    QTest::addColumn<int>("date");
    QTest::addColumn<QStringList>("expected"); // "user|stamp|rank", newest first
    QTest::addColumn<QString>("label");
    const qint64 d = ChatHistoryStore::TodayMidnight();
    // A rank of 0 stands for "not compared" and is used where several files have the same number
    // of matches and their order is open.
    auto row = [](const QString &user, qint64 stamp, int rank) {
        return QStringLiteral("%1|%2|%3").arg(user).arg(stamp).arg(rank);
    };
    const QString zoe = QStringLiteral("Zoë O'Brien");
    const QString room = QStringLiteral("Group Chat");
    // "hel": today 101 (3), stranger 999 (1), own 100 (1), rooms later (1), 101 yesterday (1).
    QTest::newRow("prefix over everybody")
        << "hel" << QString() << 0
        << QStringList{row(room, d + 7200, 0), row(zoe, d, 1), row("Unknown", d, 0), row("Łukasz Nguyễn", d, 0),
                       row(zoe, d - kDay, 0)}
        << "Search results: 5";
    // Either word counts, and the matches in a file are added up. Yesterday has "yesterday" and
    // "budget" in two messages and gets rank 1, while today has one "budget" and gets rank 2. The
    // list still goes by date, so rank 2 comes first.
    QTest::newRow("two words, one person")
        << "budget yesterday" << "101" << 0 << QStringList{row(zoe, d, 2), row(zoe, d - kDay, 1)}
        << "Search results: 2";
    QTest::newRow("group chat only") << "hel meet" << "muc" << 0
                                     << QStringList{row(room, d + 7200, 0), row(room, d - kDay + 3600, 0)}
                                     << "Search results: 2";
    // The date filter sets the earliest day and has no upper end, so "yesterday" includes today as
    // well.
    QTest::newRow("yesterday reaches today") << "budget" << QString() << 1
                                             << QStringList{row(zoe, d, 0), row(zoe, d - kDay, 0)}
                                             << "Search results: 2";
    QTest::newRow("last month leaves forty days out")
        << "budget" << QString() << 3 << QStringList{row(zoe, d, 0), row(zoe, d - kDay, 0)} << "Search results: 2";
    QTest::newRow("last 6 months") << "budget" << QString() << 4
                                   << QStringList{row(zoe, d, 0), row(zoe, d - kDay, 0),
                                                  row("José Fernández", d - 40 * kDay, 0)}
                                   << "Search results: 3";
    // Words match from their beginning: "hel" finds "help", but "elp" does not.
    QTest::newRow("inside a word is no match") << "elp" << QString() << 0 << QStringList{} << "No results found";
    QTest::newRow("other server is not searched") << "elsewhere" << QString() << 0 << QStringList{}
                                                  << "No results found";
    // The quote is left open in the search expression and SQLite rejects it. The label then
    // reports an error, which is told apart from finding nothing.
    QTest::newRow("unparsable word") << "say\"" << QString() << 0 << QStringList{} << "SQLite error.";
}

void TestChatHistory::searchRanksFiltersAndPreviews()
{
    QFETCH(QString, text);
    QFETCH(QString, person);
    QFETCH(int, date);
    QFETCH(QStringList, expected);
    QFETCH(QString, label);
    auto *persons = child<QComboBox>("cboSearchUser");
    persons->setCurrentIndex(person.isEmpty() ? 0 : persons->findData(person));
    child<QComboBox>("cboDate")->setCurrentIndex(date);
    auto *field = child<QLineEdit>("txtSearch");
    field->setText(text);
    // The Return key starts the search, and the label is read right after it, so the search has to
    // be finished when the key event returns.
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(child<QLabel>("lblSearchResults")->text(), label);
    // The label carries a style of its own just when there is nothing to list, for no matches as
    // well as for an error.
    QCOMPARE(child<QLabel>("lblSearchResults")->styleSheet().isEmpty(), !expected.isEmpty());
    // Rank 0 in the table stands for "any rank": equal counts may come in
    // either order, and so may equal dates; the list shows the newest first.
    QStringList got = results();
    QCOMPARE(got.size(), expected.size());
    QStringList ranks;
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int i = 0; i < got.size(); ++i) {
        // The ranks are collected before the loop overwrites the open ones with 0, since the check
        // at the end needs the real values.
        ranks << got[i].section(QLatin1Char('|'), 2);
        const qint64 stamp = got[i].section(QLatin1Char('|'), 1, 1).toLongLong();
        QVERIFY(stamp <= previous);
        previous = stamp;
        // If the table lists this user and stamp with rank 0, the rank found is replaced by 0 too.
        // Where the table names a real rank, it stays and has to match.
        if (expected.contains(got[i].section(QLatin1Char('|'), 0, 1) + QStringLiteral("|0")))
            got[i] = got[i].section(QLatin1Char('|'), 0, 1) + QStringLiteral("|0");
    }
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
    // Each number from 1 to the count must occur among equally many ranks, so there is no gap and
    // no rank given twice.
    for (int i = 0; i < ranks.size(); ++i)
        QVERIFY(ranks.contains(QString::number(i + 1)));
    // The newest result is previewed, its words marked.
    auto *preview = child<QTextBrowser>("txtSearchView");
    if (expected.isEmpty()) {
        QVERIFY(preview->toPlainText().isEmpty());
        return;
    }
    QCOMPARE(m_results->currentItem(), m_results->topLevelItem(0));
    // The highlighter puts its marks into the layout of each block and not into the document's
    // text or HTML, so they have to be counted there.
    int marked = 0;
    for (QTextBlock block = preview->document()->begin(); block.isValid(); block = block.next())
        marked += block.layout()->formats().size();
    QVERIFY2(marked > 0, qPrintable(preview->toPlainText()));
}

void TestChatHistory::searchDropsResultsOfVanishedFiles()
{
    // Removes the file but leaves its three index rows, of which one matches "budget". The search
    // thus comes upon a row whose file is missing.
    QVERIFY(QFile::remove(dayFile("101", m_today)));
    m_boxes.pressAlways(QStringLiteral("OK"));
    child<QLineEdit>("txtSearch")->setText(QStringLiteral("budget"));
    QMetaObject::invokeMethod(m_dialog.get(), "onSearch");
    // Comparing the whole list also shows that the question came once and not for each missing
    // row.
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral(
                                  "Some of the indexed files have been removed. Application will now update index file.")});
    // The gone file takes no rank (one match in each file: the ranks are 1
    // and 2 in either order); its rows (of that file only) are gone.
    QStringList got = results();
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].section(QLatin1Char('|'), 0, 1), QStringLiteral("Zoë O'Brien|%1").arg(m_today - kDay));
    QCOMPARE(got[1].section(QLatin1Char('|'), 0, 1), QStringLiteral("José Fernández|%1").arg(m_today - 40 * kDay));
    QStringList ranks{got[0].section(QLatin1Char('|'), 2), got[1].section(QLatin1Char('|'), 2)};
    ranks.sort();
    QCOMPARE(ranks, (QStringList{"1", "2"}));
    QCOMPARE(rows(QStringLiteral("ext = 101 AND file = %1 AND server = '%2'").arg(m_today).arg(kHost)), 0);
    // Rows of the same person on another day must survive, and so must the row of the other server
    // with the same extension and stamp.
    QCOMPARE(rows(QStringLiteral("ext = 101 AND file = %1").arg(m_today - kDay)), 2);
    QCOMPARE(rows(QStringLiteral("server = '%1'").arg(kOtherHost)), 1);
}

void TestChatHistory::resultColumnsSortByTheirNumbers()
{
    // Twelve days of José with 12, 11, ... 1 matching messages.
    for (int i = 0; i < 12; ++i) {
        // Day i gets i + 1 messages and lies 100 + 30 * i days back. The oldest, 430 days ago, has
        // 12 matches and therefore rank 1.
        for (int n = 0; n <= i; ++n)
            message("103", m_today - (100 + 30 * i) * kDay, QStringLiteral("José"), QStringLiteral("ranked word"));
    }
    child<QLineEdit>("txtSearch")->setText(QStringLiteral("ranked"));
    QMetaObject::invokeMethod(m_dialog.get(), "onSearch");
    QCOMPARE(m_results->topLevelItemCount(), 12);
    // Twelve results are needed to tell the orders apart: sorted as text, "10" would come before
    // "2".
    m_results->sortByColumn(2, Qt::AscendingOrder);
    QStringList ranks;
    for (int i = 0; i < 12; ++i)
        ranks << m_results->topLevelItem(i)->text(2);
    QCOMPARE(ranks, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    // The most matches are the oldest here: rank 1 is the last day by date.
    m_results->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(m_results->topLevelItem(0)->text(2), QStringLiteral("1"));
    // The dates are compared by their stamps. Sorted by the text shown, which starts with the day,
    // they would not come out in order of time.
    for (int i = 1; i < 12; ++i)
        QVERIFY(m_results->topLevelItem(i - 1)->data(1, Qt::UserRole).toULongLong() <
                m_results->topLevelItem(i)->data(1, Qt::UserRole).toULongLong());
}

void TestChatHistory::highlighterMarksAndAlwaysEnds_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marks"); // "start+length" of the marked spans
    // Marking is looser than searching: it also hits inside a word and ignores case. "Othello" has
    // "hel" at 2, and "HELP" starts at 8.
    QTest::newRow("word inside longer words, any case") << QStringList{"hel"} << "Othello HELP" << "2+3 8+3";
    QTest::newRow("two words") << QStringList{"ab", "cd"} << "xabycd" << "1+2 4+2";
    // The words are used as patterns, and this one also matches nothing at all, for instance at 0.
    // Such empty matches give no mark, but the search has to move on past them or it would stay in
    // place for ever.
    QTest::newRow("star may match nothing") << QStringList{"a*"} << "banana" << "1+1 3+1 5+1";
    QTest::newRow("empty alternative") << QStringList{"x|"} << "abc" << "";
    QTest::newRow("anchor only") << QStringList{"^"} << "abc" << "";
    QTest::newRow("look-ahead") << QStringList{"(?=b)"} << "abab" << "";
    // The "c" at position 2 is marked. After it the pattern matches once more, empty, at the very
    // end, which must end the loop without a second mark.
    QTest::newRow("empty match at the end") << QStringList{"c?$"} << "abc" << "2+1";
    QTest::newRow("invalid pattern") << QStringList{"["} << "a[b" << "";
    QTest::newRow("no words") << QStringList{} << "abc" << "";
}

void TestChatHistory::highlighterMarksAndAlwaysEnds()
{
    QFETCH(QStringList, words);
    QFETCH(QString, text);
    QFETCH(QString, marks);
    QTextDocument document;
    Highlighter highlighter(&document);
    highlighter.SetKeywords(words);
    // The text is set after the words, and rehighlight() then goes over it again. Marks must not
    // pile up through the second pass, since the spans are compared as a complete list.
    document.setPlainText(text);
    highlighter.rehighlight();
    QStringList spans;
    for (const QTextLayout::FormatRange &range : document.firstBlock().layout()->formats()) {
        spans << QStringLiteral("%1+%2").arg(range.start).arg(range.length);
        QCOMPARE(range.format.fontWeight(), 75);
        QCOMPARE(range.format.background().color(), QColor(0x15, 0x88, 0xC9));
    }
    QCOMPARE(spans.join(QLatin1Char(' ')), marks);
}

void TestChatHistory::deletingDays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("selected"); // rows of Zoë's days
    QTest::addColumn<int>("daysLeft");
    QTest::addColumn<bool>("recentsKept");
    // The recent messages of a person are cleared when the newest day goes and kept when an older
    // one does. The last row uses mode 1, which deletes all days although just one is selected.
    QTest::newRow("an older day") << 0 << QList<int>{0} << 2 << true;
    QTest::newRow("the newest day") << 0 << QList<int>{1, 2} << 1 << false;
    QTest::newRow("all days of the person") << 1 << QList<int>{0} << 0 << false;
}

void TestChatHistory::deletingDays()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, selected);
    QFETCH(int, daysLeft);
    QFETCH(bool, recentsKept);
    selectPerson(QStringLiteral("Zoë O'Brien"));
    QStringList files;
    // The paths are noted before anything is deleted, because the items that hold them disappear
    // with the days.
    for (int i = 0; i < m_days->count(); ++i)
        files << m_days->item(i)->data(Qt::UserRole).toString();
    m_days->clearSelection();
    for (int row : selected)
        m_days->item(row)->setSelected(true);
    QAction action;
    // The mode travels in the data of the action, so OnDelete has to be reached through a
    // triggered action and cannot simply be called.
    action.setData(mode);
    connect(&action, &QAction::triggered, m_dialog.get(), &ChatHistoryDialog::OnDelete);

    // No: nothing changes.
    m_boxes.pressOnce(QStringLiteral("No"));
    action.trigger();
    QCOMPARE(m_boxes.count(), 1);
    QCOMPARE(m_days->count(), 3);
    m_boxes.pressOnce(QStringLiteral("Yes"));
    action.trigger();
    QCOMPARE(m_boxes.texts().last(),
             mode == 1 ? QStringLiteral("Are you sure you want to delete all chat conversations for the current contact?")
                       : QStringLiteral("Are you sure you want to delete the selected chat conversations?"));
    QCOMPARE(m_boxes.count(), 2);

    const QList<int> gone = mode == 1 ? QList<int>{0, 1, 2} : selected;
    for (int i = 0; i < files.size(); ++i) {
        // The name of the file without its ending is the stamp of its index rows. File and rows
        // have to go together: a row without its file would make the next search ask to update the
        // index.
        const qint64 stamp = QFileInfo(files[i]).completeBaseName().toLongLong();
        QCOMPARE(QFileInfo::exists(files[i]), !gone.contains(i));
        QCOMPARE(rows(QStringLiteral("ext = 101 AND server = '%1' AND file = %2").arg(kHost).arg(stamp)) == 0,
                 gone.contains(i));
    }
    QCOMPARE(rows(QStringLiteral("ext = 103")), 1);
    QCOMPARE(rows(QStringLiteral("server = '%1'").arg(kOtherHost)), 1);
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("history"), QStringList(), QStringLiteral("chat/recents/101"))
                 .toStringList()
                 .isEmpty(),
             !recentsKept);
    QVERIFY(!GetProfileSettingsValue(QStringLiteral("history"), QStringList(), QStringLiteral("chat/recents/103"))
                 .toStringList()
                 .isEmpty());
    if (daysLeft > 0) {
        // The list of days is filled again after the deletion and its first day is made current.
        // As long as one day is left, the person stays listed.
        QCOMPARE(m_days->count(), daysLeft);
        QCOMPARE(m_days->currentRow(), 0);
        QCOMPARE(people().size(), 3);
    } else {
        // The person is gone from the list.
        QCOMPARE(people(), (QStringList{"José Fernández", "Group Chat"}));
    }
}

void TestChatHistory::deletingTheWholeHistoryOfTheServer()
{
    // A link in a person folder pointing outside must not take the target with it.
    QTemporaryDir outside;
    QFile target(outside.path() + QStringLiteral("/keep.txt"));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    // Deleting a folder with everything below it could follow this link. The link itself has to
    // go, while the file behind it has to stay.
    QVERIFY(QFile::link(outside.path(), serverFolder() + QStringLiteral("101/link")));

    m_boxes.pressOnce(QStringLiteral("No"));
    m_dialog->OnDeleteHistory();
    QVERIFY(QFileInfo::exists(dayFile("101", m_today)));

    m_boxes.pressOnce(QStringLiteral("Yes"));
    m_dialog->OnDeleteHistory();
    QCOMPARE(m_boxes.texts().last(),
             QStringLiteral("Are you sure you want to delete all chat conversations for all contacts?"));
    QCOMPARE(m_boxes.count(), 2);
    // The person and group-chat folders stay, empty.
    for (const QString &name : {"101", "102", "103", "100", "999", "muc"}) {
        QDir folder(serverFolder() + name);
        QVERIFY2(folder.exists(), qPrintable(name));
        // Hidden entries are asked for too, so that a leftover file with a leading dot, or the
        // link, would be noticed. Files that are not history, such as notes.txt of 102, are
        // deleted as well.
        QVERIFY2(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(), qPrintable(name));
    }
    QVERIFY(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
    QCOMPARE(rows(QStringLiteral("server = '%1'").arg(kHost)), 0);
    QCOMPARE(rows(QStringLiteral("server = '%1'").arg(kOtherHost)), 1);
    QVERIFY(QFileInfo::exists(ChatHistoryStore::ServerFolder(kOtherHost) + QStringLiteral("101/") +
                              QString::number(m_today) + QStringLiteral(".gch")));
    QVERIFY(GetProfileSettingsValue(QStringLiteral("history"), QStringList(), QStringLiteral("chat/recents/103"))
                .toStringList()
                .isEmpty());
    // The folders still exist, but a folder without history files lists nobody, so the window
    // shows its notice.
    QVERIFY(people().isEmpty());
    QVERIFY(child<QLabel>("lblNoConversations")->isVisibleTo(m_dialog.get()));
}

void TestChatHistory::indexRepairDropsRowsOfVanishedFiles()
{
    // A single file goes here and a whole folder in the next line, while their index rows stay.
    // The update has to notice both.
    QVERIFY(QFile::remove(dayFile("103", m_today - 40 * kDay)));
    QVERIFY(QDir(serverFolder() + QStringLiteral("muc")).removeRecursively());
    m_boxes.pressAlways(QStringLiteral("OK"));
    m_dialog->OnUpdateSearchIndex();
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Database search index updated successfully.")});
    QCOMPARE(rows(QStringLiteral("ext = 103")), 0);
    QCOMPARE(rows(QStringLiteral("ext = 0")), 0);
    // All of Zoë's rows, 1 + 2 + 3 over three days, are kept because their files exist.
    QCOMPARE(rows(QStringLiteral("ext = 101 AND server = '%1'").arg(kHost)), 6);
    QCOMPARE(rows(QStringLiteral("server = '%1'").arg(kOtherHost)), 1);
}

void TestChatHistory::savingSwitch()
{
    QAction *save = m_dialog->saveHistoryAction();
    QVERIFY(save->isChecked());
    m_boxes.pressOnce(QStringLiteral("No"));
    // Turning the switch off stores it first and then asks about the existing history. Answering
    // No leaves the files, but saving stays off.
    save->trigger();
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("The chat history saving has been disabled. Do you also want "
                                                         "to delete all chat conversations for all contacts?")});
    QVERIFY(!ChatHistoryDialog::bSaveChatHistory);
    QCOMPARE(GetSettingsValue(QStringLiteral("save_chat_history")).toInt(), 0);
    QVERIFY(QFileInfo::exists(dayFile("101", m_today)));
    // On again: no question, saving at once.
    save->trigger();
    // The count is still the one from turning it off, so turning it on has asked nothing.
    QCOMPARE(m_boxes.count(), 1);
    QVERIFY(ChatHistoryDialog::bSaveChatHistory);
    QCOMPARE(GetSettingsValue(QStringLiteral("save_chat_history")).toInt(), 1);
    // A new window reads the stored switch.
    m_boxes.pressOnce(QStringLiteral("No"));
    // Turned off once more, so that the new window below has a stored value of 0 to read and its
    // unchecked action is a real result.
    save->trigger();
    QCOMPARE(m_boxes.count(), 2);
    {
        ChatHistoryDialog other;
        QVERIFY(!other.saveHistoryAction()->isChecked());
    }
    // The second window is gone by now, and the global has to point to the window the other tests
    // work with, not to a destroyed one.
    g_pChatHistoryWindow = m_dialog.get();
}

void TestChatHistory::linksHandedToTheDesktop_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    QTest::newRow("web page") << "https://example.com/a?b=c" << true;
    QTest::newRow("mail") << "mailto:zoe@example.com" << true;
    // A local file is opened when it lies in the download folder. The next row has a file directly
    // in the home folder, which must not be handed on.
    QTest::newRow("received file") << QUrl::fromLocalFile(downloads + "/report.pdf").toString() << true;
    QTest::newRow("file elsewhere") << QUrl::fromLocalFile(QDir::homePath() + "/.profile").toString() << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("other scheme") << "tavelo://call/100" << false;
}

void TestChatHistory::linksHandedToTheDesktop()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Downloads"));
    // Both files are created, so that a link which is not opened was turned down because of its
    // place and not because the file is missing.
    for (const QString &path : {QDir::homePath() + "/Downloads/report.pdf", QDir::homePath() + "/.profile"}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The record as a chat tab writes it, clicked in the conversation view.
    write(dayFile("103", m_today), Record("11:00", "José", QStringLiteral("<a href=\"%1\">link</a>").arg(link), true));
    testkit::RecordingLauncher launcher;
    // The day file was written after init() had listed the folders. It has today's stamp, so
    // selecting José shows it as his newest day.
    m_dialog->LoadUsers(true);
    selectPerson(QStringLiteral("José Fernández"));
    auto *view = child<QTextBrowser>("txtHistory");
    QVERIFY(view->toPlainText().contains(QStringLiteral("José: link")));
    // Sends the view's own signal instead of clicking with the mouse, which would need the
    // position of the link in the laid-out text.
    emit view->anchorClicked(QUrl(link));
    if (opened) {
        QTRY_COMPARE(launcher.calls().size(), 1);
        // The launcher gets the address in its encoded form as a single argument, so characters
        // outside ASCII or blanks in it cannot split it.
        QCOMPARE(launcher.calls().first().arguments, QStringList{QString::fromLatin1(QUrl(link).toEncoded())});
    } else {
        // Opened links may arrive with a delay, so the test waits a moment before it takes the
        // empty list as proof that nothing was launched.
        QTest::qWait(100);
        QCOMPARE(launcher.calls().size(), 0);
    }
}

TAVELO_TEST_MAIN(TestChatHistory)

#include "tst_chathistory.moc"
