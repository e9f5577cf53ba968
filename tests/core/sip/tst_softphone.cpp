// The softphone on its SIP stack against real peers: kamailio as the PBX's
// registrar and proxy (digest authentication with the company's SIP secrets),
// a second SIP stack registered as bob (extension 102) as the far end, and
// sipp for requests that do not come through the proxy. The client logs in
// to the PBX simulator as alice (extension 101), whose configuration names
// kamailio as the SIP server; the phone then starts the softphone and adds
// the account, as in the running program.

#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "core/base/diagnosticlog.h"
#include "core/sip/siptraffic.h"
#include "tests/core/sip/rawregistrar.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QMessageBox>
#include <QUdpSocket>

// std
#include <memory>

using testkit::KamailioRegistrar;
using testkit::PbxSimulator;
using testkit::SipPeer;
using softphonetest::Session;
using softphonetest::WaitFor;


// Runs the softphone through URI parsing, the check that a call came from the proxy, registration,
// calls, logging, storage and codec choice. Qt Test calls init and cleanup around every test and
// every data row, so each starts with a session of its own, while the PBX simulator, kamailio and
// the SipTraffic singleton carry their state from one to the next. Tests therefore clear that
// state or compare with a count taken earlier. Settings that shape the stack are written before
// LogIn or Initialize. Where the exact bytes or timing of a request matter, a RawRegistrar inside
// the test takes kamailio's place.
class TestSoftphone final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // URIs, headers and the trust check, without a stack.
    void usernameFromUri_data();
    void usernameFromUri();
    void nameFromUri_data();
    void nameFromUri();
    void autoAnswerRequest_data();
    void autoAnswerRequest();
    void fromProxy_data();
    void fromProxy();
    void inviteSourceIsTheFirstInvites();

    // Start-up and registration.
    void registersAfterChallenge();
    void startsOnceAndStopsCleanly();
    void refusedRegistration();
    void silentRegistrar();
    void registersOverTls_data();
    void registersOverTls();
    void registerAsSent_data();
    void registerAsSent();
    void keepAlivePeriod();
    void refreshesWhileIdle_data();
    void refreshesWhileIdle();
    void provisionalAnswers_data();
    void provisionalAnswers();
    void callLimit();
    void loggingFollowsTheSettings();
    void sipSecretIsNotStored();
    void notRegisteredCallIsRefused();
    void codecPriorities_data();
    void codecPriorities();

private:
    bool LogInAndRegister();

    // Both servers live as long as the test object, so kamailio's request counts grow over the
    // whole run and mean something only as differences.
    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
    // Declared last and so destroyed first: the session goes before the servers it talks to. It is
    // null between cleanup and the next init.
    std::unique_ptr<Session> m_session;
};

void TestSoftphone::initTestCase()
{
    // A failed check here makes Qt Test skip all the test functions, since none of them could log
    // in.
    QVERIFY(softphonetest::StartProgram(m_sim));
    QVERIFY(m_kamailio.Start());
}

void TestSoftphone::init()
{
    // Also runs before each row of a data-driven test, so settings and calls of one row do not
    // meet the session of another.
    m_session = softphonetest::NewSession();
}

void TestSoftphone::cleanup()
{
    // Reached even when a QVERIFY left the test early, so a half-finished login or call is still
    // torn down. Resetting an empty pointer does nothing.
    m_session.reset();
}

bool TestSoftphone::LogInAndRegister()
{
    // Hands over both of kamailio's ports; the encryption settings in force at login decide which
    // one the account uses. The result is returned rather than checked here, because QVERIFY
    // returns void from the function it stands in.
    return m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort());
}

void TestSoftphone::usernameFromUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("user");
    // The user is the part between "sip:" and "@". If either mark is missing, or the scheme is in
    // capitals, the answer is the word "Unknown" and not an empty string, so callers cannot test
    // for emptiness. Without an "@" the host must not be taken for a user.
    QTest::newRow("plain") << "sip:101@127.0.0.1:5060" << "101";
    QTest::newRow("name-addr") << "\"Bob\" <sip:102@pbx.example.com>" << "102";
    QTest::newRow("no scheme") << "102@pbx.example.com" << "Unknown";
    QTest::newRow("no at") << "sip:pbx.example.com" << "Unknown";
    QTest::newRow("capital scheme") << "SIP:102@pbx" << "Unknown";
}

