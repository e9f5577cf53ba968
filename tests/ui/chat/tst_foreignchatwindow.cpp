// The chat window of a logged-in client against a colleague on a chat client
// nobody here wrote (slixmpp, tests/kit/xmppcolleague.py, as extension 101):
// receipts without a type show "Delivered" with no false "gone", a file offered
// in-band arrives whole, one the client cannot take is refused with a line,
// a message the server returns says "Not delivered".
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testmain.h"
#include "tests/kit/xmppcolleague.h"
#include "tests/ui/chat/chatfixture.h"
#include "ui/chat/chatframe.h"
#include "ui/common/qtavelowebview.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

using chattest::ChatFixture;
using chattest::RunInPage;
using chattest::WaitInPage;
using testkit::ProsodyServer;
using testkit::XmppColleague;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kPeer = QStringLiteral("101");
const QString kOwnAddress = QStringLiteral("100@tavelo.test/Tavelo");
constexpr int kWaitMs = 30000;

} // namespace

class TestForeignChatWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void receiptWithoutTypeIsShown();
    void fileOffersFromTheColleague();
    // Last: the colleague leaves.
    void returnedMessageIsShownNotDelivered();

private:
    ChatFrame *peerFrame() const { return m_chat.chat->FindChatFrame(kPeer); }
    QWebEnginePage *peerPage() const { return webtest::Page(peerFrame()->webView()); }
    QString pageText() const
    {
        return RunInPage(peerPage(), QStringLiteral("document.getElementById('Chat').innerText"));
    }
    bool waitPageContains(const QString &text, int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([&] { return peerFrame() && pageText().contains(text); }, timeoutMs);
    }
    void type(const QString &text)
    {
        QTextEdit *input = peerFrame()->inputTextBox();
        input->setFocus();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    logintest::FakeSrvResolver m_resolver;
    testkit::PbxSimulator m_sim;
    ProsodyServer m_prosody;
    QTemporaryDir m_downloads;
    ChatFixture m_chat;
    XmppColleague m_zoe;
};

void TestForeignChatWindow::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    QVERIFY(m_sim.Start(chattest::DemoCompany()));
    QMap<QString, QString> accounts = ProsodyServer::CompanyAccounts(chattest::DemoCompany());
    accounts.insert(kPeer, QStringLiteral("sip-101"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
    m_prosody.ConfigureClient();
    m_sim.ConfigureClient();
    SetSettingsValue(QStringLiteral("download_folder"), m_downloads.path());
    QVERIFY(m_zoe.Start(m_prosody.port(), kDomain, kPeer, QStringLiteral("sip-101")));
    QVERIFY(m_chat.logIn());
    Server &session = *m_chat.fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(session.FindUser(kPeer) && session.FindUser(kPeer)->IsJabberOnline(), kWaitMs);
}

void TestForeignChatWindow::cleanupTestCase()
{
    m_zoe.Stop();
    m_resolver.Release();
}

void TestForeignChatWindow::receiptWithoutTypeIsShown()
{
    // The colleague writes first (her client says "active"), the user
    // answers from the window; her receipt has no type.
    m_zoe.Send(QStringLiteral("msg 100@tavelo.test Hej, är du där?"));
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, kWaitMs);
    QVERIFY(waitPageContains(QStringLiteral("Hej, är du där?")));
    for (const QString &reply : {QStringLiteral("Ja, jag ser dig"), QStringLiteral("Och nu?")}) {
        type(reply);
        QVERIFY(!m_zoe.WaitFor([&](const QString &line) { return line.endsWith(QLatin1Char(' ') + reply); })
                     .isEmpty());
        // Her "active" came before the tab: the label says "Delivered".
        QTRY_COMPARE_WITH_TIMEOUT(peerFrame()->DeliveryText(), QStringLiteral("Delivered"), kWaitMs);
    }
    QVERIFY2(m_zoe.events().filter(QRegularExpression(QStringLiteral("^state \\S+ gone$"))).isEmpty(),
             qPrintable(m_zoe.events().join(QLatin1Char('|'))));
}

void TestForeignChatWindow::fileOffersFromTheColleague()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, kWaitMs);
    QTemporaryDir outbox;
    const QString path = outbox.filePath(QStringLiteral("agenda.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(7000, 'a')) == 7000);
    }
    // In-band: the card waits for the user, who accepts; the file arrives.
    m_zoe.Send(QStringLiteral("ibb %1 %2").arg(kOwnAddress, path));
    QTRY_VERIFY_WITH_TIMEOUT(!peerFrame()->FileTransfers().isEmpty(), kWaitMs);
    const QString sid = peerFrame()->FileTransfers().keys().constFirst();
    peerFrame()->FileTransferAccept(sid);
    QCOMPARE(WaitInPage(peerPage(), QStringLiteral("card('%1').querySelector('.status').textContent").arg(sid),
                        QStringLiteral("Finished"), kWaitMs),
             QStringLiteral("Finished"));
    QFile received(m_downloads.filePath(QStringLiteral("agenda.txt")));
    QCOMPARE(received.size(), 7000);
    QVERIFY(!m_zoe.WaitFor([&](const QString &line) { return line == QStringLiteral("stream-closed ") + sid; })
                 .isEmpty());

    // SOCKS5 only: refused, and the conversation says so; nothing new in
    // the download folder, no card waiting.
    const int cardsBefore = peerFrame()->FileTransfers().size();
    m_zoe.Send(QStringLiteral("socks5 %1 %2").arg(kOwnAddress, path));
    QVERIFY(waitPageContains(QStringLiteral("offered the file \"agenda.txt\", which could not be received")));
    QVERIFY(!m_zoe.WaitForPrefix(QStringLiteral("offer-refused ")).isEmpty());
    QCOMPARE(peerFrame()->FileTransfers().size(), cardsBefore);
    QCOMPARE(QDir(m_downloads.path()).entryList(QDir::Files), QStringList{QStringLiteral("agenda.txt")});
}

void TestForeignChatWindow::returnedMessageIsShownNotDelivered()
{
    QTRY_VERIFY_WITH_TIMEOUT(peerFrame() != nullptr, kWaitMs);
    m_zoe.Stop();
    Server &session = *m_chat.fx->server;
    QTRY_VERIFY_WITH_TIMEOUT(!session.FindUser(kPeer)->IsJabberOnline(), kWaitMs);
    // The server keeps nothing for her: it returns the message.
    type(QStringLiteral("Ring mig"));
    QTRY_COMPARE_WITH_TIMEOUT(peerFrame()->DeliveryText(), QStringLiteral("Not delivered"), kWaitMs);
    QVERIFY(waitPageContains(QStringLiteral("Your last message could not be delivered to")));
}

TAVELO_TEST_MAIN(TestForeignChatWindow)
#include "tst_foreignchatwindow.moc"
