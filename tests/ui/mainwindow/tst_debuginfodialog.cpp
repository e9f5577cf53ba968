/*
 * Drives the diagnostic window through its writers, its menu, the keyboard and the session
 * objects, and reads the results back from the panels, from "sip.log" and "tavelo.log", and from
 * the DiagnosticLog behind the window. Most tests make a dialog with makeDialog(), write through
 * Write() or InvokeByName() and compare one channel with the others. The tests share the settings,
 * the two files, the static flag bGenerateDebugInfo and the global g_pDebugInfoDialog; init()
 * resets the first three and cleanup() checks the last. Calls from other threads arrive only when
 * the GUI thread runs its events.
 */
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/mainwindow/debuginfodialog.h"

// Qt
#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>

#include <iterator>
#include <memory>

namespace {

// Writers the table-driven tests call.
enum Writer : int {
    // The General entries differ in the level passed: 0 to 2 are the named levels, 3 and -1 lie
    // outside them, and GeneralOneArgument leaves the level to its default.
    General0,
    General1,
    General2,
    General3,
    GeneralNegative,
    GeneralOneArgument,
    QNProxy,
    SIP,
    CRM,
    XMPP,
    Polycom,
    Headset,
};

// The channels that Write() can reach. Numbers 5 (Screen sharing) and 8 (Skype) have no writer
// here, so a check that expects an entry in each channel has to loop over this table and not over
// ChannelCount.
const int kWriterChannels[] = {DebugInfoDialog::ChannelGeneral, DebugInfoDialog::ChannelQNProxy,
                               DebugInfoDialog::ChannelSIP,     DebugInfoDialog::ChannelCRM,
                               DebugInfoDialog::ChannelXMPP,    DebugInfoDialog::ChannelPolycom,
                               DebugInfoDialog::ChannelHeadsets};

// Runs one writer directly in the calling thread, so the result can be checked right after the
// call. QFAIL leaves only this helper: the calling test is marked as failed but runs on.
void Write(DebugInfoDialog &dialog, int writer, const QString &text)
{
    switch (writer) {
    case General0: dialog.LogGeneral(text, 0); break;
    case General1: dialog.LogGeneral(text, 1); break;
    case General2: dialog.LogGeneral(text, 2); break;
    case General3: dialog.LogGeneral(text, 3); break;
    case GeneralNegative: dialog.LogGeneral(text, -1); break;
    case GeneralOneArgument: dialog.LogGeneral(text); break;
    case QNProxy: dialog.LogQNProxy(text); break;
    case SIP: dialog.LogSIP(text); break;
    // With true the entry is added to the panel; false would replace what is there, which
    // crmReplaceLeavesOneEntry() covers.
    case CRM: dialog.LogCRM(text, true); break;
    case XMPP: dialog.LogXMPP(text); break;
    case Polycom: dialog.LogPolycom(text); break;
    // The second argument becomes the bracketed word that stands before the time in the entry.
    case Headset: dialog.LogHeadset(text, QStringLiteral("JABRA")); break;
    default: QFAIL("unknown writer");
    }
}

// The same writers, called by name as other threads do.
bool InvokeByName(DebugInfoDialog *dialog, int writer, const QString &text)
{
    // The method is looked up by its name and argument types at run time, so a renamed slot or a
    // changed parameter still compiles and shows up only as a false result. From another thread
    // the automatic connection queues the call; true then means that it was posted, not that it
    // has run.
    switch (writer) {
    case General1:
        return QMetaObject::invokeMethod(dialog, "LogGeneral", Qt::AutoConnection, Q_ARG(QString, text),
                                         Q_ARG(int, 1));
    // Works without the level because moc registers a slot with a default argument a second time,
    // in its shorter form.
    case GeneralOneArgument:
        return QMetaObject::invokeMethod(dialog, "LogGeneral", Qt::AutoConnection, Q_ARG(QString, text));
    case QNProxy: return QMetaObject::invokeMethod(dialog, "LogQNProxy", Qt::AutoConnection, Q_ARG(QString, text));
    case SIP: return QMetaObject::invokeMethod(dialog, "LogSIP", Qt::AutoConnection, Q_ARG(QString, text));
    case CRM:
        return QMetaObject::invokeMethod(dialog, "LogCRM", Qt::AutoConnection, Q_ARG(QString, text),
                                         Q_ARG(bool, true));
    case XMPP: return QMetaObject::invokeMethod(dialog, "LogXMPP", Qt::AutoConnection, Q_ARG(QString, text));
    case Polycom: return QMetaObject::invokeMethod(dialog, "LogPolycom", Qt::AutoConnection, Q_ARG(QString, text));
    case Headset:
        return QMetaObject::invokeMethod(dialog, "LogHeadset", Qt::AutoConnection, Q_ARG(QString, text),
                                         Q_ARG(QString, QStringLiteral("SENNHEISER")));
    // The other General levels have no call by name here, so a table row that uses one fails at
    // the "invoked" check.
    default: return false;
    }
}

// Gives the same empty array for an empty file and for one that can't be opened; a test that must
// tell them apart has to ask QFile::exists(). The file is read without text mode, so the "\r\n"
// that the log tests look for isn't converted.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// WriteOnly empties an existing file first. The data is flushed and the file closed when f goes
// out of scope, so a dialog made after the call finds the complete content.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Finds an entry by its exact text and returns null when there is none. A changed label therefore
// breaks the tests that trigger the entry, not just the layout test.
QAction *MenuAction(DebugInfoDialog &dialog, const QString &text)
{
    auto *menu = dialog.findChild<QMenu *>(QStringLiteral("fileMenu"));
    if (!menu)
        return nullptr;
    const auto actions = menu->actions();
    for (QAction *a : actions) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// init() and cleanup() run around every test and, for the tests with a table, around every row, so
// no row sees the files or settings of the one before.
class TestDebugInfoDialog final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void lineFormats_data();
    void lineFormats();
    void gates_data();
    void gates();
    void sipLogFollowsSetting();
    void blockCap_data();
    void blockCap();
    void longEntryIsCutInPanelOnly();
    void crmReplaceLeavesOneEntry();
    void clearing_data();
    void clearing();
    void loginStartedTruncatesSipLog();
    void copyToClipboard();
    void searchNotFoundBoxOncePerChange();
    void searchFindsAndNext();
    void keyFilter();
    void invokeByNameFromThread_data();
    void invokeByNameFromThread();
    void initializeConnectsChatThread();
    void windowMadeWhenFirstOpenedShowsWhatTheLogKept();
    void sessionLinesShownAsTheyCame();

private:
    QString sipLogPath() const { return g_AppSettingsFolderPath + QStringLiteral("/sip.log"); }
    QString logPath() const { return g_AppSettingsFolderPath + QStringLiteral("/tavelo.log"); }
    // The caller owns the dialog, and it must be gone before cleanup() looks at the global
    // pointer.
    std::unique_ptr<DebugInfoDialog> makeDialog(bool debugInfo);
};

// Starts from no settings and no log files, so that content found later was written by the running
// test. The flag is static and outlives the dialogs: loginStartedTruncatesSipLog(), for one,
// leaves it false.
void TestDebugInfoDialog::init()
{
    testkit::TestEnvironment::ClearSettings();
    QFile::remove(sipLogPath());
    QFile::remove(logPath());
    DebugInfoDialog::bGenerateDebugInfo = true;
}

// The locals of a test are destroyed before this runs, so the pointer is null only if the dialog's
// destructor cleared it and no dialog was left behind.
void TestDebugInfoDialog::cleanup()
{
    QCOMPARE(g_pDebugInfoDialog, nullptr);
}

// The setting is written before the dialog is made because construction takes it over: gates()
// expects the static flag to match directly afterwards, and "sip.log" to be emptied or left alone
// accordingly.
std::unique_ptr<DebugInfoDialog> TestDebugInfoDialog::makeDialog(bool debugInfo)
{
    SetSettingsValue(QStringLiteral("debug_info"), debugInfo ? 1 : 0);
    auto dialog = std::make_unique<DebugInfoDialog>();
    return dialog;
}

// Covers the fixed face of the window: title, size, tabs, menu and buttons, and what a change of
// language may alter.
void TestDebugInfoDialog::windowLayout()
{
    testkit::TestEnvironment::ClearSettings();
    DebugInfoDialog dialog;
    // Without the key, diagnostics are on and "sip.log" is created empty.
    QVERIFY(DebugInfoDialog::bGenerateDebugInfo);
    // init() removed the file, so it can only come from the constructor.
    QVERIFY(QFile::exists(sipLogPath()));
    QCOMPARE(g_pDebugInfoDialog, &dialog);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Diagnostic Logs"));
    QCOMPARE(dialog.size(), QSize(777, 698));
    QVERIFY(dialog.styleSheet().contains(QStringLiteral("selection-color: black")));
    QVERIFY(dialog.styleSheet().contains(QStringLiteral("selection-background-color: yellow")));

    auto *tabs = dialog.findChild<QTabWidget *>();
    QVERIFY(tabs);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    // The order is part of the contract: a tab's index is also its channel number. The loop below
    // ties the two together by comparing the active field of tab i with panel(i).
    QCOMPARE(titles, QStringList({"General", "QNProxy", "SIP", "CRM", "XMPP", "Screen sharing", "Polycom", "Headsets",
                                  "Skype"}));
    QCOMPARE(tabs->currentIndex(), 0);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QCOMPARE(dialog.GetActiveTextEditField(), dialog.panel(i));
        QVERIFY(dialog.panel(i)->isReadOnly());
    }

