// The module organiser as the user meets it: opened from the main window's
// View menu over the program's module bar, the icons rearranged by drops on
// the two lists, and OK storing "pref_modules", after which the contacts
// page's bar shows the new order. Cancel and Reset to Default store nothing
// of their own.

#include "core/base/modulebarmanager.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/loginfixture.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/contacts/contactsviewform.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/modulesdialog.h"

// Qt
#include <QAction>
#include <QDragMoveEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

// std
#include <memory>

namespace {

using Module = ModuleBarManager::Module;

// The standard user's modules without a camera address, in the bar's default order.
const QList<int> kDefault{ModuleBarManager::ModulePhone,     ModuleBarManager::ModuleConference,
                          ModuleBarManager::ModuleVoicemail, ModuleBarManager::ModuleGroupChat,
                          ModuleBarManager::ModuleSelfCare,  ModuleBarManager::ModuleSendFax,
                          ModuleBarManager::ModuleCallParking, ModuleBarManager::ModuleMyDialer};

// Reads the module ids in row order, so a comparison with the result checks the order of the icons
// as well as which ones are in the list.
QList<int> Ids(const QListWidget *list)
{
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(ModulesDialog::kIdRole).toInt();
    return ids;
}

/// Drops an item of one list at a point of a list's viewport, as a drag of
/// the item would; whether the target took the drop.
bool DropItem(QListWidget *from, int row, QListWidget *to, const QPoint &at)
{
    // The mime data comes from the source list's own model, so the target gets the same payload as
    // from a mouse drag. The caller owns it, and the events hold only a plain pointer, so it has
    // to live until the last of them is delivered.
    const QModelIndex index = from->model()->index(row, 0);
    std::unique_ptr<QMimeData> mime(from->model()->mimeData({index}));
    QWidget *viewport = to->viewport();
    // Enter, move and drop go to the viewport, where item views receive their drag events, all at
    // the same point. No QDrag runs, so nothing blocks waiting for a mouse release.
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand so that the returned value is true only if a handler accepted the drop.
    drop.setAccepted(false);
    QApplication::sendEvent(viewport, &drop);
    // The re-ordering runs once the drop has been handled.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// The rectangle is in viewport coordinates, which is what DropItem() expects for its point.
QPoint Centre(const QListWidget *list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

} // namespace

// Each test runs on a fresh module bar manager and a fresh logged-in main window. Some tests open
// the organiser directly, others through the menu action; both ways work on the same settings, so
// the outcome is read from "pref_modules" and from the labels of the bar.
class TestModulesDialog final : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { modulestest::FreeDragManager(); }
    // Qt Test calls init() and cleanup() around every data row too, so no row sees the order
    // another one stored.
    void init();
    void cleanup();

    void dropsRearrangeTheLists_data();
    void dropsRearrangeTheLists();
    void okStoresTheOrderAndTheBarFollows();
    void cancelAndDefaultStoreNothingOfTheirOwn_data();
    void cancelAndDefaultStoreNothingOfTheirOwn();

private:
    QStringList BarTexts() const;

    // Declared before the fixture, so that it is also destroyed after it if cleanup() has not run.
    std::unique_ptr<ModuleBarManager> m_modules;
    std::unique_ptr<logintest::LoginFixture> m_fx;
};

void TestModulesDialog::init()
{
    // Comes first: an order left in "pref_modules" by an earlier test would otherwise change the
    // starting order checked below.
    testkit::TestEnvironment::ClearSettings();
    // Built before the windows, as at start-up.
    m_modules = std::make_unique<ModuleBarManager>();
    // Every feature query is answered with no, and the list is computed again below, so the tests
    // start from kDefault.
    m_modules->SetFeatureQuery([](int) { return false; });
    m_fx = std::make_unique<logintest::LoginFixture>();
    m_modules->updateModules();
    QCOMPARE(m_modules->getModules(), kDefault);
}

void TestModulesDialog::cleanup()
{
    // The reverse of init(): the windows go before the manager they were built after.
    m_fx.reset();
    m_modules.reset();
}

// Takes the texts from the labels on the contacts page, not from the manager, so a bar that was
// not rebuilt is noticed.
QStringList TestModulesDialog::BarTexts() const
{
    const ContactsViewForm &bar = m_fx->mainWindow->contactsView()->form();
    QStringList texts;
    for (int slot = 0; slot < ModuleBarManager::kBarSlots; ++slot)
        texts << bar.lblModuleText[slot]->text();
    return texts;
}

void TestModulesDialog::dropsRearrangeTheLists_data()
{
    // The gesture is a key that the test compares literally; a row with an unknown key would make
    // no drop at all, as the empty one does on purpose.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("preferred");
    QTest::addColumn<QList<int>>("others");
    using M = ModuleBarManager;
    QTest::newRow("none: the first six, then the rest")
        << "" << QList<int>{M::ModulePhone, M::ModuleConference, M::ModuleVoicemail, M::ModuleGroupChat,
                            M::ModuleSelfCare, M::ModuleSendFax}
        << QList<int>{M::ModuleCallParking, M::ModuleMyDialer};
    // "Seventh" is row 0 of the other list. Call Parking takes the third place and Voicemail takes
    // the place Call Parking left, ahead of My Dialer.
    QTest::newRow("the seventh onto the third replaces it")
        << "seventh onto third"
        << QList<int>{M::ModulePhone, M::ModuleConference, M::ModuleCallParking, M::ModuleGroupChat,
                      M::ModuleSelfCare, M::ModuleSendFax}
        << QList<int>{M::ModuleVoicemail, M::ModuleMyDialer};
    // Conference and Group Chat swap; Voicemail between them stays third, which tells a swap from
    // a move that shifts the icons between.
    QTest::newRow("the second onto the fourth: they change places")
        << "second onto fourth"
        << QList<int>{M::ModulePhone, M::ModuleGroupChat, M::ModuleVoicemail, M::ModuleConference,
                      M::ModuleSelfCare, M::ModuleSendFax}
        << QList<int>{M::ModuleCallParking, M::ModuleMyDialer};
    // Phone keeps the first place, so Call Parking becomes second, the icons behind it move one
    // place on, and Send Fax drops to the head of the other list.
    QTest::newRow("onto Phone: inserted beside it, the sixth pushed out")
        << "seventh onto phone"
        << QList<int>{M::ModulePhone, M::ModuleCallParking, M::ModuleConference, M::ModuleVoicemail,
                      M::ModuleGroupChat, M::ModuleSelfCare}
        << QList<int>{M::ModuleSendFax, M::ModuleMyDialer};
    QTest::newRow("a bar icon onto the other list: nothing")
        << "second onto others"
        << QList<int>{M::ModulePhone, M::ModuleConference, M::ModuleVoicemail, M::ModuleGroupChat,
                      M::ModuleSelfCare, M::ModuleSendFax}
        << QList<int>{M::ModuleCallParking, M::ModuleMyDialer};
}

void TestModulesDialog::dropsRearrangeTheLists()
{
    QFETCH(QString, gesture);
    QFETCH(QList<int>, preferred);
    QFETCH(QList<int>, others);
    ModulesDialog dialog;
    dialog.show();
    // The drop points are taken from item rectangles, so the dialog is on the screen before any
    // are computed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *bar = dialog.preferredList();
    QListWidget *rest = dialog.otherList();
    // Phone can be neither dragged nor dropped on; the others take drops.
    QVERIFY(!(bar->item(0)->flags() & (Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled)));
    QVERIFY(bar->item(1)->flags() & Qt::ItemIsDropEnabled);

    if (gesture == QLatin1String("seventh onto third")) {
        QVERIFY(DropItem(rest, 0, bar, Centre(bar, 2)));
    } else if (gesture == QLatin1String("second onto fourth")) {
        // The dragged icon is the selected one.
        bar->setCurrentRow(1);
        QVERIFY(DropItem(bar, 1, bar, Centre(bar, 3)));
    } else if (gesture == QLatin1String("seventh onto phone")) {
        QVERIFY(DropItem(rest, 0, bar, Centre(bar, 0)));
    } else if (gesture == QLatin1String("second onto others")) {
        // Here the drop must be refused, and the lists are still compared below to show that
        // nothing moved.
        QVERIFY(!DropItem(bar, 1, rest, Centre(rest, 0)));
    }
    // Waits for the re-ordering to settle; the checks after it can then compare at once.
    QTRY_COMPARE(Ids(bar), preferred);
    QCOMPARE(Ids(rest), others);
    // The dialog's own order must agree with what the list shows.
    QCOMPARE(dialog.WorkingOrder().mid(0, 6), preferred);
    // The label has to travel with the id. The third place gets another module in two of the
    // gestures: Call Parking or Conference.
    QCOMPARE(bar->item(2)->text(), m_modules->moduleName(preferred.at(2)));
    // Nothing is stored before OK.
    QVERIFY(!GetSettingsValue(QStringLiteral("pref_modules")).isValid());
}

void TestModulesDialog::okStoresTheOrderAndTheBarFollows()
{
    QCOMPARE(BarTexts().value(2), QStringLiteral("Voicemail"));
    bool seen = false;
    // Registered before the action is triggered, because the handler has to work the dialog while
    // it is open.
    testkit::OnNextModal<ModulesDialog>([&](ModulesDialog *dialog) {
        seen = true;
        QListWidget *bar = dialog->preferredList();
        DropItem(dialog->otherList(), 0, bar, Centre(bar, 2));
        testkit::SaveScreenshot(dialog, QStringLiteral("modules-dialog"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("BtnOK")), Qt::LeftButton);
    });
    m_fx->mainWindow->form().actionOrganizeModuleIcons->trigger();
    // Without this check, a menu action that opened no dialog would show up only as a puzzling
    // difference in the stored order.
    QVERIFY(seen);

    const QVariantList stored = GetSettingsValue(QStringLiteral("pref_modules")).toList();
    QCOMPARE(stored, (QVariantList{ModuleBarManager::ModulePhone, ModuleBarManager::ModuleConference,
                                   ModuleBarManager::ModuleCallParking, ModuleBarManager::ModuleGroupChat,
                                   ModuleBarManager::ModuleSelfCare, ModuleBarManager::ModuleSendFax}));
    // The bar was rebuilt from the stored order; Voicemail went to the menu.
    QCOMPARE(BarTexts(), (QStringList{"Phone", "Conference", "Call Parking", "Group Chat", "Self Care", "Send Fax"}));
    // The displaced Voicemail comes before My Dialer, the same order as in the dialog's other
    // list.
    QCOMPARE(m_modules->overflowModules(),
             (QList<int>{ModuleBarManager::ModuleVoicemail, ModuleBarManager::ModuleMyDialer}));
}

void TestModulesDialog::cancelAndDefaultStoreNothingOfTheirOwn_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stored");
    QTest::newRow("default, then cancel") << "BtnCancel" << false;
    QTest::newRow("default, then OK: the first six of the default order") << "BtnOK" << true;
}

