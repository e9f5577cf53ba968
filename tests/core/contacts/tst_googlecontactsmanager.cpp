/*
 * Runs GoogleContactsManager and ContactManager against a fake HTTPS server and checks the
 * requests that arrive as well as the contacts, errors and stored token that result. init() points
 * the account and people addresses at the fake through settings; a test then plants a refresh
 * token, scripts the fake's handler where it needs one and starts a client. Run() spins an event
 * loop until that client reports, while BrowserPrompt plays both the consent window and the
 * browser. The stored token has the form account, colon, token, and the account must match the
 * google_email setting.
 */
#include "core/contacts/addgooglecontactthread.h"
#include "core/contacts/contactmanager.h"
#include "core/contacts/googlecontactsmanager.h"
#include "core/base/json.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/closedport.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using testkit::HttpsFake;

namespace {

// Names the token in the secret store and also in the settings, where an older token may still
// sit.
const QString kKey = QString::fromLatin1(GoogleContactsManager::RefreshTokenKey);

/// The consent window with a scripted browser: on showing, the browser
/// follows the consent URL's redirect with a code (or the user cancels).
class BrowserPrompt final : public GooglePermissionsPrompt
{
public:
    // Blocks like a modal window, but in a nested event loop, so sockets and signals of this
    // thread are still served. It returns once Close() or the cancel timer quits the loop; there
    // is no time limit here.
    void Exec(const QUrl &url) override
    {
        urls.append(url);
        QEventLoop loop;
        m_loop = &loop;
        if (consent) {
            const QUrlQuery query(url);
            const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // The state is echoed from the consent URL, because the listener takes a code only
            // with the state it expects. The code is sent percent-encoded and means 4/code-1.
            const QByteArray target = "/?state=" + query.queryItemValue(QStringLiteral("state")).toUtf8() +
                                      "&code=4%2Fcode-1&scope=openid+https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcontacts";
            // Owned by the loop, so the socket goes away when Exec() returns.
            auto *socket = new QTcpSocket(&loop);
            // Captures by value: target leaves its scope before loop.exec() runs, and the
            // connected signal comes only after that.
            QObject::connect(socket, &QTcpSocket::connected, socket,
                             [socket, target] { socket->write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
            socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        } else {
            // The quit has to come from inside the running loop; a direct quit() before exec()
            // would have no effect and the window would stay open.
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        }
        loop.exec();
        // The loop is a local, so the pointer is cleared before it dangles.
        m_loop = nullptr;
    }
    // Does nothing when no window is shown, so a late or repeated close request does no harm.
    void Close() override
    {
        if (m_loop)
            m_loop->quit();
    }

    bool consent = true;
    // The consent URLs in the order shown; an empty list proves that the user was not asked.
    QList<QUrl> urls;

private:
    // Set only while Exec() is running.
    QEventLoop *m_loop = nullptr;
};

QByteArray Person(const QString &name, const QString &organization, const QString &number)
{
    // Names and organizations get a second entry to prove that the first one is used. The empty
    // second e-mail entry shows what becomes of an entry without a value.
    QVariantMap person{{"names", QVariantList{QVariantMap{{"displayName", name}}, QVariantMap{{"displayName", "Second"}}}},
                       {"phoneNumbers", QVariantList{QVariantMap{{"formattedType", "Mobile"}, {"value", number}}}},
                       {"emailAddresses", QVariantList{QVariantMap{{"value", name + "@x.example"}}, QVariantMap{}}}};
    if (name.isEmpty())
        person.remove("names");
    // Tests for null, not empty: Person("Cy", QString(), ...) has no organizations at all, while
    // Person("Bo", "", ...) has one whose name is empty.
    if (!organization.isNull())
        person.insert("organizations", QVariantList{QVariantMap{{"name", organization}}, QVariantMap{{"name", "Other"}}});
    return json_serialize(person);
}

// Splits a form-encoded body into its fields, so that a handler can look at one of them whatever
// their order.
QUrlQuery Form(const HttpsFake::Request &request)
{
    return QUrlQuery(QString::fromLatin1(request.body));
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so the server
// and the store are new each time. The prompt and the results are plain members that live on and
// are reset in init().
class TestGoogleContactsManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refreshTokenThenThreePages();
    void tokenInTheSettingsMovesToTheSecretStore();
    void rejectedRefreshTokenAsksForConsent();
    void refreshOnABrokenNetworkKeepsTheToken();
    void tokenOfAnotherAccountIsDroppedAndCancelIsRefusal();
    void failedPages_data();
    void failedPages();
    void addContactPostsThePerson();
    void addedGoogleContactStartsASync();
    void failedAddIsShown_data();
    void failedAddIsShown();

private:
    /// Runs the client until its one signal; the error text or empty.
    QString Run(GoogleContactsManager &client);

    // Is given the address of m_prompt, so cleanup() destroys it while the prompt still exists.
    std::unique_ptr<ContactManager> m_store;
    std::unique_ptr<HttpsFake> m_fake;
    BrowserPrompt m_prompt;
    // Written by Run() when a sync finishes; after an error it keeps its former content.
    QList<GoogleContact> m_contacts;
    // The raw reply to an added contact, also written by Run().
    QByteArray m_added;
};

void TestGoogleContactsManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    // The token is kept in the secret store, not in the settings, and is removed on its own; a
    // leftover would change which path the next test takes.
    SecretStore::instance()->Remove(kKey);
    m_fake = std::make_unique<HttpsFake>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs without its
    // server.
    QVERIFY(m_fake->Start());
    // Names the fake's CA file, so that the TLS handshake with it can succeed.
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), HttpsFake::CaFile());
    // Both services share one server; the handlers tell them apart by the request target.
    SetSettingsValue(QStringLiteral("google_accounts_url"), m_fake->Url());
    SetSettingsValue(QStringLiteral("google_people_url"), m_fake->Url());
    SetSettingsValue(QStringLiteral("google_email"), QStringLiteral("me@x.example"));
    SetSettingsValue(QStringLiteral("google_client_id"), QStringLiteral("id-1"));
    SetSettingsValue(QStringLiteral("google_client_secret"), QStringLiteral("secret_1"));
    m_store = std::make_unique<ContactManager>();
    m_store->SetPermissionsPrompt(&m_prompt);
    // Assigns to the existing object, so the address given to the store stays valid, while consent
    // returns to true and the URL list is emptied.
    m_prompt = BrowserPrompt();
    m_contacts.clear();
    m_added.clear();
}

