// Group chat of a logged-in client against a real prosody and its group-chat
// service, with two colleagues (101 and 107, chat engines of their own): the
// module window's drops, departments and Start; the room made with the
// service's defaults, joined by the invited colleague; the tab's participant
// rows, the user's own standing, kick and ban; invitations by drag and drop;
// the add-users and conference choosers; and status lines from other people
// kept as text on the page and in the history file.
#include "core/base/appdatabase.h"
#include "core/base/globals.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/chatfixture.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/mucframe.h"
#include "ui/chat/mucmoduledialog.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelowebview.h"
#include "ui/modules/addusersdialog.h"
#include "ui/modules/selectconferencedialog.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>

// std
#include <memory>

using chattest::ChatFixture;
using chattest::RunInPage;
using testkit::MessageBoxDriver;
using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kOwnName = QStringLiteral("Łukasz Nguyễn");
const QString kZoe = QStringLiteral("101");
const QString kZoeName = QStringLiteral("Zoë O'Brien");
const QString kEmma = QStringLiteral("107");
const QString kEmmaName = QStringLiteral("Emma Popescu");

QString ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The demo company with departments for the module window: the user alone
/// in Board, Zoë online in Sales beside offline colleagues, and nobody online
/// in Support (Emma moves to a department the chooser does not offer).
QString WriteCompany(const QString &folder)
{
    const QMap<QString, QString> moves{{QStringLiteral("100"), QStringLiteral("Board")},
                                       {kZoe, QStringLiteral("Sales")},
                                       {kEmma, QStringLiteral("Finance")}};
    return chattest::WriteDemoCompany(
        folder,
        [&moves](QJsonObject &entry) {
            const QString ext = entry.value(QStringLiteral("extension")).toString();
            if (moves.contains(ext)) {
                entry.remove(QStringLiteral("departments"));
                entry.insert(QStringLiteral("department"), moves.value(ext));
            }
        },
        [](QJsonObject &directory) {
            directory.insert(QStringLiteral("departments"),
                             QJsonArray{QStringLiteral("Support"), QStringLiteral("Sales"), QStringLiteral("Board")});
        });
}

/// A drag of people and calls as the people lists make it.
std::unique_ptr<QMimeData> Dragged(const QString &items)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setText(items);
    return mime;
}

/// Drops the items on a widget; whether the drop was accepted.
bool Drop(QWidget *target, const QString &items)
{
    const auto mime = Dragged(items);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

/// A colleague's chat engine that joins every room it is invited to (unless
/// told not to) and records what its rooms report.
struct Colleague final {
    Colleague(const QString &ext, const QString &secret, const QString &name)
        : ext(ext)
    {
        chat.Initialize(ext, secret, QStringLiteral("127.0.0.1"), kDomain, {QStringLiteral("100"), kZoe, kEmma}, name,
                        QString());
        QObject::connect(&chat, &JabberClient::connected, &context, [this] { connected = true; });
        QObject::connect(&chat, &JabberClient::mucInvitation, &context, [this](const QString &, const QString &room) {
            invitations << room;
            if (joinInvitations)
                QMetaObject::invokeMethod(&chat, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
        });
        QObject::connect(&chat, &JabberClient::mucRoomCreated, &context,
                         [this](const QString &room) { rooms << room; });
        MUCHandler *muc = chat.mucHandler();
        QObject::connect(muc, &MUCHandler::mucMessage, &context,
                         [this](const QString &room, const QString &text, const QString &nick) {
                             messages << QStringLiteral("%1 %2: %3").arg(room, nick, text);
                         });
        QObject::connect(muc, &MUCHandler::mucParticipantPresence, &context,
                         [this](const QString &room, const QString &nick, const QString &, const QString &actor,
                                int flags, int role, int presence) {
                             presences << QStringLiteral("%1 %2 role=%3 presence=%4 flags=%5 by=%6")
                                              .arg(room, nick)
                                              .arg(role)
                                              .arg(presence)
                                              .arg(flags & 0xF0000, 0, 16)
                                              .arg(actor);
                         });
    }
    ~Colleague()
    {
        chat.Stop();
        chat.wait(3000);
    }
    bool sawPresence(const QString &text) const
    {
        for (const QString &entry : presences) {
            if (entry.contains(text))
                return true;
        }
        return false;
    }
    void say(const QString &room, const QString &text)
    {
        QMetaObject::invokeMethod(&chat, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, room),
                                  Q_ARG(QString, text));
    }

    QString ext;
    JabberClient chat;
    QObject context;
    bool connected = false;
    bool joinInvitations = true;
    QStringList invitations;
    QStringList rooms;
    QStringList messages;
    QStringList presences;
};

} // namespace

