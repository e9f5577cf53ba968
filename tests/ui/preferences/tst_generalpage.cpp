// The Preferences window's General page: what it loads and what OK writes
// back, the desktop's autostart entry, the diagnostics switch with "sip.log",
// and, through the dialog that the program's objects open, the main window's
// level and the login page's auto-login box after OK.

#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/desktop/autostartentries.h"
#include "core/base/memorysecretstore.h"
#include "core/base/secretstore.h"
#include "core/base/settings.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "tests/ui/preferences/pagetesthelpers.h"
#include "tests/ui/loginfixture.h"
#include "ui/preferences/generalpage.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <memory>

using pagetest::Child;
using pagetest::Stored;

namespace {

/// Every step of the page that OK runs, in the dialog's order.
void SaveAll(GeneralPage &page)
{
    // Nothing ties this list to the dialog. A step added to the page's OK has to be added here as
    // well, at the same place, or the tests that use SaveAll stop matching it.
    page.SaveDebugInfo();
    page.SaveAutoLogin();
    page.SaveAutoStartup();
    page.SaveLogLevelAndBlink();
    page.ApplyDiagnostics();
    page.SaveSipLogLevel();
    page.ConfigureSipLogging();
    page.SaveAlwaysOnTop();
    page.SaveSystemDpi();
}

/// An autostart entry file with the Exec line given.
void WriteEntry(const QString &name, const QString &exec)
{
    // init() removes the folder before each test, so it has to be made again here; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(AutostartEntries::Folder());
    QFile file(AutostartEntries::Folder() + QLatin1Char('/') + name);
    // On failure QVERIFY leaves only this helper. The test is marked as failed, but the calling
    // function runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The Exec text is written as given, so a caller that wants quotes around the path must pass
    // them.
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=X\nExec=%1\n").arg(exec).toUtf8());
}

QStringList EntryFiles()
{
    // Sorted by name so that whole lists can be compared; a missing folder gives an empty list. As
    // "-" sorts before ".", "x-2.desktop" comes before "x.desktop".
    return QDir(AutostartEntries::Folder()).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
}

} // namespace

class TestGeneralPage final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultsAndRoundTrip();
    // QtTest calls a slot ending in _data first, then runs the slot of the same name once for each
    // row, with init and cleanup around every row.
    void blinkLabel_data();
    void blinkLabel();
    void hiddenControls();
    void autostartEntries_data();
    void autostartEntries();
    void autostartExecQuoting_data();
    void autostartExecQuoting();
    void diagnosticsSwitchAndSipLog();
    void okReachesTheMainWindowAndTheLoginPage();

private:
    // Lives from init to cleanup of each test. LogSIP reaches it without being handed a pointer,
    // as the entries read back from it show.
    std::unique_ptr<DiagnosticLog> m_log;
};

void TestGeneralPage::init()
{
    testkit::TestEnvironment::ClearSettings();
    QDir(AutostartEntries::Folder()).removeRecursively();
    // Built after the settings are cleared, so that nothing stored by an earlier test is there
    // when the log starts.
    m_log = std::make_unique<DiagnosticLog>();
}

void TestGeneralPage::cleanup()
{
    m_log.reset();
    // This flag is static and outlives the log object. Without the reset, a test that switched
    // diagnostics off would leave them off for the next one.
    DiagnosticLog::generateDebugInfo = true;
    QDir(AutostartEntries::Folder()).removeRecursively();
}

