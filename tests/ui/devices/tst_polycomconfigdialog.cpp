// The Polycom configuration dialog against the fake phone's web pages:
// the https page request falling back to http, the form with the client's
// addresses and the push credential, the phone's refusals, the missing key,
// Stop, and the checks before a run.

#include "core/base/settings.h"
#include "tests/kit/fakepolycomphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/devices/polycomconfigdialog.h"

// Qt
#include <QComboBox>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTextBrowser>

// One fake phone serves all tests: it starts once and is reset before each test, so a request list
// always covers the current test alone. The dialog is made by Open() and destroyed in cleanup().
// Log(), RequestLines() and Run() read the outcome from the dialog's widgets and the phone's
// record.
class TestPolycomConfigDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesTheFormOverHttpAfterHttps();
    void httpsWhenThePhoneServesIt();
    void credentialReachesThePhoneAsItIs();
    void refusals_data();
    void refusals();
    void stopDuringARun();
    void checksBeforeARun();
    void wiredAddressIsPreselected();

private:
    /// A dialog for the fake phone with a client address of the test's own.
    void Open(const QString &clientItem = QStringLiteral("127.0.0.5 (on test0)"));
    // Needs an open dialog, since m_dialog is null before Open() and after cleanup().
    QString Log() const { return m_dialog->findChild<QTextBrowser *>("txtOutput")->toPlainText(); }
    QStringList RequestLines();
    bool Run();

    testkit::FakePolycomPhone m_phone;
    std::unique_ptr<PolycomConfigDialog> m_dialog;
};

void TestPolycomConfigDialog::initTestCase()
{
    QVERIFY(m_phone.Start());
}

void TestPolycomConfigDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    QVERIFY(m_phone.Reset());
    m_phone.ConfigureClient();
    // Adds the simulator's certificate authority to those the client accepts, which the runs over
    // https depend on. It has to follow ClearSettings, which would remove it.
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::PbxSimulator::CertificateFolder() + "/ca.crt");
}

void TestPolycomConfigDialog::cleanup()
{
    m_dialog.reset();
}

void TestPolycomConfigDialog::Open(const QString &clientItem)
{
    m_dialog = std::make_unique<PolycomConfigDialog>();
    m_dialog->SetData(QStringLiteral("127.0.0.1"));
    auto *addresses = m_dialog->findChild<QComboBox *>("cboTaveloIP");
    addresses->addItem(clientItem);
    addresses->setCurrentIndex(addresses->count() - 1);
}

// Turns each request the phone recorded into a line such as "https GET /applConf.htm", so that
// scheme, method, path and order are compared in one step.
QStringList TestPolycomConfigDialog::RequestLines()
{
    QStringList lines;
    for (const QVariant &request : m_phone.State().value("requests").toList()) {
        const QVariantMap map = request.toMap();
        lines << map.value("scheme").toString() + " " + map.value("method").toString() + " " +
                     map.value("path").toString();
    }
    return lines;
}

// The button reads something other than "Start" while a run is on, so its text tells when the run
// has ended. qWait keeps the event loop going for the network replies, for at most 10 seconds.
// True means only that the run is over, whether it succeeded or failed; callers look at the log
// for that.
bool TestPolycomConfigDialog::Run()
{
    m_dialog->onStart();
    QElapsedTimer timer;
    timer.start();
    while (m_dialog->findChild<QPushButton *>("BtnStart")->text() != QLatin1String("Start") && timer.elapsed() < 10000)
        QTest::qWait(20);
    return m_dialog->findChild<QPushButton *>("BtnStart")->text() == QLatin1String("Start");
}

