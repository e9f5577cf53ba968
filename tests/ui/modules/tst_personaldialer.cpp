// The personal dialer of a client logged in to the PBX simulator (desk
// phone): a CSV list chosen and loaded with and without a header line and
// with the 1,000-row cap, a run over three numbers whose calls are answered,
// refused and failed, with pause, resume, retry and next, the export of the
// results, and the run that comes back paused after a new log-in.

#include "core/base/appdatabase.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "tests/kit/filedialogchoice.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/screenshot.h"
#include "tests/kit/testmain.h"
#include "tests/ui/modules/modulesrig.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowform.h"
#include "ui/modules/personaldialer.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

// POSIX
#include <sys/stat.h>

// std
#include <algorithm>
#include <QToolButton>

using modulestest::RequestMaps;
using testkit::MessageBoxDriver;
using testkit::PbxSimulator;

namespace {

/// One row of the table: number, identifier, status ("-" for NULL).
QStringList TableRows()
{
    QStringList rows;
    QSqlQuery query(appDatabase());
    query.exec(QStringLiteral("SELECT number, identifier, status FROM personal_dialer ORDER BY rowid"));
    while (query.next())
        rows << QStringLiteral("%1|%2|%3")
                    .arg(query.value(0).toString(), query.value(1).toString(),
                         query.value(2).isNull() ? QStringLiteral("-") : query.value(2).toString());
    return rows;
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs)
{
    return testkit::SipPeer::WaitFor(condition, timeoutMs);
}

} // namespace

class TestPersonalDialer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void numberLikeFields_data();
    void numberLikeFields();
    void durationsDoNotWrap();
    void fileWithAndWithoutHeader_data();
    void fileWithAndWithoutHeader();
    void thousandRowCap_data();
    void thousandRowCap();
    void linesThatAreNotCalled();
    void laterStartsKeepTheTableQuietly();
    void previewTexts();
    void unusableFiles_data();
    void unusableFiles();
    void overLongLinesAreSkippedWhole_data();
    void overLongLinesAreSkippedWhole();
    void pipesAndDevicesAreNotOpened();
    void runOverThreeNumbers();
    void runComesBackPausedAfterLogIn();
    void listWithoutNumbersFinishesAtOnce();
    void callWithAChosenCallerIdIsTheDialersCall();

private:
    PersonalDialer *dialer() const { return g_pPersonalDialer; }
    template <typename T>
    T *control(const char *name) const
    {
        return dialer()->findChild<T *>(QLatin1String(name));
    }
    QString Text(const char *label) const { return control<QLabel>(label)->text(); }
    QString WriteFile(const QString &name, const QByteArray &content);
    /// Chooses the file in the open-file dialog; the header question, when it comes, is answered with `answer`.
    void Choose(const QString &path, const QString &answer = QString());
    void SetColumns(int phone, int identifier);
    void Click(const char *button) { QTest::mouseClick(control<QAbstractButton>(button), Qt::LeftButton); }
    /// The callee's channel of the dialer's call to the number, once it rings.
    QString Callee(const QString &number);

    PbxSimulator m_sim;
    std::unique_ptr<callwindowtest::Rig> m_rig;
    MessageBoxDriver m_boxes;
    QTemporaryDir m_folder;
};

void TestPersonalDialer::initTestCase()
{
    QVERIFY(m_sim.Start());
}

void TestPersonalDialer::init()
{
    m_rig = std::make_unique<callwindowtest::Rig>();
    QVERIFY(m_rig->LogIn(m_sim));
    QVERIFY(appDatabase().isOpen());
    m_boxes.clear();
    m_rig->fx->mainWindow->form().actionPersonalDialer->trigger();
    QVERIFY(dialer()->isVisible());
    QCOMPARE(dialer()->width(), 292);
}

void TestPersonalDialer::cleanup()
{
    m_boxes.disarm();
    if (dialer() && (dialer()->state() == PersonalDialer::StateActive ||
                     dialer()->state() == PersonalDialer::StatePaused))
        Click("btnFinish");
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig.reset();
    // Each test starts with an empty folder: nothing one leaves there meets the next.
    QVERIFY(QDir(m_folder.path()).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder.path()));
}

