/*
 * Tests the manager that docks the module and call windows around the main window. The docking
 * rule is a static function checked on plain numbers first; the other tests show real windows and
 * compare their places with that same function through Expected(). Before each test a small main
 * window, a phone and a manager are built, and afterwards they are destroyed in a fixed order and
 * the globals put back. Dialling is observed through a fake softphone that records its requests,
 * and dialogs that block are answered by actions armed in advance.
 */
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/phone/phone.h"
#include "core/phone/phoneutils.h"
#include "core/base/settings.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/calls/callwindow.h"
#include "ui/calls/phonedialog.h"
#include "ui/calls/videodialog.h"
#include "ui/chat/mucmoduledialog.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelodialog.h"
#include "ui/common/selectboxdialog.h"
#include "ui/mainwindow/loginview.h"
#include "ui/modules/channelsmoduledialog.h"
#include "ui/modules/conferencemoduledialog.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/personaldialer.h"

// Qt
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>

using DockWindow = ModuleWindowManager::DockWindow;
// A way in to a module window: returns the window it reaches.
using ModuleWay = std::function<QTaveloDialog *(ModuleWindowManager &)>;
// Needed to store the function in a QVariant, which is how test data columns hold their values. It
// has to stand at global scope, ahead of the addColumn() call that uses the type.
Q_DECLARE_METATYPE(ModuleWay)

namespace {

// QRect counts its bottom edge inclusively, so bottom() is 1079 here and the docking limit, 49
// less, is 1030.
const QRect kFullHd(0, 0, 1920, 1080);

// Frames of the same size.
QVector<QSize> Frames(int count, const QSize &size)
{
    return QVector<QSize>(count, size);
}

// Runs action on the next SelectBoxDialog that shows, from inside its modal loop.
void OnNextChooser(const std::function<void(SelectBoxDialog *)> &action)
{
    // Has to be called before the code that opens the chooser, since that call blocks until the
    // chooser ends.
    testkit::OnNextModal<SelectBoxDialog>(action);
}

} // namespace

class TestModuleWindowManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dockPositions_data();
    void dockPositions();
    void dockedTranslatesWithTheScreen();

    void showDocksActivatesAndAddsOnce();
    void hideRedocksTheOthers();
    void manualWindowKeepsItsPlace();
    void showAndHideResetTheirWindows();
    void showModuleDialogsKeepsTheSet();
    void closeModuleDialogs();

    void callWindowsDockInCallOrder();
    void callWhileHiddenShowsTheDockedWindows();
    void removeCall();
    void lastCallClosesTheVideoWindow_data();
    void lastCallClosesTheVideoWindow();
    void callWindowFanOut();

    void numberOfEntry_data();
    void numberOfEntry();
    void openContactDialog_data();
    void openContactDialog();
    void openContactDialogWithoutNumbers();
    void openContactDialogFromTheContactStore();
    void phoneDevicesProfile();
    void windowsLeftForLaterAreMadeWhenFirstNeeded_data();
    void windowsLeftForLaterAreMadeWhenFirstNeeded();
    void windowsLeftForLaterAreMadeOneByOne();

private:
    // The visible list laid out by the docking rule, for comparison with the screen.
    QVector<std::optional<QPoint>> Expected() const;

    /// The phone with its softphone running, and the numbers the softphone was asked to dial.
    void StartSoftphone();
    // Empty when StartSoftphone() has not been called.
    QStringList DialledNumbers() const;

    // The manager's windows are children of this widget, so it has to outlive m_manager; cleanup()
    // resets it last.
    std::unique_ptr<QWidget> m_main;
    // Stays null except in tests that call StartSoftphone().
    std::unique_ptr<testkit::FakeSoftphone> m_softphone;
    std::unique_ptr<Phone> m_phone;
    std::unique_ptr<ModuleWindowManager> m_manager;
};

void TestModuleWindowManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_main = std::make_unique<QWidget>();
    // The offscreen screen is 800 x 600.
    m_main->setGeometry(420, 40, 200, 450);
    // Shown and exposed before the manager is built, so that its frame geometry, from which
    // docking starts, is settled.
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_phone = std::make_unique<Phone>();
    m_manager = std::make_unique<ModuleWindowManager>(m_main.get());
    // The constructor publishes the manager in the global pointer.
    QCOMPARE(gModuleWindowManager, m_manager.get());
    const QList<QTaveloDialog *> modules{m_manager->phoneDialog(),    m_manager->conferenceDialog(),
                                         m_manager->channelsDialog(), m_manager->mucDialog(),
                                         m_manager->parkingDialog(),  m_manager->personalDialer()};
    // The fixed size frees the layout from the forms' contents and is small enough for several
    // windows to dock beside the main window on this screen.
    for (QTaveloDialog *dialog : modules)
        dialog->setFixedSize(150, 120);
}

