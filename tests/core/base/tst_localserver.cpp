// The local IPC server: requests of second instances, plug-ins and URLs.

#include "core/contacts/contact.h"
#include "core/base/globals.h"
#include "core/base/linkcourier.h"
#include "core/base/localserver.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QThread>

// std
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

// POSIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Builds the command word and two base64 arguments, parted by single spaces and ended by a line
// feed. Base64 contains neither character, so an argument may hold spaces or line breaks of its
// own. "outlook_call", "Bob" and "Work:100" give "outlook_call Qm9i V29yazoxMDA=" and the line
// feed, 31 bytes. An empty second argument leaves a space right before the line end.
QByteArray requestLine(const QString &command, const QString &first, const QString &second)
{
    return command.toLatin1() + ' ' + first.toUtf8().toBase64() + ' ' + second.toUtf8().toBase64() + '\n';
}

// What one use of the placeCall hook was given, kept in order of arrival in m_calls.
struct Call {
    QString number;
    bool confirm = false;
    bool fromBrowser = false;
};

// Reads the whole log each time, and gives an empty string if it cannot be opened. The tests share
// the file, so callers compare with a count or size taken beforehand.
QString logText()
{
    QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// A running copy, logged in, on a thread of its own, whose thread can be
/// held busy as a copy that hangs: connections wait in its queue meanwhile.
class CopyOnAThread final : public QThread
{
public:
    // Returns only once run() has created its server, so m_server is set and the path accepts
    // connections as soon as the object exists.
    explicit CopyOnAThread(const QString &path)
        : m_path(path)
    {
        start();
        m_ready.acquire();
    }
    ~CopyOnAThread() override
    {
        // Must come before quit(): a thread stuck in m_held.acquire() cannot return to its event
        // loop to leave it. wait() then keeps the semaphores alive until run() has ended.
        Release();
        quit();
        wait();
    }
    /// The copy's thread is stuck from now on, until Release().
    void Hold()
    {
        // The blocking call is queued to the server's thread, so Hold() itself returns at once,
        // and the thread sticks when its event loop reaches the call.
        m_holding = true;
        QMetaObject::invokeMethod(m_server, [this] { m_held.acquire(); }, Qt::QueuedConnection);
    }
    void Release()
    {
        // Releases once per Hold(), so the destructor may call it again after a test did. A
        // surplus permit in m_held would let the next Hold() pass straight through.
        if (m_holding) {
            m_holding = false;
            m_held.release();
        }
    }
    // Copies under the lock, as placeCall appends on the copy's thread while the test reads on
    // another.
    QStringList Calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

protected:
    void run() override
    {
        // The server is created inside run() so that it belongs to this thread and its hooks are
        // called here, not on the test's thread.
        LocalServer::Hooks hooks = LocalServer::DefaultHooks();
        hooks.isLoggedIn = [] { return true; };
        hooks.placeCall = [this](const QString &number, bool, bool) {
            QMutexLocker lock(&m_mutex);
            m_calls.append(number);
        };
        LocalServer server(m_path, hooks);
        // Aborts instead of returning, because the constructor would otherwise wait forever for
        // m_ready.
        if (!server.isListening())
            qFatal("the copy cannot listen");
        // Set before m_ready is released; the semaphore makes the pointer visible to the waiting
        // constructor.
        m_server = &server;
        m_ready.release();
        exec();
        m_server = nullptr;
    }

private:
    // Passed on to the server in run(); it is set before start(), so the new thread can read it
    // without a lock.
    const QString m_path;
    LocalServer *m_server = nullptr;
    // Released once, when the server listens.
    QSemaphore m_ready;
    // Holds no permit except the one Release() gives, so acquiring it blocks the copy's thread
    // until then.
    QSemaphore m_held;
    bool m_holding = false;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Hands the links over one after another, each as a later start would, and keeps the result of
// each. The index is padded to three digits: prefix "2" and index 7 give "tel:2007".
QList<LocalServer::SendResult> handToCourier(const QString &path, int count, const QString &prefix)
{
    QList<LocalServer::SendResult> results;
    for (int i = 0; i < count; ++i)
        results.append(LinkCourier::HandTo(path, QStringLiteral("open_url"),
                                           QStringLiteral("tel:%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')),
                                           QString()));
    return results;
}

// The numbers that handToCourier() sends for the same count and prefix, without the scheme. Both
// formats must stay alike, or the comparison of order fails.
QStringList numbers(int count, const QString &prefix)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
    return list;
}

} // namespace

class TestLocalServer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outlookCall_data();
    void outlookCall();
    void loggedOutRequests_data();
    void loggedOutRequests();
    void sendFax();
    void urls_data();
    void urls();
    void splitWritesAndTwoRequests();
    void connectionsWithoutAValidLineAreClosed_data();
    void connectionsWithoutAValidLineAreClosed();
    void silentClientIsClosedInSeconds();
    void anotherUserIsRefused();
    void crowdOfConnectionsIsCapped();
    void staleSocketIsReplacedLiveOneIsKept();
    void commandWordIsLoggedAsOneBoundedLine_data();
    void commandWordIsLoggedAsOneBoundedLine();
    void crowdOfLoggedOutLinksGetsOneBox();
    void handOverWaitsForABusyServer();
    void startTurnedAwayAtTheCapGetsInLater();
    void courierCarriesTheLinksOfLaterStarts();
    void courierTellsOnceOfACopyThatDoesNotAnswer_data();
    void courierTellsOnceOfACopyThatDoesNotAnswer();
    void courierOfAGoneCopyLeavesItsLinksToItsStart_data();
    void courierOfAGoneCopyLeavesItsLinksToItsStart();

private:
    /// Connects, checks the greeting, writes the bytes in the given pieces and
    /// waits until the server has closed the connection.
    void send(const QList<QByteArray> &pieces, bool expectGreeting = true);
    /// Opens as many connections as the server keeps open at once, each
    /// greeted, none sending its line.
    void fillEveryPlace(std::vector<std::unique_ptr<QLocalSocket>> &crowd);
    LocalServer::Hooks hooks();

    // Socket path of the current test's server, in a folder made anew by init().
    QString m_path;
    bool m_loggedIn = true;
    // The user id the server is told its peer has. At -2 hooks() leaves the real check in place.
    qint64 m_peerUid = -2;
    QList<Call> m_calls;
    // Owned here: cleanup() deletes the contacts after the server, whose people hook reads them.
    QList<Contact *> m_contacts;
    std::unique_ptr<LocalServer> m_server;
};

