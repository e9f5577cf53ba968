/*
 * Starts one PBX simulator and drives its fax service through real client connections. Each test
 * logs in its own sessions, sends cmd_send_fax with a Base64 document, and collects the incoming
 * JSON lines in signal spies, which the two helpers search for the reply or for progress events.
 * The simulator has to be started before a session can connect, and a spy has to exist before the
 * command whose answers it should catch.
 */
#include "core/base/json.h"
#include "core/qnproxy/qnclient.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>

namespace {

// Two page objects, so a fax of this document counts 2 pages, or 3 with a cover page.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n2 0 obj\n<< /Type /Page >>\nendobj\n%%EOF\n";

/// The first reply of the action among the lines a session received, or an empty map.
QVariantMap replyOf(const QSignalSpy &lines, const QString &action)
{
    for (const QList<QVariant> &line : lines) {
        // A spy entry is the argument list of one emission; its first argument is the JSON text of
        // the line.
        const QVariantMap map = json_parse(line.first().toString().toUtf8()).toMap();
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("response")
            && map.value(QStringLiteral("action")).toString() == action)
            return map;
    }
    // The empty map doubles as "not arrived yet", which lets callers poll with isEmpty().
    return {};
}

// Progress events in order of arrival, whatever fax they belong to; callers compare the ids
// themselves.
QVariantList eventsOf(const QSignalSpy &lines)
{
    QVariantList events;
    for (const QList<QVariant> &line : lines) {
        const QVariantMap map = json_parse(line.first().toString().toUtf8()).toMap();
        if (map.value(QStringLiteral("event")).toString() == QLatin1String("event_async_req_status"))
            events.append(map);
    }
    return events;
}

} // namespace

/// The simulator's fax service as a fax connection sees it: faxes only over
/// a restricted session, its refusals of bad documents, and the progress
/// events that reach the sending session alone.
class TestPbxSimFax final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sendingIsChecked_data();
    void sendingIsChecked();
    void progressReachesTheFaxSessionOnly();

private:
    /// A logged-in session; restricted unless it is made the main one.
    std::unique_ptr<QNClient> session(bool main);

    // Shared by all tests and data rows, while sessions are local to a test and so end before it.
    testkit::PbxSimulator m_sim;
};

void TestPbxSimFax::initTestCase()
{
    QVERIFY(m_sim.Start());
    m_sim.ConfigureClient();
}

// Polls for up to 10 seconds and returns null if the login does not complete, so callers must
// check the result.
std::unique_ptr<QNClient> TestPbxSimFax::session(bool main)
{
    auto client = std::make_unique<QNClient>(QString(), QString(), QString(), QString(), QNClient::kDefaultPort);
    // Set ahead of Connect, so that the kind of session is settled before the login begins.
    client->m_bMainSession = main;
    QSignalSpy states(client.get(), &QNClient::connectionStateChanged);
    client->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("alice@example.com"), QStringLiteral("alice-pw"),
                    {{QStringLiteral("client_name"), QStringLiteral("fax test")}}, false, m_sim.port(), QString());
    if (!QTest::qWaitFor([&client] { return client->IsConnected(); }, 10000))
        return nullptr;
    return client;
}

// Each refusal row spoils one thing in the accepted row, so its code can have no other cause. Code
// 0 means accepted; pages is compared only then, and the 0 in refusal rows is a filler.
void TestPbxSimFax::sendingIsChecked_data()
{
    QTest::addColumn<bool>("main");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("pages");
    QTest::newRow("accepted, with cover page") << false << kPdf << "5550100" << "pdf" << 0 << 3;
    QTest::newRow("main session") << true << kPdf << "5550100" << "pdf" << 160 << 0;
    QTest::newRow("no document") << false << QByteArray() << "5550100" << "pdf" << 161 << 0;
    QTest::newRow("not a PDF") << false << QByteArray("hello") << "5550100" << "pdf" << 161 << 0;
    QTest::newRow("blank number") << false << kPdf << "  " << "pdf" << 162 << 0;
    QTest::newRow("other format") << false << kPdf << "5550100" << "doc" << 163 << 0;
    // Two %%Page marks plus the cover page give 3, as with the PDF.
    QTest::newRow("PostScript pages") << false << QByteArray("%!PS\n%%Page: 1 1\nshowpage\n%%Page: 2 2\n") << "1"
                                      << "ps" << 0 << 3;
}