void TestModuleWindowManager::cleanup()
{
    // Goes first, while the main window still exists. Its destructor must clear the global
    // pointers, or the next test would start with dangling ones.
    m_manager.reset();
    QVERIFY(!gModuleWindowManager);
    QVERIFY(!g_pPhoneDialog);
    m_softphone.reset();
    // The test owned this object, so it also clears the raw global pointer to it; the same goes
    // for gPhone.
    gSoftphone = nullptr;
    m_phone.reset();
    gPhone = nullptr;
    m_main.reset();
    // The profile and the edition are global and phoneDevicesProfile() changes both, so they are
    // put back for the tests that follow.
    LoginView::Profile.clear();
    gEdition = EditionOffice;
}

void TestModuleWindowManager::StartSoftphone()
{
    // Kept in a member so that DialledNumbers() can read the recorded requests later.
    m_softphone = std::make_unique<testkit::FakeSoftphone>();
    m_phone->SetPhoneMode();
}

QStringList TestModuleWindowManager::DialledNumbers() const
{
    QStringList numbers;
    if (!m_softphone)
        return numbers;
    for (const QString &request : m_softphone->requests) {
        // A request is text with fields separated by single spaces, and the number is the third:
        // "Call x 5550100" gives "5550100". Other requests are skipped. A number that itself held
        // spaces would be cut at the first one.
        if (request.startsWith(QLatin1String("Call ")))
            numbers << request.section(QLatin1Char(' '), 2, 2);
    }
    return numbers;
}

QVector<std::optional<QPoint>> TestModuleWindowManager::Expected() const
{
    QVector<DockWindow> windows;
    // Uses the frame size, not the client size, because docking places whole frames. The results
    // have the same index as the visible list, and a manually placed window yields an empty
    // optional.
    for (QTaveloDialog *dialog : m_manager->GetVisibleModuleDialogs())
        windows.append({dialog->frameGeometry().size(), dialog->screen()->geometry(), dialog->IsManualPosition()});
    return ModuleWindowManager::DockPositions(m_main->frameGeometry().topLeft(), m_main->frameGeometry().width(),
                                              windows);
}

// The first left column starts at main x - width - 11, so 800 - 300 - 11 = 489; the first right
// column at main x + main width + 10 = 1210. Further columns keep 10 pixels from the one before:
// 489 - 300 - 10 = 179. Within a column the next window goes 11 below the last. A window whose y
// plus height exceeds 1030 on this screen opens a new column at the main window's top.
void TestModuleWindowManager::dockPositions_data()
{
    QTest::addColumn<QPoint>("mainPos");
    QTest::addColumn<int>("mainWidth");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QVector<QSize>>("frames");
    QTest::addColumn<QVector<bool>>("manual");
    QTest::addColumn<QVector<QPoint>>("expected"); // (-9999, -9999): not moved

    // Stands for an empty optional, so that the expected column can hold plain points.
    const QPoint none(-9999, -9999);
    // The second window goes to 100 + 200 + 11 = 311. The third would start at 522 and end at 522
    // + 600 = 1122, past 1030, so it opens the right column.
    QTest::newRow("worked example")
        << QPoint(800, 100) << 400 << kFullHd
        << QVector<QSize>{QSize(300, 200), QSize(300, 200), QSize(300, 600)} << QVector<bool>(3, false)
        << QVector<QPoint>{QPoint(489, 100), QPoint(489, 311), QPoint(1210, 100)};
    // The manual window keeps its index in the result but uses no slot: the second window gets y
    // 100 and the third 311.
    QTest::newRow("a manual window takes no room")
        << QPoint(800, 100) << 400 << kFullHd << Frames(3, QSize(300, 200)) << QVector<bool>{true, false, false}
        << QVector<QPoint>{none, QPoint(489, 100), QPoint(489, 311)};
    QTest::newRow("manual in the middle")
        << QPoint(800, 100) << 400 << kFullHd << Frames(3, QSize(300, 200)) << QVector<bool>{false, true, false}
        << QVector<QPoint>{QPoint(489, 100), none, QPoint(489, 311)};
    // Left column full -> right column at the main window's top -> second left column further out.
    QTest::newRow("columns alternate and move outwards")
        << QPoint(800, 100) << 400 << kFullHd << Frames(5, QSize(300, 400)) << QVector<bool>(5, false)
        << QVector<QPoint>{QPoint(489, 100), QPoint(489, 511), QPoint(1210, 100), QPoint(1210, 511),
                           QPoint(179, 100)};
    // The first left column would start left of the screen: it and everything after go right.
    QTest::newRow("main window near the left edge")
        << QPoint(100, 100) << 400 << kFullHd
        << QVector<QSize>{QSize(300, 200), QSize(300, 200), QSize(300, 600)} << QVector<bool>(3, false)
        << QVector<QPoint>{QPoint(510, 100), QPoint(510, 311), QPoint(820, 100)};
    // A right column would leave the screen: the columns stay on the left.
    QTest::newRow("main window near the right edge")
        << QPoint(1500, 100) << 400 << kFullHd << Frames(3, QSize(300, 600)) << QVector<bool>(3, false)
        << QVector<QPoint>{QPoint(1189, 100), QPoint(879, 100), QPoint(569, 100)};
    // Exactly at the bottom limit (bottom edge less 49) still fits.
    QTest::newRow("fits exactly")
        << QPoint(800, 100) << 400 << kFullHd << QVector<QSize>{QSize(300, 200), QSize(300, 719)}
        << QVector<bool>(2, false) << QVector<QPoint>{QPoint(489, 100), QPoint(489, 311)};
    // The pair with the row above pins the limit: 311 + 719 = 1030 still fits, 311 + 720 = 1031
    // does not.
    QTest::newRow("one pixel too tall")
        << QPoint(800, 100) << 400 << kFullHd << QVector<QSize>{QSize(300, 200), QSize(300, 720)}
        << QVector<bool>(2, false) << QVector<QPoint>{QPoint(489, 100), QPoint(1210, 100)};
    // An empty input must give an empty result.
    QTest::newRow("nothing to dock") << QPoint(800, 100) << 400 << kFullHd << QVector<QSize>() << QVector<bool>()
                                     << QVector<QPoint>();
}

