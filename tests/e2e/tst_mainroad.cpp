// The main road, end to end, against the demo company's real servers as the
// run command starts them (tools/setup/run-peers.sh: the PBX simulator,
// prosody, kamailio): the user logs in through the login page; the
// softphone registers; a colleague's presence changes live; a softphone call
// to the colleague (a second SIP stack registered as her) is answered, held,
// resumed, carries DTMF and is hung up, with its call window open for as
// long as the call lasts; her page of the user's phone (the company's
// intercom code before his extension, for which the PBX's SIP server asks
// his phone to answer by itself) is answered by itself; a desk-phone call driven by the PBX rings,
// is answered and ends; chat messages go both ways with the colleague's own
// chat engine; the user logs out and in again, and after the last log-out
// nothing of the session is left running. The call window's buttons and the
// chat window's page follow each step, and the run leaves pictures of the
// main window, a connected call window and the chat window in the
// screenshot folder (tools/setup/refresh-screenshots.sh runs it for the
// README's pictures).

#include "core/base/memorysecretstore.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/peersscript.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/sippeer.h"
#include "tests/kit/testmain.h"
#include "tests/ui/calls/callwindowrig.h"
#include "tests/ui/chat/chatfixture.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/keypadwidget.h"
#include "ui/chat/chatframe.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelowebview.h"
#include "ui/mainwindow/mainwindow.h"

#include "tests/kit/pbxsimulator.h"
#include "tests/ui/common/webenginetest.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QWebEngineProfile>

// std
#include <memory>

// POSIX
#include <sys/resource.h>

using logintest::FakeSrvResolver;
using logintest::LoginFixture;
using callwindowtest::Buttons;
using testkit::PeersScript;

namespace {

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

QString StatusLine(const CallWindow *window)
{
    return window ? window->findChild<QLabel *>(QStringLiteral("lblStatus"))->text() : QString();
}

/// Shows the window, waits until it is drawn and saves its picture as
/// "<name>-<platform>.png" (the X run's pictures are the README's).
bool Picture(QWidget *window, const QString &name)
{
    window->show();
    window->raise();
    if (!QTest::qWaitForWindowExposed(window) || !testkit::WaitDrawn(window))
        return false;
    return !testkit::SaveScreenshot(window, name + QLatin1Char('-') + QGuiApplication::platformName()).isEmpty();
}

} // namespace

class TestMainRoad final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneDay();
    void bigCompanyFigures();

private:
    void logIn(const QString &email, const QString &password);
    bool waitLoggedIn(int timeoutMs);
    /// One command on the simulator's control port, its answer.
    QJsonObject control(const QJsonObject &command);
    /// The one call of the phone, or null when there is none or more.
    Call *onlyCall() const;
    bool callWindowOpen(const QString &uid) const;
    CallWindow *callWindow(const QString &uid) const { return m_fx->moduleWindows->getCallWindow(uid); }

    testkit::PeersScript m_peers;
    QMap<QString, QString> m_env;
    FakeSrvResolver m_resolver;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<LoginFixture> m_fx;
    std::unique_ptr<QTcpSocket> m_control;
};

void TestMainRoad::initTestCase()
{
    QVERIFY2(m_peers.StartOnFreePorts(), "the demo company's servers did not start");
    m_env = m_peers.Values({"PBX_PORT", "PBX_CONTROL_PORT", "CHAT_PORT", "CHAT_DOMAIN", "SIP_PORT", "CA_FILE"});
    SrvResolver::setInstance(&m_resolver);
}

void TestMainRoad::cleanupTestCase()
{
    SrvResolver::setInstance(nullptr);
    m_control.reset();
    m_peers.Stop();
    QCOMPARE(m_peers.ProcessesOfRun(), QStringList());
}

void TestMainRoad::init()
{
    m_resolver.Reset();
    PeersScript::PrepareClient(m_env, {}, &m_secrets);
}