void TestPbxSimFax::sendingIsChecked()
{
    QFETCH(bool, main);
    QFETCH(QByteArray, document);
    QFETCH(QString, number);
    QFETCH(QString, format);
    QFETCH(int, code);
    QFETCH(int, pages);
    std::unique_ptr<QNClient> client = session(main);
    QVERIFY(client);
    QSignalSpy lines(client.get(), &QNClient::qnDataReceived);
    QVariantMap command{{"action", "cmd_send_fax"},
                        {"data", QString::fromLatin1(document.toBase64())},
                        {"number", number},
                        {"file_format", format},
                        {"callerid", ""},
                        {"params", QVariantMap{{"cover_page", 1}}}};
    QVERIFY(client->SendCommand(command));
    // The reply arrives through the event loop, which qWaitFor keeps running between checks.
    QVERIFY(QTest::qWaitFor([&lines] { return !replyOf(lines, QStringLiteral("cmd_send_fax")).isEmpty(); }, 5000));
    const QVariantMap reply = replyOf(lines, QStringLiteral("cmd_send_fax"));
    QCOMPARE(reply.value("success").toInt(), code == 0 ? 1 : 0);
    QCOMPARE(reply.value("error_code").toInt(), code);
    if (code == 0)
        QCOMPARE(reply.value("total_pages").toInt(), pages);
    else
        QVERIFY(!reply.value("message").toString().isEmpty());
    // Holds for accepted and refused faxes alike; the reply is therefore found by its action name.
    QVERIFY(!reply.contains("actionid"));
    client->Disconnect();
}

void TestPbxSimFax::progressReachesTheFaxSessionOnly()
{
    std::unique_ptr<QNClient> other = session(true);
    std::unique_ptr<QNClient> fax = session(false);
    QVERIFY(other && fax);
    QSignalSpy otherLines(other.get(), &QNClient::qnDataReceived);
    QSignalSpy faxLines(fax.get(), &QNClient::qnDataReceived);
    // Set up before the fax is sent. Without a cover page the document has 2 pages, so failing at
    // page 1 ends the fax midway.
    QVERIFY(m_sim.Control({{"cmd", "fax_next"}, {"fail_at_page", 1}, {"state_text", "not_authorized"}})
                .value("ok")
                .toBool());
    QVariantMap command{{"action", "cmd_send_fax"},
                        {"data", QString::fromLatin1(kPdf.toBase64())},
                        {"number", "5550100"},
                        {"file_format", "pdf"},
                        {"params", QVariantMap{{"cover_page", 0}}}};
    QVERIFY(fax->SendCommand(command));
    // Waits for state 5 as the latest event, the end of this fax, so the count below is taken on
    // the full sequence.
    QVERIFY(QTest::qWaitFor([&faxLines] {
        const QVariantList events = eventsOf(faxLines);
        return !events.isEmpty() && events.last().toMap().value("state").toInt() == 5;
    }, 10000));
    // Dialling, the first page, then the failure after it; each with type, id and pages.
    const QVariantList events = eventsOf(faxLines);
    // A mismatch leaves the test here, so first() and last() below are not reached with an empty
    // list.
    QCOMPARE(events.size(), 3);
    QList<int> states;
    for (const QVariant &event : events) {
        const QVariantMap map = event.toMap();
        states.append(map.value("state").toInt());
        QCOMPARE(map.value("async_req_type").toInt(), 2);
        QCOMPARE(map.value("id").toString(), events.first().toMap().value("id").toString());
    }
    QCOMPARE(states, (QList<int>{1, 3, 5}));
    QCOMPARE(events.last().toMap().value("state_text").toString(), QStringLiteral("not_authorized"));
    QCOMPARE(events.last().toMap().value("sent_pages").toInt(), 1);
    // Keeps the event loop running a little longer, so an event wrongly sent to the other session
    // has time to show up before its absence is checked.
    QTest::qWait(100);
    QVERIFY(eventsOf(otherLines).isEmpty());
}

TAVELO_TEST_MAIN(TestPbxSimFax)
#include "tst_pbxsimfax.moc"
