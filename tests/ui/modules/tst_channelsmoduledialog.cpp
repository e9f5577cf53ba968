// The department channels window of the demo user (100) against the PBX
// simulator and a real prosody with its group-chat service: the department
// list, the refusals, and the broadcast, which has the chat engine create the
// department's channel room and invite exactly the online members but the
// user, two colleagues with chat engines of their own.

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/chatfixture.h"
#include "ui/contacts/contactsview.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/mucframe.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/channelsmoduledialog.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>

// std
#include <memory>

using testkit::MessageBoxDriver;
using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kZoe = QStringLiteral("101");
const QString kEmma = QStringLiteral("107");

/// The demo company with departments for the broadcast: Zoë and Emma (online)
/// in Sales with offline colleagues, the user alone in Board, nobody online
/// in Support, nobody at all in "annex".
QString WriteCompany(const QString &folder)
{
    const QMap<QString, QString> moves{{QStringLiteral("100"), QStringLiteral("Board")}, {kEmma, QStringLiteral("Sales")}};
    return chattest::WriteDemoCompany(
        folder,
        [&moves](QJsonObject &entry) {
            const QString ext = entry.value(QStringLiteral("extension")).toString();
            if (moves.contains(ext)) {
                entry.remove(QStringLiteral("departments"));
                entry.insert(QStringLiteral("department"), moves.value(ext));
            }
        },
        [](QJsonObject &directory) {
            directory.insert(QStringLiteral("departments"),
                             QJsonArray{QStringLiteral("Support"), QStringLiteral("annex"), QStringLiteral("Sales"),
                                        QStringLiteral("Board")});
        });
}

/// A colleague's chat engine that joins the rooms it is invited to.
struct Colleague final {
    Colleague(const QString &ext, const QString &secret)
    {
        chat.Initialize(ext, secret, QStringLiteral("127.0.0.1"), kDomain, {QStringLiteral("100"), kZoe, kEmma}, ext,
                        QString());
        QObject::connect(&chat, &JabberClient::connected, &context, [this] { connected = true; });
        QObject::connect(&chat, &JabberClient::mucInvitation, &context, [this](const QString &, const QString &room) {
            invitations << room;
            QMetaObject::invokeMethod(&chat, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
        });
    }
    ~Colleague()
    {
        chat.Stop();
        chat.wait(3000);
    }

    JabberClient chat;
    QObject context;
    bool connected = false;
    QStringList invitations;
};

} // namespace

class TestChannelsModuleDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void departmentsAreListedAfterThePrompt();
    void refusals_data();
    void refusals();
    void broadcastOpensTheChannelRoomWithTheOnlineMembers();

private:
    ChannelsModuleDialog *window() const { return g_pChannelsModuleWindow; }
    QComboBox *departments() const { return window()->departmentSelector(); }
    void OpenFromTheViewMenu();
    QPushButton *SendButton() const { return window()->findChild<QPushButton *>(QStringLiteral("BtnSendMessage")); }

    logintest::FakeSrvResolver m_resolver;
    QTemporaryDir m_folder;
    testkit::PbxSimulator m_sim;
    ProsodyServer m_prosody;
    chattest::ChatFixture m_chat;
    std::unique_ptr<Colleague> m_zoe;
    std::unique_ptr<Colleague> m_emma;
    MessageBoxDriver m_boxes;
};

void TestChannelsModuleDialog::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    const QString company = WriteCompany(m_folder.path());
    QVERIFY(!company.isEmpty());
    QVERIFY(m_sim.Start(company));
    QVERIFY(m_prosody.Start(kDomain, ProsodyServer::CompanyAccounts(company)));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    m_zoe = std::make_unique<Colleague>(kZoe, QStringLiteral("demo-sip-101"));
    m_emma = std::make_unique<Colleague>(kEmma, QStringLiteral("demo-sip-107"));
    m_zoe->chat.start();
    m_emma->chat.start();
    QVERIFY(QTest::qWaitFor([this] { return m_zoe->connected && m_emma->connected; }, 10000));

    QVERIFY(m_chat.logIn());
    Server &session = *m_chat.fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(session.jabberClient()->isRunning(), 10000);
    for (const QString &ext : {kZoe, kEmma})
        QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(ext) && session.FindUser(ext)->IsJabberOnline(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(departments()->count(), 5, 5000);
}

void TestChannelsModuleDialog::cleanupTestCase()
{
    if (m_chat.chat) {
        while (m_chat.chat->tabWidget()->count() > 0)
            m_chat.chat->tabCloseRequested(0);
    }
    m_zoe.reset();
    m_emma.reset();
    m_resolver.Release();
}