QString TestPersonalDialer::WriteFile(const QString &name, const QByteArray &content)
{
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

void TestPersonalDialer::Choose(const QString &path, const QString &answer)
{
    testkit::OnNextModal<QFileDialog>([path](QFileDialog *dialog) {
        QVERIFY(testkit::ChooseFile(dialog, path));
    });
    if (!answer.isEmpty())
        m_boxes.pressOnce(answer);
    Click("btnChooseFile");
}

void TestPersonalDialer::SetColumns(int phone, int identifier)
{
    control<QComboBox>("cboNumberColumn")->setCurrentIndex(phone);
    control<QComboBox>("cboIdentifierColumn")->setCurrentIndex(identifier);
}

QString TestPersonalDialer::Callee(const QString &number)
{
    QString channel;
    WaitFor([&] { return !(channel = m_sim.ChannelOf(number)).isEmpty(); });
    return channel;
}

void TestPersonalDialer::numberLikeFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("numberLike");
    QTest::newRow("digits with a blank") << "555 0101" << true;
    QTest::newRow("two digits only") << "55" << false;
    QTest::newRow("dialling characters") << "+1 (555) 010-1234 #22" << true;
    QTest::newRow("a letter") << "555-CALL" << false;
    QTest::newRow("a word") << "Phone" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("star codes") << "*65*100" << true;
}

void TestPersonalDialer::numberLikeFields()
{
    QFETCH(QString, field);
    QFETCH(bool, numberLike);
    QCOMPARE(PersonalDialer::IsNumberLike(field), numberLike);
}

void TestPersonalDialer::durationsDoNotWrap()
{
    QCOMPARE(PersonalDialer::FormatDuration(0), QStringLiteral("00:00:00"));
    QCOMPARE(PersonalDialer::FormatDuration(65), QStringLiteral("00:01:05"));
    // A day and an hour of talk is 25 hours, not one.
    QCOMPARE(PersonalDialer::FormatDuration(90000), QStringLiteral("25:00:00"));
}

void TestPersonalDialer::fileWithAndWithoutHeader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("answer"); // empty: no question expected
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("header skipped") << QByteArray("Name,Phone\n\nFront desk,555 0101\r\nBack office , 555 0102 \n")
                                    << "Skip dialing first line" << "Front desk,555 0101"
                                    << QStringList{"Phone|Name|-1", "555 0101|Front desk|-", "555 0102|Back office|-"};
    QTest::newRow("header dialled anyway") << QByteArray("Name,Phone\nFront desk,555 0101\n")
                                           << "Dial first line anyway" << "Name,Phone"
                                           << QStringList{"Phone|Name|-", "555 0101|Front desk|-"};
    QTest::newRow("no header: no question") << QByteArray("\n  \nDesk,555 0101\nDoor,555 0103\n") << ""
                                            << "Desk,555 0101"
                                            << QStringList{"555 0101|Desk|-", "555 0103|Door|-"};
}

void TestPersonalDialer::fileWithAndWithoutHeader()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, answer);
    QFETCH(QString, preview);
    QFETCH(QStringList, rows);
    const QString path = WriteFile(QStringLiteral("list.csv"), content);
    Choose(path, answer);
    QTRY_COMPARE(Text("lblLinePreview"), preview);
    QCOMPARE(m_boxes.count(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QVERIFY(m_boxes.texts().first().startsWith(
            QStringLiteral("Program has detected that the first line inside this file is a header:\n\nName,Phone")));
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_file")).toString(), path);
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_skip_header")).toBool(), answer.startsWith("Skip"));

    // The combos offer the previewed line's fields; Start waits for a phone column.
    auto *phone = control<QComboBox>("cboNumberColumn");
    QCOMPARE(phone->itemText(0), QStringLiteral("Please select phone number column"));
    QCOMPARE(phone->itemText(2), preview.split(',').at(1).trimmed());
    QVERIFY(!control<QPushButton>("btnStart")->isEnabled());
    SetColumns(2, 1);
    QVERIFY(control<QPushButton>("btnStart")->isEnabled());
    QCOMPARE(Text("lblNextCall"), QStringLiteral("Next Call: %1").arg(preview.split(',').at(0).trimmed()));
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_phone_column")).toInt(), 2);

    QVERIFY(dialer()->populateDatabase());
    QCOMPARE(TableRows(), rows);
    // The whole line is kept, terminator and blanks included.
    QSqlQuery raw(appDatabase());
    raw.exec(QStringLiteral("SELECT csvinfo FROM personal_dialer ORDER BY rowid"));
    QVERIFY(raw.last());
    QVERIFY(raw.value(0).toString().endsWith(QLatin1Char('\n')));
}

void TestPersonalDialer::thousandRowCap_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("warned");
    QTest::newRow("1,000 data lines and a header: no warning") << 1000 << false;
    QTest::newRow("1,001: the first 1,000 and a warning") << 1001 << true;
}