void TestModuleWindowManager::dockPositions()
{
    QFETCH(QPoint, mainPos);
    QFETCH(int, mainWidth);
    QFETCH(QRect, screen);
    QFETCH(QVector<QSize>, frames);
    QFETCH(QVector<bool>, manual);
    QFETCH(QVector<QPoint>, expected);

    QVector<DockWindow> windows;
    // All windows of a row are on the same screen.
    for (int i = 0; i < frames.size(); ++i)
        windows.append({frames.at(i), screen, manual.at(i)});
    const QVector<std::optional<QPoint>> positions = ModuleWindowManager::DockPositions(mainPos, mainWidth, windows);
    // Compared before the loop, which indexes the expected list by the positions' size.
    QCOMPARE(positions.size(), expected.size());
    for (int i = 0; i < positions.size(); ++i) {
        const QPoint got = positions.at(i) ? *positions.at(i) : QPoint(-9999, -9999);
        // The message names the window and both points, as a bare comparison wouldn't tell which
        // entry of the row went wrong.
        QVERIFY2(got == expected.at(i), qPrintable(QStringLiteral("window %1 at (%2, %3), expected (%4, %5)")
                                                       .arg(i)
                                                       .arg(got.x())
                                                       .arg(got.y())
                                                       .arg(expected.at(i).x())
                                                       .arg(expected.at(i).y())));
    }
}

void TestModuleWindowManager::dockedTranslatesWithTheScreen()
{
    // A second screen below and right of the first: the same layout, moved by the screen's origin.
    const QPoint origin(1920, 1080);
    // Chosen to reach three columns: two windows on the left, the 600 high one on the right, and
    // the last, which would end at 711 + 500 = 1211, in the second left column at x 179.
    const QVector<QSize> frames{QSize(300, 200), QSize(300, 200), QSize(300, 600), QSize(300, 500)};
    QVector<DockWindow> onFirst;
    QVector<DockWindow> onSecond;
    for (const QSize &frame : frames) {
        onFirst.append({frame, kFullHd, false});
        // A rule that compared with 0 or 1080 instead of the screen's own edges would give a
        // different layout here.
        onSecond.append({frame, kFullHd.translated(origin), false});
    }
    const auto first = ModuleWindowManager::DockPositions(QPoint(800, 100), 400, onFirst);
    const auto second = ModuleWindowManager::DockPositions(QPoint(800, 100) + origin, 400, onSecond);
    QCOMPARE(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        // Both optionals are checked before they are dereferenced.
        QVERIFY(first.at(i) && second.at(i));
        QCOMPARE(*second.at(i), *first.at(i) + origin);
    }
}

void TestModuleWindowManager::showDocksActivatesAndAddsOnce()
{
    PhoneDialog *phone = m_manager->phoneDialog();
    m_manager->ShowPhoneDialog(true);
    QVERIFY(m_manager->IsPhoneDialogVisible());
    QVERIFY(phone->isVisible());
    QCOMPARE(m_manager->GetVisibleModuleDialogs(), QList<QTaveloDialog *>{phone});
    // Activation arrives through the event loop, so it is awaited, not read at once.
    QTRY_COMPARE(QApplication::activeWindow(), phone);
    QCOMPARE(phone->pos(), *Expected().at(0));
    // The same place worked out by hand, so that the test doesn't rest solely on the function that
    // Expected() calls.
    QCOMPARE(phone->pos(), QPoint(m_main->x() - phone->frameGeometry().width() - 11, m_main->y()));

    // Shown again after the user moved it: not added twice, docked again, activated again.
    phone->SetManualPosition(true);
    // The flag and the move together stand in for a user dragging the window.
    phone->move(3, 3);
    // The focus is taken away first; otherwise the activation check at the end would pass without
    // a second activation.
    m_main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    m_manager->ShowPhoneDialog(true);
    QCOMPARE(m_manager->GetVisibleModuleDialogs().size(), 1);
    QVERIFY(!phone->IsManualPosition());
    QCOMPARE(phone->pos(), *Expected().at(0));
    QTRY_COMPARE(QApplication::activeWindow(), phone);
}

