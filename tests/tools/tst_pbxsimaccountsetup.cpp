/*
 * Checks account requests against a simulated phone system by sending them through a real client
 * connection and comparing the replies. A test opens a session, either logged in as Alice or
 * anonymous, waits until it has left the connecting state, then sends actions synchronously and
 * inspects the returned maps. One simulator is started up front and shared by all tests, so
 * account changes made in one test can be seen by later ones unless the simulator is restarted.
 * The client's settings, in contrast, are cleared and configured again before each test run.
 */
#include "core/qnproxy/qnclient.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>

namespace {

const QString kAlice = QStringLiteral("alice@example.com");

// The action is inserted last, so it replaces any "action" entry already present in the keys.
QVariantMap request(const QString &action, const QVariantMap &keys = {})
{
    QVariantMap result = keys;
    result.insert(QStringLiteral("action"), action);
    return result;
}

} // namespace

/// The simulator's side of the account set-up, spoken to by the client's own
/// proxy connection: the account's mobile numbers, and the credentials of an
/// old profile on a connection without login.
class TestPbxSimAccountSetup final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void mobileNumbers();
    void refusedMobileLists_data();
    void refusedMobileLists();
    void withoutLogin_data();
    void withoutLogin();

private:
    /// A restricted session of Alice without events, as the wizard's test login opens it.
    std::unique_ptr<QNClient> LogIn();
    // A session that gives no user or password, for requests that must be answered, or refused,
    // before login.
    std::unique_ptr<QNClient> Anonymous();
    QVariantMap Ask(QNClient *client, const QString &action, const QVariantMap &keys = {});

    // Lives as long as the test object, so it outlasts the clients, which are local to the test
    // functions.
    testkit::PbxSimulator m_sim;
};

void TestPbxSimAccountSetup::initTestCase()
{
    QVERIFY(m_sim.Start());
}

// Qt Test calls this before each test function and again before each data row.
void TestPbxSimAccountSetup::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_sim.ConfigureClient();
}

// Returns once the state is no longer connecting or the wait runs out, so the client may be
// unconnected.
std::unique_ptr<QNClient> TestPbxSimAccountSetup::LogIn()
{
    auto client = std::make_unique<QNClient>(QString(), QString(), QString(), QString(), QNClient::ProxyPort());
    client->Connect(QStringLiteral("localhost"), kAlice, QStringLiteral("alice-pw"), {}, true, QNClient::ProxyPort(),
                    QString());
    // The callers check the state the connection ended in.
    (void)QTest::qWaitFor([&] { return client->GetConnectionState() != QNClient::StateConnecting; }, testkit::kWaitMs);
    return client;
}

std::unique_ptr<QNClient> TestPbxSimAccountSetup::Anonymous()
{
    auto client = std::make_unique<QNClient>(QString(), QString(), QString(), QString(), QNClient::ProxyPort());
    client->ConnectAnonymous(QStringLiteral("localhost"), QNClient::ProxyPort());
    // The callers check the state the connection ended in.
    (void)QTest::qWaitFor([&] { return client->GetConnectionState() != QNClient::StateConnecting; }, testkit::kWaitMs);
    return client;
}

QVariantMap TestPbxSimAccountSetup::Ask(QNClient *client, const QString &action, const QVariantMap &keys)
{
    QVariantMap sent = request(action, keys);
    return client->SendQNSyncCommand(sent, 5);
}

void TestPbxSimAccountSetup::mobileNumbers()
{
    QVERIFY(m_sim.Restart());
    auto alice = LogIn();
    QVERIFY(alice->IsConnected());
    QVariantMap reply = Ask(alice.get(), QStringLiteral("cmd_get_mobile_phones"));
    QCOMPARE(reply.value("success").toInt(), 1);
    // Each entry is a map with a single pair: the number is the key and the label is the value.
    const QVariantList company{QVariantMap{{"+385 91 555 0101", "Mobile"}}};
    QCOMPARE(reply.value("phones").toList(), company);

    // The lists are compared element by element, so the order of the numbers must survive the
    // round trip too.
    const QVariantList phones{QVariantMap{{"385981234", "Private"}}, QVariantMap{{"+385 91 555 0101", "Mobile"}}};
    reply = Ask(alice.get(), QStringLiteral("cmd_set_mobile_phones"), {{"phones", phones}});
    QCOMPARE(reply.value("success").toInt(), 1);
    // Kept for the account: another session reads the new list, and so does
    // the directory that a login loads.
    auto again = LogIn();
    QCOMPARE(Ask(again.get(), QStringLiteral("cmd_get_mobile_phones")).value("phones").toList(), phones);
    const QVariantList directory = Ask(again.get(), QStringLiteral("extensions")).value("extensions").toList();
    // Alice's own entry is expected first in the directory.
    QCOMPARE(directory.first().toMap().value("mobile_phones").toList(), phones);
    // An empty list is a list too.
    QCOMPARE(Ask(alice.get(), QStringLiteral("cmd_set_mobile_phones"), {{"phones", QVariantList()}})
                 .value("success")
                 .toInt(),
             1);
    // This session was opened before the list was emptied, so it must see a change made by another
    // open session.
    QVERIFY(Ask(again.get(), QStringLiteral("cmd_get_mobile_phones")).value("phones").toList().isEmpty());
}