    auto *menu = dialog.findChild<QMenu *>(QStringLiteral("fileMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("File"));
    QStringList entries;
    for (QAction *a : menu->actions()) {
        entries << a->text();
        // The menu entries carry no shortcuts; the keys are covered as key presses in keyFilter().
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(entries, QStringList({"Clear", "Pause", "Copy to Clipboard", "Search"}));
    QVERIFY(MenuAction(dialog, "Pause")->isCheckable());

    auto *next = dialog.findChild<QPushButton *>(QStringLiteral("nextButton"));
    auto *done = dialog.findChild<QPushButton *>(QStringLiteral("doneButton"));
    QVERIFY(next && done);
    QVERIFY(!next->isEnabled());
    // A default or auto-default button of a QDialog is pressed by Return. With both properties
    // off, Return in the window can't trigger "Next" or "Done".
    QVERIFY(!next->isDefault() && !next->autoDefault() && !done->isDefault() && !done->autoDefault());
    // The window has to be on screen for the next check to mean something: a child of a hidden
    // window is never visible, whatever its own state.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("searchBar"))->isVisible());

    // A language change re-translates the form but keeps the fixed title.
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the texts can be compared without running the event loop.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Diagnostic Logs"));
    QCOMPARE(tabs->tabText(5), QStringLiteral("Screen sharing"));
}

// Each row holds a writer, the channel it must reach, the pattern of the whole panel text and the
// word expected in "tavelo.log". That last column has three kinds of value: a level word, an empty
// string and a null string.
void TestDebugInfoDialog::lineFormats_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("logFileWord");

    const QString t = QStringLiteral("\\d\\d:\\d\\d:\\d\\d");
    QTest::newRow("general error") << int(General0) << 0 << "hello" << "^" + t + " Error: hello\n$" << "Error";
    QTest::newRow("general warning") << int(General1) << 0 << "hello" << "^" + t + " Warning: hello\n$"
                                     << "Warning";
    QTest::newRow("general info") << int(General2) << 0 << "hello" << "^" + t + " Info: hello\n$" << "Information";
    // An unknown level is shown as Info, but the log file gets no word for it. The "" is empty
    // without being null, so the test looks for " - : hello"; a null string would instead demand
    // an empty log file.
    QTest::newRow("general level 3") << int(General3) << 0 << "hello" << "^" + t + " Info: hello\n$" << "";
    QTest::newRow("general level -1") << int(GeneralNegative) << 0 << "hello" << "^" + t + " Info: hello\n$" << "";
    QTest::newRow("general one argument") << int(GeneralOneArgument) << 0 << "hello" << "^" + t + " Info: hello\n$"
                                          << "Information";
    // Placeholders in the text stay as they are.
    QTest::newRow("general placeholders") << int(General1) << 0 << "a %1 b %2"
                                          << "^" + t + " Warning: a %1 b %2\n$" << "Warning";
    // The braces are escaped because the column is a regular expression, in which a brace can
    // start a repeat count.
    QTest::newRow("qnproxy") << int(QNProxy) << 1 << "{\"a\":1}" << "^" + t + ": \\{\"a\":1\\}\n$" << QString();
    // SIP text gets no time in front, so the pattern starts with the message itself.
    QTest::newRow("sip without time") << int(SIP) << 2 << "INVITE sip:1@x" << "^INVITE sip:1@x\n$" << QString();
    QTest::newRow("crm") << int(CRM) << 3 << "crm %1" << "^" + t + ": crm %1\n$" << QString();
    QTest::newRow("xmpp") << int(XMPP) << 4 << "<iq/>" << "^" + t + ": <iq/>\n$" << QString();
    QTest::newRow("polycom") << int(Polycom) << 6 << "poly" << "^" + t + ": poly\n$" << QString();
    QTest::newRow("headset") << int(Headset) << 7 << "hook" << "^\\[JABRA\\] " + t + ": hook\n$" << QString();
}

// Writes one entry into a fresh dialog, then checks the target panel, the silence of the other
// panels and the log file.
void TestDebugInfoDialog::lineFormats()
{
    QFETCH(int, writer);
    QFETCH(int, channel);
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, logFileWord);

    auto dialog = makeDialog(true);
    Write(*dialog, writer, text);

    const QString shown = dialog->panel(channel)->toPlainText();
    QVERIFY2(QRegularExpression(pattern).match(shown).hasMatch(), qPrintable(shown));
    // One entry of one line: its text block and the empty block of its line break.
    QCOMPARE(dialog->panel(channel)->blockCount(), 2);
    for (int other = 0; other < DebugInfoDialog::ChannelCount; ++other) {
        if (other != channel)
            QVERIFY2(dialog->panel(other)->toPlainText().isEmpty(), qPrintable(QString::number(other)));
    }

    // Only the General channel reaches the log file, with the text unchanged.
    const QString log = QString::fromLatin1(ReadFile(logPath()));
    // isNull() and not isEmpty() makes the choice, because the rows for levels 3 and -1 hold an
    // empty word and still expect a line in the file.
    if (logFileWord.isNull()) {
        QVERIFY(log.isEmpty());
    } else {
        // Both values go into one arg() call, which fills the places in a single pass. Chained
        // calls would also replace the "%1" and "%2" inside the text of the placeholder row.
        QVERIFY2(log.contains(QStringLiteral(" - %1: %2\r\n").arg(logFileWord, text)), qPrintable(log));
    }
}

// The two switches are the diagnostics setting and the Pause entry. The remaining columns say what
// they let through: the ordinary channels, the SIP panel and the SIP file.
void TestDebugInfoDialog::gates_data()
{
    QTest::addColumn<bool>("debugInfo");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("othersRecord");
    QTest::addColumn<bool>("sipPanelRecords");
    QTest::addColumn<QByteArray>("sipLog");

    // This text is in "sip.log" before the dialog exists. Opening the file empties it, so finding
    // the text unchanged proves that the dialog never opened it.
    const QByteArray previous("previous session\n");
    // The accented letter becomes one Latin-1 byte, while the Japanese character has no Latin-1
    // form and is substituted. The expected bytes are made by the same Qt conversion rather than
    // spelled out.
    const QByteArray written = QString::fromUtf8("caf\u00e9 \u65e5 line\n").toLatin1();
    QTest::newRow("on") << true << false << true << true << written;
    // Pause stops the panels but not the file: the line is missing on screen and present on disk.
    QTest::newRow("on, paused") << true << true << false << false << written;
    QTest::newRow("off") << false << false << false << false << previous;
    QTest::newRow("off, paused") << false << true << false << false << previous;
}

// General is the channel that neither switch stops, so its entry is expected in all four rows.
void TestDebugInfoDialog::gates()
{
    QFETCH(bool, debugInfo);
    QFETCH(bool, paused);
    QFETCH(bool, othersRecord);
    QFETCH(bool, sipPanelRecords);
    QFETCH(QByteArray, sipLog);

    // Must come before makeDialog(), since the constructor is what empties or spares the file.
    WriteFile(sipLogPath(), "previous session\n");
    auto dialog = makeDialog(debugInfo);
    QCOMPARE(DebugInfoDialog::bGenerateDebugInfo, debugInfo);

    QAction *pause = MenuAction(*dialog, "Pause");
    QVERIFY(pause);
    if (paused) {
        pause->trigger();
        QVERIFY(pause->isChecked());
    }

    for (int writer : {General1, QNProxy, CRM, XMPP, Polycom, Headset})
        Write(*dialog, writer, QStringLiteral("entry"));
    // SIP is written apart from the loop because its text has to show the conversion to Latin-1 in
    // the file.
    Write(*dialog, SIP, QString::fromUtf8("caf\u00e9 \u65e5 line"));

    QVERIFY(dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().contains("Warning: entry"));
    for (int channel : {DebugInfoDialog::ChannelQNProxy, DebugInfoDialog::ChannelCRM, DebugInfoDialog::ChannelXMPP,
                        DebugInfoDialog::ChannelPolycom, DebugInfoDialog::ChannelHeadsets})
        QCOMPARE(dialog->panel(channel)->toPlainText().contains("entry"), othersRecord);
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText().contains("line"), sipPanelRecords);
    // The file is Latin-1 and flushed per line; pausing does not stop it.
    QCOMPARE(ReadFile(sipLogPath()), sipLog);