void TestModuleWindowManager::hideRedocksTheOthers()
{
    m_manager->ShowPhoneDialog(true);
    m_manager->ShowParkingDialog(true);
    ParkingDialog *parking = m_manager->parkingDialog();
    // Noted before the phone window is hidden, to compare with the place the parking window should
    // inherit.
    const QPoint firstSlot = m_manager->phoneDialog()->pos();
    QVERIFY(parking->pos() != firstSlot);

    // Set so that hiding has a flag to reset; a window hidden after being moved must dock again
    // when next shown.
    m_manager->phoneDialog()->SetManualPosition(true);
    m_manager->ShowPhoneDialog(false);
    QVERIFY(!m_manager->IsPhoneDialogVisible());
    QVERIFY(!m_manager->phoneDialog()->isVisible());
    QVERIFY(!m_manager->phoneDialog()->IsManualPosition());
    QCOMPARE(m_manager->GetVisibleModuleDialogs(), QList<QTaveloDialog *>{parking});
    // Hiding one window runs the docking again for the rest, without a separate call.
    QCOMPARE(parking->pos(), firstSlot);
}

void TestModuleWindowManager::manualWindowKeepsItsPlace()
{
    m_manager->ShowPhoneDialog(true);
    m_manager->ShowParkingDialog(true);
    PhoneDialog *phone = m_manager->phoneDialog();
    ParkingDialog *parking = m_manager->parkingDialog();
    const QPoint firstSlot = phone->pos();

    phone->SetManualPosition(true);
    phone->move(10, 500);
    // Repeated to show that a manual window stays put however often the others are laid out.
    for (int i = 0; i < 3; ++i) {
        m_manager->PositionCallDialogs(false);
        QCOMPARE(phone->pos(), QPoint(10, 500));
    }
    // The manual window takes no room: the parking window moves up into the first slot.
    QCOMPARE(parking->pos(), firstSlot);

    // Added again (a show): back under docking.
    m_manager->AddVisibleModuleDialogToList(phone);
    QVERIFY(!phone->IsManualPosition());
    m_manager->PositionCallDialogs(false);
    // The first slot again, although the parking window held it meanwhile: adding a listed window
    // keeps its old place in the order instead of moving it to the end.
    QCOMPARE(phone->pos(), firstSlot);
}

void TestModuleWindowManager::showAndHideResetTheirWindows()
{
    ConferenceModuleDialog *conference = m_manager->conferenceDialog();
    QComboBox *rooms = conference->roomSelector();
    // The room list is filled by the session's first conference notice.
    conference->UpdateConferences();
    // A second entry must exist, or selecting index 1 below would do nothing and the reset would
    // go untested.
    QVERIFY(rooms->count() > 1);
    rooms->setCurrentIndex(1);
    m_manager->ShowConferenceDialog(true);
    QCOMPARE(rooms->currentIndex(), 0);
    QVERIFY(m_manager->IsConferenceDialogVisible());

    // Moved off 0 once more, so that the reset on hiding is seen apart from the one on showing.
    rooms->setCurrentIndex(1);
    m_manager->ShowConferenceDialog(false);
    QCOMPARE(rooms->currentIndex(), 0);
    QVERIFY(!m_manager->IsConferenceDialogVisible());

    // The second argument of the personal dialer changes nothing.
    m_manager->ShowPersonalDialerDialog(true, true);
    QVERIFY(m_manager->IsPersonalDialerVisible());
    QVERIFY(m_manager->personalDialer()->isVisible());
}

void TestModuleWindowManager::showModuleDialogsKeepsTheSet()
{
    m_manager->ShowPhoneDialog(true);
    m_manager->ShowMUCDialog(true);
    m_manager->addCall(QStringLiteral("call-1"));
    // Copied before hiding: two module windows and one call window, in the order they were shown.
    const QList<QTaveloDialog *> before = m_manager->GetVisibleModuleDialogs();
    QCOMPARE(before.size(), 3);

    // Minimising the main window hides them; restoring brings the same set back.
    m_manager->ShowModuleDialogs(false);
    for (QTaveloDialog *dialog : before)
        QVERIFY(!dialog->isVisible());
    // The list records which windows belong on screen, not which are shown at this moment. That is
    // why IsPhoneDialogVisible() stays true although the widget is hidden.
    QCOMPARE(m_manager->GetVisibleModuleDialogs(), before);
    QVERIFY(m_manager->IsPhoneDialogVisible());
    QVERIFY(m_manager->IsMUCDialogVisible());

    m_manager->ShowModuleDialogs(true);
    for (QTaveloDialog *dialog : before)
        QVERIFY(dialog->isVisible());
    // Restoring shows just the listed windows, not every window the manager holds.
    QVERIFY(!m_manager->parkingDialog()->isVisible());
}

