// Two colleagues call each other on the softphone, end to end, against the
// demo company's servers as the run command starts them
// (tools/setup/run-peers.sh: the PBX simulator, prosody, and kamailio as the
// PBX's SIP server, which reports the calls it carries to the simulator).
// Two whole clients: this test program is the demo user's, and it starts
// itself once more as Zoë's (the "colleague" function, which reports what
// her client shows on its standard output). The call rings with the
// caller's name at her end and the callee's at his, both show each other busy
// in the directory, it stays up past the time a far end waits for silent
// media, and ends with a history entry on both sides; a call to a colleague
// whose softphone is not registered shows why it failed. The directory shows
// the colleagues whose phones are registered free, the others unavailable. The run prints its
// figures.

#include "core/base/memorysecretstore.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

// std
#include <cstdio>
#include <memory>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using testkit::PeersScript;

namespace {

const char kColleagueRole[] = "TAVELO_E2E_COLLEAGUE";

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

bool IsColleague()
{
    return qEnvironmentVariableIsSet(kColleagueRole);
}

/// A line of the colleague's report (on standard output, where QTest writes too).
void Report(const QString &line)
{
    std::printf("COLLEAGUE %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString Label(const CallWindow *window, const char *name)
{
    return window ? window->findChild<QLabel *>(QLatin1String(name))->text() : QString();
}

} // namespace

class TestColleagueCalls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void colleaguesCallEachOther();
    /// Zoë's client: started by colleaguesCallEachOther, never on its own.
    void colleague();

private:
    /// Points the client at the servers and logs in; false when it did not get in.
    bool LogIn(const QString &email, const QString &password);
    /// The next report line of the colleague that starts with the word, within the time; empty when none.
    QString Expect(const QString &word, int timeoutMs = 60000);
    Call *OnlyCall() const
    {
        const QList<Call *> &calls = m_fx->phone->callList();
        return calls.size() == 1 ? calls.constFirst() : nullptr;
    }

    PeersScript m_peers;
    QMap<QString, QString> m_env;
    FakeSrvResolver m_resolver;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
    QProcess m_colleague;
    QByteArray m_colleagueOutput;
};

void TestColleagueCalls::initTestCase()
{
    // Both clients on the stack's files: never a real sound card in a test.
    Softphone::UseSoundFiles = true;
    if (IsColleague()) {
        for (const char *key : {"PBX_PORT", "CHAT_PORT", "CA_FILE"})
            m_env.insert(QString::fromLatin1(key), qEnvironmentVariable(key));
    } else {
        QVERIFY2(m_peers.StartOnFreePorts(), qPrintable(m_peers.Errors()));
        m_env = m_peers.Values({"PBX_PORT", "CHAT_PORT", "CA_FILE", "SIP_PORT"});
    }
    SrvResolver::setInstance(&m_resolver);
    // As the demo's settings have it: calls go out on the softphone.
    PeersScript::PrepareClient(m_env, {{QStringLiteral("phone_default_account"), 0}}, &m_secrets);
}

void TestColleagueCalls::cleanupTestCase()
{
    if (m_fx && m_fx->mainWindow->IsLoggedIn())
        m_fx->mainWindow->LogOut(true);
    m_fx.reset();
    if (m_colleague.state() != QProcess::NotRunning) {
        m_colleague.terminate();
        if (!m_colleague.waitForFinished(30000))
            m_colleague.kill();
    }
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    SrvResolver::setInstance(nullptr);
    if (!IsColleague())
        m_peers.Stop();
}

bool TestColleagueCalls::LogIn(const QString &email, const QString &password)
{
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    if (!m_fx->TypeAndLogIn(email, password))
        return false;
    return WaitFor([this] { return m_fx->mainWindow->IsLoggedIn(); }, 30000) &&
           WaitFor([this] { return m_fx->phone->m_bRegistered; }, 30000);
}

QString TestColleagueCalls::Expect(const QString &word, int timeoutMs)
{
    const QByteArray prefix = "COLLEAGUE " + word.toUtf8();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        m_colleagueOutput += m_colleague.readAllStandardOutput();
        int start = 0;
        for (int end = m_colleagueOutput.indexOf('\n'); end >= 0; end = m_colleagueOutput.indexOf('\n', start)) {
            const QByteArray line = m_colleagueOutput.mid(start, end - start).trimmed();
            start = end + 1;
            if (line.startsWith(prefix)) {
                m_colleagueOutput.remove(0, start);
                return QString::fromUtf8(line.mid(10));
            }
        }
        m_colleagueOutput.remove(0, start);
        if (m_colleague.state() == QProcess::NotRunning)
            return QString();
        QTest::qWait(50);
    }
    return QString();
}

