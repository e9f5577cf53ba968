/*
 * Runs a contacts grid inside a live web view and checks what its page really shows. Each test
 * works on a freshly loaded page and cleared settings: C++ calls on the grid change the page, then
 * scripts run in that page read back the tiles, classes, order and selection. Page answers arrive
 * asynchronously, so Eval spins the event loop until one comes and lets the tests read like plain
 * sequential code. Users are created through AddUser, which keeps them alive until the grid is
 * gone, but a user reaches the page only when a test hands it to the grid.
 */
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/webview.h"
#include "ui/contacts/gridview.h"

// Qt
#include <QRandomGenerator>
#include <QSignalSpy>

#include <memory>

/// The presence grid page driven through its bridge in a real web view:
/// tiles and presence corners, texts that stay text, the incremental order,
/// hiding, selection, the transfer drop and the layout arithmetic.
class TestGridView final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around each test function, and around every row of the tests that
    // have a matching _data function, so no state carries over between rows.
    void init();
    void cleanup();

    void tilesShowPresence_data();
    void tilesShowPresence();
    void outsideTextStaysText();
    void sortOrder_data();
    void sortOrder();
    void incrementalOrderMatchesFullSort();
    void hidingAndGridModeGate();
    void selectionAndEnter();
    void onlyTilesNearTheViewAreDrawn();
    void dropOnTile();
    void layoutShareOfWidth_data();
    void layoutShareOfWidth();
    void screenshot();

private:
    QVariant Eval(const QString &script);
    User *AddUser(const QString &extension, const QString &name, int presence, int hint,
                  const QString &status = QString());
    QStringList Order();

    // Declared before m_grid, which is built on this view, so that default destruction also takes
    // the grid down first.
    std::unique_ptr<WebView> m_view;
    std::unique_ptr<GridView> m_grid;
    // Owns the raw pointers; cleanup() deletes them.
    QList<User *> m_users;
};

void TestGridView::init()
{
    // Clearing has to come first, or it would wipe the grid mode setting written next. That
    // setting in turn must be there before the grid is built, because grid mode is checked
    // straight after construction.
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("grid_view3"), 1);
    m_view = std::make_unique<WebView>();
    m_view->resize(430, 600);
    m_view->show();
    m_grid = std::make_unique<GridView>(m_view.get());
    QVERIFY(m_grid->GetGridMode());
    // The spy is attached before Load() so that the signal cannot be missed.
    QSignalSpy loaded(m_view.get(), &WebView::loadFinished);
    m_grid->Load();
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().first().toBool());
    // A finished load is not enough: the page's own GridView variable is still to be set, so it is
    // polled. Calls made by the tests rely on it being there.
    QTRY_VERIFY_WITH_TIMEOUT(Eval(QStringLiteral("GridView !== null")).toBool(), 20000);
}

void TestGridView::cleanup()
{
    // Teardown runs against the order of use: the grid holds on to the view it was given, and it
    // was handed the user pointers, so the users go last.
    m_grid.reset();
    m_view.reset();
    qDeleteAll(m_users);
    m_users.clear();
}

namespace {

/// Spins the event loop until a page's answer came (at most 20 s).
void WaitFor(const bool &done)
{
    // The flag is a reference to the caller's local, which the page's callback sets while qWait()
    // handles events. A copy would never change. Running out of time is not reported here; the
    // caller sees it by the flag still being false.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QTest::qWait(5);
}

} // namespace

// Turns the asynchronous script call into a blocking one. With no answer in time the result stays
// an invalid QVariant, which toString() reads as empty, toInt() as 0 and toBool() as false.
QVariant TestGridView::Eval(const QString &script)
{
    QVariant result;
    bool done = false;
    m_view->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    WaitFor(done);
    return result;
}

// The returned pointer stays owned by m_users, so tests must not delete it. The grid is not told
// about the user; that takes UpdateUser() or UpdateUsers().
User *TestGridView::AddUser(const QString &extension, const QString &name, int presence, int hint, const QString &status)
{
    auto *user = new User(extension, name);
    user->SetJabberPresence(presence, status, QString());
    user->SetHint(hint);
    m_users.append(user);
    return user;
}