void TestGeneralPage::defaultsAndRoundTrip()
{
    {
        // With no settings stored, the checks that follow pin the defaults. The block destroys
        // this page before a second one is opened further down.
        GeneralPage page;
        QVERIFY(Child<QCheckBox>(&page, "chkAutoLogin")->isChecked());
        QVERIFY(!Child<QCheckBox>(&page, "chkAutoStart")->isChecked());
        QVERIFY(Child<QCheckBox>(&page, "chkDebugInfo")->isChecked());
        QCOMPARE(Child<QSpinBox>(&page, "txtSIPLogLevel")->value(), 3);
        QCOMPARE(Child<QComboBox>(&page, "cboJabberLogLevel")->currentIndex(), 2);
        QCOMPARE(Child<QSpinBox>(&page, "spinBoxBlink")->value(), 2);
        QCOMPARE(Child<QComboBox>(&page, "cboAlwaysOnTop")->currentIndex(), 0);
        // The levels follow the diagnostics box.
        Child<QCheckBox>(&page, "chkDebugInfo")->setChecked(false);
        QVERIFY(!Child<QSpinBox>(&page, "txtSIPLogLevel")->isEnabled());
        QVERIFY(!Child<QComboBox>(&page, "cboJabberLogLevel")->isEnabled());
        Child<QCheckBox>(&page, "chkAutoLogin")->setChecked(false);
        // The control is disabled by now, but setValue still works on it and the 7 is saved:
        // switching diagnostics off does not discard the levels.
        Child<QSpinBox>(&page, "txtSIPLogLevel")->setValue(7);
        Child<QComboBox>(&page, "cboJabberLogLevel")->setCurrentIndex(3);
        Child<QSpinBox>(&page, "spinBoxBlink")->setValue(9);
        Child<QComboBox>(&page, "cboAlwaysOnTop")->setCurrentIndex(1);
        SaveAll(page);
    }
    QCOMPARE(Stored("AutoLogin").toInt(), 0);
    QCOMPARE(Stored("debug_info").toBool(), false);
    QCOMPARE(Stored("sip_log_level").toInt(), 7);
    // The combo box index itself is stored, here and for always_on_top, so reordering the items
    // would change the meaning of values already saved.
    QCOMPARE(Stored("jabber_log_level_2").toInt(), 3);
    QCOMPARE(Stored("blink_duration").toInt(), 9);
    QCOMPARE(Stored("always_on_top").toInt(), 1);
    QCOMPARE(Stored("auto_startup").toBool(), false);
    // Written at every OK, read by nobody.
    QCOMPARE(Stored("use_system_dpi").toInt(), 0);

    // The next opening shows what was stored; a level outside 1 to 10 is stored as its bound.
    SetSettingsValue(QStringLiteral("sip_log_level"), 42);
    GeneralPage again;
    QVERIFY(!Child<QCheckBox>(&again, "chkAutoLogin")->isChecked());
    QVERIFY(!Child<QCheckBox>(&again, "chkDebugInfo")->isChecked());
    QVERIFY(!Child<QSpinBox>(&again, "txtSIPLogLevel")->isEnabled());
    QCOMPARE(Child<QComboBox>(&again, "cboJabberLogLevel")->currentIndex(), 3);
    QCOMPARE(Child<QComboBox>(&again, "cboAlwaysOnTop")->currentIndex(), 1);
    again.SaveSipLogLevel();
    QCOMPARE(Stored("sip_log_level").toInt(), 10);
}

void TestGeneralPage::blinkLabel_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("written");
    QTest::newRow("one") << 1 << "minute" << 1;
    // The full stop belongs to the form's own text. A spin box set to the value it already has
    // emits no valueChanged, so a stored 2 leaves that text in place, while 5 brings the "minutes"
    // without a stop.
    QTest::newRow("the form's two") << 2 << "minutes." << 2;
    QTest::newRow("five") << 5 << "minutes" << 5;
    // The spin box cuts 15 down to its maximum of 10, and saving then writes the 10 back.
    QTest::newRow("above the range") << 15 << "minutes" << 10;
}

void TestGeneralPage::blinkLabel()
{
    QFETCH(int, stored);
    QFETCH(QString, label);
    QFETCH(int, written);
    SetSettingsValue(QStringLiteral("blink_duration"), stored);
    GeneralPage page;
    QCOMPARE(Child<QLabel>(&page, "lblBlinkMinute")->text(), label);
    page.SaveLogLevelAndBlink();
    QCOMPARE(Stored("blink_duration").toInt(), written);
    // In the rows with a larger value this is a live change, so the label must follow the spin box
    // and not only the value loaded at the start. In the first row the value is already 1 and the
    // label simply stays.
    Child<QSpinBox>(&page, "spinBoxBlink")->setValue(1);
    QCOMPARE(Child<QLabel>(&page, "lblBlinkMinute")->text(), QStringLiteral("minute"));
}