// The lambdas read the members when the server calls them, so a test can change m_loggedIn or
// m_contacts on a running server. The choice of the peerUid hook is made here and now, so a change
// from -2 needs a new server.
LocalServer::Hooks TestLocalServer::hooks()
{
    LocalServer::Hooks h = LocalServer::DefaultHooks();
    h.isLoggedIn = [this] { return m_loggedIn; };
    h.placeCall = [this](const QString &number, bool confirm, bool fromBrowser) {
        m_calls.append({number, confirm, fromBrowser});
    };
    // Builds the list anew on each call, so contacts added after init() are found.
    h.people = [this] {
        QList<LocalServer::Person> people;
        for (const Contact *contact : qAsConst(m_contacts))
            people.append({contact->name, contact->emails, contact->numbers});
        return people;
    };
    if (m_peerUid != -2)
        h.peerUid = [this](QLocalSocket *) { return m_peerUid; };
    return h;
}

void TestLocalServer::init()
{
    // init() runs before each data row too, so every row gets a path that no earlier server has
    // used.
    m_path = testkit::TestEnvironment::NewFolder(QStringLiteral("ipc")) + QStringLiteral("/tavelo_ipc_server");
    m_loggedIn = true;
    m_peerUid = -2;
    m_calls.clear();
    m_server = std::make_unique<LocalServer>(m_path, hooks());
    QVERIFY(m_server->isListening());
}

void TestLocalServer::cleanup()
{
    // Goes first, because the server's hooks still point at the contacts and at this object.
    m_server.reset();
    qDeleteAll(m_contacts);
    m_contacts.clear();
}

void TestLocalServer::send(const QList<QByteArray> &pieces, bool expectGreeting)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    // Succeeds before the server has accepted anything: the system completes the connection in the
    // listening socket's queue, while the server needs this thread's event loop.
    QVERIFY(socket.waitForConnected(2000));
    QByteArray greeting;
    if (expectGreeting) {
        // The macro evaluates its expression again and again while it runs the event loop. Adding
        // to the greeting collects one that arrives in parts, "O" and then "K".
        QTRY_COMPARE(greeting += socket.readAll(), QByteArray("OK"));
    }
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        // Apart, as a slow client sends them (read together they change nothing checked).
        QTest::qWait(20);
    }
    // Has to run the event loop while waiting, as the server lives on this same thread and could
    // not close the connection otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
    if (!expectGreeting)
        QCOMPARE(socket.readAll(), QByteArray());
    // The server, on this thread, ran the request as it closed the connection:
    // before this end saw the close.
}

void TestLocalServer::fillEveryPlace(std::vector<std::unique_ptr<QLocalSocket>> &crowd)
{
    // The caller owns the sockets, and each holds its place until it is closed. Waiting for every
    // greeting proves that the server accepted that connection before the next one is opened. A
    // failed check returns only from this helper, so callers must ask currentTestFailed()
    // afterwards.
    for (int i = 0; i < LocalServer::kMaxOpenConnections; ++i) {
        crowd.push_back(std::make_unique<QLocalSocket>());
        crowd.back()->connectToServer(m_path);
        QVERIFY(crowd.back()->waitForConnected(5000));
        QByteArray greeting;
        QTRY_COMPARE_WITH_TIMEOUT(greeting += crowd.back()->readAll(), QByteArray("OK"), 30000);
    }
}

void TestLocalServer::outlookCall_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("withContact");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("fromBrowser");
    QTest::addColumn<QString>("chooserName");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("box");

    // An empty cell stands for something that must not happen: no call, no chooser or no box.
    // outlookCall() tests the cells with isEmpty().
    const QString none;
    const QStringList noNumbers;
    QTest::newRow("browser, case of the name ignored, label before the number")
        << "Browser Call" << "tel:+1 555 0100" << false << "+1 555 0100" << true << true << none << noNumbers << none;
    // Items are parted by "|" and trimmed: "200 | 300" dials "200", without its trailing space,
    // and the second number is not offered in a chooser.
    QTest::newRow("browser, first item only") << "browser call" << "200 | 300" << false << "200" << true << true
                                              << none << noNumbers << none;
    QTest::newRow("browser without items") << "browser call" << "" << false << none << false << false << none
                                           << noNumbers << "Phone number not available.";
    // Differs from the browser rows in its flags: neither a confirmation nor the browser mark is
    // expected.
    QTest::newRow("mail client, one number dials at once")
        << "Bob Stone" << "Work:100" << false << "100" << false << false << none << noNumbers << none;
    // An argument ends at its first zero byte: what follows it is no part of the number.
    QTest::newRow("browser, the number ends at a zero byte")
        << "browser call" << QStringLiteral("100") + QChar(0) + QStringLiteral("999") << false << "100" << true
        << true << none << noNumbers << none;
    // The zero byte also hides the second item, so one number is left and it is dialled at once,
    // where two would open the chooser.
    QTest::newRow("mail client, the number ends at a zero byte")
        << "Bob Stone" << QStringLiteral("Work:100") + QChar(0) + QStringLiteral(" | Home:200") << false << "100"
        << false << false << none << noNumbers << none;
    // Offered numbers are written as "label=number". The space inside "0170 5" belongs to the
    // number and stays.
    QTest::newRow("mail client, two numbers: the chooser under the first argument")
        << "Bob Stone" << "Work:100 | Mobile:0170 5" << false << none << false << false << "Bob Stone"
        << QStringList{"Mobile=0170 5", "Work=100"} << none;
    // "Work:1:2" cannot be split into one label and one number, so no number is left and the box
    // says so.
    QTest::newRow("mail client, two colons ignored") << "Bob" << "Work:1:2" << false << none << false << false << none
                                                     << noNumbers
                                                     << "Vantory could not find any phone numbers for the selected contact.";
    QTest::newRow("mail client, no name") << "" << "Work:100 | Home:200" << false << none << false << false
                                          << "Unknown" << QStringList{"Home=200", "Work=100"} << none;
    // The second address matches Bob Stone, whose Work=100 and Mobile=200 join the request's
    // Work:100 and Fax:300. Work=100 occurs in both and is offered once, which leaves three
    // entries. The name comes from the contact, not from the address given as the first argument.
    QTest::newRow("contact found by its address: its name and numbers, a repeated number once")
        << "bob@example.com" << "EMAIL:nobody@example.com | email:bob@example.com | Work:100 | Fax:300" << true << none
        << false << false << "Bob Stone" << QStringList{"Fax=300", "Mobile=200", "Work=100"} << none;
}