void TestPolycomConfigDialog::writesTheFormOverHttpAfterHttps()
{
    // With https switched off the first page request fails and the dialog has to try again over
    // http. The failed attempt shows in the log but not in the phone's requests.
    QVERIFY(m_phone.Set({{"https", false}}));
    SetSettingsValue(QStringLiteral("polycom_port"), 10990);
    Open();
    QCOMPARE(m_dialog->findChild<QLineEdit *>("txtUsername")->text(), QStringLiteral("Polycom"));
    QVERIFY(Run());
    QCOMPARE(Log(), QStringLiteral("Obtaining phone configuration ...\nObtaining phone configuration over http ...\n"
                                   "Trying to configure polycom phone ...\n\nFinished successfully."));
    QCOMPARE(RequestLines(), (QStringList{"http GET /applConf.htm", "http POST /form-submit"}));
    const QVariantMap config = m_phone.State().value("config").toMap();
    // The three URLs share the selected client address and the port from the settings, 10990, and
    // differ only in their path.
    QCOMPARE(config.value("apps.telNotification.URL").toString(),
             QStringLiteral("http://127.0.0.5:10990/notification"));
    QCOMPARE(config.value("apps.statePolling.URL").toString(), QStringLiteral("http://127.0.0.5:10990/polling"));
    QCOMPARE(config.value("apps.push.serverRootURL").toString(), QStringLiteral("http://127.0.0.5:10990/polycom"));
    // One credential fills the name and the password of both polling and push.
    for (const char *key : {"apps.statePolling.username", "apps.statePolling.password", "apps.push.username",
                            "apps.push.password"})
        QCOMPARE(config.value(key).toString(), QStringLiteral("wendel"));
    for (const char *key : {"apps.telNotification.lineRegistrationEvent", "apps.telNotification.callStateChangeEvent",
                            "apps.statePolling.responseMode"})
        QCOMPARE(config.value(key).toString(), QStringLiteral("1"));
    QCOMPARE(config.value("apps.push.messageType").toString(), QStringLiteral("4"));
    QCOMPARE(config.value("Submit1").toString(), QStringLiteral("Submit"));
    // The exact count catches a field that is dropped or added, which the comparisons by name
    // would miss.
    QCOMPARE(config.size(), 17);
    const QVariantMap post = m_phone.State().value("requests").toList().last().toMap();
    const QVariantMap headers = post.value("headers").toMap();
    const QString login = QStringLiteral("Polycom:456").toLatin1().toBase64();
    QCOMPARE(headers.value("authorization").toString(), "Basic " + login);
    // The phone gets the same Basic login twice, in the Authorization header and in a cookie.
    QCOMPARE(headers.value("cookie").toString(), "Authorization=Basic " + login);
    QCOMPARE(headers.value("content-type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(headers.value("user-agent").toString(), QStringLiteral("Tavelo"));
    QVERIFY(!headers.contains("referer"));

    // A second run goes to http at once.
    QVERIFY(Run());
    // mid(2) skips the two requests of the first run. The same dialog remembers that http worked
    // and makes no new attempt over https.
    QCOMPARE(RequestLines().mid(2), (QStringList{"http GET /applConf.htm", "http POST /form-submit"}));
    QVERIFY(!Log().contains("over http"));
}

void TestPolycomConfigDialog::httpsWhenThePhoneServesIt()
{
    Open();
    QVERIFY(Run());
    QVERIFY(Log().endsWith("Finished successfully."));
    QCOMPARE(RequestLines(), (QStringList{"https GET /applConf.htm", "https POST /form-submit"}));
    const QVariantMap page = m_phone.State().value("requests").toList().first().toMap();
    // The request for the page already names the page itself as its referer; over http the form is
    // posted without that header.
    QVERIFY(page.value("headers").toMap().value("referer").toString().endsWith("/applConf.htm"));
}

void TestPolycomConfigDialog::credentialReachesThePhoneAsItIs()
{
    // A credential with the form's own characters and a placeholder's name.
    const QString credential = QStringLiteral("PASSWORD&x=1+2%USER");
    SetSettingsValue(QStringLiteral("polycom_api_credential"), credential);
    Open();
    QVERIFY(Run());
    const QVariantMap config = m_phone.State().value("config").toMap();
    // The value contains PASSWORD and USER, so filling placeholders one after another over text
    // already filled in would change it. All of it must arrive unchanged.
    QCOMPARE(config.value("apps.push.password").toString(), credential);
    QCOMPARE(config.value("apps.statePolling.username").toString(), credential);
    // Without encoding, the "&" would end the value and "x" would arrive as a field of its own, so
    // the count would no longer be 17.
    QCOMPARE(config.size(), 17);
    // It moved from the settings into the keyring.
    QVERIFY(!GetSettingsValue(QStringLiteral("polycom_api_credential"), QVariant()).isValid());
}

// A refused login makes the dialog try http too, so two page requests are expected. With a key
// missing the page itself has arrived, so there is no second attempt. In neither case is the form
// posted.
void TestPolycomConfigDialog::refusals_data()
{
    QTest::addColumn<QVariantMap>("phone");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("wrong administrator login")
        << QVariantMap{{"admin_password", "789"}} << "Failed. "
        << QStringList{"https GET /applConf.htm", "http GET /applConf.htm"};
    QTest::newRow("a key missing from the page")
        << QVariantMap{{"omit_key", "apps.push.serverRootURL"}} << "Failed. Error processing configuration values."
        << QStringList{"https GET /applConf.htm"};
}

void TestPolycomConfigDialog::refusals()
{
    QFETCH(QVariantMap, phone);
    QFETCH(QString, lastLine);
    QFETCH(QStringList, requests);
    QVERIFY(m_phone.Set(phone));
    Open();
    QVERIFY(Run());
    const QString last = Log().split('\n').last();
    // Only the start of the last line is compared, since the first row's expected text "Failed. "
    // leaves open what follows it. The whole log is printed on a failure.
    QVERIFY2(last.startsWith(lastLine), qPrintable(Log()));
    QCOMPARE(RequestLines(), requests);
}

void TestPolycomConfigDialog::stopDuringARun()
{
    Open();
    m_dialog->onStart();
    // The same slot stops a run that is on. The second call follows at once, with no wait in the
    // test between, so the page's reply is still to come.
    m_dialog->onStart();
    QCOMPARE(m_dialog->findChild<QPushButton *>("BtnStart")->text(), QStringLiteral("Start"));
    QVERIFY(Log().endsWith("Stopped"));
    // The page's reply changes nothing afterwards.
    QTest::qWait(500);
    QVERIFY(Log().endsWith("Stopped"));
    // Stopping before the page is handled means the form is never posted, so the phone's
    // configuration stays as it was.
    QVERIFY(!RequestLines().contains("https POST /form-submit"));
    QCOMPARE(m_dialog->GetPolycomIP(), QStringLiteral("127.0.0.1"));
}

void TestPolycomConfigDialog::checksBeforeARun()
{
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    Open();
    m_dialog->SetData(QString());
    m_dialog->onStart();
    QCOMPARE(boxes.texts(), QStringList{"Please specify Polycom IP."});

    // Made without Open(), which would add a client address. Clearing the box leaves nothing
    // selected, and the phone's address is set so that the first check passes and the second one
    // is reached.
    m_dialog = std::make_unique<PolycomConfigDialog>();
    m_dialog->findChild<QComboBox *>("cboTaveloIP")->clear();
    m_dialog->SetData(QStringLiteral("127.0.0.1"));
    m_dialog->onStart();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Vantory IP address must be selected."));

    // An item without an address of the computer: the run ends at once.
    Open(QStringLiteral("no address (on test0)"));
    m_dialog->onStart();
    QCOMPARE(Log(), QStringLiteral("Vantory IP address is not valid."));
    QVERIFY(RequestLines().isEmpty());
}

void TestPolycomConfigDialog::wiredAddressIsPreselected()
{
    // The phone must reach the client: the computer's own IPv4 addresses are
    // offered, loopback never, and the wired interface's (eth0, or en0 on a
    // Mac) comes preselected whatever its place in the list.
    QStringList wired;
    QStringList all;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.ip().isLoopback())
                continue;
            // The same form the dialog uses for its items. The lists are compared as a whole
            // below, so the order of interfaces and addresses counts too.
            const QString item = QStringLiteral("%1 (on %2)").arg(entry.ip().toString(), interface.humanReadableName());
            all << item;
            const QString name = interface.humanReadableName().toLower();
            if (name == QLatin1String("eth0") || name == QLatin1String("en0"))
                wired << item;
        }
    }
    // A plain dialog instead of Open(), which would add and select an item of the test's own.
    PolycomConfigDialog dialog;
    auto *addresses = dialog.findChild<QComboBox *>("cboTaveloIP");
    QStringList offered;
    for (int i = 0; i < addresses->count(); ++i)
        offered << addresses->itemText(i);
    QCOMPARE(offered, all);
    for (const QString &item : offered)
        QVERIFY2(!item.startsWith(QLatin1String("127.")), qPrintable(item));
    // The comparison of the offered addresses has already run here; only the check of the
    // preselection is skipped.
    if (wired.isEmpty())
        QSKIP("this computer has no eth0 or en0 with an IPv4 address");
    // With several wired addresses the last one in the list is expected to be selected.
    QCOMPARE(addresses->currentText(), wired.last());
}

TAVELO_TEST_MAIN(TestPolycomConfigDialog)
#include "tst_polycomconfigdialog.moc"
