// The Preferences window's Contacts, Alerts, Chat, Profiles, Advanced and
// Modules pages: what each loads from the settings store, what OK writes
// back, and what they leave alone while logged out.

#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/memorysecretstore.h"
#include "core/base/msgbox.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/contactstore.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/preferences/alertspage.h"
#include "ui/preferences/callpopuptab.h"
#include "ui/preferences/advancedpage.h"
#include "ui/preferences/chatpage.h"
#include "ui/preferences/contactspage.h"
#include "ui/preferences/modulespage.h"
#include "ui/mainwindow/profiledialog.h"
#include "ui/preferences/profilespage.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTabWidget>
#include <QTreeWidget>

#include <memory>

namespace {

// Finds a descendant by both type and object name. The tests use the result directly, so the
// warning is what names the widget when one has been renamed or has changed its class.
template <typename T>
T *Child(QWidget *page, const char *name)
{
    T *child = page->findChild<T *>(QLatin1String(name));
    if (!child)
        qWarning("no %s", name);
    return child;
}

// A key that was not written gives an invalid QVariant, which lets the tests tell "not stored"
// from a stored 0 or an empty string.
QVariant Stored(const char *key)
{
    return GetSettingsValue(QLatin1String(key));
}

} // namespace

// The pages are built directly, without the Preferences dialog and without a server. SetLoggedIn
// stands in for the session, and the tests call the pages' save methods themselves where a user
// would press OK.
class TestPreferencesPages final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contactsDefaultsAndRoundTrip();
    void contactsGoogleAccount_data();
    void contactsGoogleAccount();
    void alertsFirstStartAndSounds();
    void alertsStoredFileThatIsGone();
    void alertsSoundRowShowsTheFileName();
    void chatAutoAway_data();
    void chatAutoAway();
    void chatHistoryQuestion_data();
    void chatHistoryQuestion();
    void chatDownloadFolderStoredEvenUntouched();
    void profilesListAndRemoval();
    void profilesAddEditAndTheOneInUse();
    void profilesModeOnlyWhileLoggedOut_data();
    void profilesModeOnlyWhileLoggedOut();
    void advancedProxyAndPort();
    void callPopupFlagsNeedATarget_data();
    void callPopupFlagsNeedATarget();
    void callPopupModeIsStoredAtOnce();
    void callPopupLockedWhileLoggedOut();
    void skypeTabShowsOnlyItsNote();

private:
    // Installed in SecretStore as a raw pointer, so it must stay alive until cleanup() has unset
    // the instance.
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<ContactManager> m_contacts;
};

// Runs before each data row as well. The card file, the folder setting and the empty contact rows
// are all in place before the ContactManager is created, and init() of the manager is not expected
// to import the card by itself: contactsGoogleAccount relies on it still waiting.
void TestPreferencesPages::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_secrets = std::make_unique<MemorySecretStore>();
    SecretStore::setInstance(m_secrets.get());
    SetLoggedIn(false);
    // The contact store, with one card waiting in the address book for the next synchronisation.
    const QString book = testkit::TestEnvironment::NewFolder(QStringLiteral("book"));
    SetSettingsValue(QStringLiteral("address_book_folder"), book);
    QFile card(book + QStringLiteral("/carla.vcf"));
    QVERIFY(card.open(QIODevice::WriteOnly));
    // The line ends are CRLF, as the vCard format asks for. The FN value, "Carla Card", is the
    // name that contactsGoogleAccount searches for.
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carla Card\r\nN:Card;Carla;;;\r\nTEL;TYPE=WORK:5550199\r\nEND:VCARD\r\n");
    // Closing writes the buffered data out, so a synchronisation reads the complete card.
    card.close();
    // Drops rows left by an earlier test, so finding "Carla Card" can only mean that this test's
    // own synchronisation brought it in.
    testkit::ClearContactRows();
    m_contacts = std::make_unique<ContactManager>();
    m_contacts->init();
}

// Undoes the global state that tests change: the manager pointer, the login flag, the edition and
// the secret store. The manager may be null here when init() failed before creating it.
void TestPreferencesPages::cleanup()
{
    if (m_contacts) {
        // Stopping is followed by a wait with a running event loop, so that no synchronisation is
        // at work when the manager is destroyed.
        m_contacts->StopSyncing();
        QTRY_VERIFY(!m_contacts->IsSyncing());
    }
    m_contacts.reset();
    // The manager object is gone by now, so the global pointer must not keep its address.
    g_pContactManager = nullptr;
    SetLoggedIn(false);
    // The profile tests switch to EditionAgent, and the edition is a global that clearing the
    // settings does not touch.
    gEdition = EditionOffice;
    SecretStore::setInstance(nullptr);
    m_secrets.reset();
}

