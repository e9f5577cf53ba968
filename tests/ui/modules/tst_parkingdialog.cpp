// The parking window of a client logged in to the PBX simulator: the rows
// follow the PBX's park and unpark events (order by uid, shown names,
// heights, occupancy per lot), a call parked from its call window appears and
// is picked up from its row, and log-in and log-out empty the window.

#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/calls/callwindow.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/parkingwidget.h"

// Qt
#include <QAction>
#include <QMenu>
#include <QPushButton>

using modulestest::RequestMaps;
using modulestest::RowTexts;
using testkit::PbxSimulator;

namespace {

QVariantMap Parked(const QString &uid, const QString &slot, const QString &parkee, const QString &parkeeName,
                   const QString &parker = QStringLiteral("101"), const QString &parkerName = QStringLiteral("Alice"))
{
    return {{"event", "event_parked_call"}, {"uid", uid},          {"slot", slot},
            {"parkee_num", parkee},         {"parkee_name", parkeeName}, {"parker_num", parker},
            {"parker_name", parkerName}};
}

} // namespace

class TestParkingDialog final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsFollowTheParkEvents();
    void occupancyPerLot();
    void floodOfParkEventsIsBounded();
    void parkedCallIsPickedUp_data();
    void parkedCallIsPickedUp();
    void logInAndLogOutEmptyTheWindow();

private:
    ParkingDialog *window() const { return g_pParkingDialog; }
    QListWidget *rows() const { return window()->findChild<QListWidget *>(QStringLiteral("list")); }
    QLabel *empty() const { return window()->findChild<QLabel *>(QStringLiteral("lblEmpty")); }
    /// A call from 5550100 ("Jane Roe") answered at the desk phone and parked from its window on the default lot.
    bool ParkAnIncomingCall();

    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
};

void TestParkingDialog::initTestCase()
{
    QVERIFY(m_sim.Start());
    // Besides the default lot 700 (701-720), two lots of their own.
    m_sim.SetReply(QStringLiteral("cmd_quarnex_config"),
                   {{QStringLiteral("parking_lots"),
                     QVariantList{QVariantMap{{"name", "Lobby"}, {"ext", "750"}, {"start", 751}, {"end", 760}},
                                  QVariantMap{{"name", "Dock"}, {"ext", "770"}, {"start", 771}, {"end", 775}}}}});
}

void TestParkingDialog::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    QVERIFY(m_rig->LogIn(m_sim, [this] { return m_rig->fx->server->GetParkingLots().size() == 3; }));
    m_rig->fx->mainWindow->form().actionParkedCalls->trigger();
    QVERIFY(window()->isVisible());
}

void TestParkingDialog::cleanup()
{
    callwindowtest::Rig::HangUpAll(m_sim);
    for (const QString &uid : window()->ParkedCalls().keys())
        m_sim.PushEvent({{"event", "event_unparked_call"}, {"uid", uid}});
    QTRY_VERIFY(window()->ParkedCalls().isEmpty());
    m_rig.reset();
}

bool TestParkingDialog::ParkAnIncomingCall()
{
    const QVariantMap incoming = m_sim.IncomingCall(QStringLiteral("5550100"), {{"name", "Jane Roe"}});
    const QString channel = incoming.value(QStringLiteral("uid")).toString();
    if (!testkit::SipPeer::WaitFor([&] { return m_rig->WindowOfChannel(channel) != nullptr; }))
        return false;
    m_sim.AnswerCall(channel);
    CallWindow *callWindow = m_rig->WindowOfChannel(channel);
    auto *park = callWindow->findChild<QPushButton *>(QStringLiteral("BtnPark"));
    if (!testkit::SipPeer::WaitFor([&] { return park->isEnabled(); }))
        return false;
    park->click();
    QMenu *menu = callWindow->ParkingLotMenu();
    if (!testkit::SipPeer::WaitFor([&] { return menu->isVisible(); }))
        return false;
    menu->actions().at(0)->trigger();
    menu->hide();
    // The rows follow the list one event-loop turn later.
    return testkit::SipPeer::WaitFor([&] { return window()->ParkedCalls().size() == 1 && rows()->count() == 1; });
}