void TestMainRoad::cleanup()
{
    m_fx.reset();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

QJsonObject TestMainRoad::control(const QJsonObject &command)
{
    if (!m_control) {
        m_control = std::make_unique<QTcpSocket>();
        m_control->connectToHost(QHostAddress::LocalHost,
                                 static_cast<quint16>(m_env.value(QStringLiteral("PBX_CONTROL_PORT")).toInt()));
        if (!m_control->waitForConnected(3000))
            return {};
    }
    m_control->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer timer;
    timer.start();
    while (!m_control->canReadLine() && timer.elapsed() < 5000)
        m_control->waitForReadyRead(100);
    return QJsonDocument::fromJson(m_control->readLine()).object();
}

void TestMainRoad::logIn(const QString &email, const QString &password)
{
    QVERIFY(m_fx->TypeAndLogIn(email, password));
}

bool TestMainRoad::waitLoggedIn(int timeoutMs)
{
    return WaitFor([this] { return m_fx->mainWindow->IsLoggedIn(); }, timeoutMs);
}

Call *TestMainRoad::onlyCall() const
{
    const QList<Call *> &calls = m_fx->phone->callList();
    return calls.size() == 1 ? calls.constFirst() : nullptr;
}

bool TestMainRoad::callWindowOpen(const QString &uid) const
{
    return m_fx->moduleWindows->getCallWindow(uid) != nullptr;
}

void TestMainRoad::oneDay()
{
    // The chat pages' profile outlives the chat windows.
    QWebEngineProfile pageProfile;
    BaseChatFrame::SetPageProfile(&pageProfile);
    struct PageProfileReset {
        ~PageProfileReset() { BaseChatFrame::SetPageProfile(nullptr); }
    } pageProfileReset;
    m_fx = std::make_unique<LoginFixture>();
    ChatWindow chatWindow;
    ChatHistoryDialog chatHistory;
    EmojiDialog emoji;
    chatWindow.ConnectSignals();
    struct LogOutFirst {
        LoginFixture *fx;
        ~LogOutFirst()
        {
            // The chat windows go before the session: it ends first.
            if (fx->mainWindow->IsLoggedIn())
                fx->mainWindow->LogOut(true);
        }
    } logOutFirst{m_fx.get()};
    m_fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
    Server &session = *m_fx->server;

    // Log in through the login page; the contacts page follows.
    QElapsedTimer loginTimer;
    loginTimer.start();
    logIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QVERIFY(waitLoggedIn(20000));
    const qint64 loginMs = loginTimer.elapsed();
    QVERIFY(m_fx->mainWindow->contactsView()->isVisible());
    QCOMPARE(session.GetUsers().size(), 12);

    // The softphone registers at the company's registrar, the chat comes up.
    QVERIFY(WaitFor([this] { return m_fx->phone->m_bRegistered; }));
    QVERIFY(WaitFor([&] { return !session.IsJabberDisconnected(); }));

    // A colleague comes online and goes away: the directory follows live.
    const QString domain = m_env.value(QStringLiteral("CHAT_DOMAIN"));
    JabberClient zoeChat;
    zoeChat.Initialize(QStringLiteral("101"), QStringLiteral("demo-sip-101"), QStringLiteral("127.0.0.1"), domain,
                       {QStringLiteral("100"), QStringLiteral("101")}, QStringLiteral("Zoë"), QString());
    zoeChat.start();
    User *zoe = session.FindUser(QStringLiteral("101"));
    QVERIFY(zoe);
    QVERIFY(WaitFor([&] { return zoe->IsJabberOnline(); }));
    QMetaObject::invokeMethod(&zoeChat, "setPresence", Qt::QueuedConnection, Q_ARG(int, 2));
    QVERIFY(WaitFor([&] { return zoe->GetJabberPresence() == 2; }));
    QVERIFY(Picture(m_fx->mainWindow.get(), QStringLiteral("main-window")));

    // Chat both ways with the colleague's own engine.
    QStringList ours;
    QStringList hers;
    connect(session.jabberClient(), &JabberClient::messageReceived, this,
            [&](const QString &ext, const QString &text) { ours << ext + QLatin1Char(':') + text; });
    connect(&zoeChat, &JabberClient::messageReceived, this,
            [&](const QString &ext, const QString &text) { hers << ext + QLatin1Char(':') + text; });
    QMetaObject::invokeMethod(&zoeChat, "startNewMessageSession", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("100")));
    QMetaObject::invokeMethod(&zoeChat, "sendMessage", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                              Q_ARG(QString, QStringLiteral("Coffee at ten? ☕")));
    QVERIFY(WaitFor([&] { return ours.contains(QStringLiteral("101:Coffee at ten? ☕")); }));
    // Her message opens its conversation in the chat window, on the page as sent.
    QVERIFY(WaitFor([&] { return chatWindow.FindChatFrame(QStringLiteral("101")) != nullptr; }));
    ChatFrame *zoeFrame = chatWindow.FindChatFrame(QStringLiteral("101"));
    const auto pageText = [&] {
        return chattest::RunInPage(webtest::Page(zoeFrame->webView()), QStringLiteral("document.getElementById('Chat').innerText"));
    };
    QVERIFY2(WaitFor([&] { return pageText().contains(QStringLiteral("Coffee at ten? ☕")); }), qPrintable(pageText()));
    // The reply is typed into the conversation and sent with Return: she
    // gets it, and the page shows it as the user's own.
    chatWindow.show();
    chatWindow.tabWidget()->setCurrentWidget(zoeFrame);
    QTextEdit *input = zoeFrame->inputTextBox();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Gladly"));
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(input->toPlainText().isEmpty());
    QVERIFY2(WaitFor([&] { return hers.contains(QStringLiteral("100:Gladly")); }), qPrintable(hers.join(',')));
    QVERIFY(WaitFor([&] { return pageText().contains(QStringLiteral("Gladly")); }));
    QCOMPARE(chattest::RunInPage(webtest::Page(zoeFrame->webView()), QStringLiteral("document.querySelectorAll('.outgoingMsg').length")),
             QStringLiteral("1"));
    QVERIFY(pageText().indexOf(QStringLiteral("Coffee")) < pageText().indexOf(QStringLiteral("Gladly")));
    QVERIFY(Picture(&chatWindow, QStringLiteral("chat-window")));

    // The colleague's softphone: a second SIP stack registered as her.
    testkit::SipPeer zoePhone;
    QVERIFY(zoePhone.Start(QStringLiteral("101"), QStringLiteral("demo-sip-101"),
                           QStringLiteral("127.0.0.1:") + m_env.value(QStringLiteral("SIP_PORT"))));

    // A softphone call to her, driven from its window: ringing out, answered
    // by her, held and resumed, DTMF typed into the window, hung up; the
    // window lasts as long as the call and its buttons follow each state.
    QElapsedTimer setup;
    setup.start();
    m_fx->phone->PlaceCall(QStringLiteral("101"), 0, false, false, true, false);
    QVERIFY(WaitFor([&] { return onlyCall() && onlyCall()->sipCall && callWindowOpen(onlyCall()->uid); }));
    const QString uid = onlyCall()->uid;
    QPointer<CallWindow> window = callWindow(uid);
    window->show();
    QVERIFY(WaitFor([&] { return !zoePhone.events.filter(QStringLiteral("incoming")).isEmpty(); }));
    // The set-up figure leaves out the time the window is looked at while it rings.
    qint64 setupMs = setup.elapsed();
    QVERIFY2(WaitFor([&] { return Buttons(window) == QLatin1String("MUTE HANGUP TRANSFER- HOLD- VOICEMAIL- PARK- switch-"); }),
             qPrintable(Buttons(window)));
    setup.restart();
    QVERIFY(zoePhone.stack().Answer(zoePhone.LastCall(), 200));
    QVERIFY(WaitFor([&] { return onlyCall() && onlyCall()->state == OnCall; }));
    setupMs += setup.elapsed();
    QVERIFY2(WaitFor([&] { return Buttons(window) == QLatin1String("MUTE HANGUP TRANSFER HOLD VOICEMAIL PARK switch"); }),
             qPrintable(Buttons(window)));
    QVERIFY(StatusLine(window).startsWith(QLatin1String("On Call (")));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("lblNumber"))->text().contains(QLatin1String("101")));
    QVERIFY(Picture(window, QStringLiteral("call-window")));
    // The chat icon brings the open conversation with her to the front.
    chatWindow.hide();
    QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("lblChat")), Qt::LeftButton);
    QVERIFY(chatWindow.isVisible());
    QCOMPARE(chatWindow.tabWidget()->currentWidget(), zoeFrame);
    QCOMPARE(chatWindow.tabWidget()->count(), 1);

    auto *hold = window->findChild<QPushButton *>(QStringLiteral("BtnHold"));
    hold->click();
    QVERIFY(WaitFor([&] {
        Call *c = m_fx->phone->FindCall(uid);
        return c && c->state == OnHold && hold->text() == QLatin1String("RESUME");
    }));
    QVERIFY(StatusLine(window).startsWith(QLatin1String("On Hold (")));
    hold->click();
    QVERIFY(WaitFor([&] {
        Call *c = m_fx->phone->FindCall(uid);
        return c && c->state == OnCall && hold->text() == QLatin1String("HOLD");
    }));
    QVERIFY(WaitFor([&] {
        return zoePhone.LastCall() >= 0 && zoePhone.stack().GetCallInfo(zoePhone.LastCall()).mediaState == 1;
    }));
    // Three keys typed quickly, as a person dials: each digit arrives, in order.
    QTest::keyClick(window, Qt::Key_4);
    QTest::keyClick(window, Qt::Key_2);
    QTest::keyClick(window, Qt::Key_NumberSign);
    QVERIFY2(WaitFor([&] { return zoePhone.receivedDigits == QLatin1String("42#"); }), qPrintable(zoePhone.receivedDigits));
    QCOMPARE(window->findChild<KeypadWidget *>()->DTMFText(), QStringLiteral("42#"));
    window->findChild<QPushButton *>(QStringLiteral("BtnHangup"))->click();
    QVERIFY(WaitFor([&] { return m_fx->phone->callList().isEmpty() && zoePhone.LastCall() < 0; }));
    QVERIFY(WaitFor([&] { return window.isNull(); }));
    QVERIFY(!callWindowOpen(uid));
    zoePhone.autoAnswer = true;

    // The limit for the set-up: two bare SIP stacks through the same
    // registrar, a colleague calling her, to the media running.
    testkit::SipPeer emmaPhone;
    QVERIFY(emmaPhone.Start(QStringLiteral("107"), QStringLiteral("demo-sip-107"),
                            QStringLiteral("127.0.0.1:") + m_env.value(QStringLiteral("SIP_PORT"))));
    setup.restart();
    const int bare = emmaPhone.Dial(QStringLiteral("101"));
    QVERIFY(bare >= 0);
    QVERIFY(WaitFor([&] {
        const SipStack::CallInfo info = emmaPhone.stack().GetCallInfo(bare);
        return info.inviteState == 5 && info.mediaState == 1;
    }));
    const qint64 bareSetupMs = setup.elapsed();
    emmaPhone.stack().Hangup(bare);
    QVERIFY(WaitFor([&] { return emmaPhone.LastCall() < 0 && zoePhone.LastCall() < 0; }));
    emmaPhone.Stop();

    // She pages him (the access code "cmd_speakerphone_page_single", 400,
    // before his extension): the SIP server asks his phone to answer by
    // itself, the call is answered without the user, and she hangs up.
    const int her = zoePhone.Dial(QStringLiteral("400100"));
    QVERIFY(her >= 0);
    QVERIFY(WaitFor([&] { return onlyCall() && onlyCall()->sipCall && onlyCall()->state == OnCall; }));
    QVERIFY(onlyCall()->incoming);
    QVERIFY(callWindowOpen(onlyCall()->uid));
    window = callWindow(onlyCall()->uid);
    QVERIFY2(WaitFor([&] { return Buttons(window) == QLatin1String("MUTE HANGUP TRANSFER HOLD VOICEMAIL PARK switch"); }),
             qPrintable(Buttons(window)));
    zoePhone.stack().Hangup(her);
    QVERIFY(WaitFor([&] { return m_fx->phone->callList().isEmpty(); }));

    // A desk-phone call the PBX drives: it rings in, the PBX reports it
    // answered, then ended.
    const QJsonObject incoming =
        control({{"cmd", "incoming_call"}, {"from", "0385155512345"}, {"to", "100"}, {"name", "Customer"}});
    QVERIFY2(incoming.value(QStringLiteral("ok")).toBool(), QJsonDocument(incoming).toJson().constData());
    QVERIFY(WaitFor([&] { return onlyCall() && onlyCall()->astCall && onlyCall()->state == RingIn; }));
    const QString deskUid = onlyCall()->uid;
    QVERIFY(callWindowOpen(deskUid));
    window = callWindow(deskUid);
    // Ringing at the desk phone: reject or hand on; answered: the call's buttons.
    QVERIFY2(WaitFor([&] { return Buttons(window) == QLatin1String("ANSWER- REJECT TRANSFER HOLD- VOICEMAIL PARK- switch-"); }),
             qPrintable(Buttons(window)));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lblName"))->text(), QStringLiteral("Customer"));
    QVERIFY(control({{"cmd", "answer"}, {"uid", incoming.value(QStringLiteral("uid"))}}).value(QStringLiteral("ok")).toBool());
    QVERIFY(WaitFor([&] { return onlyCall() && onlyCall()->state == OnCall; }));
    QVERIFY2(WaitFor([&] { return Buttons(window) == QLatin1String("ANSWER- HANGUP TRANSFER HOLD- VOICEMAIL PARK switch"); }),
             qPrintable(Buttons(window)));
    QVERIFY(StatusLine(window).startsWith(QLatin1String("On Call (")));
    QVERIFY(control({{"cmd", "hangup"}, {"uid", incoming.value(QStringLiteral("uid"))}}).value(QStringLiteral("ok")).toBool());
    QVERIFY(WaitFor([&] { return m_fx->phone->callList().isEmpty(); }));
    QVERIFY(WaitFor([&] { return window.isNull(); }));
    QVERIFY(!callWindowOpen(deskUid));

    // Log out and in again: the second session is complete too.
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    logIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QVERIFY(waitLoggedIn(20000));
    QVERIFY(WaitFor([this] { return m_fx->phone->m_bRegistered; }));
    QVERIFY(WaitFor([&] { return !session.IsJabberDisconnected(); }));
    QVERIFY(WaitFor([&] { return session.FindUser(QStringLiteral("101")) &&
                                 session.FindUser(QStringLiteral("101"))->IsJabberOnline(); }));

    // After the last log-out nothing of the session runs any more.
    m_fx->mainWindow->LogOut(true);
    QVERIFY(!m_fx->mainWindow->IsLoggedIn());
    QVERIFY(!session.jabberClient()->isRunning());
    QVERIFY(!session.IsChatReconnecting());
    QVERIFY(m_fx->phone->callList().isEmpty());
    QVERIFY(!m_fx->softphone->IsInitialized());
    QVERIFY(m_fx->moduleWindows->GetCallWindows().isEmpty());

    zoePhone.Stop();
    zoeChat.Stop();
    QVERIFY(zoeChat.wait(2000));
    qInfo().noquote() << QStringLiteral("main road figures: login to contacts page %1 ms (12-user company); "
                                        "softphone call set-up to connected %2 ms, two bare SIP stacks %3 ms "
                                        "(ratio %4)")
                             .arg(loginMs)
                             .arg(setupMs)
                             .arg(bareSetupMs)
                             .arg(bareSetupMs > 0 ? double(setupMs) / double(bareSetupMs) : 0.0, 0, 'f', 2);
}