void TestPersonalDialer::thousandRowCap()
{
    QFETCH(int, lines);
    QFETCH(bool, warned);
    QByteArray content("Name,Phone\n");
    for (int i = 0; i < lines; ++i)
        content += "Person " + QByteArray::number(i) + ",555" + QByteArray::number(100000 + i) + "\n";
    const QString path = WriteFile(QStringLiteral("long.csv"), content);
    Choose(path, QStringLiteral("Skip dialing first line"));
    QTRY_COMPARE(m_boxes.count(), 1);
    SetColumns(2, 0);
    m_boxes.clear();
    m_boxes.pressAlways(QStringLiteral("OK"));
    QVERIFY(dialer()->populateDatabase());
    QCOMPARE(TableRows().size(), 1001);
    QCOMPARE(TableRows().last(), QStringLiteral("555100999||-"));
    QCOMPARE(m_boxes.texts(),
             warned ? QStringList{QStringLiteral("The file \"%1\" is more than 1000 lines long. Please note that only "
                                                 "first 1000 lines will be dialed to prevent performance issues.")
                                      .arg(path)}
                    : QStringList());
    dialer()->populateList();
    QCOMPARE(dialer()->pendingNumbers().size(), 1000);
    QCOMPARE(dialer()->totalCount(), 1000);
    QCOMPARE(dialer()->completedCount(), 0);
}

void TestPersonalDialer::linesThatAreNotCalled()
{
    // A repeated number is stored once; a line too short for the phone column
    // is stored with an empty number once, counted, and never called; a
    // number with an apostrophe is a value like any other.
    const QString path = WriteFile(QStringLiteral("odd.csv"), "A,5550101\nB,5550101\nC\nD\nE,555'0102\n");
    Choose(path);
    SetColumns(2, 1);
    QVERIFY(dialer()->populateDatabase());
    QCOMPARE(TableRows(), (QStringList{"5550101|A|-", "|C|-", "555'0102|E|-"}));
    dialer()->populateList();
    QCOMPARE(dialer()->pendingNumbers(), (QStringList{"5550101", "555'0102"}));
    QCOMPARE(dialer()->totalCount(), 3);
}