void TestLocalServer::outlookCall()
{
    QFETCH(QString, first);
    QFETCH(QString, items);
    QFETCH(bool, withContact);
    QFETCH(QString, dialled);
    QFETCH(bool, confirm);
    QFETCH(bool, fromBrowser);
    QFETCH(QString, chooserName);
    QFETCH(QStringList, offered);
    QFETCH(QString, box);

    if (withContact) {
        // Stands first in the list with the same address in other capitals. A comparison that
        // ignored case would pick this contact and offer 999.
        auto *other = new Contact;
        other->name = QStringLiteral("Someone Else");
        other->emails = QStringList{QStringLiteral("BOB@example.com")};
        other->AddNumber(QStringLiteral("Work"), QStringLiteral("999"));
        auto *bob = new Contact;
        bob->name = QStringLiteral("Bob Stone");
        bob->emails = QStringList{QStringLiteral("bob@example.com")};
        bob->AddNumber(QStringLiteral("Work"), QStringLiteral("100"));
        bob->AddNumber(QStringLiteral("Mobile"), QStringLiteral("200"));
        m_contacts = {other, bob};
    }
    // In place before the request goes out: the server runs on this thread, so a box can open
    // while send() is still waiting.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::SignalRecorder signals_(m_server.get());
    send({requestLine(QStringLiteral("outlook_call"), first, items)});

    if (dialled.isEmpty()) {
        QVERIFY(m_calls.isEmpty());
    } else {
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().number, dialled);
        QCOMPARE(m_calls.first().confirm, confirm);
        QCOMPARE(m_calls.first().fromBrowser, fromBrowser);
    }
    // Read after send(), by when the server has already run the request.
    const QList<testkit::SignalRecorder::Emission> choices = signals_.Of(QStringLiteral("numberChoiceRequested"));
    if (chooserName.isEmpty()) {
        QVERIFY(choices.isEmpty());
    } else {
        QCOMPARE(choices.size(), 1);
        QCOMPARE(choices.first().arguments.at(0).toString(), chooserName);
        const auto numbers = choices.first().arguments.at(1).value<QHash<QString, QString>>();
        // A QHash has no fixed order, so both sides are turned into sorted lists before they are
        // compared.
        QStringList pairs;
        for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        pairs.sort();
        QStringList expected = offered;
        expected.sort();
        QCOMPARE(pairs, expected);
        QCOMPARE(choices.first().arguments.at(2).toInt(), -1);
    }
    // Also fails on a box that no row expects, since the list must then be empty.
    QTRY_COMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    // Every request but a quiet one brings the main window forward.
    QCOMPARE(signals_.Count(QStringLiteral("showApplicationRequested")), 1);
}

void TestLocalServer::loggedOutRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("box");
    // How often the main window is to be brought forward: once with a notice, not at all for the
    // quiet requests.
    QTest::addColumn<int>("shown");
    QTest::newRow("fax") << requestLine("send_fax", "Doc", "/tmp/a.pdf")
                         << "Vantory is not logged in.\nPlease log in and try sending the fax again." << 1;
    QTest::newRow("mail client") << requestLine("outlook_call", "Bob", "Work:100")
                                 << "Vantory is not logged in.\nPlease log in and try calling the contact again."
                                 << 1;
    QTest::newRow("browser") << requestLine("outlook_call", "browser call", "100")
                             << "Vantory is not logged in.\nPlease log in and try calling the contact again." << 1;
    QTest::newRow("browser pauserec is quiet") << requestLine("outlook_call", "browser call", "pauserec") << QString()
                                               << 0;
    // Both the browser's name in capitals and the label before the word must be seen through for
    // the request to stay quiet.
    QTest::newRow("browser resumerec with label is quiet")
        << requestLine("outlook_call", "BROWSER CALL", "x:resumerec") << QString() << 0;
}

void TestLocalServer::loggedOutRequests()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, box);
    QFETCH(int, shown);
    // init() has already started the server; this still counts, as the isLoggedIn hook reads the
    // member at each request.
    m_loggedIn = false;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::SignalRecorder signals_(m_server.get());
    send({line});
    QTRY_COMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    if (!box.isEmpty())
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Vantory")});
    QCOMPARE(signals_.Count(QStringLiteral("showApplicationRequested")), shown);
    // Logged out, a request must neither dial nor start a fax, whether it shows a notice or not.
    QVERIFY(m_calls.isEmpty());
    QCOMPARE(signals_.Count(QStringLiteral("sendFaxRequested")), 0);
}

void TestLocalServer::sendFax()
{
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::SignalRecorder signals_(m_server.get());

    // The space in the name shows that a path passes through the space-separated line whole.
    const QString missing = testkit::TestEnvironment::home() + QStringLiteral("/no such.pdf");
    send({requestLine(QStringLiteral("send_fax"), QStringLiteral("Doc"), missing)});
    QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("Unable to send fax.\n%1 does not exist.").arg(missing)});
    QCOMPARE(signals_.Count(QStringLiteral("sendFaxRequested")), 0);

    // The file must outlive the request, as QTemporaryFile deletes it when destroyed and the
    // server checks that the path exists.
    QTemporaryFile file(testkit::TestEnvironment::home() + QStringLiteral("/fax XXXXXX.pdf"));
    QVERIFY(file.open());
    const QString name = QString::fromUtf8("Offer für Zoë");
    send({requestLine(QStringLiteral("send_fax"), name, file.fileName())});
    QCOMPARE(signals_.Texts(QStringLiteral("sendFaxRequested")),
             QStringList{QStringLiteral("sendFaxRequested(%1,%2)").arg(name, file.fileName())});
    // Still the box of the first request: the fax that worked added none.
    QCOMPARE(boxes.count(), 1);
    // One for each request: the fax that failed brings the window forward as well.
    QCOMPARE(signals_.Count(QStringLiteral("showApplicationRequested")), 2);
}