void TestColleagueCalls::colleague()
{
    if (!IsColleague())
        QSKIP("Zoë's client runs when colleaguesCallEachOther starts it");
    QVERIFY(LogIn(QStringLiteral("zoe.obrien@tavelo.test"), QStringLiteral("zoe")));
    Report(QStringLiteral("READY"));
    User *caller = m_fx->server->FindUser(QStringLiteral("100"));
    QVERIFY(caller);
    // The call rings: who it says is calling, how the caller shows in her directory.
    // The PBX's report and the INVITE come in either order: one call, both legs.
    QVERIFY(WaitFor(
        [this] { return OnlyCall() && OnlyCall()->state == RingIn && OnlyCall()->astCall && OnlyCall()->sipCall; },
        60000));
    Call *call = OnlyCall();
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(call->uid);
    QVERIFY(window);
    QVERIFY(WaitFor([&] { return caller->GetHint() == 1; }));
    Report(QStringLiteral("RING name=%1|number=%2|hint100=%3|legs=%4")
               .arg(Label(window, "lblName"), Label(window, "lblNumber"))
               .arg(caller->GetHint())
               .arg(call->sipCall && call->astCall ? QStringLiteral("both") : QStringLiteral("one")));
    window->findChild<QPushButton *>(QStringLiteral("BtnAnswer"))->click();
    QVERIFY(WaitFor([&] { return OnlyCall() && OnlyCall()->state == OnCall; }));
    Report(QStringLiteral("ONCALL status=%1|hint100=%2").arg(Label(window, "lblStatus")).arg(caller->GetHint()));
    testkit::SaveScreenshot(window, QStringLiteral("colleague-call-callee"));
    // Until the caller hangs up.
    QVERIFY(WaitFor([this] { return m_fx->phone->callList().isEmpty(); }, 180000));
    QVERIFY(WaitFor([&] { return caller->GetHint() == 0; }));
    QStringList entries;
    for (const Recent &recent : m_fx->mainWindow->contactsView()->Recents())
        entries << QStringLiteral("%1>%2%3").arg(recent.from, recent.to, recent.missed ? "(missed)" : "");
    Report(QStringLiteral("ENDED hint100=%1|recents=%2").arg(caller->GetHint()).arg(entries.join(QLatin1Char(','))));
    m_fx->mainWindow->LogOut(true);
}