class TestGroupChat final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void moduleWindowGathersPeople();
    void moduleWindowRefusesAnEmptyChoice_data();
    void moduleWindowRefusesAnEmptyChoice();
    void departmentRoomInvitesTheOnlineMembers();
    void startedRoomIsJoinedWithParticipantsAndOwnStanding();
    void conversationGroupsAndWaitsForThePage_data();
    void conversationGroupsAndWaitsForThePage();
    void replayedMessagesShowWhenTheyWereSentAndOnce();
    void moderatorRemovesAColleague_data();
    void moderatorRemovesAColleague();
    void guestCannotModerateAndCanBeKicked();
    void droppedPeopleAreInvitedOrExplained_data();
    void droppedPeopleAreInvitedOrExplained();
    void hostileStatusLinesStayText_data();
    void hostileStatusLinesStayText();
    void lostConnectionKeepsTheTab();
    void addUsersOffersOnlineColleagues();
    void groupCallAsksForTheRoom();

private:
    ChatWindow &chat() const { return *m_chat.chat; }
    MUCModuleDialog *module() const { return gModuleWindowManager->mucDialog(); }
    static QString PageText(MUCFrame *frame)
    {
        return RunInPage(webtest::Page(frame->webView()), QStringLiteral("document.getElementById('Chat').innerText"));
    }
    static bool WaitPageContains(MUCFrame *frame, const QString &text, int timeoutMs = testkit::kWaitMs)
    {
        return QTest::qWaitFor([&] { return PageText(frame).contains(text); }, timeoutMs);
    }
    /// Starts a room from the module window with the colleagues dropped on
    /// it; waits until its tab has loaded and every colleague has joined.
    MUCFrame *StartRoomWith(const QList<Colleague *> &colleagues);
    QStringList RowTexts(MUCFrame *frame) const;
    /// Selects the participant row of the key (the rows follow arrival order).
    static void SelectRow(MUCFrame *frame, const QString &key);
    void CloseAllRooms();

    logintest::FakeSrvResolver m_resolver;
    QTemporaryDir m_folder;
    testkit::PbxSimulator m_sim;
    ProsodyServer m_prosody;
    ChatFixture m_chat;
    std::unique_ptr<Colleague> m_zoe;
    std::unique_ptr<Colleague> m_emma;
    MessageBoxDriver m_boxes;
};

void TestGroupChat::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    const QString company = WriteCompany(m_folder.path());
    QVERIFY(!company.isEmpty());
    QVERIFY(m_sim.Start(company));
    QVERIFY(m_prosody.Start(kDomain, ProsodyServer::CompanyAccounts(company)));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();

    m_zoe = std::make_unique<Colleague>(kZoe, QStringLiteral("demo-sip-101"), kZoeName);
    m_emma = std::make_unique<Colleague>(kEmma, QStringLiteral("demo-sip-107"), kEmmaName);
    m_zoe->chat.start();
    m_emma->chat.start();
    QVERIFY(QTest::qWaitFor([this] { return m_zoe->connected && m_emma->connected; }, 60000));

    QVERIFY(m_chat.logIn());
    Server &session = *m_chat.fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(session.jabberClient()->isRunning(), 10000);
    for (const QString &ext : {kZoe, kEmma})
        QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(ext) && session.FindUser(ext)->IsJabberOnline(), 10000);
    // The module window follows the configuration load.
    QTRY_COMPARE_WITH_TIMEOUT(module()->departmentSelector()->count(), 4, 5000);
}

void TestGroupChat::cleanupTestCase()
{
    CloseAllRooms();
    const QObjectList children = QCoreApplication::instance()->children();
    for (QObject *child : children) {
        if (child->inherits("QDragManager"))
            delete child;
    }
    m_zoe.reset();
    m_emma.reset();
    m_resolver.Release();
}

void TestGroupChat::init()
{
    SetSettingsValue(QStringLiteral("autoclose_groupchat_dialog"), 1);
    m_boxes.clear();
    m_boxes.pressAlways(QStringLiteral("OK"));
    for (Colleague *colleague : {m_zoe.get(), m_emma.get()}) {
        colleague->joinInvitations = true;
        colleague->invitations.clear();
        colleague->rooms.clear();
        colleague->messages.clear();
        colleague->presences.clear();
    }
}

void TestGroupChat::cleanup()
{
    m_boxes.disarm();
    gModuleWindowManager->ShowMUCDialog(false);
    CloseAllRooms();
}

void TestGroupChat::CloseAllRooms()
{
    if (!m_chat.chat)
        return;
    while (chat().tabWidget()->count() > 0)
        chat().tabCloseRequested(0);
}

QStringList TestGroupChat::RowTexts(MUCFrame *frame) const
{
    QStringList texts;
    QTreeWidget *tree = frame->participantsList();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

void TestGroupChat::SelectRow(MUCFrame *frame, const QString &key)
{
    QTreeWidget *tree = frame->participantsList();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
            tree->setCurrentItem(tree->topLevelItem(i));
    }
}