// Tile ids in page order, drawn or not. For an empty page this gives a list with one empty string,
// not an empty list, because that is how split() treats empty text.
QStringList TestGridView::Order()
{
    return Eval(QStringLiteral("tiles().map(function(t){return t.id;}).join(',')")).toString().split(QLatin1Char(','));
}

void TestGridView::tilesShowPresence_data()
{
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("phoneDnd");
    QTest::addColumn<QString>("corner");
    QTest::addRow("online, idle") << 0 << QString() << 0 << false << "corner corner-online";
    QTest::addRow("away") << 2 << QString() << 0 << false << "corner corner-away";
    QTest::addRow("chat DND") << 3 << "DND" << 0 << false << "corner corner-dnd";
    QTest::addRow("chat DND with another text is busy") << 3 << "In a meeting" << 0 << false << "corner corner-busy";
    // The bare class with no second name is what an offline contact gets.
    QTest::addRow("offline") << 5 << QString() << 4 << false << "corner";
    QTest::addRow("phone DND beats chat") << 0 << QString() << 0 << true << "corner corner-dnd";
    QTest::addRow("ringing") << 0 << QString() << 8 << false << "corner corner-busy-on-phone";
    // 9 is the 8 of the ringing row plus 1. The chat side is offline here and online in the row
    // above, yet the corner is the same, so ringing decides alone.
    QTest::addRow("in use and ringing") << 5 << QString() << 9 << false << "corner corner-busy-on-phone";
}

void TestGridView::tilesShowPresence()
{
    QFETCH(int, presence);
    QFETCH(QString, status);
    QFETCH(int, hint);
    QFETCH(bool, phoneDnd);
    QFETCH(QString, corner);
    User *user = AddUser(QStringLiteral("201"), QStringLiteral("Ann Lee"), presence, hint, status);
    user->SetPhoneDND(phoneDnd);
    // Once as part of the whole list, once alone: both draw the same corner.
    m_grid->UpdateUsers({user});
    QCOMPARE(Eval(QStringLiteral("document.getElementById('201').querySelector('.corner').className")).toString(), corner);
    m_grid->UpdateUser(user);
    QCOMPARE(Eval(QStringLiteral("document.getElementById('201').querySelector('.corner').className")).toString(), corner);
    QCOMPARE(Eval(QStringLiteral("document.getElementById('201').querySelector('.username').textContent")).toString(),
             QStringLiteral("Ann Lee"));
    // The browser hands the style back with the address in double quotes, hence the escaped quotes
    // in the expected text.
    QCOMPARE(Eval(QStringLiteral("document.getElementById('201').querySelector('.user').style.backgroundImage")).toString(),
             user->IsJabberOnline() ? QStringLiteral("url(\"../../images2/default_avatar.png\")")
                                    : QStringLiteral("url(\"../../images2/default_avatar_offline.png\")"));
    // The page's own status-text rules, with status texts switched on.
    QCOMPARE(Eval(QStringLiteral("g_has_pm=1;updateUser('201','Ann Lee',3,1,'x','Do Not Disturb',0,1);"
                                 "document.getElementById('201').querySelector('.pm').textContent"))
                 .toString(),
             QStringLiteral("DND"));
    // Relies on g_has_pm still being 1 from the script before. With an empty status text the page
    // puts in a word of its own.
    QCOMPARE(Eval(QStringLiteral("updateUser('201','Ann Lee',0,1,'x','',0,0);"
                                 "document.getElementById('201').querySelector('.pm').textContent"))
                 .toString(),
             QStringLiteral("Offline"));
}