void TestModuleWindowManager::closeModuleDialogs()
{
    m_manager->ShowPhoneDialog(true);
    m_manager->ShowParkingDialog(true);
    m_manager->parkingDialog()->SetManualPosition(true);
    m_manager->addCall(QStringLiteral("call-1"));
    m_manager->addCall(QStringLiteral("call-2"));
    // QPointer, because the call windows are deleted during this test and the pointers are read
    // afterwards.
    QPointer<CallWindow> first = m_manager->getCallWindow(QStringLiteral("call-1"));
    QPointer<CallWindow> second = m_manager->getCallWindow(QStringLiteral("call-2"));
    QVERIFY(first && second);

    m_manager->CloseModuleDialogs();
    QVERIFY(m_manager->GetVisibleModuleDialogs().isEmpty());
    QVERIFY(m_manager->GetCallWindows().isEmpty());
    // The lookup forgets the call at once, even though the window object lives on until the event
    // loop deletes it.
    QVERIFY(!m_manager->getCallWindow(QStringLiteral("call-1")));
    QVERIFY(!m_manager->IsPhoneDialogVisible());
    QVERIFY(!m_manager->IsParkingDialogVisible());
    QVERIFY(!m_manager->phoneDialog()->isVisible());
    QVERIFY(!m_manager->parkingDialog()->isVisible());
    // Closing also drops the manual flag, so the window docks when it is next shown.
    QVERIFY(!m_manager->parkingDialog()->IsManualPosition());
    // The call windows are deleted later.
    QTRY_VERIFY(first.isNull() && second.isNull());
}

void TestModuleWindowManager::callWindowsDockInCallOrder()
{
    // Another window has to be active beforehand, or the first call window's activation would
    // prove nothing.
    m_main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    m_manager->addCall(QStringLiteral("call-1"));
    CallWindow *first = m_manager->getCallWindow(QStringLiteral("call-1"));
    QVERIFY(first);
    QCOMPARE(first->GetCallId(), QStringLiteral("call-1"));
    QCOMPARE(first->parentWidget(), m_main.get());
    QVERIFY(first->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), first);
    QCOMPARE(first->pos(), *Expected().at(0));

    // The second call is docked below the first. (Whether its window takes
    // the focus cannot be seen here: the offscreen platform activates every
    // window it shows.)
    m_manager->addCall(QStringLiteral("call-2"));
    CallWindow *second = m_manager->getCallWindow(QStringLiteral("call-2"));
    QVERIFY(second && second != first);
    QVERIFY(second->isVisible());
    // The list follows the order of the calls, and the docking slots follow the list.
    QCOMPARE(m_manager->GetVisibleModuleDialogs(), (QList<QTaveloDialog *>{first, second}));
    QCOMPARE(second->pos(), *Expected().at(1));

    // With two calls there is no "first" call window to activate.
    m_main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    m_manager->ActivateFirstCallDialog();
    // Something that must not happen can't be awaited: a retrying check would succeed immediately,
    // so a fixed time passes before the comparison.
    QTest::qWait(100);
    QCOMPARE(QApplication::activeWindow(), m_main.get());
}

void TestModuleWindowManager::callWhileHiddenShowsTheDockedWindows()
{
    m_manager->ShowPhoneDialog(true);
    m_manager->ShowParkingDialog(true);
    // The main window is minimised: it and the module windows are hidden.
    m_manager->ShowModuleDialogs(false);
    m_main->hide();
    // Laying out the windows while they are hidden must not show them.
    m_manager->PositionCallDialogs(false);
    QVERIFY(!m_manager->phoneDialog()->isVisible());

    // An incoming call brings back the listed module windows along with its own window.
    m_manager->addCall(QStringLiteral("call-1"));
    QVERIFY(m_manager->phoneDialog()->isVisible());
    QVERIFY(m_manager->parkingDialog()->isVisible());
    QVERIFY(m_manager->getCallWindow(QStringLiteral("call-1"))->isVisible());
    // The main window itself stays minimised.
    QVERIFY(!m_main->isVisible());
}

void TestModuleWindowManager::removeCall()
{
    // Removing an id that was never added must do nothing, and the lookup for it returns null.
    m_manager->removeCall(QStringLiteral("unknown"));
    QVERIFY(!m_manager->getCallWindow(QStringLiteral("unknown")));

    m_manager->addCall(QStringLiteral("call-1"));
    m_manager->addCall(QStringLiteral("call-2"));
    QPointer<CallWindow> first = m_manager->getCallWindow(QStringLiteral("call-1"));
    CallWindow *second = m_manager->getCallWindow(QStringLiteral("call-2"));
    // Read before removal, since the first window may be gone afterwards.
    const QPoint firstSlot = first->pos();

    m_manager->removeCall(QStringLiteral("call-1"));
    QVERIFY(!m_manager->getCallWindow(QStringLiteral("call-1")));
    QCOMPARE(m_manager->GetVisibleModuleDialogs(), QList<QTaveloDialog *>{second});
    // The remaining call window takes the freed place.
    QCOMPARE(second->pos(), firstSlot);
    QTRY_VERIFY(first.isNull());
    // One call window left: it is the one to activate.
    m_main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_main.get());
    m_manager->ActivateFirstCallDialog();
    // The opposite case to callWindowsDockInCallOrder(): with exactly one call window left, the
    // request does activate it.
    QTRY_COMPARE(QApplication::activeWindow(), second);
}