MUCFrame *TestGroupChat::StartRoomWith(const QList<Colleague *> &colleagues)
{
    // The room answers the participant question twice: when it is made and
    // when its page has loaded. The room is quiet after the second answer.
    QStringList answers;
    QObject quiet;
    connect(m_chat.fx->server->jabberClient()->mucHandler(), &MUCHandler::mucParticipants, &quiet,
            [&answers](const QString &room) { answers << room; });
    gModuleWindowManager->ShowMUCDialog(true);
    QStringList items;
    for (const Colleague *colleague : colleagues)
        items << QStringLiteral("user | ") + colleague->ext;
    Drop(module(), items.join(QStringLiteral(" || ")));
    QTest::mouseClick(module()->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    QString room;
    if (!QTest::qWaitFor([&] { return colleagues.first()->invitations.size() == 1; }, 10000)) {
        qWarning() << "no invitation reached" << colleagues.first()->ext;
        return nullptr;
    }
    room = colleagues.first()->invitations.first();
    if (!QTest::qWaitFor([&] { return chat().FindMUCFrame(room) != nullptr; }, 10000)) {
        qWarning() << "no tab for" << room;
        return nullptr;
    }
    MUCFrame *frame = chat().FindMUCFrame(room);
    if (!QTest::qWaitFor([&] { return frame->IsPageReady() && frame->GetParticipants().size() == colleagues.size() + 1; },
                         10000)) {
        qWarning() << "participants of" << room << frame->GetParticipants() << "page ready" << frame->IsPageReady();
        return nullptr;
    }
    if (!QTest::qWaitFor([&] { return answers.count(room) >= 2; }, 10000)) {
        qWarning() << "the room did not answer twice:" << answers;
        return nullptr;
    }
    QCoreApplication::processEvents();
    return frame;
}

// ---------------------------------------------------------------------------
// Module window

void TestGroupChat::moduleWindowGathersPeople()
{
    gModuleWindowManager->ShowMUCDialog(true);
    MUCModuleDialog *window = module();
    auto *list = window->findChild<QListWidget *>(QStringLiteral("listParticipants"));
    QCOMPARE(list->height(), 22);
    QVERIFY(!list->isVisible());

    // The same person twice, in one drag and in two; a contact and a call
    // add nobody but still refresh the window; an item without a kind is skipped.
    QVERIFY(Drop(window, QStringLiteral("user | 101 || user | 101 || contact | 5")));
    QVERIFY(Drop(window, QStringLiteral("user | 101 || transfer_call | 77")));
    QVERIFY(!Drop(window, QStringLiteral("101")));
    QCOMPARE(window->chosenExtensions(), QStringList{kZoe});
    QCOMPARE(list->count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 1, 2000);
    QCOMPARE(list->height(), 46 + 22);
    QVERIFY(list->isVisible());

    // The list grows by one chip per person and stops at 300 + 22 pixels.
    Drop(window, QStringLiteral("user | 102 || user | 103 || user | 104 || user | 105 || user | 106 || user | 100"));
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 7, 2000);
    QCOMPARE(list->height(), 322);

    // A chip's remove picture takes the person out.
    auto *remove = list->itemWidget(list->item(0))->findChild<QLabel *>(QStringLiteral("lblRemove"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window->chosenExtensions().size(), 6);
    QVERIFY(!window->chosenExtensions().contains(kZoe));

    // Department mode ignores drops and keeps the people chosen before.
    window->onShowDepartments();
    QVERIFY(window->IsDepartmentMode());
    QVERIFY(!list->isVisible());
    Drop(window, QStringLiteral("user | 107"));
    QTest::qWait(300);
    window->onShowDepartments();
    QCOMPARE(window->chosenExtensions().size(), 6);
    QVERIFY(!window->chosenExtensions().contains(kEmma));

    // The lock flips the setting; hiding the window empties it.
    auto *lock = window->findChild<QLabel *>(QStringLiteral("lblLockWindow"));
    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(GetSettingsValue(QStringLiteral("autoclose_groupchat_dialog")).toInt(), 0);
    QCOMPARE(lock->toolTip(), QStringLiteral("Window does not close automatically. Click here to toggle this behaviour."));
    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(GetSettingsValue(QStringLiteral("autoclose_groupchat_dialog")).toInt(), 1);
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(!gModuleWindowManager->IsMUCDialogVisible());
    QVERIFY(window->chosenExtensions().isEmpty());
}

void TestGroupChat::moduleWindowRefusesAnEmptyChoice_data()
{
    QTest::addColumn<int>("department"); // -1: people mode
    QTest::addColumn<QString>("message");
    QTest::newRow("nobody chosen") << -1 << QStringLiteral("Please add at least one user into group chat.");
    QTest::newRow("prompt entry") << 0 << QStringLiteral("Please select a department.");
    QTest::newRow("only the user") << 1 << QStringLiteral("This department does not have members.");
    QTest::newRow("nobody online") << 3 << QStringLiteral("There are no online users in the selected department.");
}

void TestGroupChat::moduleWindowRefusesAnEmptyChoice()
{
    QFETCH(int, department);
    QFETCH(QString, message);
    gModuleWindowManager->ShowMUCDialog(true);
    MUCModuleDialog *window = module();
    QComboBox *departments = window->departmentSelector();
    // Sorted, after the prompt.
    QCOMPARE(departments->itemText(0), QStringLiteral("Please select department..."));
    QCOMPARE(departments->itemText(1), QStringLiteral("Board"));
    QCOMPARE(departments->itemText(3), QStringLiteral("Support"));
    if (department >= 0) {
        window->onShowDepartments();
        departments->setCurrentIndex(department);
    }
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{message}, 5000);
    // Nothing was asked of the chat engine, and the window keeps its state.
    QVERIFY(window->isVisible());
    QCOMPARE(window->IsDepartmentMode(), department >= 0);
    QTest::qWait(300);
    QVERIFY(m_zoe->invitations.isEmpty());
    QCOMPARE(chat().tabWidget()->count(), 0);
}