void TestMainRoad::bigCompanyFigures()
{
    // A company of 10,000 colleagues, generated by the simulator.
    const QString company = testkit::TestEnvironment::NewFolder(QStringLiteral("big")) + QStringLiteral("/company.json");
    QProcess generator;
    generator.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                    {QStringLiteral("--generate-company"), QStringLiteral("10000"), QStringLiteral("--out"), company});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitCode(), 0);
    testkit::PbxSimulator big;
    QVERIFY(big.Start(company));
    big.ConfigureClient();

    QElapsedTimer timer;
    timer.start();
    m_fx = std::make_unique<LoginFixture>();
    m_fx->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->mainWindow.get()));
    const qint64 loginPageMs = timer.elapsed();

    timer.restart();
    logIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"));
    QVERIFY(waitLoggedIn(120000));
    const qint64 contactsPageMs = timer.elapsed();
    // The generator hides some extensions from the app, as PBX companies do.
    QVERIFY(m_fx->server->GetUsers().size() > 9000);
    m_fx->mainWindow->LogOut(true);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    qInfo().noquote() << QStringLiteral("main road figures: client objects to login page %1 ms; login to contacts "
                                        "page %2 ms (10,000-user company); peak memory of the test process %3 MiB "
                                        "(this build's sanitizers included)")
                             .arg(loginPageMs)
                             .arg(contactsPageMs)
                             .arg(usage.ru_maxrss / 1024);
}

TAVELO_TEST_MAIN(TestMainRoad)

#include "tst_mainroad.moc"