// Runs after a failed check too, so neither store nor server is carried into the next test.
void TestGoogleContactsManager::cleanup()
{
    m_store.reset();
    m_fake.reset();
}

// The client is started before this is called and the signals are connected here, so an answer
// emitted inside the start call itself would be missed. The tests rely on the client reporting
// later, from the event loop.
QString TestGoogleContactsManager::Run(GoogleContactsManager &client)
{
    QEventLoop loop;
    // Remains the result if the timer ends the loop, so a silent client gives a readable failure
    // instead of a hanging test.
    QString failure = QStringLiteral("no answer");
    // With the loop as context, the connections end when it is destroyed, and the lambdas can't
    // touch the locals they refer to after the return.
    connect(&client, &GoogleContactsManager::contactsFetchFinished, &loop, [&](const QList<GoogleContact> &list) {
        m_contacts = list;
        failure.clear();
        loop.quit();
    });
    connect(&client, &GoogleContactsManager::addContactFinished, &loop, [&](const QByteArray &data) {
        m_added = data;
        failure.clear();
        loop.quit();
    });
    connect(&client, &GoogleContactsManager::error, &loop, [&](const QString &message) {
        failure = message;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return failure;
}

void TestGoogleContactsManager::refreshTokenThenThreePages()
{
    // The slashes and the plus are there to test the encoding: 1//rt+1 must arrive as
    // 1%2F%2Frt%2B1, since a bare plus in a form means a blank.
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:1//rt+1"));
    m_fake->handler = [](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1", "expires_in": 3599})"};
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
        // Empty for the first page; then "p 2" and "p3" lead through the chain, and the empty
        // nextPageToken of the third page ends it.
        const QString page = query.queryItemValue(QStringLiteral("pageToken"));
        if (page.isEmpty())
            return {200, "{\"connections\": [" + Person("Ann Lee", "ACME", "+1 555 0100") + "," +
                             Person("", "Shop", "0200") + "], \"nextPageToken\": \"p 2\"}"};
        if (page == QLatin1String("p 2"))
            return {200, "{\"connections\": [" + Person("Bo", "", "0300") + "], \"nextPageToken\": \"p3\"}"};
        return {200, "{\"connections\": [" + Person("Cy", QString(), "0400") + "], \"nextPageToken\": \"\"}"};
    };
    GoogleContactsManager client;
    client.syncContacts();
    QCOMPARE(Run(client), QString());
    QVERIFY(m_prompt.urls.isEmpty());

    // One token request and three pages.
    QCOMPARE(m_fake->requests.size(), 4);
    const HttpsFake::Request &refresh = m_fake->requests.at(0);
    QCOMPARE(refresh.method, QByteArray("POST"));
    QCOMPARE(refresh.headers.value("user-agent"), QByteArray("Tavelo"));
    QCOMPARE(refresh.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Compares the whole body, so the order of the fields counts as well.
    QCOMPARE(refresh.body, QByteArray("client_id=id-1&client_secret=secret_1&grant_type=refresh_token&refresh_token=1%2F%2Frt%2B1"));
    // Starts at 1, because request 0 is the token refresh.
    for (int i = 1; i < 4; ++i) {
        const HttpsFake::Request &page = m_fake->requests.at(i);
        QCOMPARE(page.method, QByteArray("GET"));
        QVERIFY(page.target.startsWith("/v1/people/me/connections?personFields=names,emailAddresses,organizations,phoneNumbers&pageSize=1000"));
        QCOMPARE(page.headers.value("authorization"), QByteArray("Bearer at-1"));
        // Qt asks for compression itself and inflates the (compressed) pages.
        QVERIFY(page.headers.value("accept-encoding").contains("deflate"));
    }
    QVERIFY(!m_fake->requests.at(1).target.contains("pageToken"));
    // The blank in "p 2" must go out as %20.
    QVERIFY(m_fake->requests.at(2).target.endsWith("&pageToken=p%202"));

    QStringList names;
    for (const GoogleContact &contact : m_contacts)
        names << contact.name;
    // A name with an organization gives "Ann Lee (ACME)", an organization alone stands in for the
    // name, and an empty or absent organization adds no brackets.
    QCOMPARE(names, (QStringList{"Ann Lee (ACME)", "Shop", "Bo", "Cy"}));
    // The entry without a value is kept as an empty string.
    QCOMPARE(m_contacts.at(0).emails, (QStringList{"Ann Lee@x.example", ""}));
    QCOMPARE(m_contacts.at(0).phones.size(), 1);
    QCOMPARE(m_contacts.at(0).phones.at(0).type, QStringLiteral("Mobile"));
    QCOMPARE(m_contacts.at(0).phones.at(0).number, QStringLiteral("+1 555 0100"));
    // The token reply had no new refresh token: the stored one stays.
    QCOMPARE(SecretStore::instance()->Read(kKey), QStringLiteral("me@x.example:1//rt+1"));
    QVERIFY(!GetSettingsValue(kKey).isValid());
}

void TestGoogleContactsManager::tokenInTheSettingsMovesToTheSecretStore()
{
    SetSettingsValue(kKey, QStringLiteral("me@x.example:rt-old"));
    m_fake->handler = [](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        return {200, "{}"};
    };
    GoogleContactsManager client;
    // Checked before any sync is started: constructing the client is enough to move the token.
    QVERIFY(!GetSettingsValue(kKey).isValid());
    QCOMPARE(SecretStore::instance()->Read(kKey), QStringLiteral("me@x.example:rt-old"));
    client.syncContacts();
    QCOMPARE(Run(client), QString());
    QVERIFY(m_fake->requests.at(0).body.endsWith("&refresh_token=rt-old"));
}

void TestGoogleContactsManager::rejectedRefreshTokenAsksForConsent()
{
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:old"));
    m_fake->handler = [](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token") {
            // Refresh and code exchange use the same target, so the grant type decides: the old
            // token is refused, the code from the browser is accepted.
            if (Form(request).queryItemValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token"))
                return {400, R"({"error": "invalid_grant"})"};
            return {200, R"({"access_token": "at-2", "refresh_token": "rt-2"})"};
        }
        return {200, "{}"};
    };
    GoogleContactsManager client;
    client.syncContacts();
    QCOMPARE(Run(client), QString());
    // A reply without a connections field counts as a finished sync with no contacts, not as an
    // error.
    QVERIFY(m_contacts.isEmpty());

    QCOMPARE(m_prompt.urls.size(), 1);
    const QUrl consent = m_prompt.urls.at(0);
    QCOMPARE(consent.toString(QUrl::RemoveQuery), m_fake->Url() + QStringLiteral("/o/oauth2/v2/auth"));
    const QUrlQuery query(consent);
    QStringList keys;
    for (const auto &item : query.queryItems())
        keys << item.first;
    // queryItems() keeps the order of the URL, so this checks the order of the parameters too.
    QCOMPARE(keys, (QStringList{"client_id", "redirect_uri", "response_type", "state", "login_hint", "scope"}));
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The port is known only at run time and must be the one of this client's own listener.
    QCOMPARE(redirect, QStringLiteral("http://127.0.0.1:%1").arg(client.Listener().serverPort()));
    QCOMPARE(query.queryItemValue(QStringLiteral("login_hint"), QUrl::FullyDecoded), QStringLiteral("me@x.example"));
    QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             QStringLiteral("https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile "
                            "openid https://www.googleapis.com/auth/contacts"));
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 32);

    // The refused refresh, the code exchange and one page.
    QCOMPARE(m_fake->requests.size(), 3);
    // The exchange repeats the redirect address of the consent URL, and the code is encoded once
    // more.
    QCOMPARE(m_fake->requests.at(1).body,
             "code=4%2Fcode-1&redirect_uri=" + QUrl::toPercentEncoding(redirect) +
                 "&client_id=id-1&client_secret=secret_1&grant_type=authorization_code");
    QCOMPARE(m_fake->requests.at(2).headers.value("authorization"), QByteArray("Bearer at-2"));
    // The new token replaces the refused one, with the account in front.
    QCOMPARE(SecretStore::instance()->Read(kKey), QStringLiteral("me@x.example:rt-2"));
}