    if (paused) {
        // Nothing was kept back for later.
        pause->trigger();
        QVERIFY(!pause->isChecked());
        // Gives entries that might have been queued during the pause a chance to appear before the
        // panels are found empty. The loop starts at 1, as General did record.
        QCoreApplication::processEvents();
        for (int channel = 1; channel < DebugInfoDialog::ChannelCount; ++channel)
            QVERIFY(dialog->panel(channel)->toPlainText().isEmpty());
        Write(*dialog, QNProxy, QStringLiteral("after"));
        // Ending the pause brings recording back only if diagnostics are on; in the "off, paused"
        // row the panel stays empty.
        QCOMPARE(dialog->panel(DebugInfoDialog::ChannelQNProxy)->toPlainText().contains("after"), debugInfo);
    }
}

// Follows the file through on, off and on again within one dialog. The setting and the static flag
// are both changed by hand, and UpdateLogFiles() then makes the open file agree with them.
void TestDebugInfoDialog::sipLogFollowsSetting()
{
    auto dialog = makeDialog(true);
    dialog->LogSIP("first");
    // The dialog still has the file open here, so the line is found only because it is flushed as
    // soon as it is written.
    QCOMPARE(ReadFile(sipLogPath()), QByteArray("first\n"));

    // Off: the file is closed and keeps what it has.
    SetSettingsValue("debug_info", 0);
    DebugInfoDialog::bGenerateDebugInfo = false;
    dialog->UpdateLogFiles();
    dialog->LogSIP("while off");
    QCOMPARE(ReadFile(sipLogPath()), QByteArray("first\n"));
    QVERIFY(dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText().contains("first"));
    QVERIFY(!dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText().contains("while off"));

    // On again: reopened and emptied.
    SetSettingsValue("debug_info", 1);
    DebugInfoDialog::bGenerateDebugInfo = true;
    dialog->UpdateLogFiles();
    // Reopening starts an empty file, so the "first" line is gone before anything new is logged.
    QCOMPARE(ReadFile(sipLogPath()), QByteArray());
    dialog->LogSIP("second");
    // A second call while open changes nothing.
    dialog->UpdateLogFiles();
    // If the second UpdateLogFiles() had reopened the file, "second" would be lost and only
    // "third" would remain.
    dialog->LogSIP("third");
    QCOMPARE(ReadFile(sipLogPath()), QByteArray("second\nthird\n"));
}

