// The chat window's side panel under bursts of PBX events: a logged-in client
// of the demo company (no chat server) takes bursts of 20,000 identical
// extension-state events without keeping anything of them, and the panel
// still shows the change that follows.

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "tests/kit/heapinuse.h"
#include "tests/kit/testmain.h"
#include "tests/ui/chat/chatfixture.h"
#include "ui/common/qtavelowebview.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QByteArray>


using chattest::ChatFixture;
using chattest::WaitInPage;

namespace {

QByteArray HintLines(const QString &extension, int hint, int count)
{
    const QByteArray line = QStringLiteral(R"({"event":"extension_hint","extension":"%1","hint":%2,"type":"event"})")
                                .arg(extension)
                                .arg(hint)
                                .toUtf8()
                            + '\n';
    return line.repeated(count);
}

} // namespace

class TestChatSidePanel final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identicalEventBurstsKeepNothing();

private:
    /// Sends the lines as the PBX does and waits until the session has read them all.
    void Push(const QByteArray &lines);

    logintest::FakeSrvResolver m_resolver;
    testkit::PbxSimulator m_sim;
    ChatFixture m_chat;
};

void TestChatSidePanel::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    testkit::TestEnvironment::ClearSettings();
    QVERIFY(m_sim.Start(chattest::DemoCompany()));
    m_sim.ConfigureClient();
    QVERIFY(m_chat.logIn());
}

void TestChatSidePanel::Push(const QByteArray &lines)
{
    Server &session = *m_chat.fx->server;
    const int before = session.ProcessedEventCount();
    const int count = lines.count('\n');
    m_sim.PushRaw(lines);
    QTRY_COMPARE_WITH_TIMEOUT(session.ProcessedEventCount(), before + count, 60000);
    // What the windows queued for later has run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void TestChatSidePanel::identicalEventBurstsKeepNothing()
{
    Server &session = *m_chat.fx->server;
    QVERIFY(session.FindUser(QStringLiteral("101")));
    // Two bursts reach the steady state (the buffers of the connection have
    // grown to a burst); four more must keep nothing. Each event used to send
    // the side panel a script, and what the page had not run yet stayed.
    for (int burst = 0; burst < 2; ++burst)
        Push(HintLines(QStringLiteral("101"), 1, 20000));
    const qint64 steady = testkit::HeapInUse();
    for (int burst = 0; burst < 4; ++burst)
        Push(HintLines(QStringLiteral("101"), 1, 20000));
    const qint64 kept = testkit::HeapInUse() - steady;
    QVERIFY2(kept < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes kept after 80,000 events").arg(kept)));

    // The change after the burst reaches the panel.
    Push(HintLines(QStringLiteral("101"), 0, 1));
    QCOMPARE(session.FindUser(QStringLiteral("101"))->GetHint(), 0);
    QWebEnginePage *panel = webtest::Page(m_chat.chat->sidePanel());
    QCOMPARE(WaitInPage(panel,
                        QStringLiteral("document.getElementById('101') ? "
                                       "document.getElementById('101').querySelector('.user').getAttribute('data-status')"
                                       " : 'none'"),
                        QStringLiteral("1"), 20000),
             QStringLiteral("1"));
}

TAVELO_TEST_MAIN(TestChatSidePanel)
#include "tst_chatsidepanel.moc"