void TestSoftphone::usernameFromUri()
{
    QFETCH(QString, uri);
    QFETCH(QString, user);
    QCOMPARE(Softphone::GetUsernameFromURI(uri), user);
}

void TestSoftphone::nameFromUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("name");
    // The name is what stands before " <", without its quotes. The space counts:
    // "Bob<sip:102@pbx>" yields an empty name, as does a URI with nothing in front of it.
    QTest::newRow("quoted") << "\"Bob Example\" <sip:102@pbx>" << "Bob Example";
    QTest::newRow("plain") << "Bob <sip:102@pbx>" << "Bob";
    QTest::newRow("uri alone") << "<sip:102@pbx>" << "";
    QTest::newRow("glued") << "Bob<sip:102@pbx>" << "";
}

void TestSoftphone::nameFromUri()
{
    QFETCH(QString, uri);
    QFETCH(QString, name);
    QCOMPARE(Softphone::GetNameFromURI(uri), name);
}

void TestSoftphone::autoAnswerRequest_data()
{
    QTest::addColumn<QString>("callInfo");
    QTest::addColumn<bool>("answer");
    // Only a delay of zero asks for an immediate answer. The parameter name matches in either
    // case; a delay of 5 or an empty header leaves the call ringing for the user.
    QTest::newRow("answer at once") << "<sip:127.0.0.1>;answer-after=0" << true;
    QTest::newRow("capitals") << "<sip:127.0.0.1>;ANSWER-AFTER=0" << true;
    QTest::newRow("delay") << "<sip:127.0.0.1>;answer-after=5" << false;
    QTest::newRow("absent") << "" << false;
}

void TestSoftphone::autoAnswerRequest()
{
    QFETCH(QString, callInfo);
    QFETCH(bool, answer);
    QCOMPARE(Softphone::IsAutoAnswerRequest(callInfo), answer);
}

void TestSoftphone::fromProxy_data()
{
    // Where the INVITE came from as the transport saw it, the account's proxy
    // and the addresses its name resolved to, and the transport in use.
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QStringList>("resolved");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("trusted");
    const QStringList none;
    const QStringList loopback{QStringLiteral("127.0.0.1")};
    // Host and port both have to match the proxy setting. An IP address in the setting is compared
    // directly, so the list of resolved addresses may be empty.
    QTest::newRow("proxy by IP") << "udp" << "127.0.0.1" << 15060 << "127.0.0.1:15060" << none << false << true;
    QTest::newRow("proxy by name, sender among its addresses")
        << "udp" << "127.0.0.1" << 15060 << "pbx.example.test:15060" << loopback << false << true;
    QTest::newRow("proxy by name, other sender")
        << "udp" << "127.0.0.2" << 15060 << "pbx.example.test:15060" << loopback << false << false;
    // Until the name has been resolved there is nothing to compare the sender with, and the answer
    // is no.
    QTest::newRow("proxy by name, not resolved yet")
        << "udp" << "127.0.0.1" << 15060 << "pbx.example.test:15060" << none << false << false;
    // Another program on the proxy's machine is not the proxy: 16000 differs from 15060.
    QTest::newRow("proxy's host, other port") << "udp" << "127.0.0.1" << 16000 << "127.0.0.1:15060" << none << false
                                              << false;
    // A proxy written without a port stands for 5060, the default SIP port for UDP.
    QTest::newRow("default port") << "udp" << "192.0.2.7" << 5060 << "192.0.2.7" << none << false << true;
    QTest::newRow("unknown source") << "" << "" << 0 << "127.0.0.1:15060" << none << false << false;
    // Over TLS the transport reports the host by name, so "localhost" has to match the proxy's
    // name although the resolved list holds only 127.0.0.1.
    QTest::newRow("tls: the connection to the proxy")
        << "tls" << "localhost" << 15061 << "localhost:15061" << loopback << true << true;
    // Address and port both fit, yet a UDP datagram cannot have come over the TLS connection of
    // this account, so it is turned down.
    QTest::newRow("tls account, datagram from the proxy's address")
        << "udp" << "127.0.0.1" << 15061 << "localhost:15061" << loopback << true << false;
    QTest::newRow("tls: a connection to another port")
        << "tls" << "127.0.0.1" << 15999 << "localhost:15061" << loopback << true << false;
}

