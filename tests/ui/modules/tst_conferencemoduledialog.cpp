// The conference module window of a client logged in to the PBX simulator:
// the room list follows the PBX's conference events, a conference is started
// with two colleagues and an outside number through the phone's conference
// start and the simulator's PBX side, and the invitee list keeps its rules
// for drops, typed numbers, removal and the auto-close lock.

#include "core/contacts/contactmanager.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/kit/traylessdesktop.h"
#include "tests/kit/unexpectedboxwatch.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/conferencemoduledialog.h"
#include "ui/modules/meetmeinvitedialog.h"

// Qt
#include <QApplication>
#include <QPointer>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using modulestest::Drop;
using modulestest::RequestMaps;
using modulestest::RowTexts;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

class TestConferenceModuleDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { modulestest::FreeDragManager(); }
    void init();
    void cleanup();

    void roomListFollowsTheConferences();
    void conferenceWithTwoColleaguesAndAnOutsideNumber();
    void droppedPeopleBecomeInvitees();
    void contactWithSeveralNumbersAsksForOne_data();
    void contactWithSeveralNumbersAsksForOne();
    void typedNumbersAndRefusals_data();
    void typedNumbersAndRefusals();
    void lockKeepsTheWindowOpenAfterJoin();
    void refusedStartShowsOverTheWindow();

private:
    ConferenceModuleDialog *window() const { return g_pConfModuleWindow; }
    QComboBox *rooms() const { return window()->roomSelector(); }
    QListWidget *chips() const { return window()->findChild<QListWidget *>(QStringLiteral("listParticipants")); }
    QStringList RoomTexts() const;
    void ChooseRoom(const QString &number);
    void OpenFromTheViewMenu();

    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
    MessageBoxDriver m_boxes;
};

void TestConferenceModuleDialog::initTestCase()
{
    // As start-up: the PBX's refusals of these commands are shown.
    qnpapi::init();
    QVERIFY(m_sim.Start());
    // A room whose name begins with a small letter sorts after the capitals.
    m_sim.SetReply(QStringLiteral("cmd_meetme_list"),
                   {{QStringLiteral("conferences"),
                     QVariantList{QVariantMap{{"number", "801"}, {"name", "Daily Stand-up"}},
                                  QVariantMap{{"number", "802"}, {"name", "alpha team"}},
                                  QVariantMap{{"number", "800"}, {"name", "Board Room"}}}}});
}

void TestConferenceModuleDialog::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    QVERIFY(m_rig->LogIn(m_sim, [this] { return window() && rooms()->count() == 5; }));
    m_boxes.clear();
}

void TestConferenceModuleDialog::cleanup()
{
    m_boxes.disarm();
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
}

QStringList TestConferenceModuleDialog::RoomTexts() const
{
    QStringList texts;
    for (int i = 0; i < rooms()->count(); ++i)
        texts << rooms()->itemText(i);
    return texts;
}

void TestConferenceModuleDialog::ChooseRoom(const QString &number)
{
    const int index = rooms()->findData(number);
    QVERIFY2(index >= 0, qPrintable(number));
    rooms()->setCurrentIndex(index);
    emit rooms()->activated(index);
}

void TestConferenceModuleDialog::OpenFromTheViewMenu()
{
    m_rig->fx->mainWindow->form().actionConference->trigger();
    QVERIFY(window()->isVisible());
    QVERIFY(gModuleWindowManager->IsConferenceDialogVisible());
}