void TestParkingDialog::rowsFollowTheParkEvents()
{
    // No parked call.
    QVERIFY(empty()->isVisible());
    QCOMPARE(empty()->text(), QStringLiteral("No parked calls"));
    QVERIFY(rows()->isHidden());
    QCOMPARE(rows()->height(), 0);
    QCOMPARE(window()->width(), 292);

    // Rows in the order of the uids, not of the events; a directory user
    // shows the directory's name, an unknown number without a name itself;
    // names stay text.
    m_sim.PushEvent(Parked("c3", "771", "102", "Someone else"));
    m_sim.PushEvent(Parked("c1", "701", "5550100", QString(), "104", "<b>Lukas</b>"));
    m_sim.PushEvent(Parked("c2", "751", "5550111", "<i>Jane</i>", "5550999", QString()));
    QTRY_COMPARE(rows()->count(), 3);
    QCOMPARE(RowTexts(rows(), "lblName"), (QStringList{"5550100", "<i>Jane</i>", "Bob Example"}));
    QCOMPARE(RowTexts(rows(), "lblParkedAt"), (QStringList{"Parked at: 701", "Parked at: 751", "Parked at: 771"}));
    QCOMPARE(RowTexts(rows(), "lblParkedBy"),
             (QStringList{"Parked by: Łukasz Nowak", "Parked by: 5550999", "Parked by: Alice Example"}));
    for (int i = 0; i < rows()->count(); ++i)
        QCOMPARE(rows()->itemWidget(rows()->item(i))->findChild<QLabel *>("lblName")->textFormat(), Qt::PlainText);
    QVERIFY(empty()->isHidden());
    QVERIFY(rows()->isVisible());
    QCOMPARE(rows()->height(), 180);
    testkit::SaveScreenshot(window(), QStringLiteral("parking-window"));

    // The same uid again replaces its row.
    m_sim.PushEvent(Parked("c2", "752", "5550111", "Jane Roe"));
    QTRY_COMPARE(RowTexts(rows(), "lblParkedAt").value(1), QStringLiteral("Parked at: 752"));
    QCOMPARE(rows()->count(), 3);
    QCOMPARE(RowTexts(rows(), "lblName").value(1), QStringLiteral("Jane Roe"));

    // Up to five rows the list grows; beyond, it scrolls.
    m_sim.PushEvent(Parked("c4", "702", "5550104", "Four"));
    m_sim.PushEvent(Parked("c5", "703", "5550105", "Five"));
    QTRY_COMPARE(rows()->count(), 5);
    QCOMPARE(rows()->height(), 300);
    m_sim.PushEvent(Parked("c6", "704", "5550106", "Six"));
    QTRY_COMPARE(rows()->count(), 6);
    QCOMPARE(rows()->height(), 300);

    // Unparked: the row goes; an unknown uid changes nothing.
    m_sim.PushEvent({{"event", "event_unparked_call"}, {"uid", "c1"}});
    m_sim.PushEvent({{"event", "event_unparked_call"}, {"uid", "nobody"}});
    QTRY_COMPARE(rows()->count(), 5);
    QVERIFY(!window()->ParkedCalls().contains(QStringLiteral("c1")));
}

void TestParkingDialog::occupancyPerLot()
{
    m_sim.PushEvent(Parked("a", "771", "5550101", "One"));
    m_sim.PushEvent(Parked("b", "772", "5550102", "Two"));
    m_sim.PushEvent(Parked("c", "751", "5550103", "Three"));
    m_sim.PushEvent(Parked("d", "999", "5550104", "Nowhere"));
    QTRY_COMPARE(window()->ParkedCalls().size(), 4);
    const QMap<QString, unsigned int> counts = window()->GetOccupiedLotsCount();
    QCOMPARE(counts, (QMap<QString, unsigned int>{{"770", 2}, {"750", 1}, {"", 1}}));
    QVERIFY(!counts.contains(QStringLiteral("700")));
}

void TestParkingDialog::floodOfParkEventsIsBounded()
{
    // More calls than any PBX parks, in one burst: the list keeps its bound
    // and rebuilds its rows once.
    for (int i = 0; i < ParkingDialog::kMaxParkedCalls + 100; ++i)
        window()->park({{"uid", QStringLiteral("flood-%1").arg(i, 5, 10, QLatin1Char('0'))}, {"slot", "701"}});
    QCOMPARE(window()->ParkedCalls().size(), ParkingDialog::kMaxParkedCalls);
    QCOMPARE(window()->GetOccupiedLotsCount().value(QStringLiteral("700")), unsigned(ParkingDialog::kMaxParkedCalls));
    QTRY_COMPARE_WITH_TIMEOUT(rows()->count(), ParkingDialog::kMaxParkedCalls, 30000);
    QCOMPARE(rows()->height(), 300);
    // A call already listed is still updated.
    window()->park({{"uid", "flood-00000"}, {"slot", "702"}});
    QCOMPARE(window()->ParkedCalls().value(QStringLiteral("flood-00000")).slot, QStringLiteral("702"));
    window()->reset();
    QCOMPARE(rows()->count(), 0);
}