void TestSoftphone::fromProxy()
{
    QFETCH(QString, transport);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, proxy);
    QFETCH(QStringList, resolved);
    QFETCH(bool, tls);
    QFETCH(bool, trusted);
    // IsFromProxy compares parsed addresses, while the rows carry plain strings; an empty list
    // stays empty.
    QList<QHostAddress> addresses;
    for (const QString &address : resolved)
        addresses << QHostAddress(address);
    QCOMPARE(Softphone::IsFromProxy(SipTraffic::Source{transport, host, port}, proxy, addresses, tls), trusted);

    // The transport's record of a datagram names its real sender, whatever the Via says.
    SipTraffic::instance().Clear();
    const QByteArray record = QStringLiteral("channel [0x1]: received [300] new bytes from [%1://%2:%3]:\r\n"
                                             "INVITE sip:101@127.0.0.1:5062 SIP/2.0\r\n"
                                             "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bKforged\r\n"
                                             "To: <sip:101@127.0.0.1>\r\nCall-ID: dialog-1\r\nCSeq: 1 INVITE\r\n\r\n")
                                  .arg(transport, host)
                                  .arg(port)
                                  .toLatin1();
    SipTraffic::instance().Note(record.constData());
    const SipTraffic::Source seen = SipTraffic::instance().InviteSource(QStringLiteral("dialog-1"));
    // Only the "unknown source" row has port 0. Its record reads "from [://:0]", which must give
    // an invalid source, so host and port are compared only for the other rows.
    QCOMPARE(seen.IsValid(), port > 0);
    if (seen.IsValid()) {
        QCOMPARE(seen.host, host);
        QCOMPARE(seen.port, port);
    }
}

void TestSoftphone::inviteSourceIsTheFirstInvites()
{
    // Whoever repeats a dialog's first INVITE (its Call-ID, no To tag) from
    // elsewhere does not move where the call came from: neither onto the
    // proxy's address nor away from it.
    const auto invite = [](const QString &source) {
        // Every call yields the same request, with the same Call-ID and CSeq, and only the sender
        // in the brackets changes. That makes the second one a repeat of the first and not a new
        // dialog.
        return QStringLiteral("channel [0x1]: received [300] new bytes from [%1]:\r\n"
                              "INVITE sip:101@127.0.0.1:5062 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bK1\r\n"
                              "To: <sip:101@127.0.0.1>\r\nCall-ID: dialog-2\r\nCSeq: 1 INVITE\r\n\r\n")
            .arg(source)
            .toLatin1();
    };
    // Both orders are needed. With the stranger on port 5099 first, the proxy's later copy must
    // not make the call look like the proxy's; with the proxy first, the stranger's copy must not
    // take that away.
    for (const auto &order : {QStringList{QStringLiteral("udp://127.0.0.2:5099"), QStringLiteral("udp://127.0.0.1:15060")},
                              QStringList{QStringLiteral("udp://127.0.0.1:15060"), QStringLiteral("udp://127.0.0.2:5099")}}) {
        // The second order reuses "dialog-2", so without clearing, the first order's source would
        // still stand.
        SipTraffic::instance().Clear();
        for (const QString &source : order)
            SipTraffic::instance().Note(invite(source).constData());
        const SipTraffic::Source seen = SipTraffic::instance().InviteSource(QStringLiteral("dialog-2"));
        QCOMPARE(QStringLiteral("%1://%2:%3").arg(seen.transport, seen.host).arg(seen.port), order.first());
        // Only the proxy's source contains "15060", so the expected answer is false for the first
        // order and true for the second. The proxy is given by IP, which is why no resolved
        // addresses are passed.
        QCOMPARE(Softphone::IsFromProxy(seen, QStringLiteral("127.0.0.1:15060"), {}, false),
                 order.first().contains(QLatin1String("15060")));
    }
    // Leaves no made-up dialog behind in the shared recorder for the tests that follow.
    SipTraffic::instance().Clear();
}

void TestSoftphone::registersAfterChallenge()
{
    // Earlier tests may have registered at the same kamailio, so only the increase from here on
    // belongs to this one.
    const int before = m_kamailio.RequestCount(QStringLiteral("REGISTER"));
    QVERIFY(LogInAndRegister());
    QVERIFY(m_session->softphone->IsInitialized());
    QVERIFY(!m_session->softphone->m_bUseTLS);
    QCOMPARE(m_session->softphone->GetAccountsCount(), 1);
    // The first REGISTER was challenged (401), the second carried the digest.
    QVERIFY(m_kamailio.RequestCount(QStringLiteral("REGISTER")) - before >= 2);
    QCOMPARE(m_session->Status(), std::make_pair(true, QStringLiteral("OK")));
    QVERIFY(m_session->phone->m_registrationStatus.contains(QStringLiteral("Softphone: online\n")));

    // A second registration pass renews it.
    QSignalSpy again(m_session->softphone.get(), &Softphone::softphoneRegistered);
    m_session->softphone->RegisterAccounts();
    QVERIFY(WaitFor([&] { return !again.isEmpty(); }));
}

