// The CRM client against a local HTTPS CRM service: the login with both
// accounts, the session kept or renewed, a 401 answered with a new login,
// the server URL a setting or the PBX gives, the password in the keyring,
// the search behind a call, the call log at the end of a call, the customer
// download into the contact store and the opening of CRM records.

#include "core/contacts/contactmanager.h"
#include "core/crm/crm.h"
#include "core/base/password.h"
#include "core/phone/call.h"
#include "core/base/secretstore.h"
#include "tests/core/crm/crmrig.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSettings>

using callmodel::Channel;
using callmodel::Event;
using testkit::CrmServiceFake;
using testkit::PbxSimulator;

namespace {

// Where the password stored with an empty profile name is found when the keyring is read directly.
const QString kPasswordKey = QStringLiteral("global/crm_password");

// The name and the web page end in a blank on purpose: the search result must come out trimmed,
// while the raw download must keep the blank. The phone numbers contain blanks, yet have to match
// callers such as "+15550100".
CrmServiceFake::Customer Ann()
{
    CrmServiceFake::Customer ann;
    ann.id = QStringLiteral("c-17");
    ann.name = QStringLiteral("Ann Customer ");
    ann.type = QStringLiteral("Lead");
    ann.webpage = QStringLiteral("https://crm.example/customers/17 ");
    ann.email = QStringLiteral("ann@customer.example");
    ann.company = QStringLiteral("ACME");
    ann.workphone = QStringLiteral("+1 555 0100");
    ann.mobilephone = QStringLiteral("+1 555 0199");
    return ann;
}

// A customer whose only number differs from the caller's, to show that a search or a lookup goes
// by the number and not by the position in the list.
CrmServiceFake::Customer Bob()
{
    CrmServiceFake::Customer bob;
    bob.id = QStringLiteral("c-18");
    bob.name = QStringLiteral("Bob Buyer");
    bob.type = QStringLiteral("Account");
    bob.homephone = QStringLiteral("5550111");
    return bob;
}

// The session token a request carried, or an empty array if it had no such header.
QByteArray Token(const testkit::HttpsFake::Request &request)
{
    return request.headers.value("x-crmiservice-token");
}

} // namespace

// The tests drive the client in two ways: directly through its methods, and through call events
// pushed by the PBX simulator. The checks compare the requests the service recorded with the
// client's state, its signals, the settings and the trace.
class TestCRM final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginCarriesBothAccounts();
    void sessionIsKeptOrRenewed();
    void failedLoginDropsTheQueue_data();
    void failedLoginDropsTheQueue();
    void expiredSessionLogsInAgainAndRepeats();
    void twoExpiredRequestsAreBothRepeated();
    void requestRefusedAfterANewLoginIsDropped();
    void serverSettingReachesTheService_data();
    void serverSettingReachesTheService();
    void configurationFromThePbx();
    void serverUrlFromThePbx_data();
    void serverUrlFromThePbx();
    void passwordLivesInTheKeyring();
    void profileSettingsAreCopiedOnce();
    void searchByTheCallersNumber();
    void callLogAtCallEnd_data();
    void callLogAtCallEnd();
    void customerDownloadIntoTheContactStore();
    void oneCustomerDownloadAtATime();
    void recordsOpenOnlyAsWebPages_data();
    void recordsOpenOnlyAsWebPages();

private:
    /// A fresh service and rig; logs in to the PBX (and so to the CRM) unless told not to.
    bool Start(bool configure = true, bool logIn = true);
    bool Push(const QString &name, const QVariantMap &keys)
    {
        return m_rig->calls->Push(m_sim, Event(name, keys));
    }

    // Kept for all tests, so a reply a test sets in it has to be taken back before the test ends.
    PbxSimulator m_sim;
    std::unique_ptr<CrmServiceFake> m_service;
    std::unique_ptr<crmtest::Rig> m_rig;
};

void TestCRM::initTestCase()
{
    qRegisterMetaType<Call *>("Call*");
    QVERIFY(m_sim.Start());
}

// The service has to run before Start() builds the rig, because the rig writes the service's URL
// into the settings. KnowAlice() gives it the PBX account that is sent along with the CRM login.
void TestCRM::init()
{
    m_service = std::make_unique<CrmServiceFake>();
    crmtest::KnowAlice(*m_service);
    QVERIFY(m_service->Start());
}

// The rig goes first, so the client never outlives the service it talks to.
void TestCRM::cleanup()
{
    m_rig.reset();
    m_service.reset();
}