void TestLocalServer::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("box");
    QTest::newRow("tel logged in") << "tel:+1 555 0100" << true << "+1 555 0100" << QString();
    // The scheme is recognised in any case and is no part of the number dialled.
    QTest::newRow("callto, scheme in capitals") << "CALLTO:200" << true << "200" << QString();
    QTest::newRow("vantory") << "vantory:300" << true << "300" << QString();
    QTest::newRow("tel logged out") << "tel:100" << false << QString() << "Vantory is not logged in.";
    // Quiet even while logged out, unlike the ordinary number in the row above.
    QTest::newRow("pauserec logged out is quiet") << "tel:pauserec" << false << QString() << QString();
    // Neither a call nor a box is expected: the URL is dropped without telling the user.
    QTest::newRow("other scheme ignored") << "http://example.com/" << true << QString() << QString();
}

void TestLocalServer::urls()
{
    QFETCH(QString, url);
    QFETCH(bool, loggedIn);
    QFETCH(QString, dialled);
    QFETCH(QString, box);
    // Changed on the running server, before the request is sent.
    m_loggedIn = loggedIn;
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // As a second instance hands it over.
    send({requestLine(QStringLiteral("open_url"), url, QString())});
    QTRY_COMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList{box});
    if (dialled.isEmpty()) {
        QVERIFY(m_calls.isEmpty());
    } else {
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls.first().number, dialled);
        // A link is treated like a browser call: it asks for confirmation and carries the browser
        // mark.
        QVERIFY(m_calls.first().confirm);
        QVERIFY(m_calls.first().fromBrowser);
    }
}

void TestLocalServer::splitWritesAndTwoRequests()
{
    // Split inside the command word: handled once the line end arrives.
    const QByteArray line = requestLine(QStringLiteral("outlook_call"), QStringLiteral("Bob"), QStringLiteral("Work:100"));
    // The 31 bytes go out as "outlo", then 20 bytes that end inside the second argument, then the
    // last 6 with the line feed. One call must result, not one for each piece.
    send({line.left(5), line.mid(5, 20), line.mid(25)});
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().number, QStringLiteral("100"));

    // A client that writes at once, without waiting for the greeting.
    m_calls.clear();
    {
        // Does not use send(), which waits for the greeting before it writes.
        QLocalSocket eager;
        eager.connectToServer(m_path);
        QVERIFY(eager.waitForConnected(2000));
        eager.write(line);
        eager.flush();
        QTRY_COMPARE_WITH_TIMEOUT(eager.state(), QLocalSocket::UnconnectedState, 5000);
    }
    // Exactly one call: m_calls was cleared above, so the split request does not count.
    QTRY_COMPARE(m_calls.size(), 1);

    // Two requests in one write make one line of more than three parts: both dropped.
    m_calls.clear();
    // Cut at its spaces, the joined text gives five parts, the third of which has the first line
    // feed in its middle.
    send({line + line});
    QVERIFY(m_calls.isEmpty());

    // Unknown command words and lines of two parts are dropped.
    send({"dial " + QByteArray("100").toBase64() + ' ' + QByteArray("x").toBase64() + '\n'});
    // send() also checks that the server closes the connection, so a dropped request does not
    // leave its client hanging.
    send({"outlook_call " + QByteArray("Bob").toBase64() + '\n'});
    QVERIFY(m_calls.isEmpty());
}

void TestLocalServer::connectionsWithoutAValidLineAreClosed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The server's own limit for a request. At 60000 it lies far beyond closedWithinMs, so in
    // those rows only the bytes themselves can have caused the close.
    QTest::addColumn<int>("requestTimeoutMs");
    QTest::addColumn<int>("closedWithinMs");

    const QByteArray line =
        requestLine(QStringLiteral("outlook_call"), QStringLiteral("Bob"), QStringLiteral("Work:100"));
    // A zero byte cut the text before its line end, and the connection stayed open.
    QTest::newRow("zero byte inside the line") << line.left(20) + '\0' + line.mid(20) << 60000 << 2000;
    // Drops the line feed, then puts a zero byte and the line feed back. They are added as single
    // characters, because a zero byte inside a C string literal would end it.
    QTest::newRow("zero byte right before the line end") << line.chopped(1) + '\0' + '\n' << 60000 << 2000;
    QTest::newRow("line end, then more") << line + "outlook_call" << 60000 << 2000;
    // A client that never finishes its line is closed after the request time.
    QTest::newRow("half a line, then silence") << line.left(20) << 300 << 3000;
    // Nothing is written at all, so the time limit must run from the connection, not from a first
    // byte.
    QTest::newRow("nothing at all") << QByteArray() << 300 << 3000;
}

void TestLocalServer::connectionsWithoutAValidLineAreClosed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, requestTimeoutMs);
    QFETCH(int, closedWithinMs);

    // Set before the client connects, so that the new limit applies to its connection.
    m_server->SetRequestTimeout(requestTimeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_path);
    QVERIFY(socket.waitForConnected(2000));
    QByteArray greeting;
    QTRY_COMPARE(greeting += socket.readAll(), QByteArray("OK"));
    QElapsedTimer clock;
    clock.start();
    socket.write(bytes);
    socket.flush();
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, closedWithinMs);
    // Only the rows with a 300 ms limit are timed from below: a close before 250 ms would not be
    // the limit's doing. The 50 ms allow for the server's clock having started before this one,
    // which starts after the greeting.
    if (requestTimeoutMs < closedWithinMs)
        QVERIFY(clock.elapsed() >= requestTimeoutMs - 50);
    // Runs the event loop a little longer, so that a call placed late would still be seen.
    QTest::qWait(50);
    QVERIFY(m_calls.isEmpty());
}