void TestModulesDialog::cancelAndDefaultStoreNothingOfTheirOwn()
{
    QFETCH(QString, button);
    QFETCH(bool, stored);
    // A stored order of fewer than six modules.
    SetSettingsValue(QStringLiteral("pref_modules"),
                     QVariantList{ModuleBarManager::ModuleMyDialer, ModuleBarManager::ModuleSendFax});
    // init() computed the bar from empty settings, so the order just stored takes effect only with
    // another update.
    m_modules->updateModules();
    // Phone is not in the stored list and still holds the first slot, so the first stored module
    // appears in the second.
    QCOMPARE(BarTexts().value(1), QStringLiteral("My Dialer"));

    ModulesDialog dialog;
    QCOMPARE(Ids(dialog.preferredList()).mid(0, 3),
             (QList<int>{ModuleBarManager::ModulePhone, ModuleBarManager::ModuleMyDialer,
                         ModuleBarManager::ModuleSendFax}));
    // Default changes both lists in the dialog; whether that reaches the settings depends on the
    // button clicked next.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("BtnDefault")), Qt::LeftButton);
    QCOMPARE(Ids(dialog.preferredList()), kDefault.mid(0, 6));
    QCOMPARE(Ids(dialog.otherList()), kDefault.mid(6));
    QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton);

    // After Cancel the two-entry list must be unchanged, neither filled up to six nor given Phone.
    // After OK the ids are compared as plain numbers, so renumbering the enum, which would change
    // the meaning of stored settings, fails here.
    const QVariantList expected =
        stored ? QVariantList{0, 1, 2, 5, 8, 9}
               : QVariantList{ModuleBarManager::ModuleMyDialer, ModuleBarManager::ModuleSendFax};
    QCOMPARE(GetSettingsValue(QStringLiteral("pref_modules")).toList(), expected);
    QCOMPARE(BarTexts().value(1), stored ? QStringLiteral("Conference") : QStringLiteral("My Dialer"));
}

TAVELO_TEST_MAIN(TestModulesDialog)
#include "tst_modulesdialog.moc"