void TestGroupChat::departmentRoomInvitesTheOnlineMembers()
{
    // With the window kept open, Start empties it and leaves department mode.
    SetSettingsValue(QStringLiteral("autoclose_groupchat_dialog"), 0);
    gModuleWindowManager->ShowMUCDialog(true);
    MUCModuleDialog *window = module();
    window->onShowDepartments();
    window->departmentSelector()->setCurrentIndex(2); // Sales: Zoë
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    // The room is named after the (empty) tenant code and the department, lower-cased by the engine.
    const QString room = QStringLiteral("dazaduduzavuz__sales");
    QTRY_COMPARE_WITH_TIMEOUT(m_zoe->invitations, QStringList{room}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(chat().FindMUCFrame(room) != nullptr, 10000);
    QVERIFY(chat().isVisible());
    QVERIFY(window->isVisible());
    QVERIFY(!window->IsDepartmentMode());
    QVERIFY(window->chosenExtensions().isEmpty());
    QVERIFY(m_emma->invitations.isEmpty());
    QVERIFY(m_boxes.texts().isEmpty());
}

// ---------------------------------------------------------------------------
// The tab

void TestGroupChat::startedRoomIsJoinedWithParticipantsAndOwnStanding()
{
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    // Closed after Start, as the setting says.
    QVERIFY(!module()->isVisible());
    const QString room = frame->GetName();
    QVERIFY2(room.startsWith(QStringLiteral("100")), qPrintable(room));
    // The room was opened with the service's defaults: the colleague got in
    // (a room still waiting for its configuration admits nobody).
    QTRY_VERIFY_WITH_TIMEOUT(m_zoe->sawPresence(room + QStringLiteral(" 101 role=2 presence=0")), 10000);
    QStringList keys = frame->GetParticipants();
    keys.sort();
    QCOMPARE(keys, (QStringList{QStringLiteral("100"), kZoe}));
    QStringList rows = RowTexts(frame);
    rows.sort();
    QCOMPARE(rows, (QStringList{kZoeName + QStringLiteral(" (ext: 101)"), kOwnName + QStringLiteral(" (me) - Moderator")}));
    QVERIFY(frame->IsModerator());
    QVERIFY(frame->m_joinedAt > 0);
    QVERIFY(frame->inputTextBox()->isEnabled());
    QVERIFY(WaitPageContains(frame, kZoeName + QStringLiteral(" has joined the conference room")));

    // Messages both ways; the room's copy of an own message is not shown twice.
    m_zoe->say(room, QStringLiteral("first"));
    m_zoe->say(room, QStringLiteral("second"));
    QVERIFY(WaitPageContains(frame, QStringLiteral("second")));
    QCOMPARE(RunInPage(webtest::Page(frame->webView()), QStringLiteral("document.querySelectorAll('#Chat .text').length")),
             QStringLiteral("2"));
    QTextEdit *input = frame->inputTextBox();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("hello team"));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(input->toPlainText().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_zoe->messages.contains(room + QStringLiteral(" 100: hello team")), 10000);
    // Shown once: the room's echo of the own message adds no second line.
    QVERIFY(WaitPageContains(frame, QStringLiteral("hello team")));
    QTest::qWait(300);
    QCOMPARE(PageText(frame).count(QStringLiteral("hello team")), 1);

    // The history file holds the lines in order, each once: the room's
    // messages as they came, the user's as sent (not the room's copy).
    const QString history = ReadFile(frame->historyFile());
    QVERIFY2(history.contains(QStringLiteral("<font color=#000000>") + kZoeName.toHtmlEscaped() +
                              QStringLiteral(" has joined the conference room<br>")),
             qPrintable(history));
    QVERIFY(history.indexOf(QStringLiteral("first")) < history.indexOf(QStringLiteral("hello team")));
    for (const char *text : {">first<br>", ">second<br>", ">hello team<br>"})
        QVERIFY2(history.count(QLatin1String(text)) == 1, qPrintable(history));
    QVERIFY2(history.contains(QStringLiteral("Zoë O&#39;Brien: <font color=#000000>first<br>")), qPrintable(history));
    QVERIFY2(history.contains(kOwnName + QStringLiteral(": <font color=#000000>hello team<br>")), qPrintable(history));

    // Zoë leaves: her row goes, the user stays.
    QMetaObject::invokeMethod(&m_zoe->chat, "destroyMUC", Qt::QueuedConnection, Q_ARG(QString, room));
    QVERIFY(WaitPageContains(frame, kZoeName + QStringLiteral(" has left the conference room")));
    QCOMPARE(frame->GetParticipants(), QStringList{QStringLiteral("100")});
}

void TestGroupChat::conversationGroupsAndWaitsForThePage_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("history kept") << true;
    QTest::newRow("history off") << false;
}