void TestLocalServer::crowdOfConnectionsIsCapped()
{
    // Connections that never send their line hold their place until the
    // time limit: past the cap, one more is closed at once, unanswered.
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    fillEveryPlace(crowd);
    // A failed check inside the helper ends only the helper; without this the test would go on
    // with a crowd that is not full.
    if (QTest::currentTestFailed())
        return;
    QLocalSocket extra;
    extra.connectToServer(m_path);
    // Connecting still works at the cap, as the system queues the connection before the server
    // sees it. The refusal shows as a close without a greeting.
    QVERIFY(extra.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(extra.state(), QLocalSocket::UnconnectedState, 30000);
    QCOMPARE(extra.readAll(), QByteArray());

    // One of the crowd goes: its place is free for a real request.
    crowd.front()->disconnectFromServer();
    // Destroys the client's socket; the server learns of it only when the event loop runs again.
    crowd.erase(crowd.begin());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    std::unique_ptr<QLocalSocket> client;
    QByteArray greeting;
    QElapsedTimer clock;
    clock.start();
    // A single attempt could come before the server has noticed the free place. Each round uses a
    // new socket, because a refused one has been closed.
    while (greeting != "OK" && clock.elapsed() < 30000) {
        // Until the server has let the first one go, a newcomer is still refused.
        client = std::make_unique<QLocalSocket>();
        // Each attempt collects its own greeting, so bytes of an earlier one cannot complete it.
        greeting.clear();
        client->connectToServer(m_path);
        QVERIFY(client->waitForConnected(5000));
        // The loop reads the greeting it got, or tries again.
        (void)QTest::qWaitFor([&] {
            // Both answers end the wait early, the greeting or a close; the loop condition then
            // tells them apart.
            greeting += client->readAll();
            return greeting == "OK" || client->state() == QLocalSocket::UnconnectedState;
        }, 10000);
    }
    QCOMPARE(greeting, QByteArray("OK"));
    // Sent on the connection that was greeted last, which now holds the freed place.
    client->write(requestLine(QStringLiteral("open_url"), QStringLiteral("tel:100"), QString()));
    client->flush();
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QLocalSocket::UnconnectedState, 30000);
    QTRY_COMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().number, QStringLiteral("100"));
}

void TestLocalServer::silentClientIsClosedInSeconds()
{
    // A plug-in that connects and never writes holds a connection for a few
    // seconds, not for most of a minute.
    // Timed from before the connection, so that a slow greeting cannot shorten what is measured.
    QElapsedTimer clock;
    // The server keeps its default limit here, as init() made a new one and this test does not set
    // another.
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(m_path);
    QVERIFY(socket.waitForConnected(5000));
    QByteArray greeting;
    QTRY_COMPARE(greeting += socket.readAll(), QByteArray("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 30000);
    // The lower bound catches a server that closes slow clients too soon; the wait above sets the
    // upper one.
    QVERIFY2(clock.elapsed() >= 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_calls.isEmpty());
}

void TestLocalServer::anotherUserIsRefused()
{
    // The old server has to go first: a second one on the path of a running server does not
    // listen.
    m_server.reset();
    // One above our own id, so it differs from the user who runs the test. hooks() below sees that
    // it is no longer -2 and installs the peerUid hook.
    m_peerUid = static_cast<qint64>(::getuid()) + 1;
    m_server = std::make_unique<LocalServer>(m_path, hooks());
    testkit::SignalRecorder signals_(m_server.get());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // Expects no greeting: send() then checks that the connection closed without a single byte.
    send({requestLine(QStringLiteral("outlook_call"), QStringLiteral("Bob"), QStringLiteral("Work:100"))}, false);
    QVERIFY(m_calls.isEmpty());
    QCOMPARE(boxes.count(), 0);
    // The signal carries the id that the hook reported, so the refusal can be traced to a user.
    QCOMPARE(signals_.Texts(QStringLiteral("connectionRefused")),
             QStringList{QStringLiteral("connectionRefused(%1)").arg(m_peerUid)});
    QCOMPARE(signals_.Count(QStringLiteral("showApplicationRequested")), 0);

    // The real check reads the peer's credentials: our own process is our user.
    QLocalSocket client;
    // Connects to the server in this same process, so the peer at the other end has our own user
    // id.
    client.connectToServer(m_path);
    QVERIFY(client.waitForConnected(2000));
    QCOMPARE(LocalServer::SocketPeerUid(&client), static_cast<qint64>(::getuid()));
}

void TestLocalServer::staleSocketIsReplacedLiveOneIsKept()
{
    // A second server on the path of a running one leaves it alone.
    {
        // Its destructor runs at the end of the block. The request after it proves that neither
        // the failed start nor the destructor removed the first server's socket.
        LocalServer second(m_path, hooks());
        QVERIFY(!second.isListening());
    }
    send({requestLine(QStringLiteral("outlook_call"), QStringLiteral("Bob"), QStringLiteral("Work:100"))});
    QCOMPARE(m_calls.size(), 1);

    // A socket file nobody listens on (left by a crash) is replaced.
    m_server.reset();
    const QByteArray path = QFile::encodeName(m_path);
    // bind() fails if the name exists already, so whatever the old server may have left is removed
    // first.
    QFile::remove(m_path);
    // Binding creates the socket file, and closing the descriptor leaves it on disk. listen() is
    // never called, so connecting to it is refused, just as after a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Cuts a path that is too long and always ends it with a zero. A cut path would create the
    // file under another name, which the exists() check below would notice.
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(m_path));
    m_server = std::make_unique<LocalServer>(m_path, hooks());
    QVERIFY(m_server->isListening());
    // The socket is for its user alone.
    QCOMPARE(QFileInfo(m_path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup |
                                                  QFile::WriteGroup),
             QFileDevice::Permissions());
    m_calls.clear();
    send({requestLine(QStringLiteral("outlook_call"), QStringLiteral("Bob"), QStringLiteral("Work:100"))});
    QCOMPARE(m_calls.size(), 1);
}

void TestLocalServer::commandWordIsLoggedAsOneBoundedLine_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QString>("logged");
    // The cut is made at 32 characters of the word, before escaping: "open_url" is 8, the carriage
    // return and the escape byte 2, "[2K" 3, the time stamp with its underscore 14, "_-_" 3 and
    // "Er" 2. The whole word has 44. In the log the two control characters appear as visible
    // escapes.
    QTest::newRow("line break and a forged line")
        << QByteArray("open_url\r\x1b[2K01.01_00:00:00_-_Error:_forged\x07")
        << QStringLiteral("open_url\\r\\x1b[2K01.01_00:00:00_-_Er... (44 characters)");
    QTest::newRow("a long word") << QByteArray(5000, 'w')
                                 << QString(32, QLatin1Char('w')) + QStringLiteral("... (5000 characters)");
    // The three bytes are one character in UTF-8, the line separator U+2028, so the word has 8
    // characters and is not cut. The literal is split in two because the "a" of "app" would
    // otherwise be read as a further hex digit.
    QTest::newRow("separators of lines") << QByteArray("show\xe2\x80\xa8"
                                                      "app")
                                         << QStringLiteral("show\\u2028app");
}