// Goes through three states: a page on an empty store, the values that its save methods leave
// behind, and a second page that loads those values. The inner block destroys the first page
// before the store is examined.
void TestPreferencesPages::contactsDefaultsAndRoundTrip()
{
    {
        ContactsPage page;
        QCOMPARE(Child<QComboBox>(&page, "cboOnlineUsers")->currentIndex(), 1);
        QVERIFY(Child<QCheckBox>(&page, "chkOnlineUsersOnly")->isChecked());
        QCOMPARE(Child<QComboBox>(&page, "cboDoubleClickAction")->currentIndex(), 0);
        QVERIFY(Child<QCheckBox>(&page, "chkSyncContacts")->isChecked());
        QVERIFY(!Child<QCheckBox>(&page, "chkGoogleEnabled")->isChecked());
        QVERIFY(!Child<QLineEdit>(&page, "txtGoogleEmail")->isEnabled());
        QCOMPARE(page.tabs()->count(), 2);
        QCOMPARE(page.tabs()->currentWidget()->objectName(), QStringLiteral("tab_5"));
        // Just two controls are changed. They come back below as 1 for the combo box index and 0
        // for the cleared daily synchronisation; the other saved values are what the page loaded.
        Child<QComboBox>(&page, "cboDoubleClickAction")->setCurrentIndex(1);
        Child<QCheckBox>(&page, "chkSyncContacts")->setChecked(false);
        page.SaveDefaultActionAndDailySync();
        page.SaveOnlineUsersCondition();
        page.SaveGridView();
        page.SaveHideTrunks();
    }
    QCOMPARE(Stored("default_doubleclick_action").toInt(), 1);
    QCOMPARE(Stored("sync_contacts_daily_2").toInt(), 0);
    // An unchanged condition is not written; the hidden boxes write what they loaded.
    QVERIFY(!Stored("online_users_condition").isValid());
    QCOMPARE(Stored("grid_view3").toInt(), 0);
    QCOMPARE(Stored("grid_view_show_names").toInt(), 1);
    QCOMPARE(Stored("hide_trunks").toInt(), 0);

    // Only exactly 1 shows "only online"; a changed condition is written.
    SetSettingsValue(QStringLiteral("show_only_online_users"), 2);
    ContactsPage again;
    QVERIFY(!Child<QCheckBox>(&again, "chkOnlineUsersOnly")->isChecked());
    // The index 1 saved by the first page is loaded here, which completes the round trip.
    QCOMPARE(Child<QComboBox>(&again, "cboDoubleClickAction")->currentIndex(), 1);
    Child<QComboBox>(&again, "cboOnlineUsers")->setCurrentIndex(3);
    again.SaveOnlineUsersCondition();
    // The first page's condition stayed at its loaded index 1 and was not stored. Index 3 differs
    // from what this page loaded, so it is.
    QCOMPARE(Stored("online_users_condition").toInt(), 3);
    // Without chat the double-click row goes.
    again.SetChatAvailable(false);
    // The page itself is not shown, so isVisible() would be false for any child. isHidden()
    // reports whether the widget itself was hidden, and this is why the tests here use it.
    QVERIFY(Child<QWidget>(&again, "widgetDefaultAction")->isHidden());
}

// The stored columns are the state before the page opens, enable and typed are what the user does,
// email is what must be stored, and refresh tells whether the change must start a synchronisation.
void TestPreferencesPages::contactsGoogleAccount_data()
{
    QTest::addColumn<QString>("storedEmail");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("refresh");
    // Switching off empties the stored address. Going from an address to none counts as a change,
    // so a refresh is due.
    QTest::newRow("switched off") << "ann@example.com" << "" << false << "" << "" << true;
    QTest::newRow("trimmed, same address") << "ann@example.com" << "" << true << "  ann@example.com " << "ann@example.com"
                                           << false;
    // The address is stored with its new spelling, yet no refresh follows: the comparison of old
    // and new ignores case, while the stored text does not.
    QTest::newRow("case only") << "ann@example.com" << "" << true << "Ann@Example.com" << "Ann@Example.com" << false;
    QTest::newRow("another address") << "ann@example.com" << "" << true << "bob@example.com" << "bob@example.com"
                                     << true;
    // A password left from an earlier account without an address: cleared, and the store refreshed.
    QTest::newRow("password without address") << "" << "secret" << false << "" << "" << true;
}

// The account is stored before the page is built, because a change is judged against what the page
// found on opening. The address is saved first and the check for a change comes after it, as the
// row's outcome is read from both.
void TestPreferencesPages::contactsGoogleAccount()
{
    QFETCH(QString, storedEmail);
    QFETCH(QString, storedPassword);
    QFETCH(bool, enable);
    QFETCH(QString, typed);
    QFETCH(QString, email);
    QFETCH(bool, refresh);
    SetSettingsValue(QStringLiteral("google_email"), storedEmail);
    StoreLoginSecret(QString(), QStringLiteral("google_password"), storedPassword);
    // Above the upper limit on purpose: the page must bring 9000 down to 7200 and store that,
    // although nobody touches the field.
    SetSettingsValue(QStringLiteral("google_refresh"), 9000);
    ContactsPage page;
    auto *enabled = Child<QCheckBox>(&page, "chkGoogleEnabled");
    // The check box has no state of its own here: it is on when an address is stored and off when
    // there is none.
    QCOMPARE(enabled->isChecked(), !storedEmail.isEmpty());
    enabled->setChecked(enable);
    QCOMPARE(Child<QLineEdit>(&page, "txtGoogleEmail")->isEnabled(), enable);
    // With the box off, the address field keeps its loaded text. SaveGoogleAccount must still
    // store an empty address, so the text alone does not decide.
    if (enable)
        Child<QLineEdit>(&page, "txtGoogleEmail")->setText(typed);
    page.SaveGoogleAccount();
    QCOMPARE(Stored("google_email").toString(), email);
    // Out of range, brought in range; the password never reaches the settings.
    QCOMPARE(Stored("google_refresh").toInt(), 7200);
    QVERIFY(!Stored("google_password").isValid());
    QCOMPARE(Stored("google_save_password").toInt(), 1);
    // A change refreshes the contact store: the card waiting in the address book arrives.
    page.CheckGoogleAccountChange(false);
    if (refresh)
        QTRY_VERIFY_WITH_TIMEOUT(m_contacts->FindContact(QStringLiteral("Carla Card")), 10000);
    else {
        // That nothing happens cannot be waited for, so a synchronisation started by mistake gets
        // half a second to show itself.
        QTest::qWait(500);
        QVERIFY(!m_contacts->IsSyncing() && !m_contacts->FindContact(QStringLiteral("Carla Card")));
    }
    // The password survives only with the account switched on. In the last row the stored "secret"
    // must be gone, since the box is off.
    QCOMPARE(ReadLoginSecret(QString(), QStringLiteral("google_password")), enable ? storedPassword : QString());
}