// Building the rig resets the settings, so a test makes its own changes after this call, and
// passes logIn as false when they must be there before the login. True only means that the CRM
// login has ended, not that it succeeded; the tests check GetState() for that.
bool TestCRM::Start(bool configure, bool logIn)
{
    m_rig = std::make_unique<crmtest::Rig>(*m_service, configure);
    return !logIn || m_rig->LogIn(m_sim);
}


// ---------------------------------------------------------------------------
// Session

void TestCRM::loginCarriesBothAccounts()
{
    QVERIFY(Start());
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    const QList<testkit::HttpsFake::Request> tokens = m_service->RequestsTo("/token");
    QCOMPARE(tokens.size(), 1);
    const testkit::HttpsFake::Request &login = tokens.first();
    QCOMPARE(login.method, QByteArray("GET"));
    QCOMPARE(login.headers.value("content-type"), QByteArray("text/xml"));
    // The CRM account travels as HTTP Basic authentication: user and password joined by a colon,
    // in Base64.
    QCOMPARE(login.headers.value("authorization"), "Basic " + QByteArray("crm-agent:crm-secret").toBase64());
    // The PBX account goes in a header of its own, as the extension and the hexadecimal SHA-256 of
    // the password, so the PBX password itself is not sent.
    QCOMPARE(login.headers.value("x-tavelo-auth"),
             "101:" + QCryptographicHash::hash("alice-pw", QCryptographicHash::Sha256).toHex());
    // A token request can't carry a session token yet; the service hands out "session-1" in its
    // reply.
    QVERIFY(!login.headers.contains("x-crmiservice-token"));

    // Neither the password nor the token reaches the trace.
    QTRY_VERIFY(m_rig->Trace().contains(QLatin1String("Set state: logged in")));
    QVERIFY(m_rig->Trace().contains(QStringLiteral("Authenticating on \"%1\"...").arg(m_service->Url())));
    QVERIFY(!m_rig->Trace().contains(QLatin1String("session-1")));
    QVERIFY(!m_rig->Trace().contains(QLatin1String("crm-secret")));
}

void TestCRM::sessionIsKeptOrRenewed()
{
    QVERIFY(Start());
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);

    // Unchanged settings: the session goes on, no second token request.
    m_rig->crm->UpdateSession();
    // Time for a second token request to arrive, which must not happen.
    QTest::qWait(200);
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(m_service->RequestsTo("/token").size(), 1);

    // A new password starts a new login (which this service refuses).
    StoreLoginSecret(QString(), QStringLiteral("crm_password"), QStringLiteral("changed"));
    m_rig->crm->UpdateSession();
    QVERIFY(m_rig->WaitForLogin());
    QCOMPARE(m_service->RequestsTo("/token").size(), 2);
    // A refused login leaves the client LoggedOut, which still counts as active; only the switch
    // in the settings makes it Disabled.
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedOut);

    // Switched off: nothing is active any more.
    SetSettingsValue(QStringLiteral("crm_enabled"), 0);
    m_rig->crm->UpdateSession();
    QCOMPARE(m_rig->crm->GetState(), CRM::Disabled);
    QVERIFY(!m_rig->crm->IsActive());
    QVERIFY(m_rig->crm->GetServerUrl().isEmpty());
}

// The error text is fixed only for a reply without a token, where the client words it itself. For
// the other rows it is enough that there is some text.
void TestCRM::failedLoginDropsTheQueue_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("tokenWithoutId");
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<QString>("error"); // empty: any non-empty text

    QTest::newRow("wrong password") << "wrong" << false << false << QString();
    QTest::newRow("service down") << "crm-secret" << false << true << QString();
    QTest::newRow("no token in the reply") << "crm-secret" << true << false << "Got empty token.";
}

void TestCRM::failedLoginDropsTheQueue()
{
    QFETCH(QString, password);
    QFETCH(bool, tokenWithoutId);
    QFETCH(bool, unavailable);
    QFETCH(QString, error);

    m_service->tokenWithoutId = tokenWithoutId;
    m_service->unavailable = unavailable;
    // The rig's constructor stores the right password, so the login is held back until the row's
    // own password has replaced it.
    QVERIFY(Start(true, false));
    StoreLoginSecret(QString(), QStringLiteral("crm_password"), password);
    QVERIFY(m_rig->calls->LogIn(m_sim));
    QVERIFY(m_rig->WaitForLogin());
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedOut);
    // A failed login does not switch the client off, which is why the next download may try again.
    QVERIFY(m_rig->crm->IsActive());

    // The next download logs in again; the failed login drops it with the reason.
    QSignalSpy errors(m_rig->crm.get(), &CRM::contactSyncError);
    QSignalSpy finished(m_rig->crm.get(), &CRM::contactSyncFinished);
    m_rig->crm->SyncContacts();
    QTRY_COMPARE(errors.count(), 1);
    if (error.isEmpty())
        QVERIFY(!errors.first().first().toString().isEmpty());
    else
        QCOMPARE(errors.first().first().toString(), error);
    // One token request came from the login with the PBX and one from the download. The download
    // itself never reached the service, as it waits for a session that did not come about.
    QCOMPARE(m_service->RequestsTo("/token").size(), 2);
    QVERIFY(m_service->RequestsTo("/customers").isEmpty());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedOut);
}