void TestModuleWindowManager::lastCallClosesTheVideoWindow_data()
{
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("videoClosed");
    QTest::newRow("last call ends") << 1 << true;
    QTest::newRow("another call remains") << 2 << false;
}

void TestModuleWindowManager::lastCallClosesTheVideoWindow()
{
    QFETCH(int, calls);
    QFETCH(bool, videoClosed);

    // No softphone runs here: the window's camera preview, half a second
    // after it shows, is refused with a box, which a loaded machine may reach
    // before the window closes.
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    VideoDialog video;
    // The dialog's constructor publishes itself, and this is how the manager can reach a dialog
    // that the test keeps on its stack.
    QCOMPARE(g_pVideoDialog, &video);
    // The ids count from 0, so "call-0" exists in both rows; with two calls "call-1" remains after
    // the removal below.
    for (int i = 0; i < calls; ++i)
        m_manager->addCall(QStringLiteral("call-%1").arg(i));
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));

    m_manager->removeCall(QStringLiteral("call-0"));
    // Not at once: 100 ms later.
    QVERIFY(video.isVisible());
    if (videoClosed) {
        // The generous limit matters only on a slow machine; the check ends as soon as the window
        // is hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!video.isVisible(), 30000);
    } else {
        // Well past the close's delay, the window is still there.
        QTest::qWait(400);
        QVERIFY(video.isVisible());
    }
    // Because the driver presses OK on whatever appears, the texts are checked afterwards so that
    // an unexpected box can't pass unnoticed.
    for (const QString &text : boxes.texts())
        QVERIFY2(text.startsWith(QStringLiteral("Failed to start camera preview")), qPrintable(text));
    // The dialog is a local that ends with this function, so the global pointer must not outlast
    // it.
    g_pVideoDialog = nullptr;
}

void TestModuleWindowManager::callWindowFanOut()
{
    m_manager->addCall(QStringLiteral("a"));
    m_manager->addCall(QStringLiteral("b"));
    m_manager->addCall(QStringLiteral("c"));
    CallWindow *a = m_manager->getCallWindow(QStringLiteral("a"));
    CallWindow *b = m_manager->getCallWindow(QStringLiteral("b"));
    CallWindow *c = m_manager->getCallWindow(QStringLiteral("c"));
    // All three start enabled, so that a window which stays enabled can be told from those
    // switched off.
    for (CallWindow *window : {a, b, c})
        window->SetRemoteDTMFEnabled(true);

    // The window passed in keeps its state and the others lose theirs.
    m_manager->RefreshCallWindowRemoteDTMF(b);
    QVERIFY(!a->IsRemoteDTMFEnabled());
    QVERIFY(b->IsRemoteDTMFEnabled());
    QVERIFY(!c->IsRemoteDTMFEnabled());

    // Only visible call windows rebuild their park menus.
    c->hide();
    m_manager->RefreshCallWindowParkings();
    QCOMPARE(a->ParkingRefreshCount(), 1);
    QCOMPARE(b->ParkingRefreshCount(), 1);
    QCOMPARE(c->ParkingRefreshCount(), 0);

    m_manager->UpdateDropIndication(true, a);
    // Clearing the indication names no window, so null has to be accepted here.
    m_manager->UpdateDropIndication(false, nullptr);
}

void TestModuleWindowManager::numberOfEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("number");
    QTest::newRow("number and label") << "+49 30 1234567 (work)"
                                      << "+49 30 1234567";
    // Cutting at the first " (" would leave just "+1"; only the bracket that opens the label may
    // end the number.
    QTest::newRow("brackets in the number") << "+1 (555) 0100 (home)"
                                            << "+1 (555) 0100";
    QTest::newRow("no label: dialled unchanged") << "5550100"
                                                 << "5550100";
    // An empty entry gives an empty number.
    QTest::newRow("empty") << ""
                           << "";
}

void TestModuleWindowManager::numberOfEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, number);
    QCOMPARE(ModuleWindowManager::NumberOfEntry(entry), number);
}

void TestModuleWindowManager::openContactDialog_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("number");
    QTest::newRow("plain label") << "mobile"
                                 << "+49 171 5550100";
    // A label that itself holds " (": the number is still the one shown.
    QTest::newRow("label with brackets") << "Office (Berlin)"
                                         << "+49 30 5550100";
}