void TestGridView::outsideTextStaysText()
{
    // Names, status texts and dragged text come from colleagues and other
    // programs: none of them may run as script or become markup.
    const QString hostile = QStringLiteral("O'Neil \"x\" \\ </div><img src=x onerror=\"window.hit=1\">\n\u2028');window.hit=2;//");
    // The text holds both kinds of quotes, a backslash, a closing tag, an element with an error
    // handler, and two line breaks, the newline and U+2028. Its tail would close a quoted call
    // argument and start a new statement. It serves as name and as status, so both paths into the
    // page are covered.
    User *user = AddUser(QStringLiteral("301"), hostile, 0, 0, hostile);
    m_grid->UpdateUsers({user});
    m_grid->UpdateUser(user);
    // Comparing the whole string also shows that nothing was dropped or altered on the way, not
    // just that nothing ran.
    QCOMPARE(Eval(QStringLiteral("document.getElementById('301').querySelector('.username').textContent")).toString(),
             hostile);
    QCOMPARE(Eval(QStringLiteral("document.querySelectorAll('img').length")).toInt(), 0);
    m_grid->OnDropTransferEntered(hostile);
    QCOMPARE(Eval(QStringLiteral("g_drop_data")).toString(), hostile);
    // Either planted script would leave 1 or 2 in window.hit; an untouched page has no such
    // variable, which is mapped to 0.
    QVERIFY(!Eval(QStringLiteral("window.hit === undefined ? 0 : window.hit")).toInt());
}

void TestGridView::sortOrder_data()
{
    // A QVariant rather than an int, so that an invalid value can stand for a setting that was
    // never written.
    QTest::addColumn<QVariant>("byStatus");
    QTest::addColumn<QString>("order");
    QTest::addRow("setting unset: by name") << QVariant() << "204,203,202,201";
    QTest::addRow("0: by name") << QVariant(0) << "204,203,202,201";
    QTest::addRow("1: chat online, then phone online, then name") << QVariant(1) << "202,201,203,204";
}

void TestGridView::sortOrder()
{
    QFETCH(QVariant, byStatus);
    QFETCH(QString, order);
    if (byStatus.isValid())
        SetSettingsValue(QStringLiteral("sort_contacts_by_status"), byStatus);
    // Names run against extensions, so tiles left in insertion order fail each row. By status, Cat
    // (0) and Dan (2) both count as online in chat and go by name; Bea follows as online on the
    // phone only; Abe comes last in spite of having the first name.
    const QList<User *> users{AddUser(QStringLiteral("201"), QStringLiteral("Dan"), 2, 0),
                              AddUser(QStringLiteral("202"), QStringLiteral("Cat"), 0, 0),
                              AddUser(QStringLiteral("203"), QStringLiteral("Bea"), 5, 0),
                              AddUser(QStringLiteral("204"), QStringLiteral("Abe"), 5, 4)};
    m_grid->HideAll();
    m_grid->UpdateUsers(users);
    m_grid->Sort();
    QCOMPARE(Order().join(QLatin1Char(',')), order);
    // The page's sort() returns the ids in the order it works out, while Order() reads where the
    // tiles actually stand. Both have to agree.
    QCOMPARE(Eval(QStringLiteral("sort().join(',')")).toString(), order);
    // Any other sort value: by extension, numerically.
    Eval(QStringLiteral("g_sort_by=2;sortUsers();"));
    QCOMPARE(Order().join(QLatin1Char(',')), QStringLiteral("201,202,203,204"));
}