void TestGroupChat::replayedMessagesShowWhenTheyWereSentAndOnce()
{
    // A room replays its recent messages at a join, stamped with when they
    // were sent; after the link came back it replays them to the open tab again.
    const QDateTime tenPast(QDate::currentDate(), QTime(10, 10, 5));
    ChatFrame::SetClock([tenPast] { return tenPast; });
    auto frame = std::make_unique<MUCFrame>(QStringLiteral("replaying-room"));
    frame->resize(500, 600);
    frame->show();
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady(), 10000);
    QWebEnginePage *page = webtest::Page(frame->webView());
    const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDateTime aMinuteAgo = QDateTime::currentDateTimeUtc().addSecs(-50);
    const auto shownAt = [](const QDateTime &sent) { return sent.toLocalTime().toString(QStringLiteral("hh:mm")); };
    // The first join: what was said before, with the time it was said.
    frame->AppendIncomingMessage(QStringLiteral("said an hour ago"), kZoe, anHourAgo);
    frame->AppendIncomingMessage(QStringLiteral("said a minute ago"), kEmma, aMinuteAgo);
    // Then the room as it goes.
    frame->AppendIncomingMessage(QStringLiteral("said now"), kZoe);
    // The join again replays all three, and one said while the link was down.
    const QDateTime whileAway = QDateTime::currentDateTimeUtc().addSecs(1);
    frame->AppendIncomingMessage(QStringLiteral("said an hour ago"), kZoe, anHourAgo);
    frame->AppendIncomingMessage(QStringLiteral("said a minute ago"), kEmma, aMinuteAgo);
    frame->AppendIncomingMessage(QStringLiteral("said now"), kZoe, QDateTime::currentDateTimeUtc().addSecs(-1));
    frame->AppendIncomingMessage(QStringLiteral("said while away"), kEmma, whileAway);
    const QString texts = QStringLiteral("Array.from(document.querySelectorAll('#Chat .text'))"
                                         ".map(e => e.innerText.trim()).join('|')");
    const QString expected = QStringLiteral("said an hour ago|said a minute ago|said now|said while away");
    const QString shown = chattest::WaitInPage(page, texts, expected);
    QVERIFY2(shown.startsWith(QStringLiteral("said an hour ago")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("said while away")), qPrintable(shown));
    QCOMPARE(RunInPage(page, QStringLiteral("Array.from(document.querySelectorAll('#Chat > .block'))"
                                            ".map(b => b.innerText.includes('said') ? b.querySelector('.time').textContent : '')"
                                            ".filter(t => t).join(',')")),
             QStringList({shownAt(anHourAgo), shownAt(aMinuteAgo), QStringLiteral("10:10"), shownAt(whileAway)})
                 .join(QLatin1Char(',')));
    ChatFrame::SetClock(nullptr);
}

