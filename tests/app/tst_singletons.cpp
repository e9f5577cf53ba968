#include "app/singletons.h"
#include "app/windowwiring.h"

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/chat/chatwindow.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/common/qtavelowebview.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"

// Qt
#include <QApplication>
#include <QQuickWidget>
#include <QWebEngineView>

#include <memory>

/// The long-lived objects as start-up builds them: what waits until it is
/// needed is not made at start-up (the web engine, the media player, the
/// supervisor console outside its role).
class TestSingletons final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void roleDecidesTheSupervisorConsole_data();
    void roleDecidesTheSupervisorConsole();
    void startUpMakesNoWebPageAndNoPlayer();
    void chatSidePanelIsMadeWhenTheWindowShows();
    void smsSceneIsMadeWhenTheWindowOpens();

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
    // As start-up does: the chat window shown and hidden at once, then the main window.
    g_pChatWindow->onStartup();
    m_singletons->mainWindow.show();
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
    QTest::qWait(50);
    QCOMPARE(WebViews(), 0);
    QVERIFY(!g_pVoicemailDialog->player());
    QVERIFY(!g_pSmsModuleWidget->findChild<QQuickWidget *>());
}

void TestSingletons::chatSidePanelIsMadeWhenTheWindowShows()
{
    QCOMPARE(WebViews(), 0);
    g_pChatWindow->show();
    QTRY_COMPARE(WebViews(), 1);
    auto *view = g_pChatWindow->findChild<QTaveloWebView *>(QStringLiteral("webViewSidepanel"));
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
    QCOMPARE(g_pSmsModuleWidget->view(), scene);
    g_pSmsModuleWidget->hide();
}

TAVELO_TEST_MAIN(TestSingletons)

#include "tst_singletons.moc"