void TestPersonalDialer::laterStartsKeepTheTableQuietly()
{
    // Every start after the first meets the table the first one made: it keeps
    // its rows and its schema, and the log has no failed query for it.
    const QString path = WriteFile(QStringLiteral("kept.csv"), "A,5550101\nB,5550102\n");
    Choose(path);
    SetColumns(2, 1);
    QVERIFY(dialer()->populateDatabase());
    const QStringList rows = TableRows();
    QSqlQuery schema(appDatabase());
    QVERIFY(schema.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'personal_dialer'")) && schema.next());
    const QString statement = schema.value(0).toString();
    schema.finish();

    PersonalDialer::createDatabase();
    QCOMPARE(TableRows(), rows);
    QVERIFY(schema.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'personal_dialer'")) && schema.next());
    QCOMPARE(schema.value(0).toString(), statement);
    QVERIFY(statement.startsWith(QStringLiteral("CREATE TABLE personal_dialer (")));
    QVERIFY2(!m_rig->fx->logText().contains(QStringLiteral("Failed SQL query")), qPrintable(m_rig->fx->logText()));
}

void TestPersonalDialer::previewTexts()
{
    // A file name of 20 characters shows in full, one of 21 is cut; so is a
    // preview line of 37 characters, whose tool tip keeps it whole.
    const QByteArray line36("Alexandra Fitzgerald-Smyth,555 0101"); // 35 + 1
    const QString twenty = WriteFile(QStringLiteral("twenty-chars-name.cs"), line36 + "1\n");
    Choose(twenty);
    QTRY_COMPARE(control<QPushButton>("btnChooseFile")->text(), QStringLiteral("Choose CSV File (twenty-chars-name.cs)"));
    QCOMPARE(Text("lblLinePreview"), QString::fromLatin1(line36 + "1"));

    const QString longer = WriteFile(QStringLiteral("twentyone-chars-n.csv"), line36 + "12\n");
    Choose(longer);
    QTRY_COMPARE(control<QPushButton>("btnChooseFile")->text(), QStringLiteral("Choose CSV File (twentyone-chars-n...)"));
    QCOMPARE(control<QPushButton>("btnChooseFile")->toolTip(), QStringLiteral("twentyone-chars-n.csv"));
    QCOMPARE(Text("lblLinePreview"), QString::fromLatin1(line36.left(33)) + QStringLiteral("..."));
    QCOMPARE(control<QLabel>("lblLinePreview")->toolTip(), QString::fromLatin1(line36 + "12"));
    // Choosing a file put both columns back.
    QCOMPARE(control<QComboBox>("cboNumberColumn")->currentIndex(), 0);
    QVERIFY(!control<QPushButton>("btnStart")->isEnabled());
}

void TestPersonalDialer::unusableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray("\n \n") << QStringList{"OK"} << "File is empty!";
    QTest::newRow("only a header, skipped") << QByteArray("Name,Phone\n\n")
                                            << QStringList{"Skip dialing first line", "OK"}
                                            << "There are no more lines!";
}

void TestPersonalDialer::unusableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, buttons);
    QFETCH(QString, message);
    const QString path = WriteFile(QStringLiteral("bad.csv"), content);
    m_boxes.pressInOrder(buttons);
    Choose(path);
    QTRY_COMPARE(m_boxes.count(), buttons.size());
    QCOMPARE(m_boxes.texts().last(), message);
    // Back to the state without a file.
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_file")).toString(), QString());
    QCOMPARE(Text("lblLinePreview"), QStringLiteral("First line unavailable"));
    QCOMPARE(control<QPushButton>("btnChooseFile")->text(), QStringLiteral("Choose CSV File"));
    QVERIFY(!control<QPushButton>("btnStart")->isEnabled());

    // A file that has gone by the time Start is pressed.
    const QString gone = WriteFile(QStringLiteral("gone.csv"), "A,5550101\n");
    Choose(gone);
    SetColumns(2, 0);
    QFile::remove(gone);
    m_boxes.clear();
    m_boxes.pressAlways(QStringLiteral("OK"));
    Click("btnStart");
    QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Could not open file: %1. Please make sure that the file "
                                                         "exists and try again.")
                                              .arg(gone)});
    QCOMPARE(dialer()->state(), int(PersonalDialer::StateIdle));
}

void TestPersonalDialer::overLongLinesAreSkippedWhole_data()
{
    const int cap = PersonalDialer::kMaxLineBytes;
    QTest::addColumn<QByteArray>("middle");
    QTest::addColumn<bool>("kept");
    // The cap falls inside the number: none of the line may become a row.
    const QByteArray padding = "Ben " + QByteArray(cap - 8, 'x') + ",";
    QTest::newRow("number across the cap") << padding + "5550199\n" << false;
    QTest::newRow("cap and one, \\r\\n") << QByteArray(cap - 7, 'y') + ",5550199\r\n" << false;
    QTest::newRow("ten times the cap") << QByteArray(10 * cap, 'z') + ",5550199\n" << false;
    QTest::newRow("exactly the cap, \\r\\n") << QByteArray(cap - 8, 'w') + ",5550199\r\n" << true;
    QTest::newRow("exactly the cap") << QByteArray(cap - 8, 'v') + ",5550199\n" << true;
}