void TestGroupChat::conversationGroupsAndWaitsForThePage()
{
    QFETCH(bool, saving);
    const bool wasSaving = ChatHistoryDialog::bSaveChatHistory;
    ChatHistoryDialog::bSaveChatHistory = saving;
    const QDateTime tenOClock(QDate::currentDate(), QTime(10, 0, 5));
    ChatFrame::SetClock([tenOClock] { return tenOClock; });
    const QString tag = saving ? QStringLiteral("kept") : QStringLiteral("off");

    // A tab of its own: what arrives before its page has loaded waits.
    auto frame = std::make_unique<MUCFrame>(QStringLiteral("quiet-room-") + tag);
    frame->resize(500, 600);
    frame->AppendIncomingMessage(QStringLiteral("early ") + tag, kZoe);
    frame->handleMucStatusMessage(frame->GetName(), QStringLiteral("the room is open"));
    // The page is made when the tab is first shown, minutes later.
    QVERIFY(!frame->IsPageReady());
    const QDateTime sevenPast(QDate::currentDate(), QTime(10, 7, 5));
    ChatFrame::SetClock([sevenPast] { return sevenPast; });
    frame->show();
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady(), 10000);
    QWebEnginePage *page = webtest::Page(frame->webView());
    // What waited shows in arrival order, messages before status lines. Then
    // three from Zoë in one minute form one block; Emma, a status line and
    // Emma again start new ones.
    frame->AppendIncomingMessage(QStringLiteral("late one ") + tag, kZoe);
    frame->AppendIncomingMessage(QStringLiteral("late two ") + tag, kZoe);
    frame->AppendIncomingMessage(QStringLiteral("late three ") + tag, kZoe);
    frame->AppendIncomingMessage(QStringLiteral("from Emma"), kEmma);
    frame->handleMucStatusMessage(frame->GetName(), QStringLiteral("a notice ") + tag);
    frame->AppendIncomingMessage(QStringLiteral("Emma again"), kEmma);
    // The room's copy of an own message is dropped.
    frame->AppendIncomingMessage(QStringLiteral("own echo"), QStringLiteral("100"));
    QCOMPARE(chattest::WaitInPage(page, QStringLiteral("document.querySelectorAll('#Chat > .block').length"),
                                  QStringLiteral("6")),
             QStringLiteral("6"));
    QCOMPARE(RunInPage(page, QStringLiteral("Array.from(document.querySelectorAll('#Chat > .block'))"
                                            ".map(b => b.querySelectorAll('.text').length).join(',')")),
             QStringLiteral("1,0,3,1,0,1"));
    QCOMPARE(RunInPage(page, QStringLiteral("document.querySelectorAll('#Chat > .block')[1].innerText.includes('the room is open')")),
             QStringLiteral("true"));
    QCOMPARE(RunInPage(page, QStringLiteral("Array.from(document.querySelectorAll('.text.next .time'))"
                                            ".map(e => '[' + e.textContent + ']').join('')")),
             QStringLiteral("[][]"));
    QVERIFY(!PageText(frame.get()).contains(QStringLiteral("own echo")));
    // What waited shows the time it came, what came later its own.
    QCOMPARE(RunInPage(page, QStringLiteral("Array.from(document.querySelectorAll('#Chat > .block'))"
                                            ".map(b => b.querySelector('.time').textContent).join(',')")),
             QStringLiteral("10:00,10:00,10:07,10:07,10:07,10:07"));

    // The tab records its status lines as they happen, with their time,
    // following the switch. The room's messages are recorded by the chat
    // history writer as they reach the engine: the tab writes none of them,
    // neither when they come nor when its page shows them.
    const QString history = ReadFile(frame->historyFile());
    QCOMPARE(history.contains(QStringLiteral("<font color=#808080>10:00 <font color=#000000>the room is open<br>")),
             saving);
    QCOMPARE(history.contains(QStringLiteral("<font color=#808080>10:07 <font color=#000000>a notice ") + tag), saving);
    QVERIFY2(!history.contains(QStringLiteral("early ")) && !history.contains(QStringLiteral("late one ")),
             qPrintable(history));
    QStringList indexed;
    QSqlQuery query(appDatabase());
    QVERIFY(query.prepare(QStringLiteral("SELECT data FROM chat_history WHERE file = ? AND ext = 0")));
    query.addBindValue(static_cast<qlonglong>(frame->m_historyNumber));
    QVERIFY(query.exec());
    while (query.next())
        indexed << query.value(0).toString();
    QCOMPARE(indexed.filter(tag), QStringList());

    // The message field grows with its text up to a third of the tab.
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    auto *input = frame->findChild<QWidget *>(QStringLiteral("widgetInput"));
    frame->inputTextBox()->setPlainText(QStringLiteral("line\n").repeated(60));
    frame->UpdateInputTextFieldHeight();
    QCOMPARE(input->height(), 600 / 3 + 10);
    frame->inputTextBox()->clear();
    frame->UpdateInputTextFieldHeight();
    QVERIFY2(input->height() < 60, qPrintable(QString::number(input->height())));

    frame.reset();
    ChatFrame::SetClock(nullptr);
    ChatHistoryDialog::bSaveChatHistory = wasSaving;
}

void TestGroupChat::moderatorRemovesAColleague_data()
{
    QTest::addColumn<bool>("ban");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("flags");
    QTest::newRow("kick") << false << QStringLiteral("%1 has been kicked from the conference by: %2")
                          << QStringLiteral("flags=50000");
    QTest::newRow("ban") << true << QStringLiteral("%1 has been banned from the conference by: %2")
                         << QStringLiteral("flags=90000");
}

void TestGroupChat::moderatorRemovesAColleague()
{
    QFETCH(bool, ban);
    QFETCH(QString, line);
    QFETCH(QString, flags);
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    const QString room = frame->GetName();
    QTreeWidget *tree = frame->participantsList();

    // The user's own row offers nothing; Zoë's row offers all three.
    SelectRow(frame, QStringLiteral("100"));
    frame->customContextMenuRequested(QPoint(2, 2));
    QMenu *menu = frame->participantMenu();
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    for (QAction *action : actions)
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    menu->close();
    SelectRow(frame, kZoe);
    frame->customContextMenuRequested(QPoint(2, 2));
    for (QAction *action : actions)
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    menu->close();

    (ban ? actions.at(1) : actions.at(0))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_zoe->sawPresence(room + QStringLiteral(" 101 role=0 presence=5 ") + flags), 10000);
    QVERIFY2(WaitPageContains(frame, line.arg(kZoeName, kOwnName)), qPrintable(PageText(frame)));
    QCOMPARE(frame->GetParticipants(), QStringList{QStringLiteral("100")});
    QVERIFY(m_boxes.texts().isEmpty());
}