void TestConferenceModuleDialog::roomListFollowsTheConferences()
{
    OpenFromTheViewMenu();
    // Static rooms by label in character-code order, then running dynamic conferences.
    QCOMPARE(RoomTexts(), (QStringList{"Please select conference...", "Instant conference", "Board Room (800)",
                                       "Daily Stand-up (801)", "alpha team (802)"}));
    QCOMPARE(rooms()->itemData(1).toString(), QStringLiteral("tavelo_dynamic_meetme"));
    QCOMPARE(rooms()->currentIndex(), 0);

    // An instant conference starts elsewhere: listed last; a chosen
    // "Instant conference" falls back to the prompt at the rebuild.
    rooms()->setCurrentIndex(1);
    m_sim.PushEvent({{"event", "event_conf_started"}, {"uid", "dyn-1"}, {"number", "9100"}, {"dynamic_conf", 1},
                     {"name", "Conference Call"}});
    QTRY_COMPARE(rooms()->count(), 6);
    QCOMPARE(rooms()->itemText(5), QStringLiteral("Instant conference (9100)"));
    QCOMPARE(rooms()->currentIndex(), 0);

    // The chosen room stays chosen, shows "- occupied" and its participants
    // as chips without a remove picture.
    ChooseRoom(QStringLiteral("800"));
    m_sim.PushEvent({{"event", "event_conf_started"}, {"uid", "room-1"}, {"number", "800"}, {"dynamic_conf", 0},
                     {"name", "Board Room"}});
    m_sim.PushEvent({{"event", "event_conf_join"}, {"uid", "room-1"}, {"num", "102"}, {"name", "Bob Example"},
                     {"participant_uid", "p-1"}});
    m_sim.PushEvent({{"event", "event_conf_join"}, {"uid", "room-1"}, {"num", "5550100"}, {"name", "<b>Jane</b>"},
                     {"participant_uid", "p-2"}});
    QTRY_COMPARE(chips()->count(), 2);
    QCOMPARE(rooms()->currentText(), QStringLiteral("Board Room (800) - occupied"));
    QVERIFY(!rooms()->itemIcon(rooms()->currentIndex()).isNull());
    QVERIFY(rooms()->itemIcon(rooms()->findData("801")).isNull());
    QCOMPARE(RowTexts(chips(), "lblName"), (QStringList{"Bob Example", "5550100"}));
    for (int i = 0; i < chips()->count(); ++i)
        QVERIFY(chips()->itemWidget(chips()->item(i))->findChild<QLabel *>("lblRemove")->isHidden());
    QCOMPARE(chips()->height(), 2 * 46);

    // The participants leave and the room ends: plain again, no chips.
    m_sim.PushEvent({{"event", "event_conf_leave"}, {"uid", "room-1"}, {"participant_uid", "p-1"}});
    QTRY_COMPARE(chips()->count(), 1);
    m_sim.PushEvent({{"event", "event_conf_finished"}, {"uid", "room-1"}});
    QTRY_COMPARE(rooms()->currentText(), QStringLiteral("Board Room (800)"));
    QCOMPARE(chips()->count(), 0);
    QVERIFY(chips()->isHidden());
    m_sim.PushEvent({{"event", "event_conf_finished"}, {"uid", "dyn-1"}});
    QTRY_COMPARE(rooms()->count(), 5);
}