void TestSoftphone::startsOnceAndStopsCleanly()
{
    QVERIFY(LogInAndRegister());
    Softphone &softphone = *m_session->softphone;
    // A copy, because the static value is replaced at the next start and the old one is needed for
    // the comparisons below.
    const QString contact = Softphone::SIPContactHeader;
    softphone.Initialize(); // running: nothing changes
    QCOMPARE(Softphone::SIPContactHeader, contact);
    QCOMPARE(softphone.GetAccountsCount(), 1);

    QElapsedTimer timer;
    timer.start();
    softphone.Uninitialize();
    // Stopping has to end within five seconds even with an account still registered.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!softphone.IsInitialized());
    QCOMPARE(softphone.GetAccountsCount(), 0);
    QCOMPARE(m_session->Status(), std::make_pair(false, QStringLiteral("Unavailable")));
    // With no stack running, muting must be harmless and must not leave a muted state for the next
    // start.
    softphone.Mute(true, false);
    QVERIFY(!softphone.IsMuted());

    // Its files stayed in the data folder; its settings were kept in memory only.
    QVERIFY(!QFile::exists(g_AppSettingsFolderPath + QStringLiteral("/sip/linphonerc")));
    QVERIFY(QFile::exists(g_AppSettingsFolderPath + QStringLiteral("/sip/linphone.db")));
    QVERIFY(!QFile::exists(testkit::TestEnvironment::home() + QStringLiteral("/.local/share/linphone")));

    // A new start gets a new Contact parameter and registers again. The
    // parameter names the second of its start: this start comes in a later one.
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > contact.section(QLatin1Char('-'), -1).toLongLong());
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    QVERIFY(Softphone::SIPContactHeader != contact);
}

void TestSoftphone::refusedRegistration()
{
    // A second kamailio that holds another secret for alice. The client still gets her usual
    // secret from the PBX simulator, so the digest it computes cannot match.
    KamailioRegistrar other;
    QVERIFY(other.Start(softphonetest::Company(QStringLiteral("not-alices-secret"))));
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), other.port(), other.tlsPort()));
    // A refusal counts as an answer too; waiting for the registered signal would run into its time
    // limit.
    QVERIFY(m_session->WaitForRegistrationAnswer());
    QCOMPARE(m_session->Status(), std::make_pair(false, QStringLiteral("Forbidden")));
    QVERIFY(m_session->phone->m_registrationStatus.contains(QStringLiteral("Softphone: offline (Forbidden)")));
}

void TestSoftphone::silentRegistrar()
{
    // A registrar that never answers.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), silent.localPort(), m_kamailio.tlsPort()));
    // Shows that a REGISTER really arrived, so the failure below comes from silence and not from a
    // request that was never sent.
    QVERIFY(WaitFor([&] { return silent.hasPendingDatagrams(); }));
    // A SIP request over UDP is given up after 64 times T1, which is 32 s with the standard T1 of
    // 500 ms. The limit of 60 s leaves room for that.
    QVERIFY(m_session->WaitForRegistrationAnswer(60000));
    const auto status = m_session->Status();
    QVERIFY(!status.first);
    // "imeout" matches the word with a capital or a small T, whichever way the stack words its
    // reason.
    QVERIFY2(status.second == QLatin1String("Request Timeout") || status.second.contains(QLatin1String("imeout")),
             qPrintable(status.second));
}

void TestSoftphone::registersOverTls_data()
{
    // kamailio's certificate names "localhost" and, as a subject alternative name, the IP 127.0.0.1.
    QTest::addColumn<QString>("host");
    QTest::newRow("by name") << "localhost";
    QTest::newRow("by IP") << "127.0.0.1";
}

void TestSoftphone::registersOverTls()
{
    QFETCH(QString, host);
    // The settings have to be written before LogIn, because the login is what starts the softphone
    // and adds its account.
    SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
    SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    // The spy is in place before the login, so a quick registration cannot slip by before the wait
    // begins.
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, host, m_kamailio.port(), m_kamailio.tlsPort()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    QVERIFY(m_session->softphone->m_bUseTLS);
    QCOMPARE(m_session->Status().first, true);
    QVERIFY(m_session->phone->m_registrationStatus.contains(QStringLiteral("Softphone: online (encrypted connection)")));
}