void TestDebugInfoDialog::blockCap_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("channel");
    QTest::newRow("general") << int(General2) << 0;
    QTest::newRow("qnproxy") << int(QNProxy) << 1;
    QTest::newRow("sip") << int(SIP) << 2;
    QTest::newRow("crm") << int(CRM) << 3;
    QTest::newRow("xmpp") << int(XMPP) << 4;
    QTest::newRow("polycom") << int(Polycom) << 6;
    QTest::newRow("headsets") << int(Headset) << 7;
}

// Checks the limit after every write and not just at the end, so that a panel which grows past it
// and is trimmed later fails too.
void TestDebugInfoDialog::blockCap()
{
    QFETCH(int, writer);
    QFETCH(int, channel);
    auto dialog = makeDialog(true);

    // 600 entries make 1200 blocks, well over the limit of 500. The dot after the number ends it:
    // "entry 35." can't be found inside "entry 350.".
    for (int i = 0; i < 600; ++i) {
        Write(*dialog, writer, QStringLiteral("entry %1.").arg(i));
        QVERIFY(dialog->panel(channel)->blockCount() <= DebugInfoDialog::kMaxBlocks);
    }
    QCOMPARE(dialog->panel(channel)->blockCount(), DebugInfoDialog::kMaxBlocks);
    // Two blocks per entry: the last 250 entries are left, the oldest dropped first.
    const QString text = dialog->panel(channel)->toPlainText();
    // 500 blocks at two per entry leave 250 entries, and 600 - 250 = 350 is the first one kept.
    // Entry 349 must be gone and 350 still there.
    QVERIFY(!text.contains("entry 0."));
    QVERIFY(!text.contains("entry 349."));
    QVERIFY(text.contains("entry 350."));
    QVERIFY(text.contains("entry 599."));
    QCOMPARE(text.count("entry "), 250);
}

// The cut protects the panels from huge texts, while the files keep everything. The cases cover a
// text far over the limit, one exactly at it and a character that straddles it.
void TestDebugInfoDialog::longEntryIsCutInPanelOnly()
{
    auto dialog = makeDialog(true);
    const int cap = DebugInfoDialog::kMaxEntryLength;

    // A huge SIP message: the panel shows the start and a marker, "sip.log" gets it all.
    const QString huge = QString(3 * 1024 * 1024, QLatin1Char('s'));
    dialog->LogSIP(huge);
    const QString shown = dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText();
    // The marker counts what was left out, the full length less the limit, and the line break
    // comes after the marker.
    QCOMPARE(shown, QString(cap, QLatin1Char('s')) + QStringLiteral("... (%1 more characters)\n").arg(huge.size() - cap));
    // One byte per letter in Latin-1, plus one for the line break.
    QCOMPARE(QFileInfo(sipLogPath()).size(), qint64(huge.size() + 1));

    // General: the log file gets the whole text.
    const QString big = QString(cap, QLatin1Char('g')) + QStringLiteral("END");
    dialog->LogGeneral(big, LogInfo);
    QVERIFY(!dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().contains("END"));
    QVERIFY(dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().contains("more characters)"));
    QVERIFY(QString::fromLatin1(ReadFile(logPath())).contains(big + "\r\n"));

    // An entry exactly at the limit is shown whole.
    const QString exact = QString(cap, QLatin1Char('q'));
    dialog->LogSIP(QString());
    // Empties the widget so that the comparison sees the next entry alone.
    dialog->panel(DebugInfoDialog::ChannelSIP)->clear();
    dialog->LogSIP(exact);
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText(), exact + "\n");

    // The cut never splits a surrogate pair.
    dialog->panel(DebugInfoDialog::ChannelSIP)->clear();
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The pair takes two QChars, at positions cap - 1 and cap, so a cut at the limit would fall
    // between them. The cut moves back by one, which leaves out the 2 of the pair and the 4 of
    // "tail": 6 characters.
    dialog->LogSIP(QString(cap - 1, QLatin1Char('a')) + pair + QStringLiteral("tail"));
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText(),
             QString(cap - 1, QLatin1Char('a')) + QStringLiteral("... (6 more characters)\n"));

    // The proxy channel, whose entries start with the time, cuts its long
    // lines the same way (also next to a surrogate pair at the limit).
    const QString stampLike = QStringLiteral("hh:mm:ss: ");
    // The limit applies to the entry with its ten-character time stamp, so the lines are shortened
    // by that much. The second has the pair across the limit, and the third fills the entry
    // exactly and must stay whole.
    for (const QString &line : {QString(3 * 1024 * 1024, QLatin1Char('p')),
                                QString(cap - stampLike.size() - 1, QLatin1Char('b')) + pair + QStringLiteral("tail"),
                                QString(cap - stampLike.size(), QLatin1Char('c'))}) {
        dialog->LogQNProxy(line);
        const QString entry = dialog->log()->Entries(DebugInfoDialog::ChannelQNProxy).last();
        // The expected entry is built with the time stamp taken from the real one, so the result
        // doesn't depend on the clock.
        QCOMPARE(entry, DiagnosticLog::ShownEntry(entry.left(stampLike.size()) + line) + QLatin1Char('\n'));
    }
}