void TestCRM::expiredSessionLogsInAgainAndRepeats()
{
    m_service->customers = {Ann()};
    QVERIFY(Start());
    QSignalSpy finished(m_rig->crm.get(), &CRM::contactSyncFinished);
    // Only the service forgets the session. The client still holds "session-1" and believes it is
    // logged in, so it learns of the end from the 401.
    m_service->ExpireSessions();
    m_rig->crm->SyncContacts();
    QTRY_COMPARE(finished.count(), 1);
    // The whole exchange in order: the first login, the refused download, the new login, and the
    // same download again. Nothing else may be sent in between.
    QCOMPARE(m_service->Paths(), (QList<QByteArray>{"/token", "/customers", "/token", "/customers"}));
    const QList<testkit::HttpsFake::Request> downloads = m_service->RequestsTo("/customers");
    QCOMPARE(Token(downloads.at(0)), QByteArray("session-1"));
    QCOMPARE(Token(downloads.at(1)), QByteArray("session-2"));
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    // The body is handed on as it came.
    QVERIFY2(finished.first().first().toByteArray().contains("\"name\": \"Ann Customer \""),
             finished.first().first().toByteArray().constData());
}

void TestCRM::twoExpiredRequestsAreBothRepeated()
{
    m_service->customers = {Ann()};
    QVERIFY(Start());
    // The call starts in state 3, already answered, so its end leads to a call log request.
    QVERIFY(Push(QStringLiteral("event_call_started"), Channel("x1", "101", "+15550100", 3, {{"incoming", 1}})));
    Call *call = m_rig->CallWithUid(QStringLiteral("x1"));
    QVERIFY(call);
    // The search has to be over before the sessions expire. Otherwise it could be one of the two
    // refused requests the service waits for.
    QTRY_VERIFY(call->getCrmContactInfo());
    QSignalSpy finished(m_rig->crm.get(), &CRM::contactSyncFinished);

    // Both requests are sent with the expired token and answered 401 (the
    // service holds its refusals until both have come, whatever the order).
    m_service->ExpireSessions();
    m_service->holdExpiredUntil = 2;
    m_rig->crm->SyncContacts();
    // The end of the call sends the second request, the call log, while the download is still held
    // by the service.
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "x1"}}));
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->RequestsTo("/calllog").size(), 2, 15000);
    QVERIFY(m_rig->WaitForLogin());
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(m_service->RequestsTo("/customers").size(), 2);
    // Each went again once, with a token of a new login, and the service took it.
    QCOMPARE(Token(m_service->RequestsTo("/customers").first()), QByteArray("session-1"));
    QCOMPARE(Token(m_service->RequestsTo("/calllog").first()), QByteArray("session-1"));
    // The check asks only for a token other than the expired one, so it doesn't depend on which
    // new login each request was repeated with.
    QVERIFY(Token(m_service->RequestsTo("/customers").last()) != "session-1");
    QVERIFY(Token(m_service->RequestsTo("/calllog").last()) != "session-1");
    // The service keeps one log although two requests came: the refused one was not stored, so the
    // repeat makes no duplicate.
    QCOMPARE(m_service->logs.size(), 1);
    // A third attempt or a second signal would show up during this pause.
    QTest::qWait(200);
    QCOMPARE(m_service->RequestsTo("/calllog").size(), 2);
    QCOMPARE(finished.count(), 1);
}

void TestCRM::requestRefusedAfterANewLoginIsDropped()
{
    // The service refuses this path whatever token it gets, so a new login can't help.
    m_service->refusedPaths = {"/customers"};
    QVERIFY(Start());
    QSignalSpy errors(m_rig->crm.get(), &CRM::contactSyncError);
    m_rig->crm->SyncContacts();
    QTRY_COMPARE(errors.count(), 1);
    // Long enough to show a client that logs in and repeats without end; the list of paths must
    // stop after the second download.
    QTest::qWait(300);
    QCOMPARE(m_service->Paths(), (QList<QByteArray>{"/token", "/customers", "/token", "/customers"}));
    // The new login itself was accepted, so dropping the request must not cost the session.
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(errors.count(), 1);
}