void TestConferenceModuleDialog::conferenceWithTwoColleaguesAndAnOutsideNumber()
{
    OpenFromTheViewMenu();
    QVERIFY(Drop(window(), QStringLiteral("user | 102 || user | 103")));
    testkit::OnNextModal<MeetmeInviteDialog>([](MeetmeInviteDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"))->setText(QStringLiteral("5550199"));
        dialog->accept();
    });
    QTest::mouseClick(window()->findChild<QTaveloLabel *>(QStringLiteral("lblInvite")), Qt::LeftButton);
    QCOMPARE(window()->Invitees(), (QStringList{"102", "103", "5550199"}));
    QTRY_COMPARE(RowTexts(chips(), "lblName"), (QStringList{"Bob Example", "Zoë Åkesson", "5550199"}));
    ChooseRoom(QStringLiteral("800"));
    QCOMPARE(window()->deviceSelector()->currentData().toInt(), 1);
    testkit::SaveScreenshot(window(), QStringLiteral("conference-window-invitees"));

    // Join hands everything to the phone; the window closes (the lock is open).
    const int before = m_sim.ReceivedCommands().size();
    QTest::mouseClick(window()->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    QVERIFY(!window()->isVisible());
    QVERIFY(!gModuleWindowManager->IsConferenceDialogVisible());
    QVERIFY(window()->Invitees().isEmpty());
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("start_conf")));
    const QList<QVariantMap> requests = RequestMaps(m_sim, QStringLiteral("start_conf"), before);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("numbers").toStringList(), (QStringList{"102", "103", "5550199"}));
    QCOMPARE(requests.first().value("number").toString(), QStringLiteral("800"));
    QCOMPARE(requests.first().value("device").toInt(), 1);

    // The PBX side: the user's desk phone joins at once, the invitees when they answer.
    for (const QString &number : {QStringLiteral("102"), QStringLiteral("5550199")}) {
        QString channel;
        QVERIFY(testkit::SipPeer::WaitFor([&] { return !(channel = m_sim.ChannelOf(number)).isEmpty(); }));
        QVERIFY(m_sim.AnswerCall(channel));
    }
    const AstConf *room = m_rig->fx->server->findAstConfByNumber(QStringLiteral("800"));
    QVERIFY(room);
    QTRY_COMPARE(room->participants.size(), 3);
    QTRY_COMPARE(rooms()->itemText(rooms()->findData("800")), QStringLiteral("Board Room (800) - occupied"));

    // Opened again: empty, and the room shows who is in it.
    OpenFromTheViewMenu();
    QVERIFY(window()->Invitees().isEmpty());
    QCOMPARE(rooms()->currentIndex(), 0);
    ChooseRoom(QStringLiteral("800"));
    QStringList shown = RowTexts(chips(), "lblName");
    shown.sort();
    QCOMPARE(shown, (QStringList{"5550199", "Alice Example", "Bob Example"}));
    testkit::SaveScreenshot(window(), QStringLiteral("conference-window"));
}