void TestSoftphone::registerAsSent_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("ipInCertificate");
    QTest::newRow("udp") << false << true;
    QTest::newRow("tls, registrar by IP") << true << true;
    QTest::newRow("tls, certificate without the registrar's IP") << true << false;
}

void TestSoftphone::registerAsSent()
{
    QFETCH(bool, tls);
    QFETCH(bool, ipInCertificate);
    softphonetest::RawRegistrar registrar;
    const QString certs = PbxSimulator::CertificateFolder();
    QString certificate = certs + QStringLiteral("/server.crt");
    QString key = certs + QStringLiteral("/server.key");
    if (!ipInCertificate) {
        // A certificate of the same trusted CA that names localhost only.
        const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("name-only-cert"));
        key = folder + QStringLiteral("/server.key");
        certificate = folder + QStringLiteral("/server.crt");
        QFile extensions(folder + QStringLiteral("/ext"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        // The names listed here are the only ones the certificate is valid for. Leaving out an IP
        // entry is the point of this case, since the client connects to 127.0.0.1.
        extensions.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk; openssl is a separate process and would otherwise read
        // an empty file.
        extensions.close();
        // First step: a new key and a signing request for it, without a passphrase so that the
        // registrar can load the key unattended.
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                                    folder + QStringLiteral("/server.csr"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=localhost")}),
                 0);
        // Second step: the test CA signs the request. The serial file goes into the new folder, so
        // the shared certificate folder is not written to. Without a successful signature the case
        // would fail for the wrong reason, hence the check of the exit code.
        QCOMPARE(QProcess::execute(QStringLiteral("openssl"),
                                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                    folder + QStringLiteral("/server.csr"), QStringLiteral("-CA"),
                                    certs + QStringLiteral("/ca.crt"), QStringLiteral("-CAkey"),
                                    certs + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                                    QStringLiteral("-CAserial"), folder + QStringLiteral("/ca.srl"),
                                    QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                                    QStringLiteral("-extfile"), extensions.fileName()}),
                 0);
    }
    QVERIFY(tls ? registrar.StartTls(certificate, key) : registrar.StartUdp());
    if (tls) {
        SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
        SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    }
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    // The registrar listens on one port, by UDP or TLS as the row says, so the same number serves
    // as both the plain and the encrypted port.
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(registrar.port());
    if (!ipInCertificate) {
        // The registrar's certificate does not name the address it was reached at: no REGISTER is sent.
        QVERIFY(WaitFor([&] { return registrar.handshakeFailed(); }, 15000));
        // An empty list proves nothing right after the failed handshake; the pause gives a stray
        // REGISTER time to arrive.
        QTest::qWait(500);
        QVERIFY(registrar.Registers().isEmpty());
        QVERIFY(!m_session->Status().first);
        return;
    }
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    QVERIFY(!registrar.Registers().isEmpty());
    const QByteArray request = registrar.Registers().first();
    // The Request-URI is the registrar's, port and transport included; From
    // and To name the account at the proxy's host (the stack writes neither
    // a port nor a transport into them).
    QCOMPARE(softphonetest::RawRegistrar::RequestLine(request),
             QStringLiteral("REGISTER sip:%1%2 SIP/2.0").arg(proxy, tls ? QStringLiteral(";transport=tls") : QString()));
    for (const char *header : {"From", "To"}) {
        const QString value = softphonetest::RawRegistrar::Header(request, QLatin1String(header));
        QVERIFY2(value.contains(QLatin1String("sip:101@127.0.0.1")), qPrintable(value));
    }
    QCOMPARE(softphonetest::RawRegistrar::Header(request, QStringLiteral("User-Agent")),
             QStringLiteral("Vantory v5.3.7"));
}

void TestSoftphone::keepAlivePeriod()
{
    // With "sip_keep_alive" on (the default), the account sends a keep-alive every 15 s.
    softphonetest::RawRegistrar registrar;
    QVERIFY(m_session->RegisterAt(m_sim, registrar) > 0);
    QElapsedTimer waited;
    waited.start();
    // Two keep-alives at most 15 s apart arrive within about 30 s, so 35 s is enough for both.
    QVERIFY2(WaitFor([&] { return registrar.keepAlives().size() >= 2; }, 35000),
             qPrintable(QStringLiteral("%1 keep-alives in %2 ms").arg(registrar.keepAlives().size()).arg(waited.elapsed())));
    const qint64 gap = registrar.keepAlives().at(1) - registrar.keepAlives().at(0);
    // The gap is taken between two arrivals, so the time the login took does not count. Two
    // seconds either way allow for timer and scheduling delays.
    QVERIFY2(gap > 13000 && gap < 17000, qPrintable(QString::number(gap)));
}