// The first half shows an empty store: which boxes start checked, which do not, and that both
// sound rows display a file although they are off. The second page shows that the state of a row's
// check box is taken from the stored path.
void TestPreferencesPages::alertsFirstStartAndSounds()
{
    {
        AlertsPage page;
        // The name is passed on as the failure message, since the line number alone would not tell
        // which box of the loop failed.
        for (const char *name : {"chkNotifyIncomingCall", "chkNotifyOnline", "chkNotifyNewMessage",
                                 "chkNotifyCallFinished"})
            QVERIFY2(Child<QCheckBox>(&page, name)->isChecked(), name);
        for (const char *name :
             {"chkNotifyNewJoinConf", "chkPlayIMNotificationAlways", "chkUseGrowl", "chkBringToFrontOnInboundCall"})
            QVERIFY2(!Child<QCheckBox>(&page, name)->isChecked(), name);
        QVERIFY(Child<QWidget>(&page, "widgetCallPopupDuration")->isHidden());
        QCOMPARE(Child<QLabel>(&page, "lblNote")->text(), QStringLiteral("Note: double click an item to change sound file."));
        QCOMPARE(page.signInRow()->checkState(0), Qt::Unchecked);
        QCOMPARE(page.signInRow()->text(2), QStringLiteral("online.wav"));
        QCOMPARE(page.messageRow()->text(2), QStringLiteral("message.wav"));
        // The row's text is the bare file name, while the tool tip holds the full path.
        // DefaultSound(true) is the sign-in sound and DefaultSound(false) the message sound.
        QCOMPARE(page.signInRow()->toolTip(2), AlertsPage::DefaultSound(true));
        // The default files are there to play.
        QVERIFY(QFile::exists(AlertsPage::DefaultSound(true)));
        QVERIFY(QFile::exists(AlertsPage::DefaultSound(false)));
        // Checking a row without choosing a file stores the default file.
        page.signInRow()->setCheckState(0, Qt::Checked);
        Child<QCheckBox>(&page, "chkUseGrowl")->setChecked(true);
        page.SaveActivateOnInboundCall();
        page.SaveNotifications();
        page.SaveSounds();
        page.SaveGrowl();
    }
    QCOMPARE(Stored("sound_sign_in").toString(), AlertsPage::DefaultSound(true));
    // The message row stayed unchecked, so an empty string is stored for it, even though the row
    // displays message.wav.
    QCOMPARE(Stored("sound_new_im").toString(), QString());
    QCOMPARE(Stored("notify_incoming_call").toInt(), 1);
    QCOMPARE(Stored("notify_new_join_conf").toInt(), 0);
    QCOMPARE(Stored("use_growl").toInt(), 1);
    QCOMPARE(Stored("activate_app_on_inbound_call").toInt(), 0);

    // Unchecking a row stores nothing, though it still shows its file.
    AlertsPage again;
    // A stored path that is not empty makes the row checked; no separate on/off value is written
    // by the test.
    QCOMPARE(again.signInRow()->checkState(0), Qt::Checked);
    again.signInRow()->setCheckState(0, Qt::Unchecked);
    again.SaveSounds();
    QCOMPARE(Stored("sound_sign_in").toString(), QString());
    // Switching off changes the store but not the row, so the file is still there to be switched
    // on again.
    QCOMPARE(again.signInRow()->text(2), QStringLiteral("online.wav"));
}

// Compares two stored paths in one go: ding.wav exists in the test's folder, while gone.wav is not
// created.
void TestPreferencesPages::alertsStoredFileThatIsGone()
{
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("sounds"));
    const QString own = folder + QStringLiteral("/ding.wav");
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file stays empty. That is enough, because the row depends on the file's existence and
    // not on playable contents.
    file.close();
    SetSettingsValue(QStringLiteral("sound_sign_in"), own);
    SetSettingsValue(QStringLiteral("sound_new_im"), folder + QStringLiteral("/gone.wav"));
    AlertsPage page;
    QCOMPARE(page.signInRow()->text(2), QStringLiteral("ding.wav"));
    // A stored file that is gone shows the default one, still switched on.
    QCOMPARE(page.messageRow()->checkState(0), Qt::Checked);
    QCOMPARE(page.messageRow()->text(2), QStringLiteral("message.wav"));
    page.SaveSounds();
    QCOMPARE(Stored("sound_sign_in").toString(), own);
    // Saving replaces the lost path by the default one, although the user changed nothing. The
    // path that still exists is stored back as it was.
    QCOMPARE(Stored("sound_new_im").toString(), AlertsPage::DefaultSound(false));
}