void TestPersonalDialer::overLongLinesAreSkippedWhole()
{
    QFETCH(QByteArray, middle);
    QFETCH(bool, kept);
    const QString path = WriteFile(QStringLiteral("wide.csv"), "Ann,5550101\n" + middle + "Cat,5550103\n");
    Choose(path);
    SetColumns(2, 0);
    m_boxes.clear();
    m_boxes.pressAlways(QStringLiteral("OK"));
    QVERIFY(dialer()->populateDatabase());
    if (kept) {
        QCOMPARE(TableRows(), (QStringList{"5550101||-", "5550199||-", "5550103||-"}));
        QCOMPARE(m_boxes.texts(), QStringList());
    } else {
        QCOMPARE(TableRows(), (QStringList{"5550101||-", "5550103||-"}));
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("These lines of the file \"%1\" are longer than 64 KiB and "
                                                             "were not loaded: 2.")
                                                  .arg(path)});
    }
}

void TestPersonalDialer::pipesAndDevicesAreNotOpened()
{
    // A pipe nobody writes to and an endless device, chosen or named by the
    // saved path: refused as files that cannot be opened, never waited on.
    const QString fifo = m_folder.filePath(QStringLiteral("pipe.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refused = QStringLiteral("Could not open file: %1. Please make sure that the file exists and try "
                                           "again.");
    for (const QString &path : {fifo, QStringLiteral("/dev/zero")}) {
        m_boxes.clear();
        m_boxes.pressAlways(QStringLiteral("OK"));
        Choose(path);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{refused.arg(path)}, 30000);
        QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_file")).toString(), QString());

        // A file that has become one by the time Start is pressed.
        const QString later = WriteFile(QStringLiteral("later.csv"), "A,5550101\n");
        Choose(later);
        SetColumns(2, 0);
        QVERIFY(QFile::remove(later));
        if (path == fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(later).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(path, later));
        m_boxes.clear();
        Click("btnStart");
        QCOMPARE(m_boxes.texts(), QStringList{refused.arg(later)});
        QCOMPARE(dialer()->state(), int(PersonalDialer::StateIdle));
        QVERIFY(QFile::remove(later));
    }
}