void TestDebugInfoDialog::crmReplaceLeavesOneEntry()
{
    auto dialog = makeDialog(true);
    dialog->LogCRM("one", true);
    // An entry of two lines, so that replacing has to remove everything and not just the last line
    // of the panel.
    dialog->LogCRM("two\nlines", true);
    dialog->LogCRM("fresh", false);
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d: fresh\n$")
                .match(dialog->panel(DebugInfoDialog::ChannelCRM)->toPlainText())
                .hasMatch());
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelCRM)->blockCount(), 2);
    dialog->LogCRM("next", true);
    // Each time stamp contains one colon followed by a blank, "hh:mm:ss: ", as the colons inside
    // the time have none. Two matches mean two entries: "fresh" and "next".
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelCRM)->toPlainText().count(": "), 2);
}

void TestDebugInfoDialog::clearing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<int>>("cleared");
    // Clear() empties QNProxy, SIP, XMPP and Polycom. General, CRM and Headsets keep their
    // entries.
    QTest::newRow("Clear") << "Clear" << QList<int>({1, 2, 4, 6});
    QTest::newRow("ClearCRMLogs") << "ClearCRMLogs" << QList<int>({3});
    QTest::newRow("ClearXMPPLogs") << "ClearXMPPLogs" << QList<int>({4});
    // The menu entry clears just the panel of the current tab, unlike the method of the same name.
    QTest::newRow("menu Clear on SIP tab") << "menu" << QList<int>({2});
}

void TestDebugInfoDialog::clearing()
{
    QFETCH(QString, operation);
    QFETCH(QList<int>, cleared);
    auto dialog = makeDialog(true);
    for (int writer : {General1, QNProxy, SIP, CRM, XMPP, Polycom, Headset})
        Write(*dialog, writer, QStringLiteral("entry"));

    if (operation == "Clear") {
        dialog->Clear();
    } else if (operation == "ClearCRMLogs") {
        dialog->ClearCRMLogs();
    } else if (operation == "ClearXMPPLogs") {
        // Called by name, so the method has to stay known to the meta-object system. In the same
        // thread the call runs before invokeMethod() returns.
        QVERIFY(QMetaObject::invokeMethod(dialog.get(), "ClearXMPPLogs"));
    } else {
        // The tab is chosen first because the menu entry acts on whichever one is current.
        dialog->findChild<QTabWidget *>()->setCurrentIndex(DebugInfoDialog::ChannelSIP);
        MenuAction(*dialog, "Clear")->trigger();
    }
    // Tests both directions: the listed channels must be empty and the others must still hold
    // their entry.
    for (int channel : kWriterChannels)
        QCOMPARE(dialog->panel(channel)->toPlainText().isEmpty(), cleared.contains(channel));
}

// A new login empties "sip.log" and some of the panels, then writes a banner into General. The
// test runs it once with the file open and once with it closed.
void TestDebugInfoDialog::loginStartedTruncatesSipLog()
{
    auto dialog = makeDialog(true);
    for (int i = 0; i < 20; ++i)
        dialog->LogSIP(QStringLiteral("old session line %1").arg(i));
    for (int writer : {QNProxy, CRM, XMPP, Polycom, Headset})
        Write(*dialog, writer, QStringLiteral("old"));
    QVERIFY(QFileInfo(sipLogPath()).size() > 0);

    dialog->OnLoginStarted();
    QCOMPARE(QFileInfo(sipLogPath()).size(), qint64(0));
    // The next line starts the file: no gap and no old bytes before it.
    dialog->LogSIP("REGISTER");
    // The write position has to return to the start along with the emptying; otherwise the next
    // line could land at its old offset, behind a stretch of zero bytes.
    QCOMPARE(ReadFile(sipLogPath()), QByteArray("REGISTER\n"));

    // Version and build are spelled out, so this line must change together with the program's
    // version; the revision comes from the build.
    const QString banner = QStringLiteral("======== Session started. Version: 5.3.7, Build: 207, Rev: %1 ========")
                               .arg(QString::fromLatin1(tavelo::kRevision));
    // No General entry was written before, so the pattern covers the whole panel. The banner is
    // escaped because its dots would otherwise match any character.
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d Info: " + QRegularExpression::escape(banner) + "\n$")
                .match(dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText())
                .hasMatch());
    QVERIFY(QString::fromLatin1(ReadFile(logPath())).contains(" - Information: " + banner + "\r\n"));
    for (int channel : {DebugInfoDialog::ChannelQNProxy, DebugInfoDialog::ChannelXMPP, DebugInfoDialog::ChannelPolycom})
        QVERIFY(dialog->panel(channel)->toPlainText().isEmpty());
    // Only the line logged after the login is left, so the SIP panel was emptied as well. CRM and
    // Headsets keep their old entries.
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelSIP)->toPlainText(), QStringLiteral("REGISTER\n"));
    QVERIFY(!dialog->panel(DebugInfoDialog::ChannelCRM)->toPlainText().isEmpty());
    QVERIFY(!dialog->panel(DebugInfoDialog::ChannelHeadsets)->toPlainText().isEmpty());

    // With "sip.log" closed the banner is still written.
    DebugInfoDialog::bGenerateDebugInfo = false;
    SetSettingsValue("debug_info", 0);
    dialog->UpdateLogFiles();
    dialog->OnLoginStarted();
    // The closed file is not touched by the second login.
    QCOMPARE(ReadFile(sipLogPath()), QByteArray("REGISTER\n"));
    // General isn't emptied by a login, so both banners are still there.
    QCOMPARE(dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().count(banner), 2);
}

void TestDebugInfoDialog::copyToClipboard()
{
    auto dialog = makeDialog(true);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // A known text in the clipboard makes it visible that copying an empty panel changes nothing,
    // rather than emptying the clipboard.
    clipboard->setText("kept");
    QAction *copy = MenuAction(*dialog, "Copy to Clipboard");
    QVERIFY(copy);

    // The General tab is current and empty.
    copy->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("kept"));

    // Only the current panel is copied, whole.
    dialog->LogQNProxy("first");
    dialog->LogQNProxy("second");
    dialog->LogGeneral("general");
    // The copy follows the current tab. The General entry was logged last and must still not be in
    // the clipboard.
    dialog->findChild<QTabWidget *>()->setCurrentIndex(DebugInfoDialog::ChannelQNProxy);
    copy->trigger();
    QCOMPARE(clipboard->text(), dialog->panel(DebugInfoDialog::ChannelQNProxy)->toPlainText());
    QVERIFY(clipboard->text().contains("first") && clipboard->text().contains("second"));
    QVERIFY(!clipboard->text().contains("general"));
}

