#include "app/singletons.h"
#include "app/windowwiring.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/localserver.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/qnproxy/defaultavatars.h"
#include "core/sip/sipmodule.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/kit/unexpectedboxwatch.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/phonenumberconfirmationdialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/personaldialer.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/imageloader.h"
#include "ui/contacts/contactsview.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/common/webmodule.h"
#include "ui/common/webview.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"

// Qt
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QWebEngineView>

#include <chrono>
#include <future>
#include <memory>

/// The long-lived objects as start-up builds them: what waits until it is
/// needed is not made at start-up (the web engine, the media player, the
/// supervisor console outside its role), and the windows the login window
/// does not show are made after it, in time for everything they keep.
class TestSingletons final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsLeftForLaterExistWhenALogInStarts();

    void roleDecidesTheSupervisorConsole_data();
    void roleDecidesTheSupervisorConsole();
    void startUpMakesNoWebPageAndNoPlayer();
    void chatSidePanelIsMadeWhenTheWindowShows();
    void smsSceneIsMadeWhenTheWindowOpens();
    void burstOfLinksGivesOneConfirmation();

private:
    /// The web views that exist now.
    static int WebViews();
    /// Made before the singletons, as start-up makes it.
    std::unique_ptr<DiagnosticLog> m_log;
    /// The program builds its singletons once: so does this test.
    std::unique_ptr<startup::Singletons> m_singletons;
};

void TestSingletons::initTestCase()
{
    testkit::TestEnvironment::ClearSettings();
    gEdition = EditionOffice;
    m_log = std::make_unique<DiagnosticLog>();
    m_singletons = std::make_unique<startup::Singletons>();
    startup::ConnectWindows();
    // As start-up does: the chat window shown and hidden at once (the main
    // window follows, in the first test).
    g_pChatWindow->onStartup();
}

void TestSingletons::windowsLeftForLaterExistWhenALogInStarts()
{
    startup::Singletons &objects = *m_singletons;
    QVERIFY(!objects.LaterWindowsBuilt());
    for (const void *window : {static_cast<const void *>(g_pPhoneDialog), static_cast<const void *>(g_pParkingDialog),
                               static_cast<const void *>(g_pPersonalDialer), static_cast<const void *>(g_pVoicemailDialog),
                               static_cast<const void *>(g_pChatHistoryWindow),
                               static_cast<const void *>(g_pAgentPanelWindow)})
        QVERIFY(!window);
    // Nor the contacts page: the login window shows the login page alone.
    QVERIFY(!g_pContactsView);
    QVERIFY(!objects.mainWindow.contactsView());
    QVERIFY(!objects.mainWindow.IsLoggedIn());

    // A log-in starts (the login page's button, or the automatic log-in of the
    // first show) before the login window's first paint.
    QVERIFY(DefaultAvatars::Unknown.isNull());
    QVERIFY(!SipModule::instance().IsLoaded());
    emit objects.server.loginStarted();
    // The records the log-in makes copy the default avatars: they are there at once.
    QVERIFY(!DefaultAvatars::Unknown.isNull());
    QVERIFY(!ImageLoader::ImagePhoneOnline.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(objects.LaterWindowsBuilt(), 30000);
    // The SIP stack's module loads meanwhile, off the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(SipModule::instance().IsLoaded(), 60000);
    QCOMPARE(g_pVoicemailDialog, objects.voicemail.get());
    QCOMPARE(g_pChatHistoryWindow, objects.chatHistory.get());
    QCOMPARE(g_pAgentPanelWindow, objects.agentPanel.get());
    QCOMPARE(objects.voicemail->parentWidget(), &objects.mainWindow);
    QVERIFY(g_pPhoneDialog && g_pParkingDialog && g_pPersonalDialer);
    ContactsView *page = objects.mainWindow.contactsView();
    QVERIFY(page);
    QCOMPARE(g_pContactsView, page);
    QCOMPARE(objects.mainWindow.form().stackedWidget->indexOf(page), 1);
    QVERIFY(!objects.mainWindow.IsLoggedIn());

    // Made after the wiring of start-up, they follow the session all the same.
    emit objects.server.callerIdNumbersChanged({QStringLiteral("5550100"), QStringLiteral("5550199")});
    QCOMPARE(g_pPhoneDialog->CallerIDs(), (QVariantList{"5550100", "5550199"}));
    emit objects.server.callParked({{"uid", "call-7"}, {"slot", "705"}});
    QCOMPARE(g_pParkingDialog->ParkedCalls().value("call-7").slot, QStringLiteral("705"));
    emit objects.server.voicemailCountChanged(3, 0, false);
    QCOMPARE(page->GetVoicemailCount(), 3);
    emit objects.server.voicemailCountChanged(0, 3, false);
    emit objects.server.loginStarted();
    QVERIFY(g_pParkingDialog->ParkedCalls().isEmpty());

    objects.mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&objects.mainWindow));
}

void TestSingletons::cleanupTestCase()
{
    m_singletons.reset();
    m_log.reset();
}

int TestSingletons::WebViews()
{
    int views = 0;
    for (QWidget *widget : QApplication::allWidgets())
        views += qobject_cast<QWebEngineView *>(widget) ? 1 : 0;
    return views;
}

void TestSingletons::roleDecidesTheSupervisorConsole_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("console");
    QTest::newRow("standard user") << int(EditionOffice) << false;
    QTest::newRow("agent") << 2 << false;
    QTest::newRow("receptionist") << 3 << false;
    QTest::newRow("supervisor") << 4 << true;
}