void TestGeneralPage::hiddenControls()
{
    GeneralPage page;
    // isVisible is true only once the page itself is shown, so the second loop depends on this
    // call. The first loop uses isHidden, which tells a control that was hidden itself from one
    // whose parent is not shown.
    page.show();
    for (const char *name : {"chkUnityMode", "widgetEnableSystemDPI", "widgetURIAssociations"})
        QVERIFY2(Child<QWidget>(&page, name)->isHidden(), name);
    for (const char *name : {"chkAutoStart", "chkAutoLogin", "groupBox_3", "groupBox_16", "groupBox_12"})
        QVERIFY2(Child<QWidget>(&page, name)->isVisible(), name);
    QCOMPARE(Child<QLabel>(&page, "label_12")->text(), QStringLiteral("Jaber logging level:"));
    // The language group stands between the start-up boxes and the window level.
    auto *layout = Child<QWidget>(&page, "groupBox_13")->layout();
    // Compares positions with each other instead of with fixed numbers, so a control added
    // elsewhere in the group does not break the test.
    const int autoLogin = layout->indexOf(Child<QWidget>(&page, "chkAutoLogin"));
    const int language = layout->indexOf(Child<QWidget>(&page, "groupBox_3"));
    QVERIFY(autoLogin < language);
    QVERIFY(language < layout->indexOf(Child<QWidget>(&page, "groupBox_16")));
}

void TestGeneralPage::autostartEntries_data()
{
    // Entries present before OK (file name and its Exec line); the box; the files after OK.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("launch");
    QTest::addColumn<QStringList>("after");
    // The entry under test starts the running test program, so its file name follows that
    // program's name. Renaming the test binary means changing the expected names in these rows.
    const QString self = QCoreApplication::applicationFilePath();
    QTest::newRow("none, checked: an entry is added")
        << QStringList() << true << QStringList{"tst_ui_preferences_generalpage.desktop"};
    QTest::newRow("none, unchecked: nothing") << QStringList() << false << QStringList();
    QTest::newRow("another program's entry stays")
        << QStringList{"editor.desktop=/usr/bin/editor --minimized"} << false << QStringList{"editor.desktop"};
    QTest::newRow("another program's entry, checked: ours is added beside it")
        << QStringList{"editor.desktop=/usr/bin/editor"} << true
        << QStringList{"editor.desktop", "tst_ui_preferences_generalpage.desktop"};
    // The path is matched without regard to letter case and with or without quotes. An entry that
    // matches is kept under its old file name, and no second one is written.
    QTest::newRow("ours in other letter case, checked: kept as it is")
        << QStringList{"old.desktop=\"" + self.toUpper() + "\""} << true << QStringList{"old.desktop"};
    // The argument after the path does not stop the entry from counting as ours.
    QTest::newRow("ours in other letter case, unchecked: removed")
        << QStringList{"old.desktop=" + self.toUpper() + " --hidden"} << false << QStringList();
    // The bare and the quoted path both count as ours, yet one save removes a single entry, so
    // b.desktop is still there afterwards.
    QTest::newRow("two of ours, unchecked: only the first goes")
        << QStringList{"a.desktop=" + self, "b.desktop=\"" + self + "\""} << false << QStringList{"b.desktop"};
    // A stale file of the same name that starts something else is not overwritten.
    QTest::newRow("our file name taken by another program")
        << QStringList{"tst_ui_preferences_generalpage.desktop=/opt/elsewhere/tavelo"} << true
        << QStringList{"tst_ui_preferences_generalpage-2.desktop", "tst_ui_preferences_generalpage.desktop"};
}

