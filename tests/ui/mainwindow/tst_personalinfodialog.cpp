/*
 * Logs a session in to a simulated PBX, fills a personal card from it and checks the card's
 * labels, devices and picture as well as the commands and settings that clicks lead to. LogIn()
 * writes a changed copy of the simulator's built-in company to a file, starts the simulator on it
 * and logs the fixture's server in; the chat test does these steps itself with another company.
 * SetContactInfo() then fills the card, its first argument choosing between the own user and
 * another person. Session, profile and edition are global, so init() and cleanup() set them around
 * each test.
 */
#include "core/base/globals.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/imageloader.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/personalinfodialog.h"

// Qt
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTreeWidget>

#include <memory>

namespace {

// Builds one device entry in the form the simulated directory holds. The user name decides whose
// card lists the device, and the build number may be empty.
QJsonObject client(const char *uid, const char *user, const char *name, const char *type, const char *build)
{
    return QJsonObject{{"client_uuid", uid},  {"username", user},     {"agent", ""},
                       {"client_name", name}, {"client_type", type}, {"client_build_number", build}};
}

// Reads the second column of the top-level rows from top to bottom, so a comparison checks the
// order of the devices as well as their texts.
QStringList deviceRows(const QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows.append(tree->topLevelItem(i)->text(1));
    return rows;
}

} // namespace

/// The personal card of the own user and of another person, filled from a
/// session logged in to the PBX simulator: details, devices, the avatar reset
/// and the personal message.
class TestPersonalInfoDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ownCardShowsTheDirectoryAndDevices();
    void otherPersonsCardOnlyShows();
    void avatarResetNeedsProtocol53_data();
    void avatarResetNeedsProtocol53();
    void personalMessageNeedsTheChatServer();
    void chatSwitchedOffHidesTheStatusRow();
    void personalMessagePublishedWithChat();

private:
    bool LogIn(double protocolVersion, bool chatOff = false);

    // One simulator object serves all tests. A test starts it with its own company, and cleanup()
    // ends it, so no state of the PBX carries over.
    testkit::PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
};

// The settings are cleared first, since the next line stores a value that clearing would remove
// again.
void TestPersonalInfoDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    gEdition = EditionOffice;
    // A static that survives a test, so it is put back before the next session.
    QNClient::UpdateRequired = false;
    qnpapi::init();
    // Loaded before a card exists, because cards show the default picture and the tests compare
    // against it.
    ImageLoader::getInstance()->LoadImages();
    m_fx = std::make_unique<ServerFixture>();
}

void TestPersonalInfoDialog::cleanup()
{
    // The session is closed while the simulator is still running; the fixture goes next and the
    // simulator last, so the server object does not lose its peer while in use.
    if (m_fx && m_fx->server)
        m_fx->server->Disconnect();
    m_fx.reset();
    m_sim.Kill();
    // Set by the chat test. Cleared here so that later tests do not work on that profile.
    g_LoginProfile.clear();
}

// Returns false if the company file cannot be written, the simulator does not start or the log-in
// fails, so callers wrap it in QVERIFY. The protocol version goes into the company and decides
// which features the session has, such as the avatar reset from 5.3 on.
bool TestPersonalInfoDialog::LogIn(double protocolVersion, bool chatOff)
{
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    company.insert(QStringLiteral("protocol_version"), protocolVersion);
    // toObject() and toArray() hand out copies. Each changed level therefore has to be put back
    // into its parent: the extension into the list, the list into the directory, the directory
    // into the company.
    QJsonObject directory = company.value(QStringLiteral("directory")).toObject();
    QJsonArray extensions = directory.value(QStringLiteral("extensions")).toArray();
    QJsonObject alice = extensions.at(0).toObject();
    // The name without its ending is what the avatar test passes to GetAvatarPath() when it puts a
    // picture on disk.
    alice.insert(QStringLiteral("avatar"), QStringLiteral("a1b2c3d4.png"));
    alice.insert(QStringLiteral("department"), QStringLiteral("Sales"));
    extensions.replace(0, alice);
    directory.insert(QStringLiteral("extensions"), extensions);
    // Three devices belong to 101, the own user, and one to 105, which must not appear on the own
    // card. The third has no build number, to cover the label without a "Build" part.
    directory.insert(QStringLiteral("clients"),
                     QJsonArray{client("u1", "101", "Work Mac", "tavelo2", "207"),
                                client("u2", "101", "Pixel", "tavelo_android", "12"),
                                client("u3", "101", "Linux box", "tavelo2", ""),
                                client("u4", "105", "iPhone", "tavelo_ios", "3")});
    if (chatOff) {
        // The PBX switches chat off for the standard role (6).
        const QJsonObject field{{"name", "tavelo_disable_chat"}, {"value", "6"}};
        // Has to be inserted before the directory is put back into the company below, because that
        // step stores a copy.
        directory.insert(QStringLiteral("config"), QJsonObject{{"fields", QJsonArray{field}}});
    }
    company.insert(QStringLiteral("directory"), directory);
    const QString file = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/c.json");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(company).toJson()) < 0)
        return false;
    // Closing writes out what is still buffered, so the simulator reads a complete file when it
    // starts.
    out.close();
    return m_sim.Start(file) && sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows);
}

