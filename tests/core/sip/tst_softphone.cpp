// The softphone on its SIP stack against real peers: kamailio as the PBX's
// registrar and proxy (digest authentication with the company's SIP secrets),
// a second SIP stack registered as bob (extension 102) as the far end, and
// sipp for requests that do not come through the proxy. The client logs in
// to the PBX simulator as alice (extension 101), whose configuration names
// kamailio as the SIP server; the phone then starts the softphone and adds
// the account, as in the running program.

#include "core/contacts/contactmanager.h"
#include "core/globals.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/kamailioregistrar.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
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

    // Start-up and registration.
    void registersAfterChallenge();
    void startsOnceAndStopsCleanly();
    void refusedRegistration();
    void silentRegistrar();
    void registersOverTls();
    void notRegisteredCallIsRefused();
    void codecPriorities_data();
    void codecPriorities();

private:
    bool LogInAndRegister();

    PbxSimulator m_sim;
    KamailioRegistrar m_kamailio;
    std::unique_ptr<Session> m_session;
};

void TestSoftphone::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
    QVERIFY(m_kamailio.Start());
}

void TestSoftphone::init()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_session = std::make_unique<Session>();
}

void TestSoftphone::cleanup()
{
    m_session.reset();
}

bool TestSoftphone::LogInAndRegister()
{
    return m_session->LogInAndRegister(m_sim, QStringLiteral("127.0.0.1"), m_kamailio.port(), m_kamailio.tlsPort());
}

void TestSoftphone::usernameFromUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("user");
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
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("proxy") << "SIP/2.0/UDP 127.0.0.1:15060;branch=z9hG4bK1" << "127.0.0.1:15060" << false << true;
    QTest::newRow("proxy, several values") << "SIP/2.0/UDP 127.0.0.1:15060;branch=z9, SIP/2.0/UDP 127.0.0.1:999"
                                           << "127.0.0.1:15060" << false << true;
    QTest::newRow("other port") << "SIP/2.0/UDP 127.0.0.1:16000;branch=z9hG4bK1" << "127.0.0.1:15060" << false
                                << false;
    QTest::newRow("forged sent-by, real source") << "SIP/2.0/UDP 10.0.0.5:5060;branch=z9;received=192.0.2.7"
                                                 << "10.0.0.5:5060" << false << false;
    QTest::newRow("forged sent-by, real port") << "SIP/2.0/UDP 127.0.0.1:15060;rport=16000;branch=z9"
                                               << "127.0.0.1:15060" << false << false;
    QTest::newRow("default port") << "SIP/2.0/UDP pbx.example.com;branch=z9" << "pbx.example.com" << false << true;
    QTest::newRow("no via") << "" << "127.0.0.1:15060" << false << false;
    QTest::newRow("tls: only the proxy's connection") << "" << "localhost:15061" << true << true;
}

void TestSoftphone::fromProxy()
{
    QFETCH(QString, via);
    QFETCH(QString, proxy);
    QFETCH(bool, tls);
    QFETCH(bool, trusted);
    QCOMPARE(Softphone::IsFromProxy(via, proxy, tls), trusted);
}

void TestSoftphone::registersAfterChallenge()
{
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
    const QString contact = Softphone::SIPContactHeader;
    softphone.Initialize(); // running: nothing changes
    QCOMPARE(Softphone::SIPContactHeader, contact);
    QCOMPARE(softphone.GetAccountsCount(), 1);

    QElapsedTimer timer;
    timer.start();
    softphone.Uninitialize();
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(!softphone.IsInitialized());
    QCOMPARE(softphone.GetAccountsCount(), 0);
    QCOMPARE(m_session->Status(), std::make_pair(false, QStringLiteral("Unavailable")));
    softphone.Mute(true, false);
    QVERIFY(!softphone.IsMuted());

    // Its files stayed in the data folder.
    QVERIFY(QFile::exists(g_AppSettingsFolderPath + QStringLiteral("/sip/linphonerc")));
    QVERIFY(QFile::exists(g_AppSettingsFolderPath + QStringLiteral("/sip/linphone.db")));
    QVERIFY(!QFile::exists(testkit::TestEnvironment::home() + QStringLiteral("/.local/share/linphone")));

    // A new start gets a new Contact parameter and registers again.
    QTest::qWait(1100);
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    QVERIFY(Softphone::SIPContactHeader != contact);
}