void TestLocalServer::commandWordIsLoggedAsOneBoundedLine()
{
    QFETCH(QByteArray, word);
    QFETCH(QString, logged);
    const auto logText = [] {
        QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The log already holds lines of earlier rows; only what lies behind this position is
    // examined.
    const int before = logText().size();
    // The words contain no space, so the line still has its three parts and the command word
    // arrives whole.
    send({word + ' ' + QByteArray("dGVsOjEwMA==") + ' ' + '\n'});
    QTRY_VERIFY(logText().size() > before);
    const QString added = logText().mid(before);
    // One line, the word escaped and cut short.
    QCOMPARE(added.count(QStringLiteral("\r\n")), 1);
    QVERIFY(added.endsWith(QStringLiteral("\r\n")));
    // Together with the single pair above, this proves that no lone line feed or carriage return
    // from the word reached the log.
    QCOMPARE(added.count(QLatin1Char('\n')), 1);
    QCOMPARE(added.count(QLatin1Char('\r')), 1);
    // The line must end directly after the shortened word, so nothing of its cut-off rest may
    // follow.
    QVERIFY2(added.contains(QStringLiteral("Local server request: ") + logged + QStringLiteral("\r\n")),
             qPrintable(added));
    // An unknown word does nothing.
    QVERIFY(m_calls.isEmpty());
}

void TestLocalServer::crowdOfLoggedOutLinksGetsOneBox()
{
    // Links clicked while logged out, the next ones before the first notice
    // is closed: one notice, not a pile of them, one in the other's loop.
    m_loggedIn = false;
    const QString same = QStringLiteral("Local server: the same notice is open already.");
    // Other tests may have logged the same line, so the checks below count from here.
    const int sameBefore = logText().count(same);
    constexpr int kLinks = 5;
    // The notices seen, and the first one closed once the others were heard
    // (or a deadline passed, so that a pile of them ends the test).
    QList<const QMessageBox *> shown;
    QStringList texts;
    QElapsedTimer clock;
    clock.start();
    // An open notice keeps this thread in the box's own event loop. The timer still fires there,
    // which is how the test can look at the box and close it.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        testkit::UnexpectedBoxWatch::Handled(box);
        // The timer sees the same box every 20 ms and notes it once. A second box would add a
        // second text and fail the comparison at the end.
        if (!shown.contains(box)) {
            shown.append(box);
            texts.append(box->text());
        }
        // Of five links the first opens the notice and the other four are logged as repeats, so
        // the box stays open until four new lines are there.
        if (logText().count(same) - sameBefore >= kLinks - 1 || clock.elapsed() > 30000)
            box->button(QMessageBox::Ok)->click();
    });
    watch.start();
    const QString path = m_path;
    // Runs on another thread, because HandOver() blocks until the server answers and the server
    // needs this one.
    std::future<int> sent = std::async(std::launch::async, [path] {
        // Counts the links reported as Sent, each comparison adding 1 or 0.
        int delivered = 0;
        for (int i = 0; i < kLinks; ++i)
            delivered += LocalServer::HandOver(path, QStringLiteral("open_url"), QStringLiteral("tel:10%1").arg(i),
                                               QString(), 60000) == LocalServer::Sent;
        return delivered;
    });
    // Polled, not waited for with get(): blocking this thread would stop the server that the
    // sender is waiting for.
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
    QCOMPARE(sent.get(), kLinks);
    // Exactly four repeats: a fifth would mean that the first link showed no notice of its own.
    QTRY_COMPARE(logText().count(same) - sameBefore, kLinks - 1);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(texts, QStringList{QStringLiteral("Vantory is not logged in.")});
    // A box closed only by the deadline would also leave a single text, so the time is checked as
    // well.
    QVERIFY2(clock.elapsed() < 30000, "the notice was closed at the deadline");
    QVERIFY(m_calls.isEmpty());
}