// Pins down when the "Cannot find" box appears: once for each change of the text that finds
// nothing, again on Return, and never for an empty field.
void TestDebugInfoDialog::searchNotFoundBoxOncePerChange()
{
    auto dialog = makeDialog(true);
    dialog->LogGeneral("alpha beta");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("searchField"));
    auto *next = dialog->findChild<QPushButton *>(QStringLiteral("nextButton"));
    QVERIFY(field && next);

    testkit::MessageBoxDriver driver;
    // The answer is arranged before the first search, so that a box that opens in the middle of a
    // key press gets its OK.
    driver.pressAlways("OK");

    MenuAction(*dialog, "Search")->trigger();
    QVERIFY(field->isVisible());
    // Each typed letter starts a search of its own. "B", "BE", "BET" and "BETA" are all found in
    // "alpha beta", as case is ignored, so no box appears.
    QTest::keyClicks(field, "BETA");
    QCOMPARE(driver.count(), 0);
    QVERIFY(next->isEnabled());

    field->clear();
    QCOMPARE(driver.count(), 0);
    QVERIFY(!next->isEnabled());

    QTest::keyClicks(field, "zq");
    // Two letters, two searches, two boxes; each box quotes the text as it was at that moment.
    QCOMPARE(driver.texts(), QStringList({"Cannot find 'z'.", "Cannot find 'zq'."}));
    QCOMPARE(driver.titles(), QStringList({"Vantory", "Vantory"}));
    QVERIFY(!next->isEnabled());

    // Return searches again from the start: one more box for the same text.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(driver.count(), 3);

    // Emptying the field shows no box.
    field->clear();
    QCOMPARE(driver.count(), 3);
    QVERIFY(!next->isEnabled());
    QVERIFY(dialog->isVisible());
}

void TestDebugInfoDialog::searchFindsAndNext()
{
    auto dialog = makeDialog(true);
    dialog->LogQNProxy("a Needle here");
    dialog->LogQNProxy("another needle there");
    auto *tabs = dialog->findChild<QTabWidget *>();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("searchField"));
    auto *next = dialog->findChild<QPushButton *>(QStringLiteral("nextButton"));
    // Set before the search, because searching works on the current panel and a change of tab
    // disables "Next".
    tabs->setCurrentIndex(DebugInfoDialog::ChannelQNProxy);
    QPlainTextEdit *panel = dialog->panel(DebugInfoDialog::ChannelQNProxy);

    testkit::MessageBoxDriver driver;
    driver.pressAlways("OK");

    // setText() changes the text once and so starts one search, where typed keys would start one
    // per letter.
    field->setText("needle");
    QVERIFY(next->isEnabled());
    // The start of the first match is kept to tell later whether a search moved on or began again.
    const int first = panel->textCursor().selectionStart();
    QCOMPARE(panel->textCursor().selectedText(), QStringLiteral("Needle"));

    next->click();
    QVERIFY(next->isEnabled());
    QVERIFY(panel->textCursor().selectionStart() > first);
    QCOMPARE(panel->textCursor().selectedText(), QStringLiteral("needle"));

    // Past the last match: the box, and "Next" is disabled.
    next->click();
    // The search doesn't wrap around to the first match; it ends with the box.
    QCOMPARE(driver.texts(), QStringList({"Cannot find 'needle'."}));
    QVERIFY(!next->isEnabled());

    // Searching from the start finds the first one again; switching tabs disables "Next".
    dialog->onSearch("needle");
    QCOMPARE(panel->textCursor().selectionStart(), first);
    QVERIFY(next->isEnabled());
    tabs->setCurrentIndex(DebugInfoDialog::ChannelGeneral);
    QVERIFY(!next->isEnabled());
    // Neither the repeated search nor the change of tab added a box.
    QCOMPARE(driver.count(), 1);
}

// Sends keys to the panel and to the search field, since the window has to react to them wherever
// the focus is. The steps build on one another: the bar opened by Ctrl+F is the one that Escape
// closes.
void TestDebugInfoDialog::keyFilter()
{
    auto dialog = makeDialog(true);
    // Both matches are in one line, so moving on must work within a line too.
    dialog->LogGeneral("one needle, two needle");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *bar = dialog->findChild<QWidget *>(QStringLiteral("searchBar"));
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("searchField"));
    auto *next = dialog->findChild<QPushButton *>(QStringLiteral("nextButton"));
    QPlainTextEdit *panel = dialog->panel(DebugInfoDialog::ChannelGeneral);

    testkit::MessageBoxDriver driver;
    driver.pressAlways("OK");

    // F3 while "Next" is disabled does nothing.
    QTest::keyClick(panel, Qt::Key_F3);
    // A search with nothing to look for would show up as a box, so zero boxes means that F3 was
    // ignored.
    QCOMPARE(driver.count(), 0);

    // Ctrl+F (the Command key on macOS) from a panel opens the search bar.
    QTest::keyClick(panel, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    field->setText("needle");
    const int first = panel->textCursor().selectionStart();
    QVERIFY(next->isEnabled());

    QTest::keyClick(field, Qt::Key_F3);
    // F3 goes on from the current match even though the focus is in the field.
    QVERIFY(panel->textCursor().selectionStart() > first);

    // Enter searches from the start again.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(panel->textCursor().selectionStart(), first);

    // Escape hides only the search bar, not the window.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    // By default Escape closes a QDialog, so the key must be caught before the dialog gets it.
    QVERIFY(dialog->isVisible());

    // Return does not accept the dialog either.
    QTest::keyClick(panel, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(driver.count(), 0);

    // Ctrl+W closes (hides) the window; the channels keep recording.
    QTest::keyClick(panel, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!dialog->isVisible());
    dialog->LogQNProxy("while hidden");
    // Hiding the window neither destroys the dialog nor stops its writers.
    QVERIFY(dialog->panel(DebugInfoDialog::ChannelQNProxy)->toPlainText().contains("while hidden"));

    // "Done" hides the bar too.
    dialog->show();
    dialog->onSearchShow();
    QVERIFY(bar->isVisible());
    dialog->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
    QVERIFY(!bar->isVisible());
}

// One row per method that other threads call by name, with the text each must leave in its panel.
void TestDebugInfoDialog::invokeByNameFromThread_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("LogGeneral(QString,int)") << int(General1) << 0 << "Warning: by name";
    QTest::newRow("LogGeneral(QString)") << int(GeneralOneArgument) << 0 << "Info: by name";
    QTest::newRow("LogQNProxy") << int(QNProxy) << 1 << ": by name";
    QTest::newRow("LogSIP") << int(SIP) << 2 << "by name";
    QTest::newRow("LogCRM") << int(CRM) << 3 << ": by name";
    QTest::newRow("LogXMPP") << int(XMPP) << 4 << ": by name";
    QTest::newRow("LogPolycom") << int(Polycom) << 6 << ": by name";
    // The time stands between the bracketed word and the text, so only the start is given here;
    // the test looks for "by name" separately.
    QTest::newRow("LogHeadset") << int(Headset) << 7 << "[SENNHEISER] ";
}