// A failed connection says nothing about the token, so unlike a refusal by the server it must lead
// neither to a consent window nor to the loss of the token.
void TestGoogleContactsManager::refreshOnABrokenNetworkKeepsTheToken()
{
    testkit::ClosedPort closed;
    QVERIFY(closed.port() > 0);
    // Only the accounts address is replaced, so the failure happens at the token step.
    SetSettingsValue(QStringLiteral("google_accounts_url"), QStringLiteral("https://127.0.0.1:%1").arg(closed.port()));
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:rt-1"));
    GoogleContactsManager client;
    client.syncContacts();
    QCOMPARE(Run(client), QStringLiteral("Connection refused"));
    QVERIFY(m_prompt.urls.isEmpty());
    QCOMPARE(SecretStore::instance()->Read(kKey), QStringLiteral("me@x.example:rt-1"));
}

void TestGoogleContactsManager::tokenOfAnotherAccountIsDroppedAndCancelIsRefusal()
{
    SecretStore::instance()->Write(kKey, QStringLiteral("other@x.example:rt-9"));
    m_prompt.consent = false;
    GoogleContactsManager client;
    client.syncContacts();
    QCOMPARE(Run(client), QStringLiteral("Permission denied."));
    QCOMPARE(m_prompt.urls.size(), 1);
    // Starts as true, so the check passes only if Read() itself reports the key as absent.
    bool found = true;
    SecretStore::instance()->Read(kKey, &found);
    QVERIFY(!found);
    // Neither the foreign token nor a code was sent anywhere.
    QVERIFY(m_fake->requests.isEmpty());
}