void TestPreferencesPages::alertsSoundRowShowsTheFileName()
{
    AlertsPage page;
    // A path that ends in a slash has no file name after it, so the text becomes empty while the
    // tool tip takes the whole path.
    page.setSoundTreeRow(page.messageRow(), QStringLiteral("/x/y/"));
    QCOMPARE(page.messageRow()->text(2), QString());
    QCOMPARE(page.messageRow()->toolTip(2), QStringLiteral("/x/y/"));
    // An empty path is ignored: the tool tip set by the previous call is still there afterwards.
    page.setSoundTreeRow(page.messageRow(), QString());
    QCOMPARE(page.messageRow()->toolTip(2), QStringLiteral("/x/y/"));
    // Without a slash the whole string is the file name.
    page.setSoundTreeRow(page.messageRow(), QStringLiteral("plain.wav"));
    QCOMPARE(page.messageRow()->text(2), QStringLiteral("plain.wav"));
    // Double-clicks on the check and play columns open no chooser (a chooser would hang the test).
    page.onDoubleClick(page.messageRow(), 0);
    page.onDoubleClick(page.messageRow(), 3);
}

// The label column pins exact texts: "minutes." keeps its full stop in the rows where the spin box
// shows 10, while 1 gives "minute" and 60 gives "minutes", both without it.
void TestPreferencesPages::chatAutoAway_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("spinEnabled");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("saved");
    // A missing value means switched on with 10 minutes, unlike a stored 0, which means switched
    // off. Both show 10 in the spin box.
    QTest::newRow("missing") << QVariant() << true << 10 << true << "minutes." << "10";
    QTest::newRow("0") << QVariant(0) << false << 10 << false << "minutes." << "0";
    QTest::newRow("\"0\"") << QVariant(QStringLiteral("0")) << false << 10 << false << "minutes." << "0";
    QTest::newRow("1") << QVariant(1) << true << 1 << true << "minute" << "1";
    // Out of range: 90 is shown as 60, and saving then stores the 60 from the spin box.
    QTest::newRow("90") << QVariant(90) << true << 60 << true << "minutes" << "60";
    // Text that is not a number counts as 0, so the box is off and saving replaces "soon" by "0".
    QTest::newRow("text") << QVariant(QStringLiteral("soon")) << false << 10 << false << "minutes." << "0";
}

void TestPreferencesPages::chatAutoAway()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, checked);
    QFETCH(int, minutes);
    QFETCH(bool, spinEnabled);
    QFETCH(QString, label);
    QFETCH(QString, saved);
    // An invalid QVariant stands for "no such key", so nothing is written in that row.
    if (stored.isValid())
        SetSettingsValue(QStringLiteral("auto_away_in"), stored);
    ChatPage page;
    QCOMPARE(Child<QCheckBox>(&page, "chkAutoAway")->isChecked(), checked);
    QCOMPARE(Child<QSpinBox>(&page, "spinBoxAutoAwayMinutes")->value(), minutes);
    QCOMPARE(Child<QSpinBox>(&page, "spinBoxAutoAwayMinutes")->isEnabled(), spinEnabled);
    QCOMPARE(Child<QLabel>(&page, "lblMinute")->text(), label);
    page.SaveAutoAway();
    // Read as a string, because this one value carries both facts: "0" is off and any other number
    // is the minutes.
    QCOMPARE(Stored("auto_away_in").toString(), saved);
}

// The question needs three things at once: a login, history saving that was on, and its being
// switched off now. The other rows each leave one of them out.
void TestPreferencesPages::chatHistoryQuestion_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("savedBefore");
    QTest::addColumn<bool>("saveNow");
    QTest::addColumn<bool>("asked");
    QTest::newRow("switched off while logged in") << true << true << false << true;
    QTest::newRow("switched off while logged out") << false << true << false << false;
    QTest::newRow("already off") << true << false << false << false;
    QTest::newRow("switched on") << true << false << true << false;
}