void TestLocalServer::handOverWaitsForABusyServer()
{
    // The client half of a second start: more clients at once than the
    // server takes connections, while the server's thread is busy (this one,
    // until every client waits): each one's request arrives, and nothing is
    // sent to a path where nothing listens.
    constexpr int kClients = LocalServer::kMaxOpenConnections + 8;
    // A future from std::async waits for its task when destroyed, so leaving the test early still
    // waits for every client.
    std::vector<std::future<LocalServer::SendResult>> clients;
    // Each client has its own number, "tel:300", "tel:301" and so on, so a lost or doubled request
    // shows in the list of calls.
    for (int i = 0; i < kClients; ++i)
        clients.push_back(std::async(std::launch::async, [this, i] {
            return LocalServer::HandOver(m_path, QStringLiteral("open_url"), QStringLiteral("tel:3%1").arg(i, 2, 10,
                                         QLatin1Char('0')), QString(), 120000);
        }));
    // Busy past the 2 s the one-attempt client waits for the greeting: a
    // fixed pause that shows none of them giving up.
    QThread::msleep(3000);
    // This thread slept without running its event loop, so no client can have been greeted yet,
    // and a finished one would have given up.
    for (const std::future<LocalServer::SendResult> &client : clients)
        QCOMPARE(client.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Runs the event loop while polling. The server can only now greet clients, and those above
    // its cap have to come again once places are free.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(clients.begin(), clients.end(),
                                         [](const std::future<LocalServer::SendResult> &client) {
                                             return client.wait_for(std::chrono::seconds(0)) ==
                                                    std::future_status::ready;
                                         }),
                             120000);
    for (std::future<LocalServer::SendResult> &client : clients)
        QCOMPARE(client.get(), LocalServer::Sent);
    // Sent tells that the client is done, not that the hook has run, so the calls are waited for
    // as well.
    QTRY_COMPARE_WITH_TIMEOUT(m_calls.size(), kClients, 60000);
    QStringList numbers;
    for (const Call &call : qAsConst(m_calls))
        numbers << call.number;
    numbers.sort();
    // The count before and after removing duplicates is the same, so each request arrived exactly
    // once.
    numbers.removeDuplicates();
    QCOMPARE(numbers.size(), kClients);

    // Where nothing listens, at once; and a stop request ends a wait.
    m_server.reset();
    // Times both hand-overs below. Each may take 60 s, so a total under 30 s shows that neither
    // used up its patience.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(LocalServer::HandOver(m_path, QStringLiteral("show_app"), QString(), QString(), 60000),
             LocalServer::NotRunning);
    // Listens, but its thread never returns to the event loop during the call. The connection
    // waits in the system's queue and no greeting comes, so only the stop function can end the
    // wait.
    QLocalServer silent;
    QVERIFY(silent.listen(m_path));
    // The last argument is asked during the wait and turns true about 500 ms after the clock was
    // started.
    QCOMPARE(LocalServer::HandOver(m_path, QStringLiteral("show_app"), QString(), QString(), 60000,
                                   [&clock] { return clock.elapsed() > 500; }),
             LocalServer::Stopped);
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestLocalServer::startTurnedAwayAtTheCapGetsInLater()
{
    // Connections that never send their line hold every place: a start
    // that comes now is closed unanswered, and tries again until a place
    // frees, within its patience.
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    fillEveryPlace(crowd);
    if (QTest::currentTestFailed())
        return;
    // Must match the server's log line word for word, as the refusals are counted by it.
    const QString refused = QStringLiteral("Local server refused a connection: %1 are open already.")
                                .arg(LocalServer::kMaxOpenConnections);
    const int refusedBefore = logText().count(refused);
    const QString path = m_path;
    // The start waits on a thread of its own, while this thread runs the server that turns it
    // away.
    std::future<LocalServer::SendResult> start = std::async(std::launch::async, [path] {
        return LocalServer::HandOver(path, QStringLiteral("open_url"), QStringLiteral("tel:400"), QString(), 60000);
    });
    // Turned away more than once: it came back after the first refusal.
    QTRY_VERIFY_WITH_TIMEOUT(logText().count(refused) - refusedBefore >= 2, 30000);
    // Refused, but not finished: a refusal must not be reported as a result while patience is
    // left.
    QCOMPARE(start.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    QVERIFY(m_calls.isEmpty());
    // Frees one place. The start gets in at one of its next attempts, without being told.
    crowd.front()->disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(start.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    QCOMPARE(start.get(), LocalServer::Sent);
    QTRY_COMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first().number, QStringLiteral("400"));
}

void TestLocalServer::courierCarriesTheLinksOfLaterStarts()
{
    // The copy's thread is stuck. One start waits for it; later starts hand
    // it their links and are done at once, while the copy still hangs. Once
    // the copy answers, it gets every link, in the order they came.
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("stuck")) + QStringLiteral("/ipc");
    // Declared before the courier, so that it is destroyed after it and the courier never outlives
    // the copy it delivers to.
    CopyOnAThread copy(path);
    copy.Hold();
    LinkCourier courier(path);
    QVERIFY(courier.Claim());
    {
        // One courier at a time.
        LinkCourier other(path);
        // The failed claim and the end of this object must not take the place away from the first
        // courier, which goes on to deliver.
        QVERIFY(!other.Claim());
    }
    // The courier's own link, added before any later start can hand one over; it has to arrive
    // first.
    courier.Add(QStringLiteral("open_url"), QStringLiteral("tel:100"), QString());
    constexpr int kLater = 30;
    // On another thread, since handing over waits for the courier and the courier works inside
    // Run() on this one.
    std::future<QList<LocalServer::SendResult>> later =
        std::async(std::launch::async, [path] { return handToCourier(path, kLater, QStringLiteral("2")); });
    // Stays at -1 if the timer never found the later starts finished, which the check after Run()
    // would report.
    int callsWhileStuck = -1;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        // The first condition lets this happen once. The copy is still held when its calls are
        // counted, so a count of 0 proves that the starts did not need the copy to answer.
        if (callsWhileStuck < 0 && later.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            callsWhileStuck = copy.Calls().size();
            copy.Release();
        }
    });
    watch.start();
    // Has to process events on this thread while it waits, or the timer above could never release
    // the copy.
    QCOMPARE(courier.Run(120000), LinkCourier::Outcome::Delivered);
    QCOMPARE(callsWhileStuck, 0);
    // Goes through QVector because a QList in Qt 5 has no constructor that fills it with one
    // value.
    QCOMPARE(later.get(), QVector<LocalServer::SendResult>(kLater, LocalServer::Sent).toList());
    // 30 later links and the courier's own make 31, all of them taken and all delivered.
    QCOMPARE(courier.Taken(), kLater + 1);
    QCOMPARE(courier.Delivered(), kLater + 1);
    QTRY_COMPARE_WITH_TIMEOUT(copy.Calls().size(), kLater + 1, 30000);
    // Expects "100", then "2000" to "2029": the order in which the links came, not merely the same
    // set.
    QCOMPARE(copy.Calls(), QStringList{QStringLiteral("100")} + numbers(kLater, QStringLiteral("2")));
    // It has ended: its socket takes no more links, and its place is free.
    QCOMPARE(LinkCourier::HandTo(path, QStringLiteral("open_url"), QStringLiteral("tel:1"), QString()),
             LocalServer::NotRunning);
    // The old courier still exists here, so it is the end of Run() that freed the place, not its
    // destructor.
    LinkCourier next(path);
    QVERIFY(next.Claim());
}

void TestLocalServer::courierTellsOnceOfACopyThatDoesNotAnswer_data()
{
    QTest::addColumn<int>("later");
    QTest::addColumn<bool>("giveUp");
    // The text of the box once every later start is done, before anyone reacts to it.
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("delivered");
    // The last text seen in the box; an empty cell means that it is not checked.
    QTest::addColumn<QString>("toldAtTheEnd");
    // Ten later links and the courier's own make the 11 that are told and then delivered.
    QTest::newRow("the copy answers while the box is open")
        << 10 << false << "Vantory is running but does not answer: 11 links were not handed over to it." << 11
        << QString();
    // Nothing is delivered, so the text still names all 11 at the end.
    QTest::newRow("the user gives them up")
        << 10 << true << "Vantory is running but does not answer: 11 links were not handed over to it." << 0
        << "Vantory is running but does not answer: 11 links were not handed over to it.";
    // Past the bound, the links are counted, not kept: those are told.
    QTest::newRow("more links than are carried")
        << LinkCourier::kMaxCarried + 5 << false
        << QStringLiteral("Vantory is running but does not answer: %1 links were not handed over to it.")
               .arg(LinkCourier::kMaxCarried + 6)
        << LinkCourier::kMaxCarried << "Vantory is running but does not answer: 6 links were not handed over to it.";
}