// Calls a writer from a worker thread and checks that the entry arrives later, in the GUI thread,
// where widgets have to be used.
void TestDebugInfoDialog::invokeByNameFromThread()
{
    QFETCH(int, writer);
    QFETCH(int, channel);
    QFETCH(QString, expected);
    auto dialog = makeDialog(true);
    DebugInfoDialog *target = dialog.get();

    bool invoked = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { invoked = InvokeByName(target, writer, "by name"); }));
    thread->start();
    // Waiting doesn't run the GUI thread's events, so the posted call can't be delivered yet. It
    // also makes reading "invoked" sound, as the worker has ended by then.
    QVERIFY(thread->wait(10000));
    QVERIFY(invoked);

    // Queued: nothing has reached the panel until the GUI thread runs its events.
    QVERIFY(dialog->panel(channel)->toPlainText().isEmpty());
    // Runs the event loop until the entry has arrived or the time is up.
    QTRY_VERIFY(dialog->panel(channel)->toPlainText().contains(expected));
    QVERIFY(dialog->panel(channel)->toPlainText().contains("by name"));
    if (channel == DebugInfoDialog::ChannelSIP)
        QCOMPARE(ReadFile(sipLogPath()), QByteArray("by name\n"));
}

// Initialize() ties the chat client's signals to the log. It must cope with being called before a
// session exists and do its work when called again afterwards.
void TestDebugInfoDialog::initializeConnectsChatThread()
{
    auto dialog = makeDialog(true);
    // No session yet: nothing to connect, and no crash.
    g_pServer = nullptr;
    dialog->Initialize();

    {
        // The block ends the session's life before that of the dialog.
        Server server;
        QCOMPARE(g_pServer, &server);
        dialog->Initialize();
        JabberClient *chat = server.jabberClient();
        QVERIFY(chat);

        // The signals are emitted from a worker, so an automatic connection to an object of the
        // GUI thread queues them.
        std::unique_ptr<QThread> thread(QThread::create([chat] {
            emit chat->logMessage("<presence/>");
            emit chat->logGeneralMessage("chat failed", 0);
        }));
        thread->start();
        QVERIFY(thread->wait(10000));
        QVERIFY(dialog->panel(DebugInfoDialog::ChannelXMPP)->toPlainText().isEmpty());
        // Waits for the message that was emitted second; by then the first one is expected in its
        // panel as well.
        QTRY_VERIFY(dialog->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().contains("Error: chat failed"));
        const QString xmpp = dialog->panel(DebugInfoDialog::ChannelXMPP)->toPlainText();
        // Exactly one copy: a doubled connection would log each message twice.
        QCOMPARE(xmpp.count("<presence/>"), 1);

        std::unique_ptr<QThread> clearer(QThread::create([chat] { emit chat->clearLog(); }));
        clearer->start();
        QVERIFY(clearer->wait(10000));
        QTRY_VERIFY(dialog->panel(DebugInfoDialog::ChannelXMPP)->toPlainText().isEmpty());
    }
    // The session is gone, so the global is set to null for the tests that follow.
    g_pServer = nullptr;
}