void TestPreferencesPages::chatHistoryQuestion()
{
    QFETCH(bool, loggedIn);
    QFETCH(bool, savedBefore);
    QFETCH(bool, saveNow);
    QFETCH(bool, asked);
    SetLoggedIn(loggedIn);
    // The page loads its box from this static flag and not from the settings, so the flag must be
    // set before the page is built.
    ChatHistoryDialog::bSaveChatHistory = savedBefore;
    ChatPage page;
    QCOMPARE(Child<QCheckBox>(&page, "chkSaveChatHistory")->isChecked(), savedBefore);
    Child<QCheckBox>(&page, "chkSaveChatHistory")->setChecked(saveNow);
    testkit::MessageBoxDriver boxes;
    // The answer is arranged before saving, because the question is modal and SaveChatHistory
    // would wait in it. "No" refuses the deletion of the conversations only.
    boxes.pressAlways(QStringLiteral("No"));
    page.SaveChatHistory();
    QCOMPARE(boxes.count(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(boxes.texts().first(), QStringLiteral("The chat history saving has been disabled. Do you also want "
                                                       "to delete all chat conversations for all contacts?"));
    // Answering "No" does not bring history saving back: the setting and the static flag both
    // follow the box.
    QCOMPARE(Stored("save_chat_history").toInt(), saveNow ? 1 : 0);
    QCOMPARE(ChatHistoryDialog::bSaveChatHistory, saveNow);
    // The flag outlives the test and is not part of the settings that init() clears, so it is put
    // back by hand.
    ChatHistoryDialog::bSaveChatHistory = true;
}

void TestPreferencesPages::chatDownloadFolderStoredEvenUntouched()
{
    const QString expected = QDir::homePath() + QStringLiteral("/Downloads");
    // Removed first, so that the page itself has to create the folder.
    QDir(expected).removeRecursively();
    {
        ChatPage page;
        // Opening the page made the folder.
        QVERIFY(QDir(expected).exists());
        auto *folder = Child<QComboBox>(&page, "cboSaveFilesFolder");
        // The list holds the current folder and the entry that opens the chooser, with nothing
        // else stored yet.
        QCOMPARE(folder->count(), 2);
        QCOMPARE(folder->itemText(0), QStringLiteral("Downloads"));
        QCOMPARE(folder->itemText(1), QStringLiteral("Other..."));
        // "Other..." never stays selected.
        testkit::OnNextModal<QDialog>([](QDialog *chooser) { chooser->reject(); });
        // Index 1 is "Other...". The chooser that it opens is rejected by the hook armed just
        // before, and the selection must fall back to index 0.
        page.onSaveFilesFolderClicked(1);
        QCOMPARE(folder->currentIndex(), 0);
        // The visible text is the last part of the path alone; the full path is kept in the item's
        // data, and that is what gets stored.
        QCOMPARE(folder->itemData(0).toString(), expected);
        page.SaveDownloadFolder();
        page.SaveSidePanel();
        page.SaveStatusAndSeenMessages();
    }
    QCOMPARE(Stored("download_folder").toString(), expected);
    // Nothing was stored before and no box was touched, so these three ones are the defaults of
    // the page, written out by saving.
    QCOMPARE(Stored("enabled_chat_sidepanel").toInt(), 1);
    QCOMPARE(Stored("show_status_messages_in_chat").toInt(), 1);
    QCOMPARE(Stored("send_seen_messages_in_chat").toInt(), 1);
    // The chat engine takes the stored folder.
    QCOMPARE(JabberClient::GetDownloadFolder(), expected);
}

// Two profiles are stored as settings groups before the page lists them. Removal is then checked
// in each place a profile leaves traces: the list, its settings group, its secret and the name of
// the last login.
void TestPreferencesPages::profilesListAndRemoval()
{
    // Named profiles are for the roles other than the standard user.
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("ann@example.com"), QStringLiteral("profiles/Office"));
    // A server of blanks counts as none, so the row shows "Automatic" where the other profile
    // shows its address.
    SetSettingsValue(QStringLiteral("server"), QStringLiteral("  "), QStringLiteral("profiles/Office"));
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("bob@example.com"), QStringLiteral("profiles/Home"));
    SetSettingsValue(QStringLiteral("server"), QStringLiteral("pbx.example.com"), QStringLiteral("profiles/Home"));
    StoreLoginSecret(QStringLiteral("profiles/Home"), QStringLiteral("login_password"), QStringLiteral("bob-pw"));
    SetSettingsValue(QStringLiteral("LastLoginProfile"), QStringLiteral("Home"));

    ProfilesPage page;
    QTreeWidget *tree = page.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The three columns are joined to one string per row and looked up with contains(), so the
    // test does not depend on the order of the profiles.
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << QStringList{tree->topLevelItem(i)->text(0), tree->topLevelItem(i)->text(1), tree->topLevelItem(i)->text(2)}
                    .join(QLatin1Char('|'));
    QVERIFY2(rows.contains(QStringLiteral("Office|ann@example.com|Automatic")), qPrintable(rows.join(", ")));
    QVERIFY(rows.contains(QStringLiteral("Home|bob@example.com|pbx.example.com")));
    QVERIFY(Child<QCheckBox>(&page, "chkLoginProfiles")->isChecked());
    QVERIFY(Child<QWidget>(&page, "lblLoginMode")->isHidden());

    // Removing the profile of the last login, logged out: the group and its secret go.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // The row is found by its name for the same reason, then made current, since the Remove
        // button works on the current item.
        if (tree->topLevelItem(i)->text(0) == QLatin1String("Home"))
            tree->setCurrentItem(tree->topLevelItem(i));
    }
    testkit::MessageBoxDriver boxes;
    boxes.pressOnce(QStringLiteral("Yes"));
    Child<QPushButton>(&page, "btnRemoveProfile")->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Are you sure that you want to remove the selected profile?")});
    QCOMPARE(tree->topLevelItemCount(), 1);
    // The default passed is an invalid QVariant, so a group that still held an empty address would
    // not pass for a removed one.
    QVERIFY(!GetSettingsValue(QStringLiteral("email"), QVariant(), QStringLiteral("profiles/Home")).isValid());
    QCOMPARE(ReadLoginSecret(QStringLiteral("profiles/Home"), QStringLiteral("login_password")), QString());
    // The name of the last login is left as it was, even though that profile no longer exists.
    QCOMPARE(Stored("LastLoginProfile").toString(), QStringLiteral("Home"));

    // With nothing selected, Edit and Remove ask for a selection.
    tree->clear();
    // Forgets the question about the removal, so the texts compared below are those of the two
    // clicks alone.
    boxes.clear();
    boxes.pressAlways(QStringLiteral("OK"));
    Child<QPushButton>(&page, "btnEditProfile")->click();
    Child<QPushButton>(&page, "btnRemoveProfile")->click();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Please select an item."), QStringLiteral("Please select an item.")}));
}