void TestLocalServer::courierTellsOnceOfACopyThatDoesNotAnswer()
{
    QFETCH(int, later);
    QFETCH(bool, giveUp);
    QFETCH(QString, told);
    QFETCH(int, delivered);
    QFETCH(QString, toldAtTheEnd);
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("stuck")) + QStringLiteral("/ipc");
    CopyOnAThread copy(path);
    copy.Hold();
    LinkCourier courier(path);
    QVERIFY(courier.Claim());
    courier.Add(QStringLiteral("open_url"), QStringLiteral("tel:100"), QString());
    // The results are collected on another thread while Run() and its box keep this one occupied.
    std::future<QList<LocalServer::SendResult>> starts =
        std::async(std::launch::async, [path, later] { return handToCourier(path, later, QStringLiteral("3")); });
    // The boxes seen; once every later link was heard, the box says how many
    // wait, and then the copy answers, or the user presses OK.
    QList<const QMessageBox *> boxes;
    // Keeps the text at the moment of acting, while lastText follows the box as its wording
    // changes.
    QString text;
    QString lastText;
    // Makes sure that the copy is released, or the button pressed, once only, although the timer
    // keeps firing.
    bool acted = false;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        QMessageBox *box = nullptr;
        // Looks through all top-level windows, so a second visible box would be noticed too.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                box = candidate;
        }
        if (!box)
            return;
        testkit::UnexpectedBoxWatch::Handled(box);
        if (!boxes.contains(box))
            boxes.append(box);
        lastText = box->text();
        // Past the bound: what was carried went, and the box tells of the rest.
        if (acted && !giveUp && !toldAtTheEnd.isEmpty() && lastText == toldAtTheEnd) {
            // Reached only in the row above the bound: the carried links are gone, the 6 others
            // cannot be sent, and the box waits for the user's OK.
            box->button(QMessageBox::Ok)->click();
            return;
        }
        // Acting before every start is done would freeze the count in the text too early, and it
        // would not match the row.
        if (acted || starts.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        acted = true;
        text = box->text();
        if (giveUp)
            box->button(QMessageBox::Ok)->click();
        else
            copy.Release();
    });
    watch.start();
    // A short wait, against 120000 in the test before, so that the box comes up while the copy is
    // still held.
    const LinkCourier::Outcome outcome = courier.Run(1000);
    // Sent here means that the courier took the link. It is the answer even for links that are
    // later given up or lie beyond the bound.
    QCOMPARE(starts.get(), QVector<LocalServer::SendResult>(later, LocalServer::Sent).toList());
    QCOMPARE(text, told);
    // Three cases: all links delivered, all given up by the user, or the carried ones delivered
    // and the rest told. The last counts as given up too, because some links never reached the
    // copy.
    if (!toldAtTheEnd.isEmpty() && !giveUp) {
        // Those that were carried went; the box stays for those that were not.
        QCOMPARE(outcome, LinkCourier::Outcome::GivenUp);
    } else {
        QCOMPARE(outcome, giveUp ? LinkCourier::Outcome::GivenUp : LinkCourier::Outcome::Delivered);
    }
    // One box from beginning to end, even where its text changed.
    QCOMPARE(boxes.size(), 1);
    const auto noWindowShows = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::none_of(windows.cbegin(), windows.cend(), [](const QWidget *widget) { return widget->isVisible(); });
    };
    // Covers every kind of window, so a closed box must not have left another one behind.
    QTRY_VERIFY(noWindowShows());
    if (!toldAtTheEnd.isEmpty())
        QCOMPARE(lastText, toldAtTheEnd);
    // With the bound exceeded, kMaxCarried links are delivered: kMaxCarried + 5 later ones and the
    // courier's own make kMaxCarried + 6, of which 6 stay behind.
    QCOMPARE(courier.Delivered(), delivered);
    // Does nothing where the timer released the copy already. In the row that gives up, the copy
    // resumes only now and would place any call that had been sent to it after all.
    copy.Release();
    QTRY_COMPARE_WITH_TIMEOUT(copy.Calls().size(), delivered, 30000);
    // Leaves time for a surplus call to arrive; the count must still be the same afterwards.
    QTest::qWait(100);
    QCOMPARE(copy.Calls().size(), delivered);
}

void TestLocalServer::courierOfAGoneCopyLeavesItsLinksToItsStart_data()
{
    // Whether a socket file is left on the path. Connecting fails in both rows, once for want of a
    // file and once because nobody listens.
    QTest::addColumn<bool>("staleSocket");
    QTest::newRow("no socket") << false;
    QTest::newRow("a socket file nobody listens on") << true;
}

void TestLocalServer::courierOfAGoneCopyLeavesItsLinksToItsStart()
{
    QFETCH(bool, staleSocket);
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("gone")) + QStringLiteral("/ipc");
    // Binds without listening and closes the descriptor, which leaves the file behind with no
    // process on it.
    if (staleSocket) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    LinkCourier courier(path);
    QVERIFY(courier.Claim());
    courier.Add(QStringLiteral("open_url"), QStringLiteral("tel:100"), QString());
    // Stands between the two links to show that a request without a URL is not handed back with
    // them.
    courier.Add(QStringLiteral("show_app"), QString(), QString());
    courier.Add(QStringLiteral("open_url"), QStringLiteral("callto:200"), QString());
    // Ends with its own outcome instead of using up the 60 s: nobody listens, so waiting could not
    // help.
    QCOMPARE(courier.Run(60000), LinkCourier::Outcome::CopyGone);
    // The links come back unchanged and in order, so that the start which ran the courier can open
    // them itself.
    QCOMPARE(courier.Links(), (QStringList{QStringLiteral("tel:100"), QStringLiteral("callto:200")}));
    QCOMPARE(courier.Delivered(), 0);
}

TAVELO_TEST_MAIN(TestLocalServer)
#include "tst_localserver.moc"
