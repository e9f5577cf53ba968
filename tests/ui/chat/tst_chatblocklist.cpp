// The block list of the Privacy List dialog against a real chat server
// (prosody): people blocked through the chat engine come back blocked from
// the server's list at the next log-in, and a person taken off the list in
// the dialog is unblocked on the server, while the others stay blocked.
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/demologin.h"
#include "tests/ui/loginfixture.h"
#include "ui/chat/privacydialog.h"
#include "ui/common/imageloader.h"

// Qt
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>

// std
#include <memory>

using testkit::ProsodyServer;

class TestChatBlockList final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unblockedInTheDialogIsUnblockedOnTheServer();

private:
    void logIn();
    /// The addresses on the user's block list as the chat server holds it,
    /// read by a second connection of the user's that sends no presence.
    QStringList ServerBlockList();

    testkit::PbxSimulator m_sim;
    ProsodyServer m_prosody;
    logintest::FakeSrvResolver m_resolver;
    MemorySecretStore m_secrets;
    std::unique_ptr<logintest::LoginFixture> m_fx;
};

void TestChatBlockList::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    ImageLoader::getInstance()->LoadImages();
    QVERIFY(logintest::PrepareDemoLogin(m_sim, &m_secrets));
    QVERIFY(m_prosody.Start(QStringLiteral("tavelo.test"), ProsodyServer::CompanyAccounts(chattest::DemoCompany())));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_fx->mainWindow->show();
}

void TestChatBlockList::cleanupTestCase()
{
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_resolver.Release();
}

void TestChatBlockList::logIn()
{
    QSignalSpy connected(m_fx->server->jabberClient(), &JabberClient::connected);
    QVERIFY(m_fx->TypeAndLogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->mainWindow->IsLoggedIn(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() > 0, 15000);
}

QStringList TestChatBlockList::ServerBlockList()
{
    testkit::RawXmppClient reader;
    if (!reader.LogIn(m_prosody.port(), QStringLiteral("tavelo.test"), QStringLiteral("100"),
                      QStringLiteral("demo-sip-100"), QStringLiteral("check"))) {
        qWarning().noquote() << "the block list could not be read:" << reader.error();
        return {QStringLiteral("(not read)")};
    }
    reader.Send(QStringLiteral("<iq type='get' id='blocked'><query xmlns='jabber:iq:privacy'><list name='blockList'/>"
                               "</query></iq>"));
    testkit::RawXmppClient::Stanza answer;
    if (!reader.WaitFor([&answer](const testkit::RawXmppClient::Stanza &stanza) {
            if (stanza.name != QLatin1String("iq") || stanza.attribute(QStringLiteral("id")) != QLatin1String("blocked"))
                return false;
            answer = stanza;
            return true;
        }))
        return {QStringLiteral("(no answer)")};
    reader.Disconnect();
    // A list the server does not hold (none, or removed) is an error answer.
    QStringList addresses;
    const QRegularExpression item(QStringLiteral("<(?:\\w+:)?item\\b[^>]*\\bvalue=['\"]([^'\"]*)['\"]"));
    for (auto it = item.globalMatch(answer.xml); it.hasNext();)
        addresses << it.next().captured(1);
    addresses.sort();
    return addresses;
}

void TestChatBlockList::unblockedInTheDialogIsUnblockedOnTheServer()
{
    logIn();
    Server &session = *m_fx->server;
    JabberClient *chat = session.jabberClient();
    QVERIFY(chat->isRunning());
    // Blocked through the chat engine, as the contacts panel blocks.
    for (const QString &ext : {QStringLiteral("101"), QStringLiteral("102")}) {
        session.FindUser(ext)->SetBlocked(true);
        QMetaObject::invokeMethod(chat, "blockUser", Qt::QueuedConnection, Q_ARG(QString, ext), Q_ARG(bool, true));
    }
    // The server holds both before the log-out.
    QTRY_COMPARE(ServerBlockList(), (QStringList{"101@tavelo.test", "102@tavelo.test"}));
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());

    // The next log-in reads both back from the server.
    logIn();
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(QStringLiteral("101"))->IsBlocked() &&
                                 session.FindUser(QStringLiteral("102"))->IsBlocked(),
                             10000);
    {
        PrivacyDialog dialog(m_fx->mainWindow.get());
        auto *blocked = dialog.findChild<QTreeWidget *>(QStringLiteral("treeBlocked"));
        QCOMPARE(blocked->topLevelItemCount(), 2);
        for (int i = 0; i < blocked->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = blocked->topLevelItem(i);
            QCOMPARE(row->checkState(0), Qt::Checked);
            if (row->data(0, Qt::UserRole).toString() == QLatin1String("101")) {
                QCOMPARE(row->text(0), QStringLiteral("Zoë O'Brien (101)"));
                row->setCheckState(0, Qt::Unchecked);
            }
        }
        QTimer::singleShot(0, dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                           &QPushButton::click);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
    // At once on the client, before the server confirms.
    QVERIFY(!session.FindUser(QStringLiteral("101"))->IsBlocked());
    QVERIFY(session.FindUser(QStringLiteral("102"))->IsBlocked());
    QTRY_COMPARE(ServerBlockList(), QStringList{"102@tavelo.test"});
    m_fx->mainWindow->LogOut(true);

    // The server's list now holds 102 alone.
    logIn();
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(QStringLiteral("102"))->IsBlocked(), 10000);
    QVERIFY(!session.FindUser(QStringLiteral("101"))->IsBlocked());
}

TAVELO_TEST_MAIN(TestChatBlockList)

#include "tst_chatblocklist.moc"