// ---------------------------------------------------------------------------
// Server URL and credentials

void TestCRM::serverSettingReachesTheService_data()
{
    QTest::addColumn<QString>("setting"); // %1: the service's port
    QTest::addColumn<int>("state");

    QTest::newRow("no scheme: https") << "127.0.0.1:%1" << int(CRM::LoggedIn);
    // Blanks around the setting and the slash at its end are dropped before the URL is used.
    QTest::newRow("no scheme, trailing slash") << "  127.0.0.1:%1/ " << int(CRM::LoggedIn);
    QTest::newRow("upper-case scheme") << "HTTPS://127.0.0.1:%1/" << int(CRM::LoggedIn);
    // Plain http only when the setting says so: this service speaks TLS only.
    QTest::newRow("explicit http is kept") << "http://127.0.0.1:%1" << int(CRM::LoggedOut);
}

void TestCRM::serverSettingReachesTheService()
{
    QFETCH(QString, setting);
    QFETCH(int, state);

    QVERIFY(Start(true, false));
    const QString port = m_service->Url().section(QLatin1Char(':'), -1);
    SetSettingsValue(QStringLiteral("crm_server"), setting.arg(port));
    QVERIFY(m_rig->LogIn(m_sim));
    QCOMPARE(int(m_rig->crm->GetState()), state);
    // With plain http no request is counted, because the service can't read one without a TLS
    // handshake.
    QCOMPARE(m_service->RequestsTo("/token").size(), state == CRM::LoggedIn ? 1 : 0);
    // The comparison is case-sensitive and includes the colon, so of the rows only the explicit
    // http one expects the warning.
    QCOMPARE(m_rig->Trace().contains(QLatin1String("Warning: the CRM URL is not encrypted")),
             setting.startsWith(QLatin1String("http:")));
    const QString scheme = setting.startsWith(QLatin1String("http:")) ? QStringLiteral("http") : QStringLiteral("https");
    // The setting holds the URL in its final form, with the scheme added or in lower case and
    // without the last slash. It is written even when the login fails.
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_last_url")).toString(),
             QStringLiteral("%1://127.0.0.1:%2").arg(scheme, port));
}

void TestCRM::configurationFromThePbx()
{
    QVERIFY(Start(true, false));
    // An empty server setting leaves the choice of the URL to the PBX.
    SetSettingsValue(QStringLiteral("crm_server"), QString());
    // The values mix blanks, upper and lower case and "1" on purpose, to show how each is read.
    m_sim.SetReply(QStringLiteral("cmd_crm_config"),
                   {{"config", QVariantMap{{"apiurl", m_service->Url() + QStringLiteral("/ ")},
                                           {"crm_name", " AppliedEpic "},
                                           {"automatic_call_log", "YES"},
                                           {"loginbound", "no"},
                                           {"logoutbound", "yes"},
                                           {"loganswered", "1"},
                                           {"upload", "Yes"},
                                           {"crm", "ignored"}}}});
    // The result is kept and the simulator's reply is taken back before the check. A failing
    // QVERIFY leaves the method at once, and the reply would then stay in the shared simulator for
    // the tests that follow.
    const bool loggedIn = m_rig->LogIn(m_sim);
    m_sim.SetReply(QStringLiteral("cmd_crm_config"), {});
    QVERIFY(loggedIn);
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(m_rig->crm->GetServerUrl(), m_service->Url());
    QCOMPARE(m_service->RequestsTo("/token").size(), 1);
    QCOMPARE(m_rig->crm->GetCRMName(), QStringLiteral("AppliedEpic"));
    QVERIFY(m_rig->crm->AutomaticCallLog());
    QVERIFY(!m_rig->crm->LogsInbound());
    QVERIFY(m_rig->crm->LogsOutbound());
    // "1" does not count as a yes. The reply has no entry for unanswered calls, and these are
    // logged by default.
    QVERIFY(!m_rig->crm->LogsAnswered());
    QVERIFY(m_rig->crm->LogsUnanswered());
    QVERIFY(m_rig->crm->UploadsRecordings());

    // The user's own logging choices replace the PBX's.
    SetSettingsValue(QStringLiteral("crm_server_log_options"), 0);
    // With the PBX's options switched off, only this choice is set by the user. Logging of
    // incoming and answered calls therefore falls back to on, and the upload of recordings to off.
    SetSettingsValue(QStringLiteral("crm_log_outbound"), 0);
    m_rig->crm->UpdateSession();
    QVERIFY(m_rig->crm->LogsInbound());
    QVERIFY(!m_rig->crm->LogsOutbound());
    QVERIFY(m_rig->crm->LogsAnswered());
    QVERIFY(!m_rig->crm->UploadsRecordings());
    // Changed logging choices alone do not start a new login.
    QCOMPARE(m_service->RequestsTo("/token").size(), 1);
}