void TestParkingDialog::parkedCallIsPickedUp_data()
{
    QTest::addColumn<int>("autoClose");
    QTest::newRow("the window closes after the pick-up") << 1;
    QTest::newRow("locked: it stays open") << 0;
}

void TestParkingDialog::parkedCallIsPickedUp()
{
    QFETCH(int, autoClose);
    SetSettingsValue(QStringLiteral("autoclose_parking_dialog"), autoClose);
    // The lock shows the stored value in a new window.
    auto *lock = window()->findChild<QTaveloLabel *>(QStringLiteral("lblLockWindow"));
    window()->onLockWindowClicked();
    window()->onLockWindowClicked();
    QCOMPARE(lock->toolTip(), autoClose ? QStringLiteral("Window closes automatically. Click here to toggle this behaviour.")
                                        : QStringLiteral("Window does not close automatically. Click here to toggle this behaviour."));

    // An outside caller answered at the desk phone, parked from the call
    // window on the default lot.
    QVERIFY(ParkAnIncomingCall());
    QTRY_COMPARE(rows()->count(), 1);
    QCOMPARE(RowTexts(rows(), "lblName"), QStringList{"Jane Roe"});
    QCOMPARE(RowTexts(rows(), "lblParkedAt"), QStringList{"Parked at: 701"});
    QCOMPARE(RowTexts(rows(), "lblParkedBy"), QStringList{"Parked by: Alice Example"});
    QCOMPARE(window()->GetOccupiedLotsCount().value(QStringLiteral("700")), 1u);

    // The row's pick-up dials the slot on the default device.
    const int before = m_sim.ReceivedCommands().size();
    auto *pick = rows()->itemWidget(rows()->item(0))->findChild<QTaveloLabel *>(QStringLiteral("lblCall"));
    QCOMPARE(pick->toolTip(), QStringLiteral("Pick call"));
    QTest::mouseClick(pick, Qt::LeftButton);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("call")));
    const QVariantMap request = RequestMaps(m_sim, QStringLiteral("call"), before).value(0);
    QCOMPARE(request.value("number").toString(), QStringLiteral("701"));
    QCOMPARE(request.value("device").toInt(), 1);
    QCOMPARE(window()->isVisible(), autoClose == 0);
    QCOMPARE(gModuleWindowManager->IsParkingDialogVisible(), autoClose == 0);

    // The PBX reports the call unparked: the row goes, the window shows it is empty.
    QTRY_COMPARE(rows()->count(), 0);
    QVERIFY(!empty()->isHidden());
    QVERIFY(window()->GetOccupiedLotsCount().isEmpty());
    SetSettingsValue(QStringLiteral("autoclose_parking_dialog"), 1);
}

void TestParkingDialog::logInAndLogOutEmptyTheWindow()
{
    QVERIFY(ParkAnIncomingCall());
    QCOMPARE(rows()->count(), 1);
    // Escape and the close control hand the window back to the manager; the
    // rows are kept while it is hidden.
    QTest::keyClick(window(), Qt::Key_Escape);
    QVERIFY(!window()->isVisible());
    QVERIFY(!gModuleWindowManager->IsParkingDialogVisible());
    gModuleWindowManager->ShowParkingDialog(true);
    window()->close();
    QVERIFY(!window()->isVisible());
    QVERIFY(!gModuleWindowManager->IsParkingDialogVisible());
    QCOMPARE(rows()->count(), 1);

    // Log-out empties the window.
    m_rig->fx->mainWindow->LogOut(true);
    QVERIFY(!m_rig->fx->mainWindow->IsLoggedIn());
    QVERIFY(window()->ParkedCalls().isEmpty());
    QCOMPARE(rows()->count(), 0);
    QVERIFY(!empty()->isHidden());

    // The next log-in brings the call still parked on the PBX.
    QVERIFY(m_rig->LogIn(m_sim, [this] { return window()->ParkedCalls().size() == 1; }));
    QTRY_COMPARE(rows()->count(), 1);
    QCOMPARE(RowTexts(rows(), "lblParkedAt"), QStringList{"Parked at: 701"});
}

TAVELO_TEST_MAIN(TestParkingDialog)
#include "tst_parkingdialog.moc"