void TestModuleWindowManager::openContactDialog()
{
    QFETCH(QString, label);
    QFETCH(QString, number);
    StartSoftphone();
    // The chosen number is dialled in the program's dialled form.
    QString dialled = number;
    // Changes its argument in place, which is why a copy is passed and the original kept for the
    // entry text.
    PhoneUtils::FormatNumber(dialled);

    // Maps label to number. QHash has no fixed order, so the expected entries come from
    // ContactNumberEntries() and not from a list written here.
    QHash<QString, QString> numbers{{QStringLiteral("home"), QStringLiteral("5550101")}, {label, number}};
    const QStringList entries = ModuleWindowManager::ContactNumberEntries(numbers);
    // For the first row this is "+49 171 5550100 (mobile)".
    const QString wanted = number + QStringLiteral(" (") + label + QLatin1Char(')');
    QVERIFY(entries.contains(wanted));

    QString title;
    QString prompt;
    QStringList offered;
    OnNextChooser([&](SelectBoxDialog *chooser) {
        title = chooser->windowTitle();
        prompt = chooser->findChild<QLabel *>(QStringLiteral("label"))->text();
        auto *combo = chooser->findChild<QComboBox *>(QStringLiteral("comboBox"));
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        QCOMPARE(chooser->parentWidget(), m_main.get());
        // Selected by text, because the entry's index can differ from run to run.
        combo->setCurrentIndex(combo->findText(wanted));
        chooser->accept();
    });
    m_manager->OpenContactDialog(QStringLiteral("Ann Lee"), numbers, 0);
    QCOMPARE(title, QStringLiteral("Call Ann Lee"));
    QCOMPARE(prompt, QStringLiteral("Select phone number:"));
    QCOMPARE(offered, entries);
    // Only the chosen number was dialled, not the "home" one that was offered too.
    QCOMPARE(DialledNumbers(), QStringList{dialled});

    // Cancel dials nothing.
    OnNextChooser([](SelectBoxDialog *chooser) { chooser->reject(); });
    m_manager->OpenContactDialog(QStringLiteral("Ann Lee"), numbers, 0);
    // The softphone's record keeps growing during a test, so an unchanged list of one means that
    // cancelling added nothing.
    QCOMPARE(DialledNumbers(), QStringList{dialled});
}

void TestModuleWindowManager::openContactDialogWithoutNumbers()
{
    StartSoftphone();
    testkit::MessageBoxDriver driver;
    // Prepared first, as the box blocks OpenContactDialog() until it is answered.
    driver.pressOnce(QStringLiteral("OK"));
    // No numbers are passed and no contact of this name has been stored, so there is nothing to
    // offer.
    m_manager->OpenContactDialog(QStringLiteral("Nobody"), {}, -1);
    QCOMPARE(driver.texts(), QStringList{QStringLiteral("Contact does not have phone numbers.")});
    QCOMPARE(driver.titles(), QStringList{QStringLiteral("Vantory")});
    QVERIFY(DialledNumbers().isEmpty());
}

void TestModuleWindowManager::openContactDialogFromTheContactStore()
{
    StartSoftphone();
    ContactManager contacts;
    Contact ann;
    ann.name = QStringLiteral("Ann Lee");
    ann.numbers.insert(QStringLiteral("work"), QStringLiteral("5550100"));
    // Has to be stored before the dialog is opened, since the lookup happens during that call.
    testkit::AddContact(contacts, ann);

    QStringList offered;
    OnNextChooser([&](SelectBoxDialog *chooser) {
        auto *combo = chooser->findChild<QComboBox *>(QStringLiteral("comboBox"));
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        // Accepted without choosing, which takes the preselected first and only entry.
        chooser->accept();
    });
    // The empty map makes the manager look up the numbers by the contact's name.
    m_manager->OpenContactDialog(QStringLiteral("Ann Lee"), {}, 0);
    QCOMPARE(offered, QStringList{QStringLiteral("5550100 (work)")});
    QCOMPARE(DialledNumbers(), QStringList{QStringLiteral("5550100")});
}

void TestModuleWindowManager::phoneDevicesProfile()
{
    LoginView::Profile = QStringLiteral("profiles/Office");
    gEdition = EditionOffice;
    // In this edition the result is empty even though a login profile is set.
    QCOMPARE(ModuleWindowManager::PhoneDevicesProfile(), QString());

    gEdition = EditionAgent;
    // The profile is expected once the agent edition and this setting are both in place. init()
    // clears the setting again before the next test.
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    QCOMPARE(ModuleWindowManager::PhoneDevicesProfile(), QStringLiteral("profiles/Office"));
}