void TestCRM::serverUrlFromThePbx_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QString>("url");

    // A path that begins with a slash is put behind the PBX host, with https, after its blanks are
    // removed.
    QTest::newRow("relative path on the PBX host")
        << "" << QVariantMap{{"apiurl", " /crm/api "}} << "https://127.0.0.1/crm/api";
    QTest::newRow("no service URL: the PBX host") << "" << QVariantMap{} << "https://127.0.0.1";
    QTest::newRow("absolute, upper-case scheme")
        << "" << QVariantMap{{"apiurl", "HTTP://crm.example/api/"}} << "http://crm.example/api";
    QTest::newRow("the user's setting wins")
        << "crm.example//" << QVariantMap{{"apiurl", "/crm/api"}} << "https://crm.example/";
}

void TestCRM::serverUrlFromThePbx()
{
    QFETCH(QString, setting);
    QFETCH(QVariantMap, config);
    QFETCH(QString, url);

    // Logged in to the PBX, so that its host is known, but with the CRM switched off.
    QVERIFY(Start(false));
    SetSettingsValue(QStringLiteral("crm_server"), setting);
    m_rig->crm->LoadConfigFromServer({{"config", config}});
    m_rig->crm->UpdateSession();
    // The URL is worked out and stored even while the CRM is disabled, so a row can be checked
    // without a login to the host it names.
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_last_url")).toString(), url);
    QCOMPARE(m_rig->crm->GetState(), CRM::Disabled);
}

void TestCRM::passwordLivesInTheKeyring()
{
    QVERIFY(Start(true, false));
    // A password an earlier version kept scrambled in the settings.
    StoreLoginSecret(QString(), QStringLiteral("crm_password"), QString());
    // The keyring entry was emptied just before, so the login can only succeed with the password
    // from this setting.
    SetSettingsValue(QStringLiteral("crm_password"), EncodePassword(m_service->password));
    QVERIFY(m_rig->LogIn(m_sim));
    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(SecretStore::instance()->Read(kPasswordKey), m_service->password);
    // The old entry has to go once the password is in the keyring, or the password would remain in
    // the settings.
    QVERIFY(!QSettings().contains(QStringLiteral("crm_password")));
}

void TestCRM::profileSettingsAreCopiedOnce()
{
    // No CRM settings at all at the global level, and no login yet: the profile's values have to
    // be there before the client first looks for them.
    QVERIFY(Start(false, false));
    SetSettingsValue(QStringLiteral("crm_enabled"), 1);
    SetProfileSettingsValue(QStringLiteral("crm_username"), m_service->user);
    SetProfileSettingsValue(QStringLiteral("crm_server"), m_service->Url());
    SetProfileSettingsValue(QStringLiteral("outbound_url_popup"), 2);
    // The password is stored under the login profile, not under the empty name the client's own
    // entry uses.
    StoreLoginSecret(g_LoginProfile, QStringLiteral("crm_password"), m_service->password);
    QVERIFY(m_rig->LogIn(m_sim));

    QCOMPARE(m_rig->crm->GetState(), CRM::LoggedIn);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_username")).toString(), m_service->user);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_server")).toString(), m_service->Url());
    QCOMPARE(GetSettingsValue(QStringLiteral("outbound_url_popup")).toInt(), 2);
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_port_configuration")).toInt(), 0);
    QCOMPARE(SecretStore::instance()->Read(kPasswordKey), m_service->password);
    // allKeys() also lists the keys inside groups, with the group in front. Comparing the end of
    // each key finds a password left at any level.
    const QStringList keys = QSettings().allKeys();
    for (const QString &key : keys)
        QVERIFY2(!key.endsWith(QLatin1String("crm_password")), qPrintable(key));

    // Never again, even with the global user name gone.
    SetSettingsValue(QStringLiteral("crm_username"), QString());
    // A different server in the profile makes a second copy visible: it would replace the
    // service's URL in the global setting.
    SetProfileSettingsValue(QStringLiteral("crm_server"), QStringLiteral("https://elsewhere.example"));
    m_rig->crm->UpdateSession();
    QCOMPARE(GetSettingsValue(QStringLiteral("crm_server")).toString(), m_service->Url());
}