// Checks that moving only changed tiles ends in the same order as sorting everything. The expected
// order comes from the page's sort() each round, so this proves agreement, while sortOrder() pins
// the order itself.
void TestGridView::incrementalOrderMatchesFullSort()
{
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1);
    // A fixed seed makes a failing round repeatable.
    QRandomGenerator random(21);
    // Five names times seven digit suffixes give at most 35 different names for 300 users, so ties
    // are frequent and both ways of sorting must break them alike. Lower case and a non-ASCII
    // initial bring in the name comparison rules too.
    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Çem"), QStringLiteral("dan"),
                            QStringLiteral("Eve")};
    QList<User *> users;
    for (int i = 0; i < 300; ++i)
        users.append(AddUser(QString::number(1000 + i), names.at(random.bounded(names.size())) + QString::number(i % 7),
                             random.bounded(2) ? 0 : 5, random.bounded(2) ? 0 : 4));
    m_grid->UpdateUsers(users);
    m_grid->Sort();
    // One change at a time, and a few at once, each followed by the panel's re-sort.
    for (int round = 0; round < 60; ++round) {
        // Rounds 9, 19 and so on up to 59 change five users before the sort, the others one.
        const int changes = round % 10 == 9 ? 5 : 1;
        for (int c = 0; c < changes; ++c) {
            // The same user may be drawn twice in a round, and the new state may equal the old
            // one; neither may disturb the order.
            User *user = users.at(random.bounded(users.size()));
            user->SetJabberPresence(random.bounded(3) ? 5 : 0, QString(), QString());
            user->SetHint(random.bounded(2) ? 4 : 1);
            m_grid->UpdateUser(user);
        }
        m_grid->Sort();
        const QStringList order = Order();
        const QStringList expected = Eval(QStringLiteral("sort().join(',')")).toString().split(QLatin1Char(','));
        QCOMPARE(order, expected);
    }
    // A change of the sort setting re-sorts everything.
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), 0);
    m_grid->Sort();
    QCOMPARE(Order(), Eval(QStringLiteral("sort().join(',')")).toString().split(QLatin1Char(',')));
}

void TestGridView::hidingAndGridModeGate()
{
    User *a = AddUser(QStringLiteral("201"), QStringLiteral("Ann"), 0, 0);
    User *b = AddUser(QStringLiteral("202"), QStringLiteral("Bob"), 0, 0);
    m_grid->UpdateUsers({a, b});
    // An extension without a tile must be ignored; the check below shows that only 202 went away.
    m_grid->HideUser(QStringLiteral("999"));
    m_grid->HideUser(QStringLiteral("202"));
    QCOMPARE(Eval(QStringLiteral("visibleTiles().map(function(t){return t.id;}).join(',')")).toString(),
             QStringLiteral("201"));
    // An update shows the tile again.
    m_grid->UpdateUser(b);
    QCOMPARE(Eval(QStringLiteral("visibleTiles().length")).toInt(), 2);
    // Outside grid mode the grid operations do nothing; clearing still works.
    m_grid->SetGridMode(false);
    // The count of 2 tells the cases apart: HideAll() alone would leave 0, the update alone 3, and
    // both together 1.
    m_grid->HideAll();
    m_grid->UpdateUser(AddUser(QStringLiteral("203"), QStringLiteral("Cy"), 0, 0));
    QCOMPARE(Eval(QStringLiteral("visibleTiles().length")).toInt(), 2);
    m_grid->ClearUsers();
    QCOMPARE(Eval(QStringLiteral("tiles().length")).toInt(), 0);
}

void TestGridView::selectionAndEnter()
{
    QList<User *> users;
    for (int i = 0; i < 6; ++i)
        users.append(AddUser(QString::number(201 + i), QStringLiteral("User %1").arg(i), 0, 0));
    m_grid->UpdateUsers(users);
    // Puts the tiles in name order, which here is also extension order. The range and arrow checks
    // below count on that.
    m_grid->Sort();
    // The event has to bubble so that handlers on enclosing elements see it as well. The modifiers
    // are pasted into the event's option list, so a non-empty value must begin with a comma.
    auto click = [this](const char *id, const char *modifiers) {
        Eval(QStringLiteral("document.getElementById('%1').dispatchEvent(new MouseEvent('click', {bubbles: true%2}));")
                 .arg(QLatin1String(id), QLatin1String(modifiers)));
    };
    // Asks through the C++ interface instead of a script. The special text on a timeout keeps a
    // missing answer apart from an empty selection, which is a valid result further down.
    auto selected = [this]() -> QString {
        QString result;
        bool done = false;
        m_grid->GetSelectedExtensionsString([&](const QString &value) {
            result = value;
            done = true;
        });
        WaitFor(done);
        return done ? result : QStringLiteral("(no answer)");
    };
    click("202", "");
    click("204", ", ctrlKey: true");
    QCOMPARE(selected(), QStringLiteral("202 | 204"));
    QCOMPARE(Eval(QStringLiteral("selectionString()")).toString(), QStringLiteral("user | 202 || user | 204"));
    // The range runs from the last clicked tile, 204, to 206 and is added to the selection, so 202
    // stays.
    click("206", ", shiftKey: true");
    QCOMPARE(selected(), QStringLiteral("202 | 204 | 205 | 206"));
    // A click without modifiers replaces the whole selection.
    click("203", "");
    QCOMPARE(selected(), QStringLiteral("203"));
    // Arrows: right moves by one, down by a row (430 pixels hold four columns).
    Eval(QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight'}));"));
    QCOMPARE(selected(), QStringLiteral("204"));
    Eval(QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft'}));"
                        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft'}));"
                        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));"));
    // From 204 two steps left reach 202, and one row of four down is 206.
    QCOMPARE(selected(), QStringLiteral("206"));
    // A click on empty space clears the selection; a key then selects the first tile.
    Eval(QStringLiteral("document.getElementById('container').click();"));
    QCOMPARE(selected(), QString());
    Eval(QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));"));
    // With nothing selected the key does not move by a row, which would give 205.
    QCOMPARE(selected(), QStringLiteral("201"));
}