// Walks one open page through a changing session: refused while Home is in use, Office edited
// meanwhile, Home opened again after the logout, and the wizard cancelled. The same page object
// serves throughout, so its checks must follow the session.
void TestPreferencesPages::profilesAddEditAndTheOneInUse()
{
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("ann@example.com"), QStringLiteral("profiles/Office"));
    StoreLoginSecret(QStringLiteral("profiles/Office"), QStringLiteral("login_password"), QStringLiteral("ann-pw"));
    SetSettingsValue(QStringLiteral("email"), QStringLiteral("bob@example.com"), QStringLiteral("profiles/Home"));
    StoreLoginSecret(QStringLiteral("profiles/Home"), QStringLiteral("login_password"), QStringLiteral("bob-pw"));
    SetSettingsValue(QStringLiteral("LastLoginProfile"), QStringLiteral("Home"));

    // Opened logged out; the session then logs in with Home in the
    // background (a re-login after a lost connection) while the page is open.
    ProfilesPage page;
    // The login comes after the page was built. A page that noted the state on opening would let
    // Home be changed, so the refusal has to look at the session at the time of the click.
    SetLoggedIn(true);
    QTreeWidget *tree = page.tree();
    // Returns whether the wanted row really became the current one, so a missing profile stops the
    // test before a button acts on another row.
    const auto select = [tree](const QString &name) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == name)
                tree->setCurrentItem(tree->topLevelItem(i));
        }
        return tree->currentItem() && tree->currentItem()->text(0) == name;
    };
    // An unknown name gives an empty string, which matches none of the expected addresses.
    const auto email = [tree](const QString &name) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == name)
                return tree->topLevelItem(i)->text(1);
        }
        return QString();
    };
    // A profile dialog that opens during the refusals is counted and closed:
    // a refusal opens none.
    int dialogs = 0;
    QTimer guard;
    guard.setInterval(10);
    // Timers keep firing inside a modal dialog's event loop, so the guard can close a dialog that
    // would otherwise block the click for good.
    connect(&guard, &QTimer::timeout, this, [&dialogs] {
        if (auto *dialog = qobject_cast<ProfileDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });

    // The profile in use can be neither edited nor removed.
    QVERIFY(select(QStringLiteral("Home")));
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    // The guard runs during the two refused clicks only. Left running, it would reject the profile
    // dialogs that the later steps open on purpose.
    guard.start();
    Child<QPushButton>(&page, "btnEditProfile")->click();
    Child<QPushButton>(&page, "btnRemoveProfile")->click();
    guard.stop();
    QCOMPARE(boxes.texts(), (QStringList{"You are currently logged into this profile. Log out to make changes.",
                                         "You are currently logged into this profile. Log out to remove it."}));
    // The messages alone would not show that no dialog opened after them, so the count is checked
    // as well, followed by the row count, the address and the password.
    QCOMPARE(dialogs, 0);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), QStringLiteral("profiles/Home")).toString(),
             QStringLiteral("bob@example.com"));
    QCOMPARE(ReadLoginSecret(QStringLiteral("profiles/Home"), QStringLiteral("login_password")),
             QStringLiteral("bob-pw"));
    boxes.disarm();

    // Another profile is edited: the page lists the new values.
    QVERIFY(select(QStringLiteral("Office")));
    QString shownEmail;
    // The hook reads the loaded address before overwriting it, then presses OK. The edit button's
    // click returns after the dialog has closed, so shownEmail is filled by then.
    testkit::OnNextModal<ProfileDialog>([&](ProfileDialog *dialog) {
        shownEmail = dialog->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->text();
        dialog->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(QStringLiteral("anna@example.com"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Should OK not be accepted, the dialog would stay open and the click on Edit would not
        // return. Rejecting it lets the comparisons below report the failure.
        if (dialog->isVisible())
            dialog->reject();
    });
    Child<QPushButton>(&page, "btnEditProfile")->click();
    QCOMPARE(shownEmail, QStringLiteral("ann@example.com"));
    // The address is checked in the list and then in the store, as the page could save the new
    // value and still show the old one.
    QCOMPARE(email(QStringLiteral("Office")), QStringLiteral("anna@example.com"));
    QCOMPARE(GetSettingsValue(QStringLiteral("email"), QString(), QStringLiteral("profiles/Office")).toString(),
             QStringLiteral("anna@example.com"));

    // Logged out again, the last login's profile opens for editing; Cancel keeps it.
    SetLoggedIn(false);
    QVERIFY(select(QStringLiteral("Home")));
    bool opened = false;
    testkit::OnNextModal<ProfileDialog>([&](ProfileDialog *dialog) {
        opened = true;
        dialog->findChild<QLineEdit *>(QStringLiteral("txtEmail"))->setText(QStringLiteral("robert@example.com"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    Child<QPushButton>(&page, "btnEditProfile")->click();
    QVERIFY(opened);
    QCOMPARE(email(QStringLiteral("Home")), QStringLiteral("bob@example.com"));

    // Add runs the wizard for a new profile; cancelled, the list stays.
    bool newProfile = false;
    testkit::OnNextModal<ProfileWizard>([&](ProfileWizard *wizard) {
        // Both flags are needed: the wizard must create a profile, yet must not behave as on the
        // first start of the program.
        newProfile = wizard->IsNewProfile() && !wizard->IsFirstRun();
        wizard->reject();
    });
    Child<QPushButton>(&page, "btnAddProfile")->click();
    QVERIFY(newProfile);
    QCOMPARE(tree->topLevelItemCount(), 2);
}

// The box is cleared in both rows. Logged out, the 1 in the store becomes 0; logged in, the 1 must
// stay.
void TestPreferencesPages::profilesModeOnlyWhileLoggedOut_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("stored");
    QTest::newRow("logged out") << false << "" << 0;
    QTest::newRow("logged in") << true << "You need to Logout in order to change Login settings." << 1;
}

void TestPreferencesPages::profilesModeOnlyWhileLoggedOut()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, note);
    QFETCH(int, stored);
    gEdition = EditionAgent;
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), 1);
    // Set before the page is built, since the note and the locked area are checked right after
    // construction.
    SetLoggedIn(loggedIn);
    ProfilesPage page;
    QCOMPARE(Child<QWidget>(&page, "widgetLoginMode")->isEnabled(), !loggedIn);
    QCOMPARE(Child<QLabel>(&page, "lblLoginMode")->isHidden(), note.isEmpty());
    if (!note.isEmpty())
        QCOMPARE(Child<QLabel>(&page, "lblLoginMode")->text(), note);
    // Code can change a box whose parent is disabled, though a user cannot. This makes
    // SaveMultipleProfiles face a changed box while logged in and shows that it refuses by itself.
    Child<QCheckBox>(&page, "chkLoginProfiles")->setChecked(false);
    // The list follows the box at once, before saving and whether logged in or not.
    QCOMPARE(page.tree()->isEnabled(), false);
    page.SaveMultipleProfiles();
    QCOMPARE(Stored("multiple_login_profiles").toInt(), stored);
}