void TestSingletons::roleDecidesTheSupervisorConsole()
{
    QFETCH(int, edition);
    QFETCH(bool, console);
    // The singletons of the standard user have none.
    QVERIFY(!m_singletons->supervisor.window);
    QVERIFY(!g_pSupervisorWindow);
    // The step the singletons build it in, for each role.
    gEdition = edition;
    {
        startup::SupervisorStep step;
        QCOMPARE(step.window != nullptr, console);
        QCOMPARE(g_pSupervisorWindow, step.window.get());
    }
    QVERIFY(!g_pSupervisorWindow);
    gEdition = EditionOffice;
}

void TestSingletons::startUpMakesNoWebPageAndNoPlayer()
{
    QVERIFY(m_singletons->LaterWindowsBuilt());
    QCOMPARE(WebViews(), 0);
    // Nor does it load the web module.
    QVERIFY(!WebModule::instance().IsLoaded());
    QVERIFY(!g_pVoicemailDialog->player());
    QVERIFY(!g_pSmsModuleWidget->findChild<QQuickWidget *>());
}

void TestSingletons::chatSidePanelIsMadeWhenTheWindowShows()
{
    QCOMPARE(WebViews(), 0);
    g_pChatWindow->show();
    QTRY_COMPARE(WebViews(), 1);
    auto *view = g_pChatWindow->findChild<WebView *>(QStringLiteral("webViewSidepanel"));
    QVERIFY(view);
    // Shown again later, the window keeps its page.
    g_pChatWindow->hide();
    g_pChatWindow->show();
    QTest::qWait(20);
    QCOMPARE(WebViews(), 1);
    QCOMPARE(g_pChatWindow->sidePanel(), view);
    g_pChatWindow->hide();
}

void TestSingletons::smsSceneIsMadeWhenTheWindowOpens()
{
    QVERIFY(!g_pSmsModuleWidget->findChild<QQuickWidget *>());
    // Shown by any path, the window makes its scene once, loaded.
    g_pSmsModuleWidget->show();
    QQuickWidget *scene = g_pSmsModuleWidget->findChild<QQuickWidget *>();
    QVERIFY(scene);
    QCOMPARE(scene->status(), QQuickWidget::Ready);
    g_pSmsModuleWidget->hide();
    g_pSmsModuleWidget->show();
    QCOMPARE(g_pSmsModuleWidget->findChildren<QQuickWidget *>().size(), 1);
    QCOMPARE(g_pSmsModuleWidget->view(), static_cast<QWidget *>(scene));
    g_pSmsModuleWidget->hide();
}

void TestSingletons::burstOfLinksGivesOneConfirmation()
{
    // Links clicked in a burst at a logged-in copy, each one before the
    // number's confirmation is answered: one "Call this number" dialog, which
    // shows the latest number; the others are not stacked behind it.
    startup::Singletons &objects = *m_singletons;
    QVERIFY(objects.LaterWindowsBuilt());
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("links")) + QStringLiteral("/ipc");
    LocalServer localServer(path, objects.LocalServerHooks());
    QVERIFY(localServer.isListening());
    startup::ConnectLocalServer(localServer);
    SetLoggedIn(true);
    const int savedDevice = objects.phone.m_defaultDevice;
    objects.phone.m_defaultDevice = 1;
    const auto restore = qScopeGuard([&objects, savedDevice] {
        objects.phone.m_defaultDevice = savedDevice;
        SetLoggedIn(false);
    });
    const auto dialogs = [] {
        QList<PhoneNumberConfirmationDialog *> open;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<PhoneNumberConfirmationDialog *>(widget); dialog && dialog->isVisible())
                open.append(dialog);
        }
        return open;
    };
    const auto requests = [] {
        QFile file(g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).count(QStringLiteral("Local server request: open_url"))
                   : 0;
    };
    const int before = requests();
    constexpr int kLinks = 20;
    // What the dialogs showed, and the last one closed once every link was
    // heard (or a deadline passed, so that a pile of them ends the test).
    int mostOpen = 0;
    QStringList shown;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QList<PhoneNumberConfirmationDialog *> open = dialogs();
        mostOpen = qMax(mostOpen, open.size());
        auto *active = qobject_cast<PhoneNumberConfirmationDialog *>(QApplication::activeModalWidget());
        if (!active || !active->isVisible())
            return;
        testkit::UnexpectedBoxWatch::Handled(active);
        if (requests() - before >= kLinks || clock.elapsed() > 60000) {
            shown << active->getNumber();
            active->reject();
        }
    });
    watch.start();
    std::future<int> sent = std::async(std::launch::async, [path] {
        int delivered = 0;
        for (int i = 0; i < kLinks; ++i)
            delivered += LocalServer::HandOver(path, QStringLiteral("open_url"),
                                               QStringLiteral("tel:55501%1").arg(i, 2, 10, QLatin1Char('0')),
                                               QString(), 60000) == LocalServer::Sent;
        return delivered;
    });
    QTRY_VERIFY_WITH_TIMEOUT(sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 90000);
    QCOMPARE(sent.get(), kLinks);
    QTRY_COMPARE_WITH_TIMEOUT(requests() - before, kLinks, 30000);
    QTRY_VERIFY(dialogs().isEmpty());
    QCOMPARE(mostOpen, 1);
    QCOMPARE(shown, QStringList{QStringLiteral("5550119")});

    // Once it is answered, the next link asks again.
    std::future<LocalServer::SendResult> next = std::async(std::launch::async, [path] {
        return LocalServer::HandOver(path, QStringLiteral("open_url"), QStringLiteral("tel:5550200"), QString(),
                                     60000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(next.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
    QCOMPARE(next.get(), LocalServer::Sent);
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), QStringLiteral("5550200"));
    QCOMPARE(mostOpen, 1);
    watch.stop();
}

TAVELO_TEST_MAIN(TestSingletons)

#include "tst_singletons.moc"