// Uses the free functions LogGeneral() and LogQNProxy() with just a DiagnosticLog in place, then
// opens the window and expects it to be filled from that log.
void TestDebugInfoDialog::windowMadeWhenFirstOpenedShowsWhatTheLogKept()
{
    // As in the running program: the log exists from start-up, the window
    // only once the user opens it.
    SetSettingsValue(QStringLiteral("debug_info"), 1);
    DiagnosticLog log;
    for (int i = 0; i < 600; ++i) {
        LogGeneral(QStringLiteral("general %1.").arg(i), LogInfo);
        LogQNProxy(QStringLiteral("{\"event\":\"extension_hint\",\"n\":%1}").arg(i));
    }
    // Lets entries that travel through the event loop reach the log before the window is made.
    QCoreApplication::processEvents();
    // Logging alone must not create the window.
    QCOMPARE(g_pDebugInfoDialog, nullptr);

    DebugInfoDialog *window = DebugInfoDialog::Shared();
    QVERIFY(window);
    // The first call makes the window, and later ones return the same one.
    QCOMPARE(DebugInfoDialog::Shared(), window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Each panel shows what it would have shown had it been open all along:
    // its last 500 blocks (two per entry), the oldest dropped first.
    const struct {
        int channel;
        // The newest entry that must be gone. With 600 entries and 250 kept that is number 349,
        // and "first" is number 350.
        QString dropped;
        QString first;
        QString last;
    } channels[] = {
        {DebugInfoDialog::ChannelGeneral, QStringLiteral("general 349."), QStringLiteral("general 350."),
         QStringLiteral("general 599.")},
        {DebugInfoDialog::ChannelQNProxy, QStringLiteral("\"n\":349}"), QStringLiteral("\"n\":350}"),
         QStringLiteral("\"n\":599}")},
    };
    for (const auto &row : channels) {
        QPlainTextEdit *panel = window->panel(row.channel);
        QCOMPARE(panel->blockCount(), DebugInfoDialog::kMaxBlocks);
        const QString text = panel->toPlainText();
        QVERIFY(!text.contains(row.dropped));
        QVERIFY(text.contains(row.first));
        QVERIFY(text.contains(row.last));
    }

    // Entries after the opening are appended to the open window.
    LogGeneral(QStringLiteral("after opening."), LogInfo);
    QCoreApplication::processEvents();
    QVERIFY(window->panel(DebugInfoDialog::ChannelGeneral)->toPlainText().contains(QStringLiteral("after opening.")));
    // The test owns the shared window. Deleting it here takes it away before the log, which lives
    // until the end of the function, and lets cleanup() find a null pointer.
    delete window;
}

// Feeds lines to the session with DispatchLine() and follows them into the channel's entries and
// the panel, with the window closed, open, on another tab and hidden.
void TestDebugInfoDialog::sessionLinesShownAsTheyCame()
{
    // The session's lines reach the QNProxy channel whether the window shows
    // it or not, each entry the line's text as it came (secret values masked),
    // and the window shows every one of them.
    auto dialog = makeDialog(true);
    Server server;
    server.SetTreatLinkAsConnected(true);
    const QByteArray longLine = R"({"type":"event","event":"x","v":")" + QByteArray(70000, 'x') + R"("})";
    const struct {
        // Rows beside the plain event: valid UTF-8 is decoded, a broken byte becomes the
        // replacement character, text that isn't JSON is kept, a pin is masked, and an overlong
        // line is cut. The time stamp takes 10 characters of the limit, so the cut line keeps 10
        // fewer and its marker counts 10 more.
        QByteArray line;
        QString shown; // the entry after its time stamp; empty: see below
    } cases[] = {
        {R"({"type":"event","event":"extension_hint","extension":"101","hint":1})",
         QStringLiteral(R"({"type":"event","event":"extension_hint","extension":"101","hint":1})")},
        {"{\"type\":\"event\",\"event\":\"x\",\"name\":\"Zo\xc3\xab\"}",
         QStringLiteral("{\"type\":\"event\",\"event\":\"x\",\"name\":\"Zo\u00eb\"}")},
        {"{\"type\":\"event\",\"event\":\"x\",\"name\":\"bad \xff byte\"}",
         QStringLiteral("{\"type\":\"event\",\"event\":\"x\",\"name\":\"bad \ufffd byte\"}")},
        {"no json at all", QStringLiteral("no json at all")},
        {R"({"type":"response","action":"x","pin":"4321"})", QString()},
        {longLine, QString::fromLatin1(longLine.left(DiagnosticLog::kMaxEntryLength - 10))
                       + QStringLiteral("... (%1 more characters)").arg(longLine.size() + 10 - DiagnosticLog::kMaxEntryLength)},
    };
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: "));
    // The checks inside return from the lambda alone, so each call is followed by a look at
    // currentTestFailed() that ends the test itself.
    const auto checkEntries = [&] {
        const QStringList entries = dialog->log()->Entries(DebugInfoDialog::ChannelQNProxy);
        // Equal numbers also show that nothing else wrote to the channel; the index of an entry is
        // then the index of its case.
        QCOMPARE(entries.size(), int(std::size(cases)));
        for (int i = 0; i < entries.size(); ++i) {
            QVERIFY2(stamp.match(entries.at(i)).hasMatch(), qPrintable(entries.at(i).left(80)));
            // Skips "hh:mm:ss: ", which is 8 + 2 = 10 characters.
            const QString shown = entries.at(i).mid(10);
            // Stands for the masked line. Its text isn't kept literally, as the blank after the
            // colon of "pin" shows, so only the hidden value and the mask are checked.
            if (cases[i].shown.isEmpty()) {
                QVERIFY(!shown.contains(QStringLiteral("4321")));
                QVERIFY(shown.contains(QStringLiteral(R"("pin": "*****")")));
            } else {
                QCOMPARE(shown, cases[i].shown + QLatin1Char('\n'));
            }
        }
    };

    // Closed window: the channel keeps them; opened, the window shows them.
    for (const auto &row : cases)
        server.DispatchLine(row.line);
    checkEntries();
    if (QTest::currentTestFailed())
        return;
    auto *tabs = dialog->findChild<QTabWidget *>();
    tabs->setCurrentIndex(DebugInfoDialog::ChannelQNProxy);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QPlainTextEdit *panel = dialog->panel(DebugInfoDialog::ChannelQNProxy);
    QVERIFY(panel->toPlainText().contains(cases[0].shown));
    QVERIFY(panel->toPlainText().contains(cases[2].shown));

    // Open on the channel: a line reaches the panel as it comes.
    dialog->log()->ClearChannel(DebugInfoDialog::ChannelQNProxy);
    for (const auto &row : cases)
        server.DispatchLine(row.line);
    checkEntries();
    if (QTest::currentTestFailed())
        return;
    const QString live = QStringLiteral(R"({"type":"event","event":"extension_hint","extension":"102","hint":0})");
    server.DispatchLine(live.toUtf8());
    // No events are run in between: the line is in the panel when DispatchLine() returns.
    QVERIFY(panel->toPlainText().contains(live));
    // One copy means that clearing the channel also removed the first round from the panel.
    QCOMPARE(panel->toPlainText().count(cases[1].shown), 1);

    // On another tab, or hidden: the lines wait in the channel and are shown
    // when the channel is shown again.
    tabs->setCurrentIndex(DebugInfoDialog::ChannelGeneral);
    const QString whileAway = QStringLiteral(R"({"type":"event","event":"extension_hint","extension":"103","hint":1})");
    server.DispatchLine(whileAway.toUtf8());
    QVERIFY(!panel->toPlainText().contains(whileAway));
    tabs->setCurrentIndex(DebugInfoDialog::ChannelQNProxy);
    // Changing to the tab is enough to bring the waiting line in.
    QVERIFY(panel->toPlainText().contains(whileAway));
    dialog->hide();
    const QString whileHidden = QStringLiteral(R"({"type":"event","event":"extension_hint","extension":"104","hint":1})");
    server.DispatchLine(whileHidden.toUtf8());
    QVERIFY(!panel->toPlainText().contains(whileHidden));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(panel->toPlainText().contains(whileHidden));
    // The line was caught up on once already, and showing the window again must not add it a
    // second time.
    QCOMPARE(panel->toPlainText().count(whileAway), 1);
    // Destroys the dialog while the session still lives. Left to the end of the function, the
    // session would go first, as it was declared later.
    dialog.reset();
    g_pServer = nullptr;
}

// As the test class is declared in this .cpp file, its moc output is included after the entry
// point.
TAVELO_TEST_MAIN(TestDebugInfoDialog)
#include "tst_debuginfodialog.moc"