void TestPreferencesPages::advancedProxyAndPort()
{
    // This switch belongs to the whole process and not to the settings, so its value is kept here
    // and put back at the end.
    const bool before = QNetworkProxyFactory::usesSystemConfiguration();
    // Below the allowed range: the page raises 80 to 1000, and saving stores the raised value.
    SetSettingsValue(QStringLiteral("polycom_port"), 80);
    {
        AdvancedPage page;
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxPolycomPort")->value(), 1000);
        QCOMPARE(Child<QCheckBox>(&page, "chkUseOSProxySettings")->isChecked(), before);
        QVERIFY(Child<QWidget>(&page, "groupOpenGL")->isHidden());
        // The test flips whatever value it found, so it proves a change on machines with either
        // starting value.
        Child<QCheckBox>(&page, "chkUseOSProxySettings")->setChecked(!before);
        page.SaveProxy();
        page.SavePolycomPort();
    }
    // New connections follow at once.
    QCOMPARE(QNetworkProxyFactory::usesSystemConfiguration(), !before);
    QCOMPARE(Stored("use_os_proxy_settings").toBool(), !before);
    QCOMPARE(Stored("polycom_port").toInt(), 1000);
    QNetworkProxyFactory::setUseSystemConfiguration(before);
}

// A flag can be stored as on only if the target of the current mode is filled in. The first and
// third rows fill in the other mode's target, which must not count.
void TestPreferencesPages::callPopupFlagsNeedATarget_data()
{
    QTest::addColumn<bool>("applicationMode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("flags");
    QTest::newRow("address mode, no address") << false << "" << "/usr/bin/true" << false;
    QTest::newRow("address mode, an address") << false << "https://crm.example.com/?n=%callerid%" << "" << true;
    QTest::newRow("program mode, no program") << true << "https://crm.example.com/" << "" << false;
    QTest::newRow("program mode, a program") << true << "" << "/usr/bin/true" << true;
}

void TestPreferencesPages::callPopupFlagsNeedATarget()
{
    QFETCH(bool, applicationMode);
    QFETCH(QString, url);
    QFETCH(QString, program);
    QFETCH(bool, flags);
    // Needed because the tab is locked, and Save() stores nothing, while logged out.
    SetLoggedIn(true);
    {
        CallPopupTab tab;
        QVERIFY(Child<QWidget>(&tab, "lblCallPopupNote")->isHidden());
        Child<QCheckBox>(&tab, "chkUseAppExec")->setChecked(applicationMode);
        // Exactly one of the two fields is enabled, depending on the mode. Filling in both below
        // still works, since setText does not need an enabled field.
        QCOMPARE(Child<QLineEdit>(&tab, "txtAppExePathCallAnswered")->isEnabled(), applicationMode);
        QCOMPARE(Child<QLineEdit>(&tab, "txtPopupCallAnswered")->isEnabled(), !applicationMode);
        // Fields keep what was typed in the other mode.
        Child<QLineEdit>(&tab, "txtPopupCallAnswered")->setText(url);
        Child<QLineEdit>(&tab, "txtAppExePathCallAnswered")->setText(program);
        Child<QLineEdit>(&tab, "txtAppExeCmdParamsCallAnswered")->setText(QStringLiteral("--number %callerid%"));
        Child<QCheckBox>(&tab, "chkPopupInboundAnswered")->setChecked(true);
        Child<QCheckBox>(&tab, "chkPopupOutboundAnswered")->setChecked(true);
        // A third flag is switched on for an event whose fields stay empty, to show that the
        // target is judged per event and not for the tab as a whole.
        Child<QCheckBox>(&tab, "chkPopupInboundCalls")->setChecked(true);
        tab.Save();
    }
    QCOMPARE(Stored("cp_answered_enable").toBool(), flags);
    QCOMPARE(Stored("cp_answered_outbound").toBool(), flags);
    // "Call started" has neither an address nor a program.
    QCOMPARE(Stored("cp_started_inbound").toBool(), false);
    // The texts are stored whatever the mode and the flags are. In the first row the program is
    // kept although address mode does not use it.
    QCOMPARE(Stored("cp_answered_url").toString(), url);
    QCOMPARE(Stored("cp_answered_app_exe").toString(), program);
    QCOMPARE(Stored("cp_answered_app_exe_cmd_params").toString(), QStringLiteral("--number %callerid%"));
    // The next opening shows what was stored.
    CallPopupTab again;
    // The boxes show the corrected flag: one that was checked without a target comes back
    // unchecked.
    QCOMPARE(Child<QCheckBox>(&again, "chkPopupInboundAnswered")->isChecked(), flags);
    QCOMPARE(Child<QLineEdit>(&again, "txtAppExePathCallAnswered")->text(), program);
}

void TestPreferencesPages::callPopupModeIsStoredAtOnce()
{
    SetLoggedIn(true);
    CallPopupTab tab;
    // The starting value is checked first, so the value after the toggle can only come from the
    // toggle. Save() is not called in this test.
    QVERIFY(!Stored("cp_use_app_exe_path").toBool());
    Child<QCheckBox>(&tab, "chkUseAppExec")->setChecked(true);
    // Stored at the toggle, before and without OK.
    QVERIFY(Stored("cp_use_app_exe_path").toBool());
    // A browse action fills its own field only; a cancelled chooser nothing.
    auto *program = Child<QLineEdit>(&tab, "txtAppExePathCallFinished");
    QCOMPARE(program->actions().size(), 1);
    // The chooser is a replaceable function, so the test supplies the chosen path itself and no
    // file dialog opens.
    tab.chooseProgram = [](QWidget *) { return QStringLiteral("/opt/crm/popup"); };
    program->actions().first()->trigger();
    QCOMPARE(program->text(), QStringLiteral("/opt/crm/popup"));
    // The field of another event stays empty, which shows that the action is tied to its own
    // field.
    QCOMPARE(Child<QLineEdit>(&tab, "txtAppExePathCallStarted")->text(), QString());
    // An empty string is how the chooser reports a cancel, and the path chosen before must survive
    // it.
    tab.chooseProgram = [](QWidget *) { return QString(); };
    program->actions().first()->trigger();
    QCOMPARE(program->text(), QStringLiteral("/opt/crm/popup"));
}

void TestPreferencesPages::callPopupLockedWhileLoggedOut()
{
    // Stored before the tab is built, as the value that a locked tab has to leave alone.
    SetSettingsValue(QStringLiteral("cp_started_url"), QStringLiteral("https://kept.example.com"));
    CallPopupTab tab;
    QCOMPARE(Child<QLabel>(&tab, "lblCallPopupNote")->text(),
             QStringLiteral("Please Login in order to change Call Popup settings."));
    QVERIFY(!Child<QWidget>(&tab, "widgetCallPopup")->isEnabled());
    QVERIFY(!Child<QCheckBox>(&tab, "chkUseAppExec")->isEnabled());
    // Typing by code works on the disabled field, so the page does hold a changed text when Save()
    // is called. That the old address remains shows that Save() checks the login itself.
    Child<QLineEdit>(&tab, "txtPopupCallStarted")->setText(QStringLiteral("https://changed.example.com"));
    tab.Save();
    QCOMPARE(Stored("cp_started_url").toString(), QStringLiteral("https://kept.example.com"));
}

// The expected note is the one for systems other than Windows, so this test describes the page on
// those. The controls are hidden there, but saving must still treat the stored value with care.
void TestPreferencesPages::skypeTabShowsOnlyItsNote()
{
    ModulesPage page;
    QCOMPARE(page.tabs()->count(), 4);
    QStringList tabs;
    for (int i = 0; i < page.tabs()->count(); ++i)
        tabs << page.tabs()->widget(i)->objectName();
    // The object names fix both which tabs there are and their order, with the first one current
    // on opening.
    QCOMPARE(tabs, (QStringList{"tab_2", "tab_3", "tab_7", "tab_8"}));
    QCOMPARE(page.tabs()->currentIndex(), 0);
    const QString description = Child<QLabel>(&page, "labelSkypeDescription")->text();
    QVERIFY(description.contains(QStringLiteral("Vantory softphone")));
    QVERIFY(!description.contains(QStringLiteral("Tavelo"), Qt::CaseInsensitive));
    QCOMPARE(Child<QLabel>(&page, "lblSkypeInfo")->text(), QStringLiteral("Skype integration is only available on Windows."));
    // These widgets still exist and are merely hidden; Child has to find each of them before
    // isHidden() can be asked.
    for (const char *hidden : {"groupBoxSkype", "widget_10", "widgetSkypeButtons", "lblBrowserAddonsNote"})
        QVERIFY2(Child<QWidget>(&page, hidden)->isHidden(), hidden);
    page.SaveSkype();
    // With nothing stored, saving writes the default of 1 even though the user cannot see the
    // control.
    QCOMPARE(Stored("show_call_contact_from_skype_dialog").toInt(), 1);
    SetSettingsValue(QStringLiteral("show_call_contact_from_skype_dialog"), 0);
    ModulesPage again;
    again.SaveSkype();
    // A stored 0 comes back as 0: the hidden control writes what it loaded and does not fall back
    // to the default.
    QCOMPARE(Stored("show_call_contact_from_skype_dialog").toInt(), 0);
}

TAVELO_TEST_MAIN(TestPreferencesPages)
#include "tst_preferencespages.moc"