// ---------------------------------------------------------------------------
// Operations behind calls

void TestCRM::searchByTheCallersNumber()
{
    // Bob comes first, so a result with Ann's id shows that the number decided.
    m_service->customers = {Bob(), Ann()};
    QVERIFY(Start());
    // The PBX gives no display name, so the name the call shows at the end can only come from the
    // CRM.
    QVERIFY(Push(QStringLiteral("event_call_started"),
                 Channel("s1", "101", "+15550100", 1, {{"incoming", 1}, {"connectedName", ""}})));
    Call *call = m_rig->CallWithUid(QStringLiteral("s1"));
    QVERIFY(call);
    QTRY_VERIFY(call->getCrmContactInfo());

    const QList<testkit::HttpsFake::Request> searches = m_service->RequestsTo("/customers/search");
    QCOMPARE(searches.size(), 1);
    // The plus is sent as %2B, the queue is empty because the call came through none, and
    // createlog is 0 because the automatic call log is not switched on.
    QCOMPARE(searches.first().target,
             QByteArray("/customers/search?phonenumber=%2B15550100&queue=&direction=INBOUND&createlog=0"));
    QCOMPARE(Token(searches.first()), QByteArray("session-1"));

    const CRM::ContactInfo info = *call->getCrmContactInfo();
    QCOMPARE(info.id, QStringLiteral("c-17"));
    QCOMPARE(info.customerId, QStringLiteral("c-17"));
    // The blanks at the end of the name and of the web page are gone here, although the service
    // sends them.
    QCOMPARE(info.name, QStringLiteral("Ann Customer"));
    QCOMPARE(info.type, QStringLiteral("Lead"));
    QCOMPARE(info.webpage, QStringLiteral("https://crm.example/customers/17"));
    QVERIFY(info.callLogId.isEmpty());
    // The call shows the customer's name.
    QTRY_COMPARE(call->name, QStringLiteral("Ann Customer"));
}

// A record is the exact JSON text the service must get. "%1" stands for the start time of the call
// and "N" for the seconds talked, as neither is known beforehand.
void TestCRM::callLogAtCallEnd_data()
{
    QTest::addColumn<QVariantMap>("started");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QVariantMap>("config");        // the PBX's CRM configuration
    QTest::addColumn<QString>("path");              // empty: nothing is logged
    QTest::addColumn<QString>("record");            // "duration": N stands for the talk time

    const QVariantMap incoming = Channel("l1", "101", "+15550100", 1, {{"incoming", 1}});
    const QVariantMap outgoing = Channel("l1", "101", "+15550100", 2);
    const QString inboundAnswered = QStringLiteral(
        R"({"asteriskcallid1": "cdr-l1", "asteriskcallid2": "", "customerid": "c-17", "customertype": "Lead", )"
        R"("description": "", "direction": "INBOUND", "duration": N, "phonenumber": "+15550100", "recorddesc": "", )"
        R"("recordname": "", "recordupload": 0, "starttime": %1, "status": "ANSWERED", "subject": "Vantory call"})");
    QTest::newRow("answered incoming call")
        << incoming << true << QVariantMap{} << "/calllog" << inboundAnswered;
    // Without an answer the duration must be exactly 0, so it is written out. The upload flag
    // follows the configuration even though there is no recording name.
    QTest::newRow("unanswered incoming call, recordings uploaded")
        << incoming << false << QVariantMap{{"upload", "YES"}} << "/calllog"
        << QStringLiteral(
               R"({"asteriskcallid1": "cdr-l1", "asteriskcallid2": "", "customerid": "c-17", "customertype": "Lead", )"
               R"("description": "", "direction": "INBOUND", "duration": 0, "phonenumber": "+15550100", "recorddesc": "", )"
               R"("recordname": "", "recordupload": 1, "starttime": %1, "status": "UNANSWERED", "subject": "Vantory call"})");
    // With the automatic log the search already creates an entry, so the end of the call must
    // update that one, named by "log-1", instead of adding a second.
    QTest::newRow("automatic call log: the search's log is updated")
        << outgoing << true << QVariantMap{{"automatic_call_log", "yes"}} << "/calllogupdate"
        << QStringLiteral(
               R"({"asteriskcallid1": "cdr-l1", "asteriskcallid2": "", "customerid": "c-17", "customertype": "Lead", )"
               R"("description": "", "direction": "OUTBOUND", "duration": N, "id": "log-1", "phonenumber": "+15550100", )"
               R"("recorddesc": "", "recordname": "", "recordupload": 0, "starttime": %1, "status": "ANSWERED", )"
               R"("subject": "Vantory call"})");
    QTest::newRow("inbound calls not logged") << incoming << true << QVariantMap{{"loginbound", "no"}} << ""
                                              << "";
    // An outgoing call nobody took: the switch for unanswered calls is enough to stop the log,
    // whatever the direction.
    QTest::newRow("unanswered calls not logged")
        << outgoing << false << QVariantMap{{"logunanswered", "No"}} << "" << "";
}