void TestPersonalInfoDialog::ownCardShowsTheDirectoryAndDevices()
{
    QVERIFY(LogIn(5.2));
    PersonalInfoDialog card;
    // For the own card the empty arguments do not count: name, number, address and department are
    // expected from the directory.
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    QCOMPARE(card.windowTitle(), QStringLiteral("Personal Information"));
    QCOMPARE(card.lblName->text(), QStringLiteral("Alice Example"));
    QCOMPARE(card.lblNumber->text(), QStringLiteral("101"));
    // Looking for ">" before and "</a>" behind the address makes sure that it is the visible text
    // of a link and not just part of the link's target.
    QVERIFY(card.lblEmail->text().contains(QLatin1String(">alice@example.com</a>")));
    QCOMPARE(card.lblDepartment->text(), QStringLiteral("Sales"));
    QCOMPARE(card.txtPersonalMessage->text(), QStringLiteral("Not set"));
    QCOMPARE(card.lblAvatar->toolTip(), QStringLiteral("Change my picture"));
    // No avatar file on disk: the default picture.
    QCOMPARE(card.picture(), ImageLoader::ImageAvatarUnknown);
    // Desktop clients first, the latest of them on top; then the others in list order.
    QCOMPARE(deviceRows(card.treeDevices),
             (QStringList{"Desktop (Linux box)", "Desktop (Work Mac, Build: 207)", "Android (Pixel, Build: 12)"}));
    // The card has not been shown, so isVisible() would be false for all its widgets. isHidden()
    // tells which were hidden on purpose: the own card keeps the device list, another person's
    // card the message widget instead.
    QVERIFY(!card.treeDevices->isHidden());
    QVERIFY(card.widgetDeviceMsg->isHidden());
}

void TestPersonalInfoDialog::otherPersonsCardOnlyShows()
{
    QVERIFY(LogIn(5.3));
    PersonalInfoDialog card;
    QPixmap picture(40, 40);
    // One plain colour makes it easy to tell at the end that the picture was not replaced.
    picture.fill(Qt::red);
    // For another person the card shows what is passed in. The address contains a quotation mark
    // and a tag, which would end the link's attribute and start bold text if they were put in
    // unescaped.
    card.SetContactInfo(false, picture, QStringLiteral("Bob Example"), QStringLiteral("102"),
                        QStringLiteral("bob\"><b>x</b>@example.com"), QString(), QString());
    QCOMPARE(card.windowTitle(), QStringLiteral("Contact information"));
    QCOMPARE(card.lblDepartment->text(), QStringLiteral("None"));
    QCOMPARE(card.txtPersonalMessage->text(), QStringLiteral("Not set"));
    QVERIFY(card.lblAvatar->toolTip().isEmpty());
    QVERIFY(card.txtPersonalMessage->toolTip().isEmpty());
    QCOMPARE(card.lblAvatar->cursor().shape(), Qt::ArrowCursor);
    // The PBX's address is shown as text, never as markup.
    QVERIFY2(card.lblEmail->text().contains(QLatin1String("&lt;b&gt;x&lt;/b&gt;")), qPrintable(card.lblEmail->text()));
    QVERIFY(!card.lblEmail->text().contains(QLatin1String("<b>")));
    QVERIFY(card.treeDevices->isHidden());
    QVERIFY(!card.widgetDeviceMsg->isHidden());
    // Clicks on the picture and the status do nothing; the default-picture signal is ignored.
    testkit::MessageBoxDriver boxes;
    // Should a box appear in spite of the rule, it is closed with Cancel and the test goes on to
    // fail at the count, not by hanging.
    boxes.pressAlways(QStringLiteral("Cancel"));
    emit card.lblAvatar->clicked();
    emit card.txtPersonalMessage->clicked();
    // The signal comes from the server object of the session and concerns the own avatar, so a
    // card of somebody else must keep its picture.
    emit g_pServer->setDefaultAvatar();
    QTest::qWait(50);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(card.picture().pixelColor(20, 20), QColor(Qt::red));
}