void TestSoftphone::refreshesWhileIdle_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("udp") << false;
    QTest::newRow("tls") << true;
}

void TestSoftphone::refreshesWhileIdle()
{
    // The registrar grants 4 s: a softphone with nothing else to do renews
    // its registration again and again before it runs out, over its one
    // transport, and stays registered.
    QFETCH(bool, tls);
    softphonetest::RawRegistrar registrar;
    // Set before the registrar starts, so that the very first registration already gets the short
    // lifetime.
    registrar.grantedExpires = 4;
    const QString certs = PbxSimulator::CertificateFolder();
    QVERIFY(tls ? registrar.StartTls(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"))
                : registrar.StartUdp());
    if (tls) {
        SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
        SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    }
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    const int first = registrar.Registers().size();
    // Counts from the requests already seen, so three more must be renewals. A single one could be
    // chance; three in a row show that the timer is set again after each answer.
    QVERIFY2(WaitFor([&] { return registrar.Registers().size() >= first + 3; }, 60000),
             qPrintable(QStringLiteral("%1 REGISTER requests").arg(registrar.Registers().size())));
    QVERIFY(WaitFor([&] { return m_session->Status().first; }));
    // Each renewal carries the registration's Call-ID with a higher CSeq.
    const QList<QByteArray> requests = registrar.Registers();
    // All requests are compared with the first one, since renewals belong to one registration only
    // if they share its Call-ID.
    const QString callId = softphonetest::RawRegistrar::Header(requests.first(), QStringLiteral("Call-ID"));
    int previous = 0;
    for (const QByteArray &request : requests) {
        QCOMPARE(softphonetest::RawRegistrar::Header(request, QStringLiteral("Call-ID")), callId);
        // The header reads like "21 REGISTER"; the part before the space is the number. Starting
        // from 0, the first request must carry at least 1, and an equal number fails as well as a
        // lower one.
        const int sequence =
            softphonetest::RawRegistrar::Header(request, QStringLiteral("CSeq")).section(QLatin1Char(' '), 0, 0).toInt();
        QVERIFY2(sequence > previous, qPrintable(QString::number(sequence)));
        previous = sequence;
    }
}

void TestSoftphone::provisionalAnswers_data()
{
    // The far end's provisional answer to alice's INVITE, with its name in its To.
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("ringback");
    QTest::newRow("180: Ring Out with ringback") << 180 << QByteArray("Ringing") << 2 << true;
    QTest::newRow("183: Calling, the far end's own tones") << 183 << QByteArray("Session Progress") << 3 << false;
}

void TestSoftphone::provisionalAnswers()
{
    QFETCH(int, code);
    QFETCH(QByteArray, reason);
    QFETCH(int, state);
    QFETCH(bool, ringback);
    softphonetest::RawRegistrar registrar;
    // The scripted answer has to be complete before the call goes out, as the registrar also plays
    // the far end here.
    registrar.provisionalCode = code;
    registrar.provisionalReason = reason;
    registrar.calleeName = "Bob Builder";
    QVERIFY(m_session->RegisterAt(m_sim, registrar) > 0);
    Softphone &softphone = *m_session->softphone;
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
    QVERIFY(leg);
    // The id is kept because the call object may be gone after Hangup; from then on the test looks
    // the call up by id and no longer touches the pointer.
    const int id = leg->GetCallID();
    QVERIFY(WaitFor([&] { return leg->GetStatusCode() == code; }));
    QCOMPARE(leg->getCallState(), state);
    // Works in both directions: for 180 the ringback slot must be the active one, for 183 it must
    // not be, or the local tone would cover the far end's own.
    QCOMPARE(softphone.Tones().GetActiveConfSlot() == softphone.Tones().RingbackSlot(), ringback);
    // The answer named the far end: the outgoing leg takes the name.
    QCOMPARE(leg->GetRemoteName(), QStringLiteral("Bob Builder"));
    QCOMPARE(leg->GetRemoteNumber(), QStringLiteral("102"));
    // Giving up is no failure to report.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id); }));
    // Gives a late message box time to show up before the empty list is taken as proof that there
    // was none.
    QTest::qWait(200);
    QCOMPARE(boxes.texts(), QStringList());
}

void TestSoftphone::callLimit()
{
    // Four calls at a time: a fifth dial is refused with the stack's reason.
    // Each call is answered before the next one goes out: the stack dials
    // nothing while a call of its own still rings.
    QVERIFY(LogInAndRegister());
    testkit::SipPeer bob;
    // Set before bob starts, so that he picks up already at the first call.
    bob.autoAnswer = true;
    QVERIFY(bob.Start(QStringLiteral("102"), QStringLiteral("sip-102"), m_kamailio.proxy()));
    Softphone &softphone = *m_session->softphone;
    for (int i = 0; i < 4; ++i) {
        SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), false, -1, false);
        QVERIFY2(leg, qPrintable(QString::number(i)));
        QVERIFY(WaitFor([&] { return leg->IsAnswered(); }));
    }
    // Installed only now, so that a box during the four good calls would not be pressed away
    // unnoticed, and before the fifth dial, which opens one.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    QVERIFY(!softphone.Call(QStringLiteral("101"), QStringLiteral("102"), false, -1, false));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Call failed. Too many calls (error code: 3).")});
    // The refused dial must not leave an entry in the call list.
    QCOMPARE(softphone.m_callList.size(), 4);
}

