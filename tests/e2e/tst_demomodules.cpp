// The modules a newcomer tries in the demo, end to end against the demo
// company's servers as the run command starts them (tools/setup/run-peers.sh):
// SMS between two colleagues through the PBX simulator (the demo user writes
// to Zoë while she is away, she reads it at her next login and answers, he
// reads her answer and sees his message delivered), and the Online Self Care
// window logged in to the simulator's portal.

#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/sip/softphone.h"
#include "core/sms/sms.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowform.h"
#include "tests/ui/common/webenginetest.h"
#include "ui/common/qtavelowebview.h"
#include "ui/modules/oscdialog.h"

// Qt
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QWebEngineView>

// std
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::PeersScript;

namespace {

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

/// One command on the simulator's control port and its answer.
QJsonObject Control(int port, const QByteArray &command)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(command + '\n');
    QElapsedTimer timer;
    timer.start();
    while (!socket.canReadLine() && timer.elapsed() < 10000)
        socket.waitForReadyRead(200);
    return QJsonDocument::fromJson(socket.readLine()).object();
}

const QString kDemoNumber = QStringLiteral("+44 7700 900100");
const QString kZoeNumber = QStringLiteral("+44 7700 722388");

} // namespace

class TestDemoModules final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void smsBetweenColleagues();
    void selfCarePortalLogsIn();

private:
    /// A new set of the program's objects; the spies see what the login brings.
    void NewProgram();
    bool LogIn(const QString &email, const QString &password);
    void LogOut();
    /// The SMS acknowledgements the simulator has received so far.
    int SmsAcknowledgements() const;
    /// The log-ins and SMS requests the simulator received (for a failure's message).
    QByteArray Received() const;

    PeersScript m_peers;
    QMap<QString, QString> m_env;
    FakeSrvResolver m_resolver;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
};

void TestDemoModules::initTestCase()
{
    Softphone::UseSoundFiles = true;
    QVERIFY2(m_peers.StartOnFreePorts(), qPrintable(m_peers.Errors()));
    m_env = m_peers.Values({"PBX_PORT", "CHAT_PORT", "CA_FILE", "PORTAL_PORT"});
    QVERIFY(m_env.value(QStringLiteral("PORTAL_PORT")).toInt() > 0);
    SrvResolver::setInstance(&m_resolver);
    // Two colleagues take turns on this computer: nobody is logged in by itself.
    PeersScript::PrepareClient(m_env, {{QStringLiteral("AutoLogin"), 0}}, &m_secrets);
}

void TestDemoModules::cleanupTestCase()
{
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    SrvResolver::setInstance(nullptr);
    m_peers.Stop();
}

void TestDemoModules::cleanup()
{
    if (g_pOSCDialog)
        g_pOSCDialog->close();
    LogOut();
}

void TestDemoModules::NewProgram()
{
    LogOut();
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
}

bool TestDemoModules::LogIn(const QString &email, const QString &password)
{
    if (!m_fx)
        NewProgram();
    if (!m_fx->TypeAndLogIn(email, password))
        return false;
    return WaitFor([this] { return m_fx->mainWindow->IsLoggedIn(); });
}

void TestDemoModules::LogOut()
{
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
}

QByteArray TestDemoModules::Received() const
{
    QByteArray out;
    const QJsonObject received = Control(m_peers.Port(QStringLiteral("PBX_CONTROL_PORT")), "{\"cmd\":\"received\"}");
    for (const QJsonValue &command : received.value(QStringLiteral("commands")).toArray()) {
        const QJsonObject c = command.toObject();
        const QString a = c.value(QStringLiteral("action")).toString();
        if (a.contains(QStringLiteral("sms")) || a == QLatin1String("auth") || a == QLatin1String("init"))
            out += QJsonDocument(c).toJson(QJsonDocument::Compact).left(300) + "\n";
    }
    return out;
}