void TestGeneralPage::autostartEntries()
{
    QFETCH(QStringList, before);
    QFETCH(bool, launch);
    QFETCH(QStringList, after);
    // Splits at the first equals sign: "editor.desktop=/usr/bin/editor --minimized" becomes the
    // file name and the Exec text. Section 1 runs to the end, so further equals signs stay in the
    // Exec text.
    for (const QString &entry : before)
        WriteEntry(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // Stores the opposite of what is wanted, so the later check can pass only if SaveAutoStartup
    // really wrote the key.
    SetSettingsValue(QStringLiteral("auto_startup"), !launch);
    GeneralPage page;
    Child<QCheckBox>(&page, "chkAutoStart")->setChecked(launch);
    page.SaveAutoStartup();
    QCOMPARE(Stored("auto_startup").toBool(), launch);
    QCOMPARE(EntryFiles(), after);
    // With the box checked exactly one entry starts this program.
    if (launch)
        QCOMPARE(AutostartEntries::EntriesFor(QCoreApplication::applicationFilePath()).size(), 1);
}

void TestGeneralPage::autostartExecQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/lib/tavelo/tavelo";
    QTest::newRow("blanks") << "/home/ann/My Programs/tavelo";
    // Inside a quoted Exec argument the double quote, the dollar sign and the backquote need a
    // backslash, so this path covers all three at once.
    QTest::newRow("quotes and dollar") << "/tmp/a\"b$c`d/tavelo";
    // A percent sign introduces a field code in an Exec line and the backslash is the escape
    // character itself, so both must be escaped to come back as they were.
    QTest::newRow("backslash and percent") << "/tmp/back\\slash/50%/tavelo";
    // Written raw, the break would end the Exec line and turn the rest of the path into a second
    // Exec key.
    QTest::newRow("line break") << "/tmp/line\nExec=/bin/evil";
}

