// Call windows of softphone calls that a colleague transfers, against the
// demo company's servers as the run command starts them
// (tools/setup/run-peers.sh: the PBX simulator, and kamailio as the PBX's SIP
// server with the conference rooms' SIP end, reporting the calls it carries
// to the simulator). The program is the demo user's client (100); Zoë (101)
// is a second SIP stack that calls him and then hands the call on with a
// blind transfer (REFER), as her own softphone does.

#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/astcall.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

// std
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::PeersScript;

namespace {

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

QString Label(const CallWindow *window, const char *name)
{
    return window ? window->findChild<QLabel *>(QLatin1String(name))->text() : QString();
}

/// The seconds of a status line such as "On Call (0:01:05)"; -1 without a duration.
int Seconds(const QString &status)
{
    static const QRegularExpression duration(QStringLiteral("\\((\\d+):(\\d\\d):(\\d\\d)\\)$"));
    const QRegularExpressionMatch match = duration.match(status);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

} // namespace

class TestCallWindowTransfers final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void roomCallRunsOnTheSoftphone_data();
    void roomCallRunsOnTheSoftphone();
    void refusedTransferKeepsTheCallTime();

private:
    /// Zoë calls the demo user, who answers in the call window; her call id, or -1.
    int AnsweredCallFromZoe();
    /// The call the demo user has in a conference room, or null.
    Call *RoomCall() const;

    PeersScript m_peers;
    QMap<QString, QString> m_env;
    FakeSrvResolver m_resolver;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
    testkit::SipPeer m_zoe;
    QString m_proxy;
};

