// The small conference dialogs of a client logged in to the PBX simulator:
// the room chooser (rooms by number as text, occupied ones marked, the
// phone's device), the invitee dialog (a number is required; a directory
// extension names its user), and the add-users dialog over a directory of
// 10,000 colleagues online in chat (search by name or number, the selection
// kept across searches, the row the user was on kept).

#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/modules/addusersdialog.h"
#include "ui/modules/meetmeinvitedialog.h"
#include "ui/modules/selectconferencedialog.h"

// Qt
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTreeWidget>

using testkit::PbxSimulator;

class TestConferenceChoosers final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void roomChooserListsTheStaticRooms();
    void inviteeDialog_data();
    void inviteeDialog();
    void addUsersInALargeDirectory();

private:
    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
};

void TestConferenceChoosers::initTestCase()
{
    QVERIFY(m_sim.Start());
    m_sim.SetReply(QStringLiteral("cmd_meetme_list"),
                   {{QStringLiteral("conferences"), QVariantList{QVariantMap{{"number", "200"}, {"name", "Small room"}},
                                                                 QVariantMap{{"number", "1000"}, {"name", "Hall"}}}}});
}

void TestConferenceChoosers::cleanup()
{
    m_rig.reset();
}

void TestConferenceChoosers::roomChooserListsTheStaticRooms()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    QVERIFY(m_rig->LogIn(m_sim));
    // Someone in room 200, and a running instant conference, which is not offered.
    m_sim.PushEvent({{"event", "event_conf_started"}, {"uid", "r-200"}, {"number", "200"}, {"dynamic_conf", 0},
                     {"name", "Small room"}});
    m_sim.PushEvent({{"event", "event_conf_join"}, {"uid", "r-200"}, {"num", "102"}, {"name", "Bob Example"},
                     {"participant_uid", "p-1"}});
    m_sim.PushEvent({{"event", "event_conf_started"}, {"uid", "d-1"}, {"number", "9100"}, {"dynamic_conf", 1},
                     {"name", "Conference Call"}});
    QTRY_VERIFY(m_rig->fx->server->findAstConfByNumber(QStringLiteral("9100")));

    SelectConferenceDialog dialog;
    auto *rooms = dialog.findChild<QComboBox *>(QStringLiteral("cboConference"));
    QStringList texts;
    for (int i = 0; i < rooms->count(); ++i)
        texts << rooms->itemText(i) + QLatin1Char('=') + rooms->itemData(i).toString();
    // By number as text: 1000 before 200.
    QCOMPARE(texts, (QStringList{"Instant conference=", "Hall (1000)=1000", "Small room (200) - occupied=200"}));
    QVERIFY(!rooms->itemIcon(2).isNull());
    // Confirmed at once: an instant conference on the phone's current device.
    QCOMPARE(dialog.GetConfNumber(), QString());
    QCOMPARE(dialog.getDeviceID(), m_rig->fx->phone->m_defaultDevice);
    // An occupied room can be chosen like any other.
    rooms->setCurrentIndex(2);
    QCOMPARE(dialog.GetConfNumber(), QStringLiteral("200"));
}

void TestConferenceChoosers::inviteeDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("external");
    QTest::newRow("nothing typed: refused") << "" << false << "" << false;
    QTest::newRow("blanks pass the check") << "   " << true << "   " << true;
    QTest::newRow("a colleague's extension") << "102" << true << "Bob Example" << false;
    QTest::newRow("an outside number") << "5550100" << true << "5550100" << true;
}

void TestConferenceChoosers::inviteeDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(bool, external);
    if (!m_rig) {
        m_rig = std::make_unique<callwindowtest::Rig>();
        QVERIFY(m_rig->LogIn(m_sim));
    }
    MeetmeInviteDialog dialog;
    QVERIFY(dialog.findChild<QLineEdit *>(QStringLiteral("txtName"))->isHidden());
    auto *number = dialog.findChild<QLineEdit *>(QStringLiteral("txtNumber"));
    number->setText(typed);
    // The dialog has an OK button of its own: its message box is answered by type.
    QStringList boxes;
    testkit::OnNextModal<QMessageBox>([&boxes](QMessageBox *box) {
        boxes << box->text();
        box->accept();
    });
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    QTimer::singleShot(1500, &dialog, [&dialog] { dialog.reject(); });
    const int result = dialog.exec();
    QCOMPARE(result == QDialog::Accepted, accepted);
    QCOMPARE(boxes, accepted ? QStringList() : QStringList{"Please enter a phone number."});
    if (accepted) {
        // Nothing was asked: the armed watcher goes with a box of its own.
        QTimer::singleShot(0, [] { MsgBoxInformation(QStringLiteral("done")); });
        QTRY_COMPARE(boxes, QStringList{"done"});
    }
    if (!accepted)
        return;
    QString gotNumber;
    QString gotName;
    bool gotExternal = !external;
    dialog.GetInputFields(gotNumber, gotName, gotExternal);
    QCOMPARE(gotNumber, typed);
    QCOMPARE(gotName, name.trimmed().isEmpty() ? typed : name);
    QCOMPARE(gotExternal, external);
    // A dialog run again keeps what was typed.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); });
    dialog.exec();
    QCOMPARE(number->text(), typed);
}