void TestGroupChat::guestCannotModerateAndCanBeKicked()
{
    // Zoë makes the room; the user joins it as a participant.
    QMetaObject::invokeMethod(&m_zoe->chat, "createMUC", Qt::QueuedConnection,
                              Q_ARG(QStringList, QStringList{QStringLiteral("100")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_zoe->rooms.size(), 1, 10000);
    const QString room = m_zoe->rooms.first();
    QTRY_VERIFY_WITH_TIMEOUT(chat().FindMUCFrame(room) != nullptr, 10000);
    MUCFrame *frame = chat().FindMUCFrame(room);
    QTRY_VERIFY_WITH_TIMEOUT(frame->IsPageReady() && frame->GetParticipants().contains(QStringLiteral("100")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(frame->GetParticipants().contains(kZoe), 10000);
    QVERIFY(RowTexts(frame).contains(kOwnName + QStringLiteral(" (me)")));
    QVERIFY(!frame->IsModerator());

    SelectRow(frame, kZoe);
    frame->onKickUser();
    frame->onBanUser();
    QCOMPARE(m_boxes.texts(), (QStringList{QStringLiteral("Only users who created group chat can kick or ban other users from it."),
                                           QStringLiteral("Only users who created group chat can kick or ban other users from it.")}));

    // Zoë kicks the user out: the tab stays, out of the room.
    QMetaObject::invokeMethod(&m_zoe->chat, "kickUserFromMUC", Qt::QueuedConnection, Q_ARG(QString, room),
                              Q_ARG(QString, QStringLiteral("100")));
    // The room hides who kicked from its guests.
    QVERIFY2(WaitPageContains(frame, QStringLiteral("You have been kicked from the conference by: Anonymous user")),
             qPrintable(PageText(frame)));
    QVERIFY(!frame->GetParticipants().contains(QStringLiteral("100")));
    QVERIFY(!frame->inputTextBox()->isEnabled());
    QCOMPARE(frame->m_joinedAt, 0u);
}

void TestGroupChat::droppedPeopleAreInvitedOrExplained_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("emmaInvited");
    QTest::newRow("online and new") << QStringLiteral("user | 107") << true
                                    << QStringList{QStringLiteral("Invitation to join group chat has been sent to the user(s).")}
                                    << true;
    QTest::newRow("already here") << QStringLiteral("user | 101") << true
                                  << QStringList{QStringLiteral("%1 is already participating in this chat room.").arg(kZoeName)}
                                  << false;
    QTest::newRow("one offline") << QStringLiteral("user | 102") << true
                                 << QStringList{QStringLiteral("Łukasz Ødegård is not online.")} << false;
    QTest::newRow("two offline, one online")
        << QStringLiteral("user | 102 || user | 107 || user | 103") << true
        << QStringList{QStringLiteral("The following users are not online:\nŁukasz Ødegård\nJosé Fernández")} << true;
    QTest::newRow("not in the directory") << QStringLiteral("user | 999") << true << QStringList() << false;
    QTest::newRow("a contact and a call") << QStringLiteral("contact | 5 || transfer_call | 9") << false
                                          << QStringList() << false;
}

void TestGroupChat::droppedPeopleAreInvitedOrExplained()
{
    QFETCH(QString, items);
    QFETCH(bool, accepted);
    QFETCH(QStringList, boxes);
    QFETCH(bool, emmaInvited);
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    m_emma->joinInvitations = false;
    QCOMPARE(Drop(frame->participantsList(), items), accepted);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), boxes, 5000);
    if (emmaInvited) {
        QTRY_COMPARE_WITH_TIMEOUT(m_emma->invitations, QStringList{frame->GetName()}, 10000);
    } else {
        QTest::qWait(500);
        QVERIFY(m_emma->invitations.isEmpty());
    }
}

void TestGroupChat::hostileStatusLinesStayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("<img src=x onerror=\"document.title='owned'\"><b>bold</b>");
    QTest::newRow("link to a local file") << QStringLiteral("<a href='file:///etc/passwd'>minutes</a>");
    QTest::newRow("script quotes") << QStringLiteral("'); document.title='owned'; ('\\");
    QTest::newRow("line breaks") << QStringLiteral("one\r\n<i>two</i>\nthree");
}

