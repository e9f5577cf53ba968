// The program's own objects, built and wired as start-up builds them (the
// singletons of app/singletons.h, the window wiring, the session's and the
// phone's window hooks), logged in through the login form against the PBX
// simulator and a prosody with a colleague at the other end: what a user
// reaches through the windows the running program has.
#include "app/singletons.h"
#include "app/windowwiring.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/memorysecretstore.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/sessionprompts.h"
#include "core/qnproxy/user.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/srvresolver.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "ui/calls/phonedialog.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/chatframe.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/mainwindow/sessiondialogs.h"
#include "ui/modules/parkingdialog.h"
#include "ui/supervisor/alertsview.h"
#include "ui/supervisor/settingsdialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QWebEngineProfile>
#include <QtTest>

// std
#include <memory>

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kColleague = QStringLiteral("101");
const QString kColleagueName = QStringLiteral("Zoë O'Brien");

QString DemoCompany()
{
    return QString::fromLocal8Bit(qgetenv("TAVELO_SOURCE_DIR")) + QStringLiteral("/tools/pbxsim/companies/demo.json");
}

/// The demo company with a call centre (the demo user 100 as agent 7001, Zoë
/// 101 as agent 7002, logged in, both in the Sales Queue) and SMS switched on.
QString CallCentreCompany()
{
    QFile demo(DemoCompany());
    if (!demo.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject company = QJsonDocument::fromJson(demo.readAll()).object();
    QJsonObject directory = company.value("directory").toObject();
    directory.insert("queues", QJsonArray{QJsonObject{{"name", "Sales Queue"},
                                                      {"number", "600"},
                                                      {"members", QJsonArray{"Agent/7001", "Agent/7002"}}}});
    directory.insert("agents",
                     QJsonArray{QJsonObject{{"id", "Agent/7001"}, {"name", "Łukasz"}, {"number", "7001"}, {"pin", "4321"}},
                                QJsonObject{{"id", "Agent/7002"},
                                            {"name", "Zoë"},
                                            {"number", "7002"},
                                            {"status", 1},
                                            {"login", QJsonObject{{"login_type", 1}, {"ext", kColleague}, {"time", 1}}}}});
    company.insert("directory", directory);
    QJsonObject replies = company.value("replies").toObject();
    replies.insert("cmd_get_sms_permissions", QJsonObject{{"permissions", 2}, {"sms_number", "+44 7700 900100"}});
    company.insert("replies", replies);
    const QString path = testkit::TestEnvironment::NewFolder("company") + QStringLiteral("/callcentre.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QJsonDocument(company).toJson());
    return path;
}

/// The long-lived objects of the program as start-up builds and wires them,
/// with the main window on its login page.
struct Program final {
    /// Where the main window is not shown, the windows left for later do not
    /// come of themselves during the test: only what the program does makes them.
    static constexpr int kNoPaintFallbackMs = 10 * 60 * 1000;

    /// shown: whether the main window is shown, as start-up shows it (a
    /// test that logs in before its first paint shows it later).
    explicit Program(bool shown = true)
        : log(std::make_unique<DiagnosticLog>())
        , objects(std::make_unique<startup::Singletons>(shown ? startup::Singletons::kFirstPaintFallbackMs
                                                              : kNoPaintFallbackMs))
    {
        startup::ConnectWindows();
        sessionDialogs = std::make_unique<SessionDialogs>();
        SessionPrompts::Install(sessionDialogs.get());
        objects->phone.SetNotifier(&objects->mainWindow);
        objects->callEvents.SetNotifier(&objects->mainWindow);
        objects->server.jabberClient()->ConnectDiagnosticLog(log.get());
        g_pChatWindow->onStartup();
        if (shown)
            objects->mainWindow.show();
    }

    ~Program()
    {
        // As the program ends: an orderly log-out, then the objects in reverse
        // (without the quit, which would end the next test's modal loops).
        objects->mainWindow.form().actionLogOut->setProperty("manual_logout", 1);
        objects->mainWindow.onLogoutTimer();
        SessionPrompts::Install(nullptr);
        sessionDialogs.reset();
        objects.reset();
        log.reset();
        // The objects that keep their global pointers when they go.
        g_pNetworkAccessManager = nullptr;
        g_pSettingsManager = nullptr;
        g_pJabra = nullptr;
        g_pSennheiser = nullptr;
        g_pPlantronics = nullptr;
        logintest::LoginFixture::ForgetProgramGlobals();
    }

    template <typename T>
    T *field(const char *name) const
    {
        return objects->mainWindow.findChild<T *>(QString::fromLatin1(name));
    }

    /// Logs in through the login form (an agent also gives number and PIN).
    bool LogIn(const QString &email, const QString &password, const QString &agent = QString(),
               const QString &pin = QString())
    {
        if (!QTest::qWaitForWindowExposed(&objects->mainWindow))
            return false;
        auto *emailField = field<QLineEdit>("txtEmail");
        auto *passwordField = field<QLineEdit>("txtPassword");
        auto *button = field<QPushButton>("btnLogin");
        if (!emailField || !passwordField || !button)
            return false;
        emailField->clear();
        passwordField->clear();
        QTest::keyClicks(emailField, email);
        QTest::keyClicks(passwordField, password);
        if (!agent.isEmpty()) {
            auto *number = field<QLineEdit>("txtAgentNumber");
            auto *pinField = field<QLineEdit>("txtAgentPIN");
            if (!number || !pinField)
                return false;
            number->clear();
            pinField->clear();
            QTest::keyClicks(number, agent);
            QTest::keyClicks(pinField, pin);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([this] { return objects->mainWindow.IsLoggedIn(); }, 20000) &&
               QTest::qWaitFor([this] { return objects->server.jabberClient()->isRunning(); }, 10000);
    }

    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<startup::Singletons> objects;
    std::unique_ptr<SessionDialogs> sessionDialogs;
};

QStringList MenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

QAction *MenuAction(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestProgramWiring final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void doubleClickOnAnAgentOpensAChatTab();
    void serviceLevelAlertSetInThePreferencesIsRaised();
    void notificationCountAndMenuAgree();
    void sendSmsFromThePersonMenu();
    void refreshContactsFromTheViewMenu();
    void logOutClosesTheSessionWindows();
    void contactsPageShowsItsPictures();
    void logInBeforeTheFirstPaintReachesEveryWindow();

private:
    void colleagueSays(const QString &text)
    {
        QMetaObject::invokeMethod(&m_colleague, "sendMessage", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("100")),
                                  Q_ARG(QString, text));
    }
    /// Points the client at the simulator (started on the company) and the chat server.
    bool StartPbx(const QString &company);

    logintest::FakeSrvResolver m_resolver;
    testkit::ProsodyServer m_prosody;
    testkit::PbxSimulator m_sim;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<QWebEngineProfile> m_profile;
    JabberClient m_colleague;
    bool m_colleagueConnected = false;
    QObject m_context;
    std::unique_ptr<Program> m_program;
};

void TestProgramWiring::initTestCase()
{
    SrvResolver::setInstance(&m_resolver);
    m_profile = std::make_unique<QWebEngineProfile>();
    BaseChatFrame::SetPageProfile(m_profile.get());
    QMap<QString, QString> accounts = testkit::ProsodyServer::CompanyAccounts(DemoCompany());
    accounts.insert(kColleague, QStringLiteral("sip-101"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    m_colleague.Initialize(kColleague, QStringLiteral("sip-101"), QStringLiteral("127.0.0.1"), kDomain,
                           {QStringLiteral("100"), kColleague}, kColleagueName, QString());
    connect(&m_colleague, &JabberClient::connected, &m_context, [this] { m_colleagueConnected = true; });
    m_colleague.start();
    QVERIFY(QTest::qWaitFor([this] { return m_colleagueConnected; }, testkit::kWaitMs));
}

void TestProgramWiring::cleanupTestCase()
{
    m_colleague.Stop();
    m_colleague.wait(3000);
    BaseChatFrame::SetPageProfile(nullptr);
    m_profile.reset();
    m_resolver.Release();
    SrvResolver::setInstance(nullptr);
}

void TestProgramWiring::init()
{
    testkit::TestEnvironment::ClearSettings();
    // Each test starts with an empty keyring.
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    QNClient::UpdateRequired = false;
    qnpapi::init();
}

void TestProgramWiring::cleanup()
{
    m_program.reset();
    m_sim.Kill();
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
    ChatWindow::SetActiveTest(nullptr);
    gEdition = EditionOffice;
}

bool TestProgramWiring::StartPbx(const QString &company)
{
    if (company.isEmpty() || !m_sim.Start(company))
        return false;
    m_sim.ConfigureClient();
    m_prosody.ConfigureClient();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    SetSettingsValue(QStringLiteral("login_server"), QStringLiteral("localhost"));
    return true;
}

void TestProgramWiring::doubleClickOnAnAgentOpensAChatTab()
{
    QVERIFY(StartPbx(CallCentreCompany()));
    gEdition = EditionAgent;
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"), QStringLiteral("7001"),
                             QStringLiteral("4321")));

    // The agent panel (made when the log-in started) opens with the colleague of the own queue.
    QVERIFY(m_program->objects->agentPanel);
    AgentModuleDialog &panel = *m_program->objects->agentPanel;
    QTRY_VERIFY_WITH_TIMEOUT(panel.isVisible() && panel.agentsList()->topLevelItemCount() == 1, 10000);
    QTreeWidget *agents = panel.agentsList();
    QTreeWidgetItem *zoe = agents->topLevelItem(0);
    QCOMPARE(zoe->text(0), QStringLiteral("Zoë"));

    // "default_doubleclick_action" 0: a double-click chats.
    const QPoint at = agents->visualItemRect(zoe).center();
    QTest::mouseClick(agents->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(agents->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ChatWindow &chat = m_program->objects->chat;
    QTRY_VERIFY_WITH_TIMEOUT(chat.FindChatFrame(kColleague) != nullptr, 10000);
    QTRY_VERIFY(chat.isVisible());
    QCOMPARE(chat.tabWidget()->tabText(chat.tabWidget()->currentIndex()), kColleagueName);

    // The same from the call-centre core's entry (the agents page and the agent card use it).
    m_program->objects->chat.close();
    g_CallCenterManager->startChat(QStringLiteral("Agent/7002"));
    QTRY_VERIFY(chat.isVisible());
}

void TestProgramWiring::serviceLevelAlertSetInThePreferencesIsRaised()
{
    QVERIFY(StartPbx(CallCentreCompany()));
    gEdition = EditionSupervisor;
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(g_CallCenterManager->statsLoaded, 10000);

    // The supervisor sets the alert in the console's preferences: below 80 %
    // answered within 20 seconds.
    QVERIFY(m_program->objects->supervisor.window);
    QAction *preferences =
        MenuAction(m_program->objects->supervisor.window->moreOptionsMenu(), QStringLiteral("Preferences"));
    QVERIFY(preferences);
    testkit::OnNextModal<SettingsDialog>([](SettingsDialog *dialog) {
        dialog->cboServiceLevel->setCurrentText(QStringLiteral("20"));
        dialog->chkSLAlert->setChecked(true);
        dialog->txtSLAlert->setValue(80);
        dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    preferences->trigger();
    QCOMPARE(SupervisorSettingsManager::ServiceLevelAlert, 80.0);

    // One caller answered after 5 seconds, one after 45: half within 20 seconds.
    QStringList alerts;
    auto answer = [this](int waited) {
        const QVariantMap joined = m_sim.Control(
            {{"cmd", "queue_call_join"}, {"queue", "Sales Queue"}, {"callerid", "5550100"}, {"waited", waited}});
        m_sim.Control({{"cmd", "queue_call_answer"}, {"uid", joined.value("uid")}, {"agent", "Agent/7002"}});
    };
    answer(5);
    QTest::qWait(300);
    QVERIFY(g_pAlertsView->history().isEmpty());
    answer(45);
    QTRY_COMPARE_WITH_TIMEOUT(g_pAlertsView->history().size(), 1, 10000);
    QCOMPARE(g_pAlertsView->history().first().toMap().value("message").toString(),
             QStringLiteral("Service level in queue Sales Queue went below 80 %. Current service level is: 50 %"));
}

void TestProgramWiring::notificationCountAndMenuAgree()
{
    QVERIFY(StartPbx(DemoCompany()));
    m_program = std::make_unique<Program>();
    ChatWindow::SetActiveTest([](const ChatWindow *) { return false; });
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    // The demo box holds two new voicemail messages; Zoë writes once.
    QTRY_VERIFY_WITH_TIMEOUT(g_pServer->FindUser(kColleague)->IsJabberOnline(), 10000);
    colleagueSays(QStringLiteral("Are you there?"));
    QTRY_COMPARE_WITH_TIMEOUT(m_program->objects->chat.GetPendingUsersNotifications().size(), 1, 10000);
    MainWindow &window = m_program->objects->mainWindow;
    window.UpdateApplicationIcon();
    const QMenu *menu = window.form().menuNotifications;
    QTRY_COMPARE_WITH_TIMEOUT(window.contactsView()->form().lblMissed->text(), QStringLiteral("3 notifications"), 5000);
    QCOMPARE(menu->title(), QStringLiteral("3 notifications"));
    QCOMPARE(MenuTexts(menu), (QStringList{"New Voicemail (2)", "Zoë O'Brien (1)"}));

    // The chat entry opens the conversation.
    MenuAction(menu, QStringLiteral("Zoë O'Brien (1)"))->trigger();
    ChatWindow &chat = m_program->objects->chat;
    QTRY_VERIFY(chat.isVisible());
    QCOMPARE(chat.tabWidget()->currentIndex(), chat.FindChatTabIndex(kColleague));

    // The voicemail entry opens the window on the messages the count announced.
    MenuAction(menu, QStringLiteral("New Voicemail (2)"))->trigger();
    QVERIFY(m_program->objects->voicemail);
    VoicemailDialog &voicemail = *m_program->objects->voicemail;
    QTRY_VERIFY(voicemail.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(voicemail.treeNewMessages->topLevelItemCount(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(voicemail.treeOldMessages->topLevelItemCount(), 5, 10000);
}

void TestProgramWiring::sendSmsFromThePersonMenu()
{
    QVERIFY(StartPbx(CallCentreCompany()));
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(g_pSMS->isEnabled(), 10000);

    // Right-click on Zoë in the directory: the menu offers her mobile number.
    ContactsView &panel = *m_program->objects->mainWindow.contactsView();
    QTreeWidget *users = panel.form().tree;
    auto zoeRow = [users]() -> QTreeWidgetItem * {
        for (int i = 0; i < users->topLevelItemCount(); ++i) {
            auto *row = static_cast<QTaveloTreeItem *>(users->topLevelItem(i));
            if (row->GetUser() && row->GetUser()->GetExtension() == kColleague)
                return row;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(zoeRow(), 10000);
    // (The list is refilled while the colleagues' states arrive after the
    // log-in, which drops a selection: the user clicks again.)
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const QPoint at = users->visualItemRect(zoeRow()).center();
                                 QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                                 QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at,
                                                              users->viewport()->mapToGlobal(at));
                                 QApplication::sendEvent(users->viewport(), &rightClick);
                                 QTest::qWait(100);
                                 return panel.contextMenu().isVisible();
                             }()),
                             10000);
    QAction *sms = MenuAction(&panel.contextMenu(), QStringLiteral("Send SMS"));
    QVERIFY(sms && sms->isVisible() && sms->isEnabled());
    panel.contextMenu().close();
    sms->trigger();

    // The SMS window opens on a conversation with that number.
    SmsModuleWidget &window = m_program->objects->smsWindow;
    QTRY_VERIFY(window.isVisible());
    QVERIFY(!window.Conversations().isEmpty());
    QVERIFY2(window.Conversations().first()->number.contains(QStringLiteral("7700722388")),
             qPrintable(window.Conversations().first()->number));
}

void TestProgramWiring::refreshContactsFromTheViewMenu()
{
    QVERIFY(StartPbx(DemoCompany()));
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    MainWindow &window = m_program->objects->mainWindow;
    ContactManager &contacts = m_program->objects->contacts;
    QAction *refresh = window.form().actionRefreshContacts_4;
    // The log-in's own synchronisation ends first.
    const QLabel *syncInfo = window.contactsView()->form().lblSyncInfo;
    auto syncing = [&] { return contacts.IsSyncing() || syncInfo->property("syncing").toInt() == 1; };
    // (A first log-in starts one; "LastContactSync2" says how the last one ended.)
    QTRY_VERIFY_WITH_TIMEOUT(GetSettingsValue(QStringLiteral("LastContactSync2"), 2).toInt() != 2 && !syncing(), 20000);
    QCOMPARE(refresh->text(), QStringLiteral("Refresh contacts"));

    // The command starts a synchronisation and shows the contacts; while it
    // runs the command offers to stop it.
    QStringList texts;
    QMetaObject::Connection seen =
        connect(&contacts, &ContactManager::syncStateChanged, &m_context, [&](bool) { texts.append(refresh->text()); });
    refresh->trigger();
    QCOMPARE(window.contactsView()->form().stackedWidget->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(texts, (QStringList{"Stop syncing contacts", "Refresh contacts"}), 20000);
    disconnect(seen);
}

void TestProgramWiring::logInBeforeTheFirstPaintReachesEveryWindow()
{
    // A log-in that starts before the login window was ever painted (the
    // windows the login window does not show are made after that paint):
    // what the session tells on its way in reaches its windows all the same.
    QVERIFY(StartPbx(DemoCompany()));
    m_program = std::make_unique<Program>(false);
    startup::Singletons &objects = *m_program->objects;
    QVERIFY(!objects.LaterWindowsBuilt());
    QVERIFY(!objects.mainWindow.contactsView());
    QTest::keyClicks(m_program->field<QLineEdit>("txtEmail"), QStringLiteral("demo@tavelo.test"));
    QTest::keyClicks(m_program->field<QLineEdit>("txtPassword"), QStringLiteral("demo"));
    m_program->field<QPushButton>("btnLogin")->click();
    QVERIFY(!objects.mainWindow.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(objects.mainWindow.IsLoggedIn(), 30000);
    // The count of new messages the PBX gave while the session was loading
    // (an urgent and a new one in the demo's box), and the caller IDs.
    ContactsView *page = objects.mainWindow.contactsView();
    QVERIFY(page);
    QTRY_COMPARE(page->GetVoicemailCount(), 2);
    QTRY_COMPARE(g_pPhoneDialog->CallerIDs().size(), 2);
    // Shown now, the window shows the session's page.
    objects.mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&objects.mainWindow));
    QCOMPARE(objects.mainWindow.form().stackedWidget->currentWidget(), static_cast<QWidget *>(page));
}

void TestProgramWiring::logOutClosesTheSessionWindows()
{
    QVERIFY(StartPbx(CallCentreCompany()));
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    startup::Singletons &objects = *m_program->objects;
    QTRY_VERIFY_WITH_TIMEOUT(g_pServer->FindUser(kColleague)->IsJabberOnline(), 10000);

    // A conversation, the agent panel, the SMS, chat-history, voicemail and
    // supervisor windows are open, and a call is parked.
    objects.mainWindow.contactsView()->StartChatWithExtension(kColleague);
    QTRY_VERIFY_WITH_TIMEOUT(objects.chat.isVisible(), 10000);
    ChatFrame *frame = objects.chat.FindChatFrame(kColleague);
    QVERIFY(frame);
    // The windows made after the first paint exist once a log-in has started.
    QVERIFY(objects.LaterWindowsBuilt());
    QList<QWidget *> windows{&objects.chat, objects.agentPanel.get(), &objects.smsWindow, objects.chatHistory.get(),
                             objects.voicemail.get()};
    // The supervisor console exists in the supervisor role alone.
    if (objects.supervisor.window)
        windows.append(objects.supervisor.window.get());
    QTRY_VERIFY(g_pSMS->isEnabled());
    objects.smsWindow.Show();
    for (QWidget *window : windows)
        window->show();
    emit objects.server.callParked({{"uid", "call-7"}, {"slot", "705"}});
    QVERIFY(!g_pParkingDialog->ParkedCalls().isEmpty());

    objects.mainWindow.LogOut(true);
    QVERIFY(!objects.mainWindow.IsLoggedIn());
    for (QWidget *window : windows)
        QVERIFY2(!window->isVisible(), window->metaObject()->className());
    QVERIFY(g_pParkingDialog->ParkedCalls().isEmpty());
}

void TestProgramWiring::contactsPageShowsItsPictures()
{
    QVERIFY(StartPbx(DemoCompany()));
    m_program = std::make_unique<Program>();
    QVERIFY(m_program->LogIn(QStringLiteral("demo@tavelo.test"), QStringLiteral("demo")));
    QTRY_VERIFY_WITH_TIMEOUT(g_pServer->FindUser(kColleague)->IsJabberOnline(), 10000);
    MainWindow &window = m_program->objects->mainWindow;
    window.resize(430, 720);
    QTRY_COMPARE(window.size(), QSize(430, 720));

    // The own avatar, the module icons and every row's avatar carry a picture.
    const ContactsViewForm &form = window.contactsView()->form();
    QVERIFY(!form.lblAvatar->pixmap(Qt::ReturnByValue).isNull());
    for (QPushButton *module : form.lblModule) {
        if (module->isVisible())
            QVERIFY2(!module->icon().isNull(), qPrintable(module->objectName()));
    }
    // Zoë is online: her row's presence dot is green, once her row shows her
    // state (the rows follow the colleagues' states as they come).
    QTreeWidget *users = form.tree;
    QRect rect;
    const auto zoeDot = [&] {
        QTreeWidgetItem *zoe = nullptr;
        for (int i = 0; i < users->topLevelItemCount(); ++i) {
            auto *row = static_cast<QTaveloTreeItem *>(users->topLevelItem(i));
            if (row->GetUser() && row->GetUser()->GetExtension() == kColleague)
                zoe = row;
        }
        rect = zoe ? users->visualItemRect(zoe) : QRect();
        return zoe ? users->viewport()->mapTo(&window, QPoint(44, rect.top() + 38)) : QPoint(-1, -1);
    };
    const auto green = [](const QColor &colour) { return colour.green() > 150 && colour.red() < 120; };
    QTRY_VERIFY(zoeDot().x() >= 0 && green(window.grab().toImage().pixelColor(zoeDot())));
    const QString shot = testkit::SaveScreenshot(&window, QStringLiteral("contacts_page_") + QGuiApplication::platformName());
    QVERIFY(!shot.isEmpty());
    const QImage image(shot);
    const QPoint dot = zoeDot();
    const QColor colour = image.pixelColor(dot);
    QVERIFY2(green(colour), qPrintable(colour.name()));
    // Her avatar is a picture, not the row's white.
    const QPoint avatar = users->viewport()->mapTo(&window, QPoint(31, rect.top() + 20));
    QVERIFY(image.pixelColor(avatar) != QColor(Qt::white));
    qInfo("screenshot: %s", qPrintable(shot));
}

TAVELO_TEST_MAIN(TestProgramWiring)
#include "tst_programwiring.moc"