void TestPersonalDialer::runOverThreeNumbers()
{
    const QString path = WriteFile(QStringLiteral("run.csv"), "Name,Phone\nAnn,5550101\nBen,5550102\nCat,5550103\n");
    Choose(path, QStringLiteral("Skip dialing first line"));
    QTRY_COMPARE(Text("lblLinePreview"), QStringLiteral("Ann,5550101"));
    SetColumns(2, 1);
    const int before = m_sim.ReceivedCommands().size();

    // Start: the first number is dialled at once through the desk phone.
    Click("btnStart");
    QCOMPARE(dialer()->state(), int(PersonalDialer::StateActive));
    QCOMPARE(Text("lblState"), QStringLiteral("ACTIVE (Completed 0 of 3 calls)"));
    QCOMPARE(control<QPushButton>("btnStart")->text(), QStringLiteral("Pause"));
    QVERIFY(!control<QPushButton>("btnChooseFile")->isEnabled());
    QCOMPARE(Text("lblCurrentCall"), QStringLiteral("Current Call: Ann"));
    QCOMPARE(Text("lblNextCall"), QStringLiteral("Next Call: Ben"));
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_state")).toInt(), 1);
    QVERIFY(WaitFor([&] { return !RequestMaps(m_sim, QStringLiteral("call"), before).isEmpty(); }));
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).first().value("number").toString(),
             QStringLiteral("5550101"));
    QVERIFY(dialer()->IsPersonalDialerCall(QStringLiteral("5550101")));
    testkit::SaveScreenshot(dialer(), QStringLiteral("personal-dialer"));

    // Answered, a second of talk, then the far end hangs up: recorded, and the
    // next dial waits for five seconds after the previous one.
    const QString ann = Callee(QStringLiteral("5550101"));
    QVERIFY(!ann.isEmpty());
    m_sim.AnswerCall(ann);
    // The client has counted a second of talk on the answered call.
    QVERIFY(WaitFor([&] {
        const QList<Call *> &calls = m_rig->fx->phone->callList();
        return std::any_of(calls.cbegin(), calls.cend(), [](const Call *call) { return call->getTalkTime() >= 1; });
    }));
    m_sim.HangUpCall(ann);
    QVERIFY(WaitFor([&] { return dialer()->completedCount() == 1; }));
    QCOMPARE(TableRows().value(1), QStringLiteral("5550101|Ann|1"));
    QCOMPARE(Text("lblState"), QStringLiteral("ACTIVE (Completed 1 of 3 calls)"));
    QTRY_VERIFY(control<QLabel>("lblNextCallTimer")->isVisible());
    QVERIFY(Text("lblNextCallTimer").startsWith(QLatin1String("Starting in: ")));

    // Paused during the countdown: nothing is dialled until Resume.
    Click("btnStart");
    QCOMPARE(Text("lblState"), QStringLiteral("PAUSED (Completed 1 of 3 calls)"));
    QCOMPARE(control<QPushButton>("btnStart")->text(), QStringLiteral("Resume"));
    QVERIFY(control<QLabel>("lblNextCallTimer")->isHidden());
    // Longer than the countdown: a pause that proves nothing is dialled.
    QTest::qWait(5500);
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).size(), 1);
    Click("btnStart");
    QCOMPARE(Text("lblState"), QStringLiteral("ACTIVE (Completed 1 of 3 calls)"));
    QVERIFY(WaitFor([&] { return RequestMaps(m_sim, QStringLiteral("call"), before).size() == 2; }));
    QCOMPARE(Text("lblCurrentCall"), QStringLiteral("Current Call: Ben"));

    // Busy: the PBX reports the request failed, then the desk phone's leg
    // ends. The failure panel decides; the entry stays where it is.
    const QString busy = Callee(QStringLiteral("5550102"));
    QVERIFY(!busy.isEmpty());
    m_sim.HangUpCall(busy, {{"state_text", "Busy"}});
    QVERIFY(WaitFor([&] { return dialer()->isCallFailedShown(); }));
    QVERIFY(control<QToolButton>("lblRetry")->isVisible());
    QVERIFY(control<QToolButton>("lblNext")->isVisible());
    QCOMPARE(control<QToolButton>("lblCallFailedIcon")->toolTip(), QStringLiteral("Call failed!"));
    QVERIFY(WaitFor([&] { return m_rig->fx->phone->callMap().isEmpty(); }));
    // A pause that proves no result follows for the failed call.
    QTest::qWait(200);
    QCOMPARE(dialer()->completedCount(), 1);
    QCOMPARE(TableRows().value(2), QStringLiteral("5550102|Ben|-"));

    // Retry dials the same number again once five seconds have passed; this
    // time it rings and is refused: not answered.
    Click("lblRetry");
    QVERIFY(!dialer()->isCallFailedShown());
    QVERIFY(WaitFor([&] { return RequestMaps(m_sim, QStringLiteral("call"), before).size() == 3; }));
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).last().value("number").toString(),
             QStringLiteral("5550102"));
    const QString refused = Callee(QStringLiteral("5550102"));
    QVERIFY(!refused.isEmpty());
    m_sim.HangUpCall(refused);
    QVERIFY(WaitFor([&] { return dialer()->completedCount() == 2; }));
    QCOMPARE(TableRows().value(2), QStringLiteral("5550102|Ben|0"));

    // The PBX cannot place the third call: Next records it as failed.
    m_sim.FailNext(QStringLiteral("call"), {{"state_text", "Number unavailable"}});
    QVERIFY(WaitFor([&] { return dialer()->isCallFailedShown(); }));
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).size(), 4);
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).last().value("number").toString(),
             QStringLiteral("5550103"));
    Click("lblNext");

    // The end of the list: finished, with the results to save.
    QVERIFY(WaitFor([&] { return dialer()->state() == PersonalDialer::StateFinished; }));
    QCOMPARE(TableRows().value(3), QStringLiteral("5550103|Cat|2"));
    QCOMPARE(Text("lblState"), QStringLiteral("FINISHED"));
    QCOMPARE(m_rig->fx->mainWindow->LastTrayMessage(), QStringLiteral("Dialing finished|Reached end of the list.|5000"));
    QCOMPARE(control<QPushButton>("btnFinish")->text(), QStringLiteral("Save as..."));
    QCOMPARE(GetSettingsValue(QStringLiteral("personal_dialer_state")).toInt(), 0);
    QVERIFY(control<QPushButton>("btnChooseFile")->isEnabled());

    const QString results = m_folder.filePath(QStringLiteral("results.csv"));
    testkit::OnNextModal<QFileDialog>([results](QFileDialog *dialog) {
        QVERIFY(testkit::ChooseFile(dialog, results));
    });
    Click("btnFinish");
    QCOMPARE(m_rig->fx->mainWindow->LastTrayMessage(), QStringLiteral("Success|Data saved to: %1|5000").arg(results));
    QFile file(results);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Name,Phone"));
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    QVERIFY2(QRegularExpression(QStringLiteral("^Ann,5550101, Answered, %1, 00:00:0[1-9]$").arg(stamp))
                 .match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    QVERIFY2(QRegularExpression(QStringLiteral("^Ben,5550102, Not Answered, %1, 00:00:00$").arg(stamp))
                 .match(lines.at(2)).hasMatch(), qPrintable(lines.at(2)));
    QVERIFY2(QRegularExpression(QStringLiteral("^Cat,5550103, Failed, %1, 00:00:00$").arg(stamp))
                 .match(lines.at(3)).hasMatch(), qPrintable(lines.at(3)));
    QCOMPARE(lines.at(4), QString());
}