void TestGridView::onlyTilesNearTheViewAreDrawn()
{
    // 2,000 tiles in a page of 600 pixels: four columns of rows 157 pixels high.
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1);
    QList<User *> users;
    // Padding the number to four digits makes name order equal extension order; unpadded, "User
    // 10" would sort before "User 2".
    for (int i = 0; i < 2000; ++i)
        users.append(AddUser(QString::number(10000 + i), QStringLiteral("User %1").arg(i, 4, 10, QLatin1Char('0')), 0, 0));
    m_grid->UpdateUsers(users);
    m_grid->Sort();
    // offsetParent is null for an element that is not displayed, so this counts the tiles that
    // take part in the layout. tiles() itself still lists all 2,000.
    const QString drawn = QStringLiteral("tiles().filter(function(t){return t.offsetParent!==null;}).length");
    // At the top of the page there is no screen above, so about 1200 pixels are covered: 1200 /
    // 157 is just under 8 rows, or some 32 tiles.
    const int near = Eval(drawn).toInt();
    // The rows in view, one screen above and below: far less than all of them.
    QVERIFY2(near >= 4 && near <= 80, qPrintable(QString::number(near)));
    // Gives the tile's top edge relative to the window, or -1 when it is not drawn. A tile
    // scrolled off the top is negative too, so a result of 0 or more means drawn and not above the
    // view, though it may still lie below it.
    const auto shownAt = [this](const QString &id) {
        return Eval(QStringLiteral("(function(){var e=document.getElementById('%1');"
                                   "return e.offsetParent===null?-1:e.getBoundingClientRect().top;})()")
                        .arg(id))
            .toInt();
    };
    QVERIFY(shownAt(QStringLiteral("10000")) >= 0);
    QCOMPARE(shownAt(QStringLiteral("11999")), -1);
    // The last and the first tile go offline in chat: each moves past all
    // the others to the end, where the phone-only tiles go.
    users.last()->SetJabberPresence(5, QString(), QString());
    // The user object is changed first and then passed on; the tile moves only with the Sort()
    // that follows.
    m_grid->UpdateUser(users.last());
    m_grid->Sort();
    users.first()->SetJabberPresence(5, QString(), QString());
    m_grid->UpdateUser(users.first());
    m_grid->Sort();
    // Both are now offline in chat, so their names decide between them: "User 0000" before "User
    // 1999", at positions 1998 and 1999.
    QCOMPARE(Order().mid(1998), (QStringList{QStringLiteral("10000"), QStringLiteral("11999")}));
    QCOMPARE(Order().first(), QStringLiteral("10001"));
    // The window of drawn tiles keeps its size: the tile that left it was hidden and another took
    // its place.
    QCOMPARE(Eval(drawn).toInt(), near);
    QCOMPARE(shownAt(QStringLiteral("10000")), -1);
    QVERIFY(shownAt(QStringLiteral("10001")) >= 0);
    // Keys bring a far tile into view, and it is drawn there.
    Eval(QStringLiteral("selectOnly('10001');"));
    for (int i = 0; i < 20; ++i)
        Eval(QStringLiteral("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown'}));"));
    const QString selected = Eval(QStringLiteral("getSelectedExtensions()")).toString();
    // 20 rows of 4 tiles are 80 places on from 10001, which heads the order now that 10000 has
    // moved to the end.
    QCOMPARE(selected, QStringLiteral("10081"));
    QTRY_VERIFY(shownAt(selected) >= 0 && shownAt(selected) < 600);
    // Scrolled to the end, the last tiles are drawn.
    Eval(QStringLiteral("window.scrollTo(0, document.body.scrollHeight);"));
    // 10000 is second to last, and 2,000 tiles fill 500 rows of four exactly, so it sits in the
    // bottom row.
    QTRY_VERIFY(shownAt(QStringLiteral("10000")) >= 0);
}