void TestConferenceModuleDialog::droppedPeopleBecomeInvitees()
{
    OpenFromTheViewMenu();
    // The same person twice, in one drop and in two; an item of another kind
    // and one without a kind add nobody.
    QVERIFY(Drop(window(), QStringLiteral("user | 102 || user | 102 || transfer_call | 77")));
    QVERIFY(Drop(window(), QStringLiteral("user | 102")));
    QVERIFY(!Drop(window(), QStringLiteral("102")));
    QCOMPARE(window()->Invitees(), QStringList{"102"});
    // The chips follow 250 ms after the drop.
    QCOMPARE(chips()->count(), 0);
    QTRY_COMPARE(chips()->count(), 1);

    // Five chips and more: the list stops at 200 pixels.
    Drop(window(), QStringLiteral("user | 103 || user | 104 || user | 105 || user | 5550100 || user | 5550101"));
    QTRY_COMPARE(chips()->count(), 6);
    QCOMPARE(chips()->height(), 200);
    QCOMPARE(window()->width(), 292);

    // A chip's remove picture takes the person out.
    auto *remove = chips()->itemWidget(chips()->item(0))->findChild<QTaveloLabel *>(QStringLiteral("lblRemove"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window()->Invitees().size(), 5);
    QVERIFY(!window()->Invitees().contains(QStringLiteral("102")));
    QCOMPARE(chips()->count(), 5);
    QCOMPARE(chips()->height(), 200);
    window()->OnRemoveUser(QStringLiteral("103"));
    QCOMPARE(chips()->height(), 4 * 46);

    // Escape hands the window back to the manager, which empties it.
    QTest::keyClick(window(), Qt::Key_Escape);
    QVERIFY(!window()->isVisible());
    QVERIFY(!gModuleWindowManager->IsConferenceDialogVisible());
    QVERIFY(window()->Invitees().isEmpty());
}

void TestConferenceModuleDialog::contactWithSeveralNumbersAsksForOne_data()
{
    QTest::addColumn<int>("pick"); // -1: the menu is dismissed
    QTest::addColumn<QStringList>("invitees");
    QTest::newRow("first number") << 0 << QStringList{"5550111", "102"};
    QTest::newRow("second number") << 1 << QStringList{"5550222", "102"};
    QTest::newRow("dismissed: the rest of the drop is ignored") << -1 << QStringList{};
}

void TestConferenceModuleDialog::contactWithSeveralNumbersAsksForOne()
{
    QFETCH(int, pick);
    QFETCH(QStringList, invitees);
    Contact two;
    two.name = QStringLiteral("Front Desk");
    two.AddNumber(QStringLiteral("Home"), QStringLiteral("555 0111"));
    two.AddNumber(QStringLiteral("Work"), QStringLiteral("555 0222"));
    testkit::AddContact(*m_rig->fx->contacts, two);
    OpenFromTheViewMenu();

    QStringList entries;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        for (QAction *action : menu->actions())
            entries << action->text();
        if (pick < 0) {
            menu->close();
            return;
        }
        menu->setActiveAction(menu->actions().at(pick));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    Drop(window(), QStringLiteral("contact | Front Desk || user | 102"));
    QCOMPARE(entries, (QStringList{"555 0111 (Home)", "555 0222 (Work)"}));
    QCOMPARE(window()->Invitees(), invitees);
    testkit::ClearContacts(*m_rig->fx->contacts);
}

void TestConferenceModuleDialog::typedNumbersAndRefusals_data()
{
    QTest::addColumn<QString>("typed"); // empty: Join without a room
    QTest::addColumn<QString>("message");
    QTest::newRow("no room chosen") << QString() << QStringLiteral("Please select conference first.");
    QTest::newRow("blanks pass the dialog, not the number check")
        << QStringLiteral("   ") << QStringLiteral("The phone number is invalid.");
}

void TestConferenceModuleDialog::typedNumbersAndRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    OpenFromTheViewMenu();
    m_boxes.pressAlways(QStringLiteral("OK"));
    const int before = m_sim.ReceivedCommands().size();
    if (typed.isEmpty()) {
        Drop(window(), QStringLiteral("user | 102"));
        QTest::mouseClick(window()->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    } else {
        testkit::OnNextModal<MeetmeInviteDialog>([typed](MeetmeInviteDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("txtNumber"))->setText(typed);
            dialog->accept();
        });
        QTest::mouseClick(window()->findChild<QTaveloLabel *>(QStringLiteral("lblInvite")), Qt::LeftButton);
    }
    QTRY_COMPARE(m_boxes.texts(), QStringList{message});
    // Nothing was sent, and the window keeps its state.
    QVERIFY(window()->isVisible());
    QCOMPARE(window()->Invitees(), typed.isEmpty() ? QStringList{"102"} : QStringList());
    QTest::qWait(200);
    QVERIFY(RequestMaps(m_sim, QStringLiteral("start_conf"), before).isEmpty());
}

void TestConferenceModuleDialog::lockKeepsTheWindowOpenAfterJoin()
{
    SetSettingsValue(QStringLiteral("autoclose_conference_dialog"), 1);
    // The main window where the window opens beside it whole on the screen.
    m_rig->fx->mainWindow->move(0, 100);
    OpenFromTheViewMenu();
    auto *lock = window()->findChild<QTaveloLabel *>(QStringLiteral("lblLockWindow"));
    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(GetSettingsValue(QStringLiteral("autoclose_conference_dialog")).toInt(), 0);
    QCOMPARE(lock->toolTip(), QStringLiteral("Window does not close automatically. Click here to toggle this behaviour."));

    // An instant conference with one colleague: the window stays, empty, on the prompt.
    Drop(window(), QStringLiteral("user | 102"));
    rooms()->setCurrentIndex(1);
    const int before = m_sim.ReceivedCommands().size();
    QTest::mouseClick(window()->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    QVERIFY(window()->isVisible());
    QVERIFY(window()->Invitees().isEmpty());
    QCOMPARE(rooms()->currentIndex(), 0);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("start_conf")));
    const QVariantMap request = RequestMaps(m_sim, QStringLiteral("start_conf"), before).value(0);
    QCOMPARE(request.value("numbers").toStringList(), QStringList{"102"});
    QCOMPARE(request.value("dynamic-meetme").toInt(), 1);
    QVERIFY(!request.contains("number"));
    // The simulator's instant conference appears in the list.
    QTRY_VERIFY(rooms()->findText(QStringLiteral("Instant conference ("), Qt::MatchStartsWith) >= 0);

    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(GetSettingsValue(QStringLiteral("autoclose_conference_dialog")).toInt(), 1);
    QCOMPARE(lock->toolTip(), QStringLiteral("Window closes automatically. Click here to toggle this behaviour."));
    QTest::mouseClick(window()->findChild<QPushButton *>(QStringLiteral("BtnClose")), Qt::LeftButton);
    QVERIFY(!window()->isVisible());
}