void TestChannelsModuleDialog::init()
{
    m_boxes.clear();
    m_boxes.pressAlways(QStringLiteral("OK"));
}

void TestChannelsModuleDialog::cleanup()
{
    m_boxes.disarm();
    gModuleWindowManager->ShowChannelsDialog(false);
}

void TestChannelsModuleDialog::OpenFromTheViewMenu()
{
    // The contacts page puts its "Channels" entry into the View menu.
    g_pContactsView->findChild<QAction *>(QStringLiteral("actionChannels"))->trigger();
    QVERIFY(window()->isVisible());
    QVERIFY(gModuleWindowManager->IsChannelsDialogVisible());
    QCOMPARE(window()->size(), QSize(253, 173));
}

void TestChannelsModuleDialog::departmentsAreListedAfterThePrompt()
{
    OpenFromTheViewMenu();
    QStringList texts;
    for (int i = 0; i < departments()->count(); ++i)
        texts << departments()->itemText(i);
    // Character-code order: capitals first.
    QCOMPARE(texts, (QStringList{"Please select...", "Board", "Sales", "Support", "annex"}));
    QCOMPARE(departments()->currentIndex(), 0);

    // Escape and the close control hide the window and return it to the prompt.
    departments()->setCurrentIndex(2);
    QTest::keyClick(window(), Qt::Key_Escape);
    QVERIFY(!window()->isVisible());
    QVERIFY(!gModuleWindowManager->IsChannelsDialogVisible());
    QCOMPARE(departments()->currentIndex(), 0);
    OpenFromTheViewMenu();
    departments()->setCurrentIndex(2);
    window()->close();
    QVERIFY(!gModuleWindowManager->IsChannelsDialogVisible());
    QCOMPARE(departments()->currentIndex(), 0);
}

void TestChannelsModuleDialog::refusals_data()
{
    QTest::addColumn<QString>("department"); // empty: the prompt
    QTest::addColumn<QString>("message");
    QTest::newRow("no department chosen") << QString() << QStringLiteral("Please select the channel first.");
    QTest::newRow("only the user") << QStringLiteral("Board") << QStringLiteral("This channel does not have members.");
    QTest::newRow("nobody at all") << QStringLiteral("annex") << QStringLiteral("This channel does not have members.");
    QTest::newRow("members, none online")
        << QStringLiteral("Support") << QStringLiteral("There are no online users on this channel.");
}

void TestChannelsModuleDialog::refusals()
{
    QFETCH(QString, department);
    QFETCH(QString, message);
    OpenFromTheViewMenu();
    if (!department.isEmpty())
        departments()->setCurrentIndex(departments()->findText(department));
    QTest::mouseClick(SendButton(), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.texts(), QStringList{message});
    // The window stays with its choice; nobody was invited.
    QVERIFY(window()->isVisible());
    QCOMPARE(departments()->currentText(), department.isEmpty() ? QStringLiteral("Please select...") : department);
    QTest::qWait(300);
    QVERIFY(m_zoe->invitations.isEmpty());
    QVERIFY(m_emma->invitations.isEmpty());
}

void TestChannelsModuleDialog::broadcastOpensTheChannelRoomWithTheOnlineMembers()
{
    OpenFromTheViewMenu();
    departments()->setCurrentIndex(departments()->findText(QStringLiteral("Sales")));
    testkit::SaveScreenshot(window(), QStringLiteral("channels-window"));
    QTest::mouseClick(SendButton(), Qt::LeftButton);
    // The window closes at once, back on the prompt; the chat window shows.
    QVERIFY(!window()->isVisible());
    QCOMPARE(departments()->currentIndex(), 0);
    QVERIFY(m_chat.chat->isVisible());

    // The channel room of the (empty) tenant code and the department, lower-cased by the chat engine.
    const QString room = QStringLiteral("dazaduduzavuz__sales");
    QTRY_COMPARE_WITH_TIMEOUT(m_zoe->invitations, QStringList{room}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_emma->invitations, QStringList{room}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_chat.chat->FindMUCFrame(room) != nullptr, 10000);
    MUCFrame *frame = m_chat.chat->FindMUCFrame(room);
    // The user and both online members are in the room; no other colleague was asked.
    QTRY_COMPARE_WITH_TIMEOUT(frame->GetParticipants().size(), 3, 10000);
    QVERIFY(m_boxes.texts().isEmpty());
}

TAVELO_TEST_MAIN(TestChannelsModuleDialog)
#include "tst_channelsmoduledialog.moc"