void TestSoftphone::loggingFollowsTheSettings()
{
    DiagnosticLog *log = DiagnosticLog::instance();
    // Owns a log only when the program has not made one, and keeps it until the end of the test.
    std::unique_ptr<DiagnosticLog> own;
    if (!log) {
        own = std::make_unique<DiagnosticLog>();
        log = own.get();
    }
    DiagnosticLog::generateDebugInfo = true;
    QVERIFY(LogInAndRegister());
    Softphone &softphone = *m_session->softphone;
    // At level 3 a registration shows the stack's lines (its REGISTER among them).
    auto stackLinesAfter = [&](quint64 from) {
        int found = 0;
        const QStringList entries = log->Entries(DiagnosticLog::ChannelSIP);
        const quint64 first = log->Sequence(DiagnosticLog::ChannelSIP) - quint64(entries.size()) + 1;
        for (int i = 0; i < entries.size(); ++i) {
            if (first + quint64(i) > from && entries.at(i).contains(QLatin1String("REGISTER sip:")))
                ++found;
        }
        return found;
    };
    // Lines of the login itself lie at or below this mark and are not counted.
    quint64 mark = log->Sequence(DiagnosticLog::ChannelSIP);
    QSignalSpy again(&softphone, &Softphone::softphoneRegistered);
    softphone.RegisterAccounts();
    QVERIFY(WaitFor([&] { return !again.isEmpty(); }));
    QVERIFY(stackLinesAfter(mark) > 0);

    // The user turns the stack's lines off: the running stack follows.
    SetSettingsValue(QStringLiteral("sip_log_level"), 0);
    // Writing the setting alone does not reach a stack that is already running; this call applies
    // it.
    softphone.ConfigureLogging(true);
    mark = log->Sequence(DiagnosticLog::ChannelSIP);
    // The spy still holds the signal of the earlier pass; uncleared, the wait below would end at
    // once.
    again.clear();
    softphone.RegisterAccounts();
    QVERIFY(WaitFor([&] { return !again.isEmpty(); }));
    // Lets lines that arrive late get into the log, so that a count of zero means the stack was
    // quiet.
    QTest::qWait(200);
    QCOMPARE(stackLinesAfter(mark), 0);
    // Returns to the level the first half of the test relied on, and applies it to the running
    // stack.
    SetSettingsValue(QStringLiteral("sip_log_level"), 3);
    softphone.ConfigureLogging(true);
}