void TestGeneralPage::autostartExecQuoting()
{
    QFETCH(QString, program);
    const QString exec = AutostartEntries::ExecFor(program);
    QVERIFY(!exec.contains(QLatin1Char('\n')));
    // ProgramOf must undo exactly what ExecFor did; entries are found again by the path, so a
    // difference here would leave them unrecognised.
    QCOMPARE(AutostartEntries::ProgramOf(exec), program);
    // Written and found again by that path; no second line slips into the file.
    QVERIFY(AutostartEntries::Update(true, program, QStringLiteral("Vantory")));
    QCOMPARE(AutostartEntries::EntriesFor(program).size(), 1);
    // first() relies on the check above: QCOMPARE leaves the function when the list does not hold
    // exactly one entry.
    QFile file(AutostartEntries::EntriesFor(program).first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The pattern is tried on each line separately, so Exec= counts only at the start of a line.
    // The path with a break, if written raw, would give two.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))).size(), 1);
    QVERIFY(AutostartEntries::Update(false, program, QStringLiteral("Vantory")));
    // init() emptied the folder, so nothing may remain once the one entry is removed.
    QVERIFY(EntryFiles().isEmpty());
}

void TestGeneralPage::diagnosticsSwitchAndSipLog()
{
    QVERIFY(m_log->IsSipLogOpen());
    QVERIFY(DiagnosticLog::generateDebugInfo);
    {
        GeneralPage page;
        Child<QCheckBox>(&page, "chkDebugInfo")->setChecked(false);
        // Unchecking the box alone changes only the page; the flag and the log are checked after
        // the save steps have run.
        SaveAll(page);
    }
    QVERIFY(!DiagnosticLog::generateDebugInfo);
    QVERIFY(!m_log->IsSipLogOpen());
    LogSIP(QStringLiteral("dropped while off"));
    QVERIFY(m_log->Entries(DiagnosticLog::ChannelSIP).filter(QStringLiteral("dropped while off")).isEmpty());

    // On again: "sip.log" opens from empty and the channels record.
    QFile sipLog(g_AppSettingsFolderPath + QStringLiteral("/sip.log"));
    // Puts 17 bytes into the file while the log has it closed. The size of 0 checked further down
    // then shows that switching on emptied it, and not that it was empty anyway.
    QVERIFY(sipLog.open(QIODevice::WriteOnly | QIODevice::Append));
    sipLog.write("left from before\n");
    // Closing flushes the bytes to disk before the page opens the same file through the log.
    sipLog.close();
    {
        GeneralPage page;
        // The stored switch is off at this point, so the box has to be checked by hand before
        // saving.
        Child<QCheckBox>(&page, "chkDebugInfo")->setChecked(true);
        SaveAll(page);
    }
    QVERIFY(DiagnosticLog::generateDebugInfo);
    QVERIFY(m_log->IsSipLogOpen());
    QCOMPARE(QFileInfo(sipLog.fileName()).size(), 0);
    LogSIP(QStringLiteral("recorded while on"));
    // Polls for a while, so the entry may arrive some time after the LogSIP call.
    QTRY_VERIFY(!m_log->Entries(DiagnosticLog::ChannelSIP).filter(QStringLiteral("recorded while on")).isEmpty());
}

void TestGeneralPage::okReachesTheMainWindowAndTheLoginPage()
{
    // Declared outside the block so that it outlives the login window and the dialogs, which may
    // reach it through the global instance while they are destroyed.
    MemorySecretStore secrets;
    SecretStore::setInstance(&secrets);
    {
        logintest::LoginFixture fx;
        fx.mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.mainWindow.get()));
        auto *loginAutoLogin = fx.field<QCheckBox>("chkAutoLogin");
        QVERIFY(loginAutoLogin);
        // Starts out checked, so that finding it unchecked after OK can only come from the dialog.
        loginAutoLogin->setChecked(true);
        // Confirms the starting state; otherwise the hint found after OK would prove nothing.
        QVERIFY(!fx.mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        PreferencesDialog dialog(nullptr, -1);
        GeneralPage *page = dialog.generalPage();
        // Index 2 is the level that must set the stays-on-top hint, and 2 is also the number
        // stored for it.
        Child<QComboBox>(page, "cboAlwaysOnTop")->setCurrentIndex(2);
        Child<QCheckBox>(page, "chkAutoStart")->setChecked(true);
        Child<QCheckBox>(page, "chkAutoLogin")->setChecked(false);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // The contacts panel's refresh at the end of OK re-applied the window level.
        QVERIFY(fx.mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!loginAutoLogin->isChecked());
        QCOMPARE(Stored("AutoLogin").toInt(), 0);
        QCOMPARE(AutostartEntries::EntriesFor(QCoreApplication::applicationFilePath()).size(), 1);

        // Cancel writes nothing; OK with level 0 takes the main window down again.
        PreferencesDialog cancelled(nullptr, -1);
        // Both changes differ from what the first OK saved, so the stored 2 and the single entry
        // checked below show that Cancel dropped them.
        Child<QComboBox>(cancelled.generalPage(), "cboAlwaysOnTop")->setCurrentIndex(0);
        Child<QCheckBox>(cancelled.generalPage(), "chkAutoStart")->setChecked(false);
        cancelled.show();
        QTest::mouseClick(cancelled.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
        QCOMPARE(Stored("always_on_top").toInt(), 2);
        QCOMPARE(AutostartEntries::EntriesFor(QCoreApplication::applicationFilePath()).size(), 1);
        PreferencesDialog lowered(nullptr, -1);
        Child<QComboBox>(lowered.generalPage(), "cboAlwaysOnTop")->setCurrentIndex(0);
        Child<QCheckBox>(lowered.generalPage(), "chkAutoStart")->setChecked(false);
        // Runs the accept step directly, without showing the dialog or clicking OK. The window
        // level and the autostart entry must follow all the same.
        lowered.OnAccept();
        QVERIFY(!fx.mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(AutostartEntries::EntriesFor(QCoreApplication::applicationFilePath()).isEmpty());
    }
    // Done after the block, when the fixture and dialogs are gone, and before the local store is
    // destroyed, so the global pointer never refers to a dead object.
    SecretStore::setInstance(nullptr);
}

// The moc output follows the class for the same reason as in the font dialog's test: Q_OBJECT is
// used in a .cpp.
TAVELO_TEST_MAIN(TestGeneralPage)
#include "tst_generalpage.moc"