void TestConferenceChoosers::addUsersInALargeDirectory()
{
    const QString company = testkit::TestEnvironment::NewFolder(QStringLiteral("big")) + QStringLiteral("/company.json");
    QProcess generator;
    generator.start(testkit::TestEnvironment::BuiltProgram(QStringLiteral("tools/pbxsim/pbxsim")),
                    {QStringLiteral("--generate-company"), QStringLiteral("10000"), QStringLiteral("--out"), company});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitCode(), 0);
    PbxSimulator big;
    QVERIFY(big.Start(company));
    m_rig = std::make_unique<callwindowtest::Rig>();
    big.ConfigureClient();
    SetProfileSettingsValue(QStringLiteral("presence"), 5);
    m_rig->fx->server->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("demo@tavelo.test"), QStringLiteral("demo"),
                               QString());
    QVERIFY(testkit::SipPeer::WaitFor([this] { return m_rig->fx->mainWindow->IsLoggedIn(); }, 120000));
    // Everybody online in chat.
    const QList<User *> users = m_rig->fx->server->GetUsers();
    QVERIFY(users.size() > 9000);
    for (User *user : users)
        user->SetJabberPresence(0, QString(), QStringLiteral("Tavelo"));

    AddUsersDialog dialog({users.at(1)->GetExtension()});
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("txtSearch"));
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("tree"));
    auto *line = dialog.findChild<QLabel *>(QStringLiteral("lblSelectedUsers"));
    // Everybody but the user and the excluded colleague.
    QCOMPARE(tree->topLevelItemCount(), users.size() - 2);

    // One keystroke over the whole directory narrows the list.
    QTest::keyClick(search, Qt::Key_A);
    QVERIFY(tree->topLevelItemCount() > 0 && tree->topLevelItemCount() < users.size() - 2);

    // Check two people in order; the selection survives searches that hide them.
    const QString first = tree->topLevelItem(0)->data(0, Qt::UserRole).toString();
    const QString second = tree->topLevelItem(1)->data(0, Qt::UserRole).toString();
    tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QCOMPARE(dialog.getSelectedUsers(), (QStringList{second, first}));
    QCOMPARE(line->text(), QStringLiteral("Selected users: %1, %2")
                               .arg(m_rig->fx->server->GetName(second), m_rig->fx->server->GetName(first)));
    tree->setCurrentItem(tree->topLevelItem(1));
    search->setText(QStringLiteral("no such person"));
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(dialog.getSelectedUsers().size(), 2);
    // By number: the extension finds the colleague whatever the name says.
    const auto row = [tree](const QString &extension) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == extension)
                return tree->topLevelItem(i);
        }
        return nullptr;
    };
    search->setText(second.chopped(1));
    QTreeWidgetItem *found = row(second);
    QVERIFY(found);
    QCOMPARE(found->checkState(0), Qt::Checked);
    // The row the user was on stays current while the typing narrows the
    // search and it still offers that row, and when the search is cleared.
    tree->setCurrentItem(found);
    QTest::keyClicks(search, second.right(1));
    QCOMPARE(search->text(), second);
    QVERIFY(row(second));
    QVERIFY(tree->currentItem());
    QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), second);
    QCOMPARE(tree->currentItem()->checkState(0), Qt::Checked);
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(tree->topLevelItemCount(), users.size() - 2);
    QVERIFY(tree->currentItem());
    QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), second);
    m_rig->fx->mainWindow->LogOut(true);
}

TAVELO_TEST_MAIN(TestConferenceChoosers)
#include "tst_conferencechoosers.moc"