void TestPersonalInfoDialog::avatarResetNeedsProtocol53_data()
{
    QTest::addColumn<double>("version");
    QTest::addColumn<bool>("sent");
    QTest::newRow("5.2 refuses") << 5.2 << false;
    QTest::newRow("5.3 resets") << 5.3 << true;
}

void TestPersonalInfoDialog::avatarResetNeedsProtocol53()
{
    QFETCH(double, version);
    QFETCH(bool, sent);
    QVERIFY(LogIn(version));
    // The own avatar file is on disk: the card shows it.
    QImage before(10, 10, QImage::Format_ARGB32);
    before.fill(Qt::blue);
    // section() with 0 and -2 drops the part behind the last slash and keeps the folder:
    // "a/b/c.png" gives "a/b". The folder must exist before the image can be saved.
    QVERIFY(QDir().mkpath(ImageLoader::GetAvatarPath(QString()).section(QLatin1Char('/'), 0, -2)));
    QVERIFY(before.save(ImageLoader::GetAvatarPath(QStringLiteral("a1b2c3d4")), "PNG"));
    PersonalInfoDialog card;
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    // Comparing two QImage objects takes their format into account, so the picture is first
    // converted to the format of the saved one.
    QCOMPARE(card.picture().convertToFormat(QImage::Format_ARGB32), before);

    testkit::MessageBoxDriver boxes;
    // The first answer chooses the reset in the avatar box. The second is for the refusal, which
    // appears with 5.2; with 5.3 it stays unused.
    boxes.pressInOrder({QStringLiteral("Reset to default avatar"), QStringLiteral("OK")});
    card.OnAvatarClicked();
    QTRY_COMPARE(boxes.texts().value(0), QStringLiteral("Update your avatar"));
    // The request reaches the simulator in its own time; without the feature the refusal shows instead.
    if (sent)
        QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_set_avatar")));
    else
        QTRY_COMPARE(boxes.count(), 2);
    int resets = 0;
    QVariantMap reset;
    // Goes through all received commands and counts, so a request sent twice, or sent in spite of
    // the refusal, is noticed.
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        if (command.toMap().value("action") == QLatin1String("cmd_set_avatar")) {
            ++resets;
            reset = command.toMap();
        }
    }
    if (!sent) {
        QCOMPARE(boxes.texts().value(1), QStringLiteral("Your server does not support 'Reset to default avatar' "
                                                        "feature. Please contact your Administrator."));
        QCOMPARE(resets, 0);
        return;
    }
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(resets, 1);
    QCOMPARE(reset.value("actionid").toString(), QStringLiteral("reset_avatar"));
    QCOMPARE(reset.value("format").toString(), QStringLiteral("reset-avatar"));
    // value() on a missing key also turns into an empty string, so the presence of the key needs
    // its own check before the value is compared.
    QVERIFY(reset.contains("data"));
    QCOMPARE(reset.value("data").toString(), QString());
    // The picture changes when the PBX confirms.
    QCOMPARE(card.picture().convertToFormat(QImage::Format_ARGB32), before);
    // The confirmation names 101, the own user, and reaches the card through the session, so the
    // new picture is waited for. Until then the old one has to stay.
    m_sim.PushEvent({{"event", "event_avatar_changed"}, {"event_id", 1}, {"from", "101"}, {"file_name", ""}});
    QTRY_COMPARE(card.picture(), ImageLoader::ImageAvatarUnknown);
}