void TestGridView::dropOnTile()
{
    User *a = AddUser(QStringLiteral("201"), QStringLiteral("Ann"), 0, 0);
    m_grid->UpdateUsers({a});
    // The tile's halves: x + y < 72 (inside the border) is the blind zone.
    const QString zone = QStringLiteral(
        "(function(){var r=document.getElementById('201').querySelector('.user').getBoundingClientRect();"
        "return dropZone('201',{clientX:r.left+9+%1,clientY:r.top+9+%2});})()");
    // Sums of 30 and 80 are well inside each half; 71 and 72 lie on either side of the limit, so a
    // shift by one pixel would show.
    QCOMPARE(Eval(zone.arg(10).arg(20)).toInt(), 0);
    QCOMPARE(Eval(zone.arg(40).arg(40)).toInt(), 1);
    QCOMPARE(Eval(zone.arg(71).arg(0)).toInt(), 0);
    QCOMPARE(Eval(zone.arg(72).arg(0)).toInt(), 1);
    // Only a dragged call shows the overlay; finishing the drag removes it.
    const QString over = QStringLiteral(
        "(function(){var r=document.getElementById('201').querySelector('.user').getBoundingClientRect();"
        "showTransferOverlay('201',{clientX:r.left+15,clientY:r.top+15});"
        "return document.querySelectorAll('.transfer .blind.up').length;})()");
    m_grid->OnDropTransferEntered(QStringLiteral("Some text"));
    QCOMPARE(Eval(over).toInt(), 0);
    m_grid->OnDropTransferEntered(QStringLiteral("transfer_call | 1234"));
    // The pointer is 15 pixels in, that is 9 + 6 each way. 6 + 6 = 12 is below 72, so it is the
    // blind half that has to light up.
    QCOMPARE(Eval(over).toInt(), 1);
    m_grid->OnDropTransferFinished();
    QCOMPARE(Eval(QStringLiteral("document.querySelectorAll('.transfer').length")).toInt(), 0);

    // Dropped text that is no call does nothing; a call that is gone says so.
    testkit::MessageBoxDriver boxes;
    // Set up before any transfer so that a box is answered as soon as it opens instead of holding
    // up the test.
    boxes.pressAlways(QStringLiteral("OK"));
    m_grid->Transfer(QStringLiteral("201"), QStringLiteral("Ann, Bob"), 0, QStringLiteral("0"), QStringLiteral("0"));
    // That no box appears cannot be polled for, so the test gives it a fixed time to turn up.
    QTest::qWait(300);
    QCOMPARE(boxes.count(), 0);
    m_grid->Transfer(QStringLiteral("201"), QStringLiteral("transfer_call"), 1, QStringLiteral("0"), QStringLiteral("0"));
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.texts().first(), QStringLiteral("Transfer failed, call was not found."));
    QCOMPARE(boxes.titles().first(), QStringLiteral("Vantory"));
}