void TestPersonalDialer::runComesBackPausedAfterLogIn()
{
    const QString path = WriteFile(QStringLiteral("resume.csv"), "Ann,5550101\nBen,5550102\n");
    Choose(path);
    SetColumns(2, 0);
    Click("btnStart");
    QVERIFY(WaitFor([&] { return !m_sim.ChannelOf(QStringLiteral("5550101")).isEmpty(); }));

    // Log-out while the first call rings: its end is not recorded.
    m_rig->fx->mainWindow->LogOut(true);
    QCOMPARE(dialer()->state(), int(PersonalDialer::StateIdle));
    callwindowtest::Rig::HangUpAll(m_sim);
    QTest::qWait(300);
    QCOMPARE(TableRows(), (QStringList{"5550101||-", "5550102||-"}));

    // The next log-in: shown, paused, with the counts from the table.
    gModuleWindowManager->ShowPersonalDialerDialog(false, false);
    QVERIFY(m_rig->LogIn(m_sim, [this] { return dialer()->state() == PersonalDialer::StatePaused; }));
    QVERIFY(dialer()->isVisible());
    QCOMPARE(Text("lblState"), QStringLiteral("PAUSED (Completed 0 of 2 calls)"));
    QCOMPARE(control<QPushButton>("btnStart")->text(), QStringLiteral("Resume"));
    QCOMPARE(Text("lblNextCall"), QStringLiteral("Next Call: 5550101"));

    // Resume continues with the first pending row, also without the file.
    QFile::remove(path);
    const int before = m_sim.ReceivedCommands().size();
    Click("btnStart");
    QVERIFY(WaitFor([&] { return !RequestMaps(m_sim, QStringLiteral("call"), before).isEmpty(); }, 10000));
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).first().value("number").toString(),
             QStringLiteral("5550101"));

    // Finished, then a new log-in: not resumed; the form keeps "Save as...",
    // which does nothing until the next Start.
    Click("btnFinish");
    callwindowtest::Rig::HangUpAll(m_sim);
    m_rig->fx->mainWindow->LogOut(true);
    QVERIFY(m_rig->LogIn(m_sim));
    QCOMPARE(dialer()->state(), int(PersonalDialer::StateIdle));
    QCOMPARE(control<QPushButton>("btnFinish")->text(), QStringLiteral("Save as..."));
    bool asked = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    watch.start();
    Click("btnFinish");
    QTest::qWait(200);
    QVERIFY(!asked);
}