void TestModuleWindowManager::windowsLeftForLaterAreMadeWhenFirstNeeded_data()
{
    // Every way in to a module window, and whether it shows the window.
    using Way = ModuleWay;
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("shown");
    // The global pointer is read after the call on purpose: it is null beforehand, and the call is
    // what makes the window.
    QTest::newRow("phone window shown") << Way([](ModuleWindowManager &m) {
        m.ShowPhoneDialog(true);
        return static_cast<QTaveloDialog *>(g_pPhoneDialog);
    }) << true;
    QTest::newRow("conference shown") << Way([](ModuleWindowManager &m) {
        m.ShowConferenceDialog(true);
        return static_cast<QTaveloDialog *>(g_pConfModuleWindow);
    }) << true;
    QTest::newRow("channels shown") << Way([](ModuleWindowManager &m) {
        m.ShowChannelsDialog(true);
        return static_cast<QTaveloDialog *>(g_pChannelsModuleWindow);
    }) << true;
    QTest::newRow("group chat shown") << Way([](ModuleWindowManager &m) {
        m.ShowMUCDialog(true);
        return static_cast<QTaveloDialog *>(g_pMUCModuleDialog);
    }) << true;
    QTest::newRow("parking shown") << Way([](ModuleWindowManager &m) {
        m.ShowParkingDialog(true);
        return static_cast<QTaveloDialog *>(g_pParkingDialog);
    }) << true;
    QTest::newRow("dialler shown") << Way([](ModuleWindowManager &m) {
        m.ShowPersonalDialerDialog(true);
        return static_cast<QTaveloDialog *>(g_pPersonalDialer);
    }) << true;
    // Even a request to hide has to make the window first, but must not put it on screen.
    QTest::newRow("phone window hidden") << Way([](ModuleWindowManager &m) {
        m.ShowPhoneDialog(false);
        return static_cast<QTaveloDialog *>(g_pPhoneDialog);
    }) << false;
    QTest::newRow("phone window asked for") << Way([](ModuleWindowManager &m) {
        return static_cast<QTaveloDialog *>(m.phoneDialog());
    }) << false;
    QTest::newRow("parking asked for") << Way([](ModuleWindowManager &m) {
        return static_cast<QTaveloDialog *>(m.parkingDialog());
    }) << false;
    // A call needs none of the module windows itself, yet it makes them. The dialler is returned
    // as a sample, and it stays hidden.
    QTest::newRow("a call") << Way([](ModuleWindowManager &m) {
        m.addCall(QStringLiteral("call-1"));
        return static_cast<QTaveloDialog *>(g_pPersonalDialer);
    }) << false;
}

void TestModuleWindowManager::windowsLeftForLaterAreMadeWhenFirstNeeded()
{
    QFETCH(ModuleWay, way);
    QFETCH(bool, shown);
    // Destroyed before the new one is made. In a plain assignment the new manager would be built
    // while the old one and its windows were still alive.
    m_manager.reset();
    QVERIFY(!g_pPhoneDialog);
    m_manager = std::make_unique<ModuleWindowManager>(m_main.get(), ModuleWindowManager::Windows::Later);
    // Reads the globals anew at each call, so the same function serves before, after and for the
    // repeated request.
    const auto made = [] {
        return QList<QTaveloDialog *>{g_pPhoneDialog,   g_pConfModuleWindow, g_pChannelsModuleWindow,
                                      g_pMUCModuleDialog, g_pParkingDialog,  g_pPersonalDialer};
    };
    for (QTaveloDialog *window : made())
        QVERIFY(!window);

    QTaveloDialog *window = way(*m_manager);
    // All of them are made at once, each published in its pointer and
    // owned by the manager, the main window their parent.
    QVERIFY(window);
    QCOMPARE(window->isVisible(), shown);
    QCOMPARE(window->parentWidget(), m_main.get());
    const QList<QTaveloDialog *> windows = made();
    for (QTaveloDialog *each : windows)
        QVERIFY(each);
    QCOMPARE(m_manager->phoneDialog(), g_pPhoneDialog);
    QCOMPARE(m_manager->personalDialer(), g_pPersonalDialer);
    // Making all six windows must not list them all; just the one asked for counts as visible.
    if (shown)
        QCOMPARE(m_manager->GetVisibleModuleDialogs(), QList<QTaveloDialog *>{window});
    // Asked again, nothing new is made.
    way(*m_manager);
    // The same pointers in the same order prove that no window was replaced.
    QCOMPARE(made(), windows);
    // Also shows that the earlier manager's phone window is gone, as it had the same parent.
    QCOMPARE(m_main->findChildren<PhoneDialog *>().size(), 1);
}

void TestModuleWindowManager::windowsLeftForLaterAreMadeOneByOne()
{
    m_manager.reset();
    m_manager = std::make_unique<ModuleWindowManager>(m_main.get(), ModuleWindowManager::Windows::Later);
    // Makes one window per call and returns true when it made one, starting with the phone window.
    QVERIFY(m_manager->BuildNextWindow());
    QVERIFY(g_pPhoneDialog);
    QVERIFY(!g_pConfModuleWindow);
    // Starts at 1 for the call above. The loop adds five, and the last call, which returns false,
    // is not counted.
    int steps = 1;
    while (m_manager->BuildNextWindow())
        ++steps;
    QCOMPARE(steps, 6);
    QVERIFY(g_pPersonalDialer);
    // Asking again after the end is harmless and still returns false.
    QVERIFY(!m_manager->BuildNextWindow());
    // A window the program made itself is used, not made twice.
    m_manager.reset();
    QVERIFY(!g_pParkingDialog);
    // Made while no manager exists, so the next manager meets a window that is already there.
    auto *own = new ParkingDialog(m_main.get());
    m_manager = std::make_unique<ModuleWindowManager>(m_main.get(), ModuleWindowManager::Windows::Later);
    QCOMPARE(m_manager->parkingDialog(), own);
    QCOMPARE(m_main->findChildren<ParkingDialog *>().size(), 1);
    // The manager goes first and leaves this window alone, because it didn't make it. Deleting it
    // is therefore up to the test.
    m_manager.reset();
    delete own;
}

TAVELO_TEST_MAIN(TestModuleWindowManager)
#include "tst_modulewindowmanager.moc"