void TestGroupChat::hostileStatusLinesStayText()
{
    QFETCH(QString, text);
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    // The room's own text, and an occupant the directory does not know.
    frame->handleMucStatusMessage(frame->GetName(), text);
    frame->handleMucParticipantPresence(frame->GetName(), text, QString(), QString(), 0, 2, 0);
    frame->handleMucStatusMessage(QStringLiteral("another room"), QStringLiteral("not for this tab"));
    // On the page each line shows whole, as text, line breaks as blanks.
    QString flat = text;
    flat.replace(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")), QStringLiteral(" "));
    QVERIFY2(WaitPageContains(frame, flat + QStringLiteral(" has joined the conference room")), qPrintable(PageText(frame)));
    QVERIFY2(PageText(frame).count(flat) == 2, qPrintable(PageText(frame)));
    const QString page = PageText(frame);
    QVERIFY(!page.contains(QStringLiteral("not for this tab")));
    QCOMPARE(RunInPage(webtest::Page(frame->webView()),
                       QStringLiteral("document.querySelectorAll('#Chat img, #Chat a, #Chat b, #Chat i').length")),
             QStringLiteral("0"));
    QVERIFY(RunInPage(webtest::Page(frame->webView()), QStringLiteral("document.title")) != QLatin1String("owned"));
    QVERIFY(RowTexts(frame).contains(text));

    // The history file holds the lines as text: no markup of the sender's survives.
    const QString history = ReadFile(frame->historyFile());
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QVERIFY2(history.contains(QStringLiteral("<font color=#000000>") + escaped + QStringLiteral("<br>")), qPrintable(history));
    for (const char *tag : {"<img", "<a ", "<b>", "<i>"})
        QVERIFY2(!history.contains(QLatin1String(tag)), tag);
}

void TestGroupChat::lostConnectionKeepsTheTab()
{
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    QTreeWidget *tree = frame->participantsList();
    // No selection, no menu.
    tree->clearSelection();
    frame->customContextMenuRequested(QPoint(2, 2));
    QVERIFY(!frame->participantMenu()->isVisible());

    frame->OnDisconnectedFromJabber();
    QVERIFY(WaitPageContains(frame, QStringLiteral("You have disconnected")));
    QVERIFY(!frame->inputTextBox()->isEnabled());
    QCOMPARE(frame->m_joinedAt, 0u);
    QVERIFY(!frame->IsModerator());
    const QImage offline = QIcon(QStringLiteral(":/images3/group_chat_status_offline.png")).pixmap(12).toImage();
    QVERIFY(!offline.isNull());
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        QCOMPARE(tree->topLevelItem(i)->icon(0).pixmap(12).toImage(), offline);
    // Only "Call" stays for a colleague.
    SelectRow(frame, kZoe);
    frame->customContextMenuRequested(QPoint(2, 2));
    const QList<QAction *> actions = frame->participantMenu()->actions();
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(!actions.at(1)->isEnabled());
    QVERIFY(actions.at(2)->isEnabled());
    frame->participantMenu()->close();
    // A moderator no more: kicking is refused before anything is sent.
    frame->onKickUser();
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Only users who created group chat can kick or ban other users from it.")});
    // The next own entry brings the user back in.
    frame->handleMucParticipants(frame->GetName(), {QStringLiteral("100")}, 3);
    QVERIFY(frame->inputTextBox()->isEnabled());
    QVERIFY(frame->m_joinedAt > 0);
}

// ---------------------------------------------------------------------------
// The chat window's choosers

void TestGroupChat::addUsersOffersOnlineColleagues()
{
    {
        // Only online colleagues, never the user or the excluded; by name or number, any case.
        AddUsersDialog dialog({kEmma});
        auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("txtSearch"));
        auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tree"));
        auto *line = dialog.findChild<QLabel *>(QStringLiteral("lblSelectedUsers"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), kZoeName);
        QTest::keyClicks(search, QStringLiteral("10"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        search->setText(QStringLiteral("ZOË"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCOMPARE(line->text(), QStringLiteral("Selected users: ") + kZoeName);
        // Hidden by the search, still chosen; Escape clears the search and keeps the dialog.
        search->setText(QStringLiteral("nobody"));
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(dialog.getSelectedUsers(), QStringList{kZoe});
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    }

    // From a group tab the chosen people are invited into its room.
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    m_emma->joinInvitations = false;
    // The dialog has an OK button of its own: the box driver keeps off it.
    m_boxes.disarm();
    testkit::OnNextModal<AddUsersDialog>([](AddUsersDialog *dialog) {
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tree"));
        // Zoë is in the room already.
        if (tree->topLevelItemCount() == 1)
            tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        dialog->accept();
    });
    chat().onAddUsers();
    QTRY_COMPARE_WITH_TIMEOUT(m_emma->invitations, QStringList{frame->GetName()}, 10000);
    CloseAllRooms();

    // From a one-to-one tab they make a new room with the peer.
    m_zoe->invitations.clear();
    m_emma->invitations.clear();
    m_zoe->joinInvitations = false;
    chat().messageReceived(kZoe, QStringLiteral("shall we ask Emma?"));
    QTRY_VERIFY_WITH_TIMEOUT(chat().FindChatFrame(kZoe) != nullptr, 5000);
    chat().tabWidget()->setCurrentWidget(chat().FindChatFrame(kZoe));
    testkit::OnNextModal<AddUsersDialog>([](AddUsersDialog *dialog) {
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("tree"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
        dialog->accept();
    });
    chat().onAddUsers();
    QTRY_COMPARE_WITH_TIMEOUT(m_emma->invitations.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_zoe->invitations, m_emma->invitations, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(chat().FindMUCFrame(m_emma->invitations.first()) != nullptr, 10000);
}

void TestGroupChat::groupCallAsksForTheRoom()
{
    MUCFrame *frame = StartRoomWith({m_zoe.get()});
    QVERIFY(frame);
    QStringList rooms;
    int device = -2;
    m_boxes.disarm();
    testkit::OnNextModal<SelectConferenceDialog>([&](SelectConferenceDialog *dialog) {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cboConference"));
        for (int i = 0; i < combo->count(); ++i)
            rooms << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
        device = dialog->getDeviceID();
        dialog->reject();
    });
    chat().onCallClicked();
    QTRY_COMPARE_WITH_TIMEOUT(rooms, (QStringList{QStringLiteral("Instant conference="), QStringLiteral("Board Room (800)=800"),
                                                  QStringLiteral("Daily Stand-up (801)=801")}),
                              5000);
    QVERIFY(device >= 0);
    QVERIFY(m_boxes.texts().isEmpty());
}

TAVELO_TEST_MAIN(TestGroupChat)
#include "tst_groupchat.moc"