void TestPbxSimAccountSetup::refusedMobileLists_data()
{
    // The column is a plain QVariant because some rows hold something other than a well-formed
    // list.
    QTest::addColumn<QVariant>("phones");
    QTest::newRow("no list") << QVariant(QStringLiteral("385981234"));
    QTest::newRow("entry is no map") << QVariant(QVariantList{QStringLiteral("385981234")});
    QTest::newRow("two numbers in one entry")
        << QVariant(QVariantList{QVariantMap{{"385981234", "A"}, {"385981235", "B"}}});
    QTest::newRow("letters in the number") << QVariant(QVariantList{QVariantMap{{"call me", "A"}}});
    QTest::newRow("empty label") << QVariant(QVariantList{QVariantMap{{"385981234", ""}}});
    QVariantList many;
    // Runs from 0 to 20, giving 21 distinct numbers from 385980000 to 385980020, one more than the
    // limit. Each entry is well formed by itself, so only the count can cause the refusal.
    for (int i = 0; i < 21; ++i)
        many.append(QVariantMap{{QString::number(385980000 + i), QStringLiteral("M")}});
    QTest::newRow("more than twenty") << QVariant(many);
}

void TestPbxSimAccountSetup::refusedMobileLists()
{
    QFETCH(QVariant, phones);
    auto alice = LogIn();
    // Read instead of assumed, because the starting list depends on what ran earlier:
    // mobileNumbers leaves it empty.
    const QVariantList before = Ask(alice.get(), QStringLiteral("cmd_get_mobile_phones")).value("phones").toList();
    const QVariantMap reply = Ask(alice.get(), QStringLiteral("cmd_set_mobile_phones"), {{"phones", phones}});
    // A reply without this key would also read as 0, so the code and message checked next are what
    // show a real refusal.
    QCOMPARE(reply.value("success").toInt(), 0);
    QCOMPARE(reply.value("error_code").toInt(), 140);
    QCOMPARE(reply.value("message").toString(), QStringLiteral("Invalid value."));
    // A refused request must leave the stored list exactly as it was.
    QCOMPARE(Ask(alice.get(), QStringLiteral("cmd_get_mobile_phones")).value("phones").toList(), before);
}

void TestPbxSimAccountSetup::withoutLogin_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QVariantMap>("expected");   // the reply's keys that matter
    QTest::newRow("ping is answered") << "ping" << QVariantMap() << QVariantMap{{"success", 1}};
    QTest::newRow("old credentials give the account")
        << "cmd_migration_credentials" << QVariantMap{{"extension", "101"}, {"password", "old-pw"}}
        << QVariantMap{{"success", 1}, {"email", kAlice}, {"password", "alice-pw"}};
    // Alice's current password is not accepted in place of the old one.
    QTest::newRow("wrong old password")
        << "cmd_migration_credentials" << QVariantMap{{"extension", "101"}, {"password", "alice-pw"}}
        << QVariantMap{{"success", 0}, {"error_code", 160}, {"message", "Invalid extension or password."}};
    // The old password counts only together with its own extension; a wrong extension gets the
    // same code as a wrong password.
    QTest::newRow("other extension")
        << "cmd_migration_credentials" << QVariantMap{{"extension", "102"}, {"password", "old-pw"}}
        << QVariantMap{{"success", 0}, {"error_code", 160}};
    QTest::newRow("the directory needs a login")
        << "extensions" << QVariantMap()
        << QVariantMap{{"success", 0}, {"error_code", 101}, {"message", "Authorization required."}};
    QTest::newRow("mobile numbers need a login")
        << "cmd_get_mobile_phones" << QVariantMap()
        << QVariantMap{{"success", 0}, {"error_code", 101}, {"message", "Authorization required."}};
}

void TestPbxSimAccountSetup::withoutLogin()
{
    QFETCH(QString, action);
    QFETCH(QVariantMap, keys);
    QFETCH(QVariantMap, expected);
    // Gives the account the old password that the migration rows rely on; it is set before the
    // client connects and repeated for each row.
    m_sim.SetAccount(kAlice, {{"legacy_password", "old-pw"}});
    auto anonymous = Anonymous();
    QVERIFY(anonymous->IsConnected());
    const QVariantMap reply = Ask(anonymous.get(), action, keys);
    QCOMPARE(reply.value("type").toString(), QStringLiteral("response"));
    QCOMPARE(reply.value("action").toString(), action);
    // Only the listed keys are compared, and as text, so a number 1 and a string "1" are equal. A
    // missing key reads as an empty string and fails against "1".
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(reply.value(it.key()).toString(), it.value().toString());
    // Only a successful credentials request may reveal the account's address; a ping, a refused
    // migration and the requests that need a login must not contain it.
    if (action != QLatin1String("cmd_migration_credentials") || expected.value("success").toInt() != 1)
        QVERIFY(!reply.contains("email"));
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
TAVELO_TEST_MAIN(TestPbxSimAccountSetup)
#include "tst_pbxsimaccountsetup.moc"