void TestPersonalInfoDialog::personalMessageNeedsTheChatServer()
{
    QVERIFY(LogIn(5.3));
    // The simulator names no chat server: the chat thread does not run.
    QVERIFY(!g_pServer->jabberClient()->isRunning());
    PersonalInfoDialog card;
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // Registered before the click, because the input dialog is modal and has to be filled in and
    // accepted while the click is still being handled.
    testkit::OnNextModal<QInputDialog>([](QInputDialog *input) {
        QCOMPARE(input->windowTitle(), QStringLiteral("Personal message"));
        QCOMPARE(input->labelText(), QStringLiteral("Enter status:"));
        input->setTextValue(QStringLiteral("In a meeting"));
        input->accept();
    });
    // The caption opens the input just as the message text does; the chat test clicks both.
    emit card.label->clicked();
    QCOMPARE(card.txtPersonalMessage->text(), QStringLiteral("In a meeting"));
    // The entered text stays on the card, and the box tells that the chat server did not get it.
    QCOMPARE(boxes.texts(), QStringList{"Your account is not connected to the Chat server."});
    // Neither published nor stored.
    QVERIFY(!GetProfileSettingsValue(QStringLiteral("personal_message")).isValid());
}

void TestPersonalInfoDialog::chatSwitchedOffHidesTheStatusRow()
{
    QVERIFY(LogIn(5.3, true));
    // Confirms that the field added by LogIn() took effect, so the hidden row below has the
    // expected cause.
    QVERIFY(g_pServer->isFeatureDisabled(Server::FeatureChat));
    PersonalInfoDialog card;
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    // The card has to be shown first: in a window that is not shown isVisible() is false for all
    // children, and the two checks below would hold in any case.
    card.show();
    QVERIFY(!card.label->isVisible());
    QVERIFY(!card.txtPersonalMessage->isVisible());
    // Without the status row the department label takes up the free width.
    QCOMPARE(card.lblDepartment->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(card.lblName->text(), QStringLiteral("Alice Example"));
}

void TestPersonalInfoDialog::personalMessagePublishedWithChat()
{
    const QString demo =
        QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
    testkit::ProsodyServer prosody;
    // The chat accounts are made from the same company file that the simulator loads, so the user
    // who logs in exists on both servers.
    QVERIFY(prosody.Start(QStringLiteral("tavelo.test"), testkit::ProsodyServer::CompanyAccounts(demo)));
    QVERIFY(m_sim.Start(demo));
    // Done before the log-in, so that the chat client's settings are in place when the session
    // brings the connection up.
    prosody.ConfigureClient();
    QVERIFY(sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows, QStringLiteral("demo@tavelo.test"),
                               QStringLiteral("demo")));
    // The chat connection may come up after the log-in has returned. A click before that would
    // lead to the message that the account is not connected.
    QTRY_VERIFY_WITH_TIMEOUT(!g_pServer->IsJabberDisconnected(), 15000);
    // Names the profile whose settings the test reads back below.
    g_LoginProfile = QStringLiteral("profiles2/127.0.0.1/demo@tavelo.test");

    PersonalInfoDialog card;
    card.SetContactInfo(true, QPixmap(), QString(), QString(), QString(), QString(), QString());
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    testkit::OnNextModal<QInputDialog>([](QInputDialog *input) {
        input->setTextValue(QStringLiteral("In a meeting"));
        input->accept();
    });
    emit card.txtPersonalMessage->clicked();
    QCOMPARE(card.txtPersonalMessage->text(), QStringLiteral("In a meeting"));
    // No box means that the message was not refused for lack of a chat connection.
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("personal_message")).toString(), QStringLiteral("In a meeting"));

    // An empty message is stored and published too, and shows "Not set".
    testkit::OnNextModal<QInputDialog>([](QInputDialog *input) {
        input->setTextValue(QString());
        input->accept();
    });
    emit card.label->clicked();
    QCOMPARE(card.txtPersonalMessage->text(), QStringLiteral("Not set"));
    // The default "x" tells a stored empty message from a missing key, which would read as "x".
    QCOMPARE(GetProfileSettingsValue(QStringLiteral("personal_message"), QStringLiteral("x")).toString(), QString());
}

TAVELO_TEST_MAIN(TestPersonalInfoDialog)
#include "tst_personalinfodialog.moc"