int TestDemoModules::SmsAcknowledgements() const
{
    int count = 0;
    const QJsonObject received = Control(m_peers.Port(QStringLiteral("PBX_CONTROL_PORT")), "{\"cmd\":\"received\"}");
    for (const QJsonValue &command : received.value(QStringLiteral("commands")).toArray())
        count += command.toObject().value(QStringLiteral("action")).toString() == QLatin1String("cmd_sms_ack") ? 1 : 0;
    return count;
}

void TestDemoModules::smsBetweenColleagues()
{
    // The demo user writes to Zoë, who is not logged in.
    QVERIFY(LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QVERIFY(WaitFor([this] { return m_fx->sms->isEnabled(); }));
    QCOMPARE(m_fx->sms->getSmsNumber(), kDemoNumber);
    const int sent = m_fx->sms->sendSMS(kZoeNumber, QStringLiteral("Lunch at one? 🍝"));
    QVERIFY(sent > 0);
    // The PBX took it: its client acknowledged the PBX's "sent" event (which
    // gave the message the PBX's id) before he leaves.
    QVERIFY(WaitFor([this] { return SmsAcknowledgements() >= 1; }));

    // Zoë logs in: the message waits for her, from her colleague.
    NewProgram();
    QSignalSpy toZoe(m_fx->sms.get(), &SMS::smsReceived);
    QVERIFY(LogIn(QStringLiteral("zoe.obrien@tavelo.test"), QStringLiteral("zoe")));
    QVERIFY2(WaitFor([&] { return !toZoe.isEmpty(); }), Received().constData());
    QCOMPARE(toZoe.constFirst().at(0).toString(), QStringLiteral("+447700900100"));
    QCOMPARE(toZoe.constFirst().at(1).toString(), QStringLiteral("Lunch at one? 🍝"));
    QString name;
    QString avatar;
    m_fx->sms->findContactByNumber(toZoe.constFirst().at(0).toString(), name, avatar);
    QCOMPARE(name, QStringLiteral("Łukasz Nguyễn"));
    // She answers.
    QVERIFY(WaitFor([this] { return m_fx->sms->isEnabled(); }));
    QVERIFY(m_fx->sms->sendSMS(QStringLiteral("+447700900100"), QStringLiteral("Yes, see you there.")) > 0);

    // He logs in again: her answer, and his message delivered.
    NewProgram();
    QSignalSpy toDemo(m_fx->sms.get(), &SMS::smsReceived);
    QSignalSpy delivered(m_fx->sms.get(), &SMS::smsDelivered);
    QVERIFY(LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QVERIFY(WaitFor([&] { return !toDemo.isEmpty() && !delivered.isEmpty(); }));
    QCOMPARE(toDemo.constFirst().at(0).toString(), QStringLiteral("+447700722388"));
    QCOMPARE(toDemo.constFirst().at(1).toString(), QStringLiteral("Yes, see you there."));
    QCOMPARE(delivered.constFirst().at(1).toInt(), sent);
}

void TestDemoModules::selfCarePortalLogsIn()
{
    QVERIFY(LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    m_fx->mainWindow->form().actionOnlineSelfCare->trigger();
    QVERIFY(g_pOSCDialog);
    // The window logs in with the account: the portal's page of the account.
    QVERIFY2(WaitFor([] { return g_pOSCDialog->webView()->title() == QStringLiteral("Online Self Care - Łukasz Nguyễn"); },
                     60000),
             qPrintable(g_pOSCDialog->webView()->title() + QLatin1Char(' ') + g_pOSCDialog->webView()->url().toString()));

    // The portal checks the password: a wrong one gets the log-in page again.
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("https://localhost:%1/login").arg(m_env.value(QStringLiteral("PORTAL_PORT")))));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(m_env.value(QStringLiteral("CA_FILE"))));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.post(request, QByteArray("username=demo%40tavelo.test&password=nope&sm_int_login=1"));
    QVERIFY(WaitFor([reply] { return reply->isFinished(); }));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    QVERIFY(reply->readAll().contains("Wrong e-mail address or password."));
    delete reply;
}

TAVELO_TEST_MAIN(TestDemoModules)
#include "tst_demomodules.moc"