void TestSoftphone::sipSecretIsNotStored()
{
    // The built-in company's SIP secret of alice.
    const QByteArray secret = "sip-101";
    QVERIFY(LogInAndRegister());
    // While it runs, after a call, and after it stopped and the session ended.
    QStringList folders{g_AppSettingsFolderPath, QFileInfo(QSettings().fileName()).absolutePath()};
    // Lists each file whose raw bytes contain the secret, subfolders and hidden files included, so
    // it does not matter which file format it might be written in. Files that cannot be opened are
    // passed over.
    auto filesWithSecret = [&] {
        QStringList found;
        for (const QString &folder : folders) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                    found << file.fileName();
            }
        }
        return found;
    };
    QCOMPARE(filesWithSecret(), QStringList());
    // Stopping the stack and ending the session may both write files, so the search is repeated
    // only after both.
    m_session->softphone->Uninitialize();
    m_session.reset();
    QCOMPARE(filesWithSecret(), QStringList());
    // Checked first because a missing folder reports no permissions at all, and the test below
    // would then pass without having looked at anything.
    QVERIFY(QDir(g_AppSettingsFolderPath + QStringLiteral("/sip")).exists());
    // The stack's folder is the user's alone.
    QCOMPARE(QFileInfo(g_AppSettingsFolderPath + QStringLiteral("/sip")).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                  QFile::ExeOther),
             QFile::Permissions());
    // A file an earlier version left with the secret goes at the next start.
    QFile old(g_AppSettingsFolderPath + QStringLiteral("/sip/linphonerc"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[auth_info_0]\nusername=101\npasswd=" + secret + "\n");
    old.close();
    // The old session was reset above, and LogInAndRegister uses the pointer without a check.
    m_session = std::make_unique<Session>();
    QVERIFY(LogInAndRegister());
    QVERIFY(!QFile::exists(old.fileName()));
    QCOMPARE(filesWithSecret(), QStringList());
}

void TestSoftphone::notRegisteredCallIsRefused()
{
    KamailioRegistrar other;
    QVERIFY(other.Start(softphonetest::Company(QStringLiteral("not-alices-secret"))));
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), other.port(), other.tlsPort()));
    QVERIFY(m_session->WaitForRegistrationAnswer());
    // Taken after the refused registration, so that only an INVITE sent by the dial below could
    // raise it.
    const int invites = other.RequestCount(QStringLiteral("INVITE"));
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    QVERIFY(!m_session->softphone->Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Account is not registered.")});
    // Leaves time for an INVITE to reach the registrar; without the pause an unchanged count would
    // say little.
    QTest::qWait(200);
    QCOMPARE(other.RequestCount(QStringLiteral("INVITE")), invites);
}

void TestSoftphone::codecPriorities_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QStringList>("offered");
    // An invalid QVariant means the setting is not written at all, so the built-in list applies.
    // Priorities count down from 254 by one for each codec.
    QTest::newRow("default") << QVariant() << QStringList{"PCMU/8000/1 254", "PCMA/8000/1 253", "G722/8000/1 252"};
    QTest::newRow("G722 first") << QVariant(QStringList{"G722", "PCMU"})
                                << QStringList{"G722/8000/1 254", "PCMU/8000/1 253"};
    // The second PCMA is dropped and takes no number: PCMA gets 254, PCMU 253, and nothing has
    // 252.
    QTest::newRow("listed twice: its first place") << QVariant(QStringList{"PCMA", "PCMU", "PCMA"})
                                                  << QStringList{"PCMA/8000/1 254", "PCMU/8000/1 253"};
}

void TestSoftphone::codecPriorities()
{
    QFETCH(QVariant, setting);
    QFETCH(QStringList, offered);
    // The list must be stored before Initialize, which hands the priorities to the stack.
    if (setting.isValid())
        SetSettingsValue(QStringLiteral("codecs_new"), setting);
    Softphone &softphone = *m_session->softphone;
    // Started without a login: the codec order does not depend on an account.
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    // The enabled codecs in the order the stack offers them, with their priorities.
    QStringList enabled;
    const QList<std::pair<QString, int>> codecs = softphone.Stack()->AudioCodecs();
    for (const auto &codec : codecs) {
        // Priority 0 marks a codec that is switched off; those are left out, so the comparison
        // also fails when a codec outside the list is still on.
        if (codec.second > 0)
            enabled << QStringLiteral("%1 %2").arg(codec.first).arg(codec.second);
    }
    QCOMPARE(enabled, offered);
    // GetCodecs is looked up by priority, so 254 must lead to the first codec offered. From
    // "G722/8000/1 254" the part before the space, "G722/8000/1", is compared.
    QCOMPARE(softphone.GetCodecs().value(254), offered.first().section(QLatin1Char(' '), 0, 0));
}

// Supplies the main function that runs the class. The class with Q_OBJECT is defined in a .cpp, so
// its moc output has to be included after it, or the meta-object would be undefined at link time.
TAVELO_TEST_MAIN(TestSoftphone)
#include "tst_softphone.moc"