void TestColleagueCalls::colleaguesCallEachOther()
{
    if (IsColleague())
        QSKIP("the colleague's run");
    // Zoë's client: this program again, in her role.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kColleagueRole), QStringLiteral("1"));
    for (auto it = m_env.cbegin(); it != m_env.cend(); ++it)
        environment.insert(it.key(), it.value());
    m_colleague.setProcessEnvironment(environment);
    m_colleague.setProcessChannelMode(QProcess::SeparateChannels);
    m_colleague.start(QCoreApplication::applicationFilePath(), {QStringLiteral("colleague")});
    QVERIFY(m_colleague.waitForStarted(10000));
    // Her run's own report (which check failed) is on its output, the sanitizers' on its errors.
    const bool ready = !Expect(QStringLiteral("READY"), 120000).isEmpty();
    const QByteArray told = (m_colleagueOutput + m_colleague.readAllStandardOutput()).right(3000) +
                            m_colleague.readAllStandardError().right(3000);
    QVERIFY2(ready, told.constData());

    QVERIFY(LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    User *zoe = m_fx->server->FindUser(QStringLiteral("101"));
    QVERIFY(zoe);
    // The PBX knows which phones are registered: Zoë's softphone is, so she is
    // free; Emma's client does not run, so she is unavailable.
    User *emma = m_fx->server->FindUser(QStringLiteral("107"));
    QVERIFY(emma);
    QVERIFY2(WaitFor([&] { return zoe->GetHint() == 0; }), qPrintable(QString::number(zoe->GetHint())));
    QCOMPARE(emma->GetHint(), 4);
    QVERIFY(!emma->IsExtensionOnline());
    // How she shows in his directory, change by change.
    QList<int> zoeHints;
    connect(m_fx->server.get(), &Server::userChanged, this, [&](const QString &extension) {
        if (extension == QLatin1String("101") && (zoeHints.isEmpty() || zoeHints.constLast() != zoe->GetHint()))
            zoeHints.append(zoe->GetHint());
    });
    // Dialled as a user dials: the phone's default device is the softphone.
    QElapsedTimer clock;
    clock.start();
    m_fx->phone->PlaceCall(QStringLiteral("101"), -1, false, false, true, false);
    QVERIFY(WaitFor([this] { return OnlyCall() && OnlyCall()->sipCall; }));
    const QString uid = OnlyCall()->uid;
    QPointer<CallWindow> window = m_fx->moduleWindows->getCallWindow(uid);
    QVERIFY(window);
    // The PBX carries the call: the softphone leg has its channel, with the
    // callee's name, and the directory shows her phone ringing.
    QVERIFY(WaitFor([this] { return OnlyCall() && OnlyCall()->astCall; }));
    const QString ring = Expect(QStringLiteral("RING"));
    const qint64 ringMs = clock.elapsed();
    QVERIFY2(!ring.isEmpty(), m_colleague.readAllStandardError().right(3000).constData());
    QVERIFY2(ring.contains(QStringLiteral("name=Łukasz Nguyễn|number=Ext: 100|hint100=1|legs=both")),
             qPrintable(ring));
    QVERIFY2(WaitFor([&] { return Label(window, "lblName") == QStringLiteral("Zoë O'Brien"); }),
             qPrintable(Label(window, "lblName")));
    QCOMPARE(Label(window, "lblNumber"), QStringLiteral("Ext: 101"));

    // She answers in her window: both on call, each busy in the other's directory.
    const QString onCall = Expect(QStringLiteral("ONCALL"));
    QVERIFY2(onCall.contains(QStringLiteral("status=On Call")) && onCall.contains(QStringLiteral("hint100=1")),
             qPrintable(onCall));
    QVERIFY(WaitFor([this] { return OnlyCall() && OnlyCall()->state == OnCall; }));
    const qint64 answerMs = clock.elapsed();
    QVERIFY(WaitFor([&] { return zoe->GetHint() == 1; }));
    QVERIFY(Label(window, "lblStatus").startsWith(QLatin1String("On Call (")));
    testkit::SaveScreenshot(window, QStringLiteral("colleague-call-caller"));

    // Longer than a far end waits for media that stay silent on the wire (30 s).
    QElapsedTimer talk;
    talk.start();
    while (talk.elapsed() < 40000) {
        QTest::qWait(1000);
        QVERIFY2(OnlyCall() && OnlyCall()->uid == uid && OnlyCall()->state == OnCall,
                 qPrintable(QStringLiteral("the call ended after %1 ms").arg(talk.elapsed())));
    }
    const SipStack::CallInfo media = m_fx->softphone->Stack()->GetCallInfo(OnlyCall()->getSIPUid());
    QVERIFY2(media.audioPacketsReceived > 1000, qPrintable(QString::number(media.audioPacketsReceived)));

    // He hangs up: both calls end, each side keeps a history entry.
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QVERIFY(WaitFor([this] { return m_fx->phone->callList().isEmpty(); }));
    const QString ended = Expect(QStringLiteral("ENDED"));
    QVERIFY2(ended.contains(QStringLiteral("hint100=0")) && ended.contains(QStringLiteral("recents=100>101")) &&
                 !ended.contains(QStringLiteral("(missed)")),
             qPrintable(ended));
    // Ringing (8), then in use (1), then free again (her client logs out
    // right after, which makes her unavailable next).
    QVERIFY2(WaitFor([&] { return zoeHints.size() >= 3; }), qPrintable(QString::number(zoe->GetHint())));
    QCOMPARE(zoeHints.mid(0, 3), (QList<int>{8, 1, 0}));
    QStringList ours;
    for (const Recent &recent : m_fx->mainWindow->contactsView()->Recents())
        ours << QStringLiteral("%1>%2%3").arg(recent.from, recent.to, recent.missed ? "(missed)" : "");
    QVERIFY2(ours.contains(QStringLiteral("100>101")), qPrintable(ours.join(',')));

    // A colleague whose softphone is not registered: the call fails, and says why.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    m_fx->phone->PlaceCall(QStringLiteral("107"), -1, false, false, true, false);
    QVERIFY(WaitFor([&] { return !boxes.texts().isEmpty(); }));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Call failed. Not Found (error code: 404).")});
    QVERIFY(WaitFor([this] { return m_fx->phone->callList().isEmpty(); }));

    std::printf("FIGURES colleague call: ringing at the callee %lld ms after dialling, on call at the caller %lld ms, "
                "%lld ms talked, %llu RTP packets received by the caller\n",
                static_cast<long long>(ringMs), static_cast<long long>(answerMs),
                static_cast<long long>(talk.elapsed()), static_cast<unsigned long long>(media.audioPacketsReceived));
    QVERIFY(m_colleague.waitForFinished(60000));
    QCOMPARE(m_colleague.exitCode(), 0);
    // Her client has logged out and ended: her phone is gone from the registrar.
    QVERIFY2(WaitFor([&] { return zoe->GetHint() == 4; }, 60000), qPrintable(QString::number(zoe->GetHint())));
    QCOMPARE(zoeHints, (QList<int>{8, 1, 0, 4}));
}

TAVELO_TEST_MAIN(TestColleagueCalls)
#include "tst_colleaguecalls.moc"