// The token step succeeds in each row; it is the contacts page that fails, by its content or by
// its status.
void TestGoogleContactsManager::failedPages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); // the reported text holds it
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Could not parse received data.";
    QTest::newRow("server error") << 500 << QByteArray("{}") << "server replied";
    QTest::newRow("unauthorised") << 401 << QByteArray("{}") << "Host requires authentication";
}

void TestGoogleContactsManager::failedPages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:rt-1"));
    m_fake->handler = [&](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        return {status, body};
    };
    GoogleContactsManager client;
    client.syncContacts();
    const QString reported = Run(client);
    QVERIFY2(reported.contains(failure), qPrintable(reported));
    // Even a 401 for the page leaves the refresh token in place.
    QCOMPARE(SecretStore::instance()->Read(kKey), QStringLiteral("me@x.example:rt-1"));
}

void TestGoogleContactsManager::addContactPostsThePerson()
{
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:rt-1"));
    m_fake->handler = [](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        return {200, R"({"resourceName": "people/c1"})"};
    };
    GoogleContact contact;
    contact.name = QStringLiteral("Jane Roe");
    contact.emails = QStringList{"jane@x.example", "j@x.example"};
    GoogleContactsManager client;
    client.addNewContact(contact);
    QCOMPARE(Run(client), QString());
    // The reply is passed on unparsed.
    QCOMPARE(m_added, QByteArray(R"({"resourceName": "people/c1"})"));
    QCOMPARE(m_fake->requests.size(), 2);
    const HttpsFake::Request &post = m_fake->requests.at(1);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.target, QByteArray("/v1/people:createContact/?personFields=names,emailAddresses,organizations,phoneNumbers"));
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(post.headers.value("authorization"), QByteArray("Bearer at-1"));
    // Compared after parsing, so key order and blanks don't matter. A contact without phones still
    // sends an empty list.
    QCOMPARE(json_parse(post.body),
             json_parse(R"({"emailAddresses": [{"value": "jane@x.example"}, {"value": "j@x.example"}],
                            "names": [{"unstructuredName": "Jane Roe"}], "phoneNumbers": []})"));
}