void TestPersonalDialer::listWithoutNumbersFinishesAtOnce()
{
    const QString path = WriteFile(QStringLiteral("empty-number.csv"), "Ann,5550101\n");
    Choose(path);
    // The identifier column as the phone column of a line that has no third field.
    SetColumns(2, 0);
    control<QComboBox>("cboNumberColumn")->addItem(QStringLiteral("third"));
    control<QComboBox>("cboNumberColumn")->setCurrentIndex(3);
    const int before = m_sim.ReceivedCommands().size();
    Click("btnStart");
    QCOMPARE(dialer()->state(), int(PersonalDialer::StateFinished));
    QCOMPARE(Text("lblState"), QStringLiteral("FINISHED"));
    QCOMPARE(m_rig->fx->mainWindow->LastTrayMessage(), QStringLiteral("Dialing finished|Reached end of the list.|5000"));
    QTest::qWait(200);
    QVERIFY(RequestMaps(m_sim, QStringLiteral("call"), before).isEmpty());
}

void TestPersonalDialer::callWithAChosenCallerIdIsTheDialersCall()
{
    // With an outgoing caller ID chosen in the phone window the dialer's
    // number goes out as "*65*<caller ID>*<number>"; the call the PBX then
    // reports is still the dialer's: its end is recorded and the run goes on.
    QVERIFY(g_pPhoneDialog);
    g_pPhoneDialog->UpdateCallerIDs({QVariantMap{{QStringLiteral("4445550199"), QStringLiteral("Sales")}}}, false);
    auto *callerIds = g_pPhoneDialog->findChild<QComboBox *>(QStringLiteral("cboCallerID"));
    QVERIFY(callerIds);
    QCOMPARE(callerIds->count(), 2);
    callerIds->setCurrentIndex(1);
    QCOMPARE(g_pPhoneDialog->getCallerID(), QStringLiteral("4445550199"));

    const QString path = WriteFile(QStringLiteral("cid.csv"), "Ann,5550101\nBen,5550102\n");
    Choose(path);
    QTRY_COMPARE(Text("lblLinePreview"), QStringLiteral("Ann,5550101"));
    SetColumns(2, 1);
    const int before = m_sim.ReceivedCommands().size();
    Click("btnStart");
    QVERIFY(WaitFor([&] { return !RequestMaps(m_sim, QStringLiteral("call"), before).isEmpty(); }));
    const QString dialled = QStringLiteral("*65*4445550199*5550101");
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).first().value("number").toString(), dialled);

    QString ann;
    QVERIFY(WaitFor([&] {
        ann = m_sim.ChannelOf(dialled);
        if (ann.isEmpty())
            ann = m_sim.ChannelOf(QStringLiteral("5550101"));
        return !ann.isEmpty();
    }));
    m_sim.AnswerCall(ann);
    QVERIFY(WaitFor([&] { return !m_rig->fx->phone->callMap().isEmpty(); }));
    m_sim.HangUpCall(ann);
    QVERIFY(WaitFor([&] { return dialer()->completedCount() == 1; }));
    QCOMPARE(TableRows().value(0), QStringLiteral("5550101|Ann|1"));
    QCOMPARE(Text("lblState"), QStringLiteral("ACTIVE (Completed 1 of 2 calls)"));
    // The caller ID was for one call: the run goes on with the next number as it is.
    QVERIFY(WaitFor([&] { return RequestMaps(m_sim, QStringLiteral("call"), before).size() == 2; }));
    QCOMPARE(RequestMaps(m_sim, QStringLiteral("call"), before).last().value("number").toString(),
             QStringLiteral("5550102"));
    callerIds->setCurrentIndex(0);
}

TAVELO_TEST_MAIN(TestPersonalDialer)
#include "tst_personaldialer.moc"