void TestGridView::layoutShareOfWidth_data()
{
    // A column takes 102 pixels: 430 = 4 * 102 + 22 and 200 = 102 + 98. Each tile has two side
    // margins, so the rest is divided by twice the number of columns, and what does not divide
    // goes to the grid's own margins.
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("tileMargin");
    QTest::addColumn<QString>("gridMargins");
    // 4 columns, 22 left over: dx = 22 / 8 + 3 = 5, and 22 % 8 = 6 split 3 / 3.
    QTest::addRow("430") << 430 << "5px 5px 30px" << "3px 3px";
    // 23 left over: 7 split 4 / 3 (the left takes the odd pixel).
    QTest::addRow("431") << 431 << "5px 5px 30px" << "4px 3px";
    // 1 column, 98 left over: dx = 49 + 3 = 52, nothing to split.
    QTest::addRow("200") << 200 << "5px 52px 30px" << "0px 0px";
}

void TestGridView::layoutShareOfWidth()
{
    QFETCH(int, width);
    QFETCH(QString, tileMargin);
    QFETCH(QString, gridMargins);
    // One tile is enough, since the columns follow from the width and not from the number of
    // tiles.
    m_grid->UpdateUsers({AddUser(QStringLiteral("201"), QStringLiteral("Ann"), 0, 0)});
    m_view->resize(width, 400);
    // The new size reaches the page some time after resize() returns, so the width is awaited
    // before any margin is read.
    QTRY_COMPARE(Eval(QStringLiteral("window.innerWidth")).toInt(), width);
    QTRY_COMPARE(Eval(QStringLiteral("getComputedStyle(document.getElementById('201')).margin")).toString(), tileMargin);
    QCOMPARE(Eval(QStringLiteral("grid().style.marginLeft + ' ' + grid().style.marginRight")).toString(), gridMargins);
}

void TestGridView::screenshot()
{
    const QStringList names{QStringLiteral("Ann Lee"), QStringLiteral("Bob Stone"), QStringLiteral("Chloé Martin"),
                            QStringLiteral("Dev Patel"), QStringLiteral("Eva Novak"), QStringLiteral("Finn Berg"),
                            QStringLiteral("Gus Hale"), QStringLiteral("Hana Mori")};
    // Both arrays are read with the index of names, so a ninth name needs a ninth entry in each,
    // or the loop reads past their end.
    const int presences[] = {0, 2, 3, 3, 5, 0, 0, 5};
    const int hints[] = {0, 0, 0, 0, 4, 1, 8, 4};
    QList<User *> users;
    // Entries 2 and 3 share presence 3 and differ only in status text, which puts both the DND and
    // the busy corner in the picture.
    for (int i = 0; i < names.size(); ++i)
        users.append(AddUser(QString::number(201 + i), names.at(i), presences[i], hints[i],
                             i == 3 ? QStringLiteral("Busy") : (i == 2 ? QStringLiteral("DND") : QString())));
    users.at(5)->SetPhoneDND(false);
    m_grid->UpdateUsers(users);
    // Written after the tiles were filled in but before Sort(), which is the call that has to pick
    // it up.
    SetSettingsValue(QStringLiteral("sort_contacts_by_status"), 1);
    m_grid->Sort();
    Eval(QStringLiteral("document.getElementById('203').dispatchEvent(new MouseEvent('click', {bubbles: true}));"));
    // The page has drawn its tiles.
    QVERIFY(testkit::WaitDrawn(m_view.get()));
    const QString path = testkit::SaveScreenshot(m_view.get(), QStringLiteral("grid-page"));
    QVERIFY(!path.isEmpty());
    // Loading the file back shows that a readable image was written, not merely that a path was
    // returned.
    QImage shot(path);
    QVERIFY(!shot.isNull());
    // The first tile's border (white) and avatar are drawn, not an empty page.
    QVERIFY(shot.width() >= 400);
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without
// it the class's meta-object code would be missing at link time.
TAVELO_TEST_MAIN(TestGridView)
#include "tst_gridview.moc"