void TestCRM::callLogAtCallEnd()
{
    QFETCH(QVariantMap, started);
    QFETCH(bool, answer);
    QFETCH(QVariantMap, config);
    QFETCH(QString, path);
    QFETCH(QString, record);

    m_service->customers = {Ann()};
    QVERIFY(Start());
    // The configuration is given after the login and before the call, since the search behind the
    // call already depends on it.
    m_rig->crm->LoadConfigFromServer({{"config", config}});
    m_rig->crm->UpdateSession();
    QVERIFY(Push(QStringLiteral("event_call_started"), started));
    Call *call = m_rig->CallWithUid(QStringLiteral("l1"));
    QVERIFY(call);
    // The record names the customer found by the search, so the call may not end before the result
    // is there.
    QTRY_VERIFY(call->getCrmContactInfo());
    // Read now, because the call is gone from the list once it has finished.
    const uint startTime = call->startTime;
    // The clock starts before the answer is sent, so it runs at least as long as the talk and
    // gives an upper limit for the logged duration.
    QElapsedTimer talk;
    talk.start();
    if (answer) {
        QVariantMap talking = started;
        talking.insert("state", 3);
        QVERIFY(Push(QStringLiteral("event_call_updated"), talking));
        QVERIFY(call->answered);
    }
    QVERIFY(Push(QStringLiteral("event_call_finished"), {{"uid", "l1"}}));
    QVERIFY(!m_rig->CallWithUid(QStringLiteral("l1")));

    if (path.isEmpty()) {
        // Nothing can be waited for when no log is expected, so a fixed pause stands in. Both
        // paths are checked, as a log could be a new entry or an update.
        QTest::qWait(300);
        QVERIFY(m_service->RequestsTo("/calllog").isEmpty());
        QVERIFY(m_service->RequestsTo("/calllogupdate").isEmpty());
        return;
    }
    QTRY_COMPARE(m_service->RequestsTo(path.toLatin1()).size(), 1);
    const testkit::HttpsFake::Request logged = m_service->RequestsTo(path.toLatin1()).first();
    QCOMPARE(logged.method, QByteArray("POST"));
    QCOMPARE(logged.headers.value("content-type"), QByteArray("text/xml"));
    QCOMPARE(Token(logged), QByteArray("session-1"));
    QString body = QString::fromUtf8(logged.body);
    const QRegularExpressionMatch duration = QRegularExpression(QStringLiteral("\"duration\": (\\d+)")).match(body);
    QVERIFY2(duration.hasMatch(), qPrintable(body));
    QVERIFY(duration.captured(1).toLongLong() <= talk.elapsed() / 1000);
    // Only rows that expect "N" have their number replaced; in the unanswered row the 0 stays and
    // is compared as it is.
    if (record.contains(QLatin1String("\"duration\": N")))
        body.replace(duration.capturedStart(1), duration.capturedLength(1), QStringLiteral("N"));
    // The texts are compared as a whole, so a missing, additional or reordered field fails too.
    QCOMPARE(body, record.arg(startTime));
    // A start time of 0 would match on both sides above, so it is ruled out separately.
    QVERIFY(startTime > 0);
}