void TestCallWindowTransfers::initTestCase()
{
    Softphone::UseSoundFiles = true;
    QVERIFY2(m_peers.StartOnFreePorts(), qPrintable(m_peers.Errors()));
    m_env = m_peers.Values({"PBX_PORT", "CHAT_PORT", "CA_FILE", "SIP_PORT"});
    SrvResolver::setInstance(&m_resolver);
    // As the demo's settings have it: calls go out on the softphone; no chat.
    PeersScript::PrepareClient(m_env, {{QStringLiteral("phone_default_account"), 0}}, &m_secrets);

    m_proxy = QStringLiteral("127.0.0.1:%1").arg(m_env.value(QStringLiteral("SIP_PORT")));
    QVERIFY(m_zoe.Start(QStringLiteral("101"), QStringLiteral("demo-sip-101"), m_proxy));

    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(m_fx->TypeAndLogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QVERIFY(WaitFor([this] { return m_fx->mainWindow->IsLoggedIn(); }, 30000));
    QVERIFY(WaitFor([this] { return m_fx->phone->m_bRegistered; }, 30000));
}

void TestCallWindowTransfers::cleanupTestCase()
{
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    m_zoe.Stop();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    SrvResolver::setInstance(nullptr);
    m_peers.Stop();
}

void TestCallWindowTransfers::cleanup()
{
    // Every call of the test ends here, the demo user's and Zoë's.
    for (Call *call : m_fx->phone->callList())
        call->hangup();
    for (int id : m_zoe.stack().Calls())
        m_zoe.stack().Hangup(id);
    QVERIFY(WaitFor([this] { return m_fx->phone->callList().isEmpty() && m_zoe.stack().Calls().isEmpty(); }));
}

int TestCallWindowTransfers::AnsweredCallFromZoe()
{
    const int call = m_zoe.Dial(QStringLiteral("100"));
    if (call < 0)
        return -1;
    // The INVITE and the PBX's report of it: one call, both legs.
    if (!WaitFor([this] {
            const QList<Call *> &calls = m_fx->phone->callList();
            return calls.size() == 1 && calls.first()->state == RingIn && calls.first()->sipCall &&
                   calls.first()->astCall;
        }))
        return -1;
    CallWindow *window = m_fx->moduleWindows->getCallWindow(m_fx->phone->callList().first()->uid);
    if (!window)
        return -1;
    window->findChild<QPushButton *>(QStringLiteral("BtnAnswer"))->click();
    // Answered at both ends (her stack has the dialog her requests go in).
    if (!WaitFor([this, call] {
            const QList<Call *> &calls = m_fx->phone->callList();
            return calls.size() == 1 && calls.first()->state == OnCall &&
                   m_zoe.stack().GetCallInfo(call).inviteState == 5;
        }))
        return -1;
    return call;
}

Call *TestCallWindowTransfers::RoomCall() const
{
    for (Call *call : m_fx->phone->callList()) {
        if (call->isConference == 1)
            return call;
    }
    return nullptr;
}

void TestCallWindowTransfers::roomCallRunsOnTheSoftphone_data()
{
    QTest::addColumn<bool>("transferred");
    QTest::newRow("dialled") << false;
    QTest::newRow("reached by a blind transfer") << true;
}

void TestCallWindowTransfers::roomCallRunsOnTheSoftphone()
{
    QFETCH(bool, transferred);
    if (transferred) {
        // Zoë calls and hands the demo user on to the Board Room.
        const int call = AnsweredCallFromZoe();
        QVERIFY(call >= 0);
        QVERIFY(m_zoe.stack().Transfer(call, QStringLiteral("sip:800@%1").arg(m_proxy)));
    } else {
        m_fx->phone->PlaceCall(QStringLiteral("800"), 0, false, false, false, false);
    }
    // In the room, on the softphone: its window says so, and the call has
    // the softphone's leg beside the PBX's.
    // (The PBX may report the room's channel before the softphone's leg is
    // known: the call settles with both.)
    QVERIFY(WaitFor([this] { return RoomCall() && RoomCall()->state == OnCall && RoomCall()->sipCall; }, 30000));
    Call *room = RoomCall();
    QVERIFY(room->sipCall);
    QVERIFY(room->astCall);
    QCOMPARE(room->getDevice(), 0);
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(room->uid);
    QVERIFY(window);
    QTRY_VERIFY2(Label(window, "BtnSwitchDevice").contains(QLatin1String("SOFTPHONE")),
                 qPrintable(Label(window, "BtnSwitchDevice")));
    QCOMPARE(Label(window, "lblName"), QStringLiteral("Board Room"));
    // One window: the room call's.
    QTRY_COMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
}

void TestCallWindowTransfers::refusedTransferKeepsTheCallTime()
{
    const int call = AnsweredCallFromZoe();
    QVERIFY(call >= 0);
    Call *talking = m_fx->phone->callList().first();
    const QString uid = talking->uid;
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(uid);
    QVERIFY(window);
    // A few seconds of conversation.
    QTRY_VERIFY(Seconds(Label(window, "lblStatus")) >= 3);
    const int before = Seconds(Label(window, "lblStatus"));

    // Zoë hands him on to a number nobody has: the transfer fails, the
    // conversation goes on as it was, timed from its start.
    QSignalSpy status(&m_zoe.stack(), &SipStack::transferStatus);
    QVERIFY(m_zoe.stack().Transfer(call, QStringLiteral("sip:199@%1").arg(m_proxy)));
    QVERIFY(WaitFor([&] {
        for (const QList<QVariant> &report : qAsConst(status)) {
            if (report.at(1).toInt() >= 300)
                return true;
        }
        return false;
    }));
    QVERIFY(WaitFor([&] {
        const Call *still = m_fx->phone->FindCall(uid);
        return still && still->state == OnCall && m_fx->phone->callList().size() == 1;
    }));
    QVERIFY(window);
    QVERIFY2(Seconds(Label(window, "lblStatus")) >= before, qPrintable(Label(window, "lblStatus")));
    // The failed attempt left nothing behind: one call, one window, no box.
    QTRY_COMPARE(m_fx->moduleWindows->GetCallWindows().size(), 1);
    QCOMPARE(m_fx->moduleWindows->GetCallWindows().first(), window.data());
}

TAVELO_TEST_MAIN(TestCallWindowTransfers)

#include "tst_callwindowtransfers.moc"