// Goes through ContactManager instead of a client of its own: the contact is posted, and the sync
// that follows brings it back as a Google contact.
void TestGoogleContactsManager::addedGoogleContactStartsASync()
{
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:rt-1"));
    m_fake->handler = [](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        if (request.method == "POST")
            return {200, R"({"resourceName": "people/c1"})"};
        return {200, R"({"connections": [{"names": [{"displayName": "Jane Roe"}],
                                          "phoneNumbers": [{"formattedType": "Work", "value": "555 0100"}]}]})"};
    };
    m_store->init();
    // Created after m_store->init(), so it counts only what happens from here on.
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    GoogleContact jane;
    jane.name = QStringLiteral("Jane Roe");
    jane.phones.append({QStringLiteral("work"), QStringLiteral("555 0100")});
    m_store->AddGoogleContact(jane);
    // Waits for two state changes, after which the synced contact must be in the store.
    QTRY_COMPARE_WITH_TIMEOUT(states.count(), 2, 20000);
    // The contact came with "555 0100", so the lookup has to ignore the blank.
    const Contact *found = m_store->FindContactByPhoneNumber(QStringLiteral("5550100"));
    QVERIFY(found && found->isGoogle);
    QCOMPARE(found->name, QStringLiteral("Jane Roe"));
}

void TestGoogleContactsManager::failedAddIsShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << 403 << "Failed to add Google contact. Error transferring";
    // With status 0 the fake gives no reply, so the request ends through the timeout.
    QTest::newRow("no answer") << 0 << "Failed to add Google contact. Timeout";
}

void TestGoogleContactsManager::failedAddIsShown()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    SecretStore::instance()->Write(kKey, QStringLiteral("me@x.example:rt-1"));
    m_fake->handler = [status](const HttpsFake::Request &request) -> HttpsFake::Response {
        if (request.target == "/o/oauth2/token")
            return {200, R"({"access_token": "at-1"})"};
        return {status, "{}"};
    };
    const int timeout = AddGoogleContactThread::TimeoutMs;
    // The timeout is static and so reaches the thread that the store starts. 300 ms keeps the row
    // without an answer short; the old value is put back for later tests.
    AddGoogleContactThread::TimeoutMs = 300;
    m_store->init();
    QSignalSpy states(m_store.get(), &ContactManager::syncStateChanged);
    testkit::MessageBoxDriver boxes;
    // The box is modal and would otherwise wait for a user.
    boxes.pressAlways(QStringLiteral("OK"));
    GoogleContact jane;
    jane.name = QStringLiteral("Jane Roe");
    m_store->AddGoogleContact(jane);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
    AddGoogleContactThread::TimeoutMs = timeout;
    QVERIFY2(boxes.texts().at(0).startsWith(text), qPrintable(boxes.texts().at(0)));
    QCOMPARE(boxes.titles(), QStringList{"Vantory"});
    // A failed add must not start a sync.
    QVERIFY(states.isEmpty());
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below.
TAVELO_TEST_MAIN(TestGoogleContactsManager)
#include "tst_googlecontactsmanager.moc"