void TestConferenceModuleDialog::refusedStartShowsOverTheWindow()
{
    // A desktop that shows no notices; the window stays open after Join.
    testkit::TraylessDesktop desktop;
    SetSettingsValue(QStringLiteral("autoclose_conference_dialog"), 1);
    // A call goes on in its window meanwhile: the refusal names no call, so
    // that window does not claim it.
    const QString channel = m_sim.IncomingCall(QStringLiteral("5550100")).value(QStringLiteral("uid")).toString();
    QVERIFY(m_sim.AnswerCall(channel));
    QTRY_VERIFY(m_rig->WindowOfChannel(channel));
    QPointer<CallWindow> callWindow = m_rig->WindowOfChannel(channel);
    callWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(callWindow));
    // The main window where the window opens beside it whole on the screen.
    m_rig->fx->mainWindow->move(0, 100);
    OpenFromTheViewMenu();
    QTest::mouseClick(window()->findChild<QTaveloLabel *>(QStringLiteral("lblLockWindow")), Qt::LeftButton);
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));

    // The PBX refuses the conference the user starts here.
    Drop(window(), QStringLiteral("user | 102"));
    ChooseRoom(QStringLiteral("800"));
    const QString refusal = QStringLiteral("The room is closed for maintenance.");
    QVERIFY(m_sim.FailNext(QStringLiteral("start_conf"), {{"error_code", 151}, {"message", refusal}}));
    const int before = m_sim.ReceivedCommands().size();
    QTest::mouseClick(window()->findChild<QPushButton *>(QStringLiteral("BtnInvite")), Qt::LeftButton);
    QTRY_VERIFY(!RequestMaps(m_sim, QStringLiteral("start_conf"), before).isEmpty());

    // Its message shows over this window, where the command was given.
    MainWindow *mainWindow = m_rig->fx->mainWindow.get();
    QTRY_VERIFY(mainWindow->CommandRefusalBox() && mainWindow->CommandRefusalBox()->isVisible());
    QMessageBox *box = mainWindow->CommandRefusalBox();
    testkit::UnexpectedBoxWatch::Handled(box);
    QCOMPARE(box->text(), refusal);
    QVERIFY(callWindow && callWindow->isVisible());
    QVERIFY(!callWindow->RefusalBox());
    QVERIFY2(window()->frameGeometry().contains(box->frameGeometry().center()),
             qPrintable(QStringLiteral("box centred at %1,%2")
                            .arg(box->frameGeometry().center().x())
                            .arg(box->frameGeometry().center().y())));
    // The desktop is asked for its notice too (this one shows none), and
    // no window waits for the box's OK.
    QCOMPARE(desktop.asked, QStringList{QStringLiteral("Vantory|") + refusal});
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    box->accept();
    QTRY_VERIFY(!mainWindow->CommandRefusalBox());
}

TAVELO_TEST_MAIN(TestConferenceModuleDialog)
#include "tst_conferencemoduledialog.moc"