void TestSoftphone::refusedRegistration()
{
    KamailioRegistrar other;
    QVERIFY(other.Start(softphonetest::Company(QStringLiteral("not-alices-secret"))));
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), other.port(), other.tlsPort()));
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
    QVERIFY(WaitFor([&] { return silent.hasPendingDatagrams(); }));
    QVERIFY(m_session->WaitForRegistrationAnswer(60000));
    const auto status = m_session->Status();
    QVERIFY(!status.first);
    QVERIFY2(status.second == QLatin1String("Request Timeout") || status.second.contains(QLatin1String("imeout")),
             qPrintable(status.second));
}

void TestSoftphone::registersOverTls()
{
    SetProfileSettingsValue(QStringLiteral("sip_encryption_server"), 0);
    SetProfileSettingsValue(QStringLiteral("sip_encryption"), 1);
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    // The certificate names localhost; the CA is the test CA the client trusts.
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("localhost"), m_kamailio.port(), m_kamailio.tlsPort()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    QVERIFY(m_session->softphone->m_bUseTLS);
    QCOMPARE(m_session->Status().first, true);
    QVERIFY(m_session->phone->m_registrationStatus.contains(QStringLiteral("Softphone: online (encrypted connection)")));
}

void TestSoftphone::notRegisteredCallIsRefused()
{
    KamailioRegistrar other;
    QVERIFY(other.Start(softphonetest::Company(QStringLiteral("not-alices-secret"))));
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), other.port(), other.tlsPort()));
    QVERIFY(m_session->WaitForRegistrationAnswer());
    const int invites = other.RequestCount(QStringLiteral("INVITE"));
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("OK"));
    QVERIFY(!m_session->softphone->Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Account is not registered.")});
    QTest::qWait(200);
    QCOMPARE(other.RequestCount(QStringLiteral("INVITE")), invites);
}

void TestSoftphone::codecPriorities_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("default") << QVariant() << QStringList{"PCMU/8000/1 254", "PCMA/8000/1 253", "G722/8000/1 252"};
    QTest::newRow("G722 first") << QVariant(QStringList{"G722", "PCMU"})
                                << QStringList{"G722/8000/1 254", "PCMU/8000/1 253"};
    QTest::newRow("listed twice: its first place") << QVariant(QStringList{"PCMA", "PCMU", "PCMA"})
                                                  << QStringList{"PCMA/8000/1 254", "PCMU/8000/1 253"};
}

void TestSoftphone::codecPriorities()
{
    QFETCH(QVariant, setting);
    QFETCH(QStringList, offered);
    if (setting.isValid())
        SetSettingsValue(QStringLiteral("codecs_new"), setting);
    Softphone &softphone = *m_session->softphone;
    softphone.Initialize();
    QVERIFY(softphone.IsInitialized());
    // The enabled codecs in the order the stack offers them, with their priorities.
    QStringList enabled;
    const QList<std::pair<QString, int>> codecs = softphone.Stack()->AudioCodecs();
    for (const auto &codec : codecs) {
        if (codec.second > 0)
            enabled << QStringLiteral("%1 %2").arg(codec.first).arg(codec.second);
    }
    QCOMPARE(enabled, offered);
    QCOMPARE(softphone.GetCodecs().value(254), offered.first().section(QLatin1Char(' '), 0, 0));
}

TAVELO_TEST_MAIN(TestSoftphone)
#include "tst_softphone.moc"