// The same store goes through three refreshes: a first download, one that fails, and one with a
// customer less. Together they show that a failure must not be taken for an empty list.
void TestCRM::customerDownloadIntoTheContactStore()
{
    m_service->customers = {Ann(), Bob()};
    QVERIFY(Start());
    ContactManager &store = *m_rig->calls->contacts;
    QSignalSpy syncs(&store, &ContactManager::syncStateChanged);

    store.RefreshContacts(false);
    // One refresh changes the state twice, so the count reaches 2, 4 and 6 after the three
    // refreshes.
    QTRY_COMPARE_WITH_TIMEOUT(syncs.count(), 2, 10000);
    QCOMPARE(GetSettingsValue(QStringLiteral("LastContactSync2")).toInt(), 1);
    // The service wrote this number as "+1 555 0199"; the lookup must find it without the blanks.
    Contact *ann = store.FindContactByPhoneNumber(QStringLiteral("+15550199"));
    QVERIFY(ann);
    QVERIFY(ann->isCRM);
    QCOMPARE(ann->crmId, QStringLiteral("c-17"));
    QCOMPARE(ann->crmContactType, QStringLiteral("Lead"));
    QCOMPARE(ann->crmCompany, QStringLiteral("ACME"));
    QCOMPARE(ann->emails, QStringList{QStringLiteral("ann@customer.example")});
    QVERIFY(store.FindContactByPhoneNumber(QStringLiteral("5550111")));

    // The service is down for a moment: the downloaded customers stay.
    m_service->unavailable = true;
    store.RefreshContacts(false);
    QTRY_COMPARE_WITH_TIMEOUT(syncs.count(), 4, 10000);
    // The stored information names the CRM as the part that went wrong.
    QVERIFY(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString().contains(QLatin1String("CRM")));
    QVERIFY(store.FindContactByPhoneNumber(QStringLiteral("+15550199")));
    QVERIFY(store.FindContactByPhoneNumber(QStringLiteral("5550111")));

    // Back again: the store follows the service.
    m_service->unavailable = false;
    m_service->customers = {Ann()};
    store.RefreshContacts(false);
    QTRY_COMPARE_WITH_TIMEOUT(syncs.count(), 6, 10000);
    QVERIFY(store.FindContactByPhoneNumber(QStringLiteral("+15550199")));
    // Bob is missing from a download that succeeded, so he has to leave the store, unlike after
    // the failure before.
    QVERIFY(!store.FindContactByPhoneNumber(QStringLiteral("5550111")));
}

void TestCRM::oneCustomerDownloadAtATime()
{
    // The service keeps the answer back, so the first download is still under way at the second
    // call and when it is stopped.
    m_service->holdCustomerDownload = true;
    QVERIFY(Start());
    QSignalSpy finished(m_rig->crm.get(), &CRM::contactSyncFinished);
    QSignalSpy errors(m_rig->crm.get(), &CRM::contactSyncError);
    m_rig->crm->SyncContacts();
    // The second call is ignored while a download runs; the service must see a single request.
    m_rig->crm->SyncContacts();
    QTRY_COMPARE(m_service->RequestsTo("/customers").size(), 1);
    m_rig->crm->StopSyncContacts();
    // Stopping again has nothing left to abort, so the trace has the message once.
    m_rig->crm->StopSyncContacts();
    QCOMPARE(m_rig->Trace().count(QLatin1String("Aborting contact sync request...")), 1);
    // The held answer still arrives after the abort. It belongs to no request the client knows and
    // must cause neither signal.
    QTRY_VERIFY(m_rig->Trace().contains(QLatin1String("Ignoring unknown request, probably was aborted...")));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_service->RequestsTo("/customers").size(), 1);

    // Switched off: a download is refused with the reason.
    SetSettingsValue(QStringLiteral("crm_enabled"), 0);
    m_rig->crm->SyncContacts();
    // The error is there without waiting, so the refusal comes within the call itself. The switch
    // is noticed although UpdateSession() was not called.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Check your CRM configuration."));
}

void TestCRM::recordsOpenOnlyAsWebPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened"); // empty: nothing opens

    QTest::newRow("https record") << "https://crm.example/customers/17?tab=calls"
                                  << "https://crm.example/customers/17?tab=calls";
    // The opened link is the normalised one: the scheme in lower case and the blank as %20.
    QTest::newRow("upper-case scheme, blanks encoded") << "HTTP://crm.example/a b" << "http://crm.example/a%20b";
    // From here on the rows hold addresses that are not http or https. None of them may reach the
    // desktop, which could run a program for them.
    QTest::newRow("local file") << "file:///etc/passwd" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    QTest::newRow("custom scheme") << "ms-officecmd:open" << "";
    QTest::newRow("no URL") << "" << "";
}

void TestCRM::recordsOpenOnlyAsWebPages()
{
    QFETCH(QString, url);
    QFETCH(QString, opened);

    // Set up before the record is opened, so that the launch is recorded and no real browser
    // starts.
    testkit::RecordingLauncher launcher;
    QVERIFY(Start());
    m_rig->crm->OpenContactRecord(url);
    // For a refused URL the empty list matches at once, so the pause inside OpenedLinks() is what
    // gives a wrong launch time to appear.
    QTRY_COMPARE(crmtest::OpenedLinks(launcher), opened.isEmpty() ? QStringList() : QStringList{opened});
    // This counts launches of every kind, so a refused URL can't have been handed to some other
    // program either.
    QCOMPARE(launcher.calls().size(), opened.isEmpty() ? 0 : 1);
}

TAVELO_TEST_MAIN(TestCRM)
#include "tst_crm.moc"
