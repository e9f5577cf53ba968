/*
 * Drives the real VoicemailDialog against a simulated PBX and checks both what the window shows
 * and which commands reach the PBX. Open() logs in with the messages of box(), builds the dialog
 * and loads its lists. A test then acts on the dialog and compares rows, labels and the requests
 * the simulator recorded. Playback runs through FakePlayer, which the dialog obtains from a
 * factory set in init() and which moves only when a test calls load(), reach() or end(). The fixed
 * day and the factory are static settings of the dialog, so cleanup() takes them back after the
 * dialog is gone.
 */
#include "core/base/globals.h"
#include "tests/kit/filedialogchoice.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"
#include "tests/ui/voicefaxsession.h"
#include "ui/common/qtavelolabel.h"
#include "ui/voicemail/vmactiondialog.h"
#include "ui/voicemail/voicemaildialog.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

/// A player that does what the test tells it: it loads at once, reports the
/// length and positions it is given, and the end of the media on request.
class FakePlayer final : public VoicemailPlayer
{
public:
    using VoicemailPlayer::VoicemailPlayer;

    // Stays at LoadingMedia until the test calls load(), so a test can look at the window between
    // the two. An empty URL resets the status to NoMedia without a signal.
    void setMedia(const QUrl &url) override
    {
        media = url;
        m_status = url.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia;
        if (!url.isEmpty())
            emit mediaStatusChanged(m_status);
    }
    void play() override { setState(QMediaPlayer::PlayingState); }
    void pause() override { setState(QMediaPlayer::PausedState); }
    void stop() override { setState(QMediaPlayer::StoppedState); }
    // A seek is stored but not announced: positionChanged comes from reach() alone. A test can
    // therefore read back with position() where the window put the player.
    void setPosition(qint64 ms) override { m_position = ms; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    QMediaPlayer::State state() const override { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const override { return m_status; }

    /// The media is loaded with this length.
    void load(qint64 durationMs)
    {
        // Length and status are stored before the signal goes out, because a slot that asks
        // duration() or mediaStatus() during the signal must get the new values.
        m_duration = durationMs;
        m_status = QMediaPlayer::LoadedMedia;
        emit mediaStatusChanged(m_status);
    }
    // Reports a position and leaves the state alone. Reaching the full length does not stop the
    // player, so the window has to notice the end from the position itself.
    void reach(qint64 ms)
    {
        m_position = ms;
        emit positionChanged(ms);
    }
    // The other way a message can end: the player stops first and reports EndOfMedia second,
    // without touching the position. A listener on stateChanged still sees the earlier media
    // status.
    void end()
    {
        setState(QMediaPlayer::StoppedState);
        m_status = QMediaPlayer::EndOfMedia;
        emit mediaStatusChanged(m_status);
    }

    QUrl media;

private:
    // Emits on every call, even when the state is the same as before. The state is stored first,
    // so state() is already right inside the slots.
    void setState(QMediaPlayer::State state)
    {
        m_state = state;
        emit stateChanged(state);
    }
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QMediaPlayer::State m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
};

// The day that counts as today in this test. Date texts are relative to it, so they come out the
// same whenever the test runs.
const QDate kToday(2026, 3, 10);

// Seconds since the epoch for a local time a number of days before kToday: at(1, 23, 59) is 23:59
// on 9 March 2026, and at(30, 8, 0) is 08:00 on 8 February.
uint at(int daysBack, int hour, int minute)
{
    return uint(QDateTime(kToday.addDays(-daysBack), QTime(hour, minute)).toSecsSinceEpoch());
}

// One voicemail record as the PBX keeps it, with the duration in seconds. A negative timestamp
// leaves the key out altogether, which is how a message without time is made.
QJsonObject message(const char *file, const char *callerId, int duration, qint64 timestamp)
{
    QJsonObject record{{"file_name", file}, {"callerid", callerId}, {"duration", duration}};
    if (timestamp >= 0)
        record.insert(QStringLiteral("timestamp"), timestamp);
    return record;
}

/// Alice's box: the urgent folder in the wrong order (the window sorts), old
/// messages without time that keep the PBX's order.
QJsonObject box()
{
    // The values sit on the borders of the text formats: 3599 and 3600 seconds on either side of
    // the first full hour, 29 and 30 days on either side of the switch to the long date. Caller
    // ids come with a name, with brackets only, and as a bare number.
    const QJsonObject folders{
        {"urgent", QJsonArray{message("msg0002", "<102>", 59, at(1, 23, 59)),
                              message("msg0001", "Carol Smith <5551234>", 125, at(0, 9, 41))}},
        {"new", QJsonArray{message("msg0004", "Dave <5550000>", 3599, at(30, 8, 0)),
                           message("msg0003", "5559876", 3600, at(3, 9, 41))}},
        {"old", QJsonArray{message("msg0005", "Eve <5551111>", 10, at(29, 7, 5)), message("msg0006", "5550006", 1, -1),
                           message("msg0007", "5550007", 1, -1), message("msg0008", "5550008", 1, -1)}}};
    return {{"voicemail", QJsonObject{{"101", folders}}}};
}

// Texts of one column from top to bottom, so comparing the list checks the sort order along with
// the contents.
QStringList column(const QTreeWidget *tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

// Finds a row by the file name kept in the user data of column 0, since the visible texts need not
// be unique. Gives null when the message is not listed, which tests use to check that it has left
// a list. Look the row up again after a reload, because reloading rebuilds the items.
QTreeWidgetItem *row(const QTreeWidget *tree, const QString &file)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == file)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

} // namespace

/// The voicemail window on a session logged in to the PBX simulator: the
/// lists and their texts, delete and move with the urgent folder split off,
/// fetching and playing with a player the test drives, the options after the
/// end of a message, saving, and the private files of fetched messages.
class TestVoicemailDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of its data
    // table, so every row starts from a new session and a full box.
    void init();
    void cleanup();

    void dateTexts_data();
    void dateTexts();
    void callerIdsAndDurations_data();
    void callerIdsAndDurations();
    void tempFilesStayInThePrivateFolder_data();
    void tempFilesStayInThePrivateFolder();

    void listsUrgentNewAndOldNewestFirst();
    void datesAndLengthsShowWhole();
    void actionsFollowTheSelection();
    void deleteAndMoveSplitTheUrgentFolder_data();
    void deleteAndMoveSplitTheUrgentFolder();
    void refusedCommandShowsThePbxText();
    void playFetchesOnceAndOffersOptionsOnceAtTheEnd();
    void playedNewMessageIsOldAndCountedNoMore();
    void endOfMediaEndsAMessageThatStopsShort();
    void laterDownloadWinsAndFilesGoAtReload();
    void saveWritesTheChosenFileOnly_data();
    void saveWritesTheChosenFileOnly();
    void realBackendPlaysToTheOptions();
    void playerIsMadeWhenTheWindowOpens();

private:
    // Returns a bool instead of checking by itself: a QVERIFY in a helper would leave only the
    // helper, and the test would run on. Callers wrap it in QVERIFY.
    bool Open();

    testkit::PbxSimulator m_sim;
    std::unique_ptr<ServerFixture> m_fx;
    std::unique_ptr<VoicemailDialog> m_dialog;
    // Does not own the player, which is a child of the parent given to the factory. The QPointer
    // turns null when the player is destroyed, so a test can see that the window let it go.
    QPointer<FakePlayer> m_player;
};

void TestVoicemailDialog::init()
{
    m_fx = voicefax::Prepare();
    VoicemailDialog::SetToday(kToday);
    // The factory records each player it makes, so m_player is the latest one. It captures this
    // test object and is stored statically, hence the reset in cleanup().
    VoicemailDialog::SetPlayerFactory([this](QObject *parent) {
        auto *player = new FakePlayer(parent);
        m_player = player;
        return player;
    });
}

void TestVoicemailDialog::cleanup()
{
    // The dialog goes first, while the session it works on still exists. Only then are the static
    // settings cleared and the session finished.
    m_dialog.reset();
    VoicemailDialog::SetPlayerFactory(nullptr);
    VoicemailDialog::SetToday(QDate());
    voicefax::Finish(m_sim, m_fx);
}

// Fills m_dialog without showing it. A window that was not shown has no player yet, and its
// widgets must be checked with isHidden(), as isVisible() is false for children of a hidden
// window.
bool TestVoicemailDialog::Open()
{
    if (!voicefax::LogIn(m_sim, *m_fx, box()))
        return false;
    m_dialog = std::make_unique<VoicemailDialog>();
    m_dialog->ConnectSignals();
    m_dialog->ReloadMessages();
    // Two urgent and two new messages share the New list, so four rows mean the reload has filled
    // it by the time the call returns.
    return m_dialog->treeNewMessages->topLevelItemCount() == 4;
}

void TestVoicemailDialog::dateTexts_data()
{
    // The column type must be exactly the one QFETCH asks for. at() returns uint, so the values go
    // in without a cast.
    QTest::addColumn<uint>("timestamp");
    QTest::addColumn<QString>("text");
    QTest::newRow("today") << at(0, 9, 41) << "Today @09:41";
    // Calendar days are counted, not spans of 24 hours: one minute before midnight is already
    // yesterday.
    QTest::newRow("yesterday late") << at(1, 23, 59) << "Yesterday @23:59";
    QTest::newRow("3 days") << at(3, 9, 41) << "3 days ago @09:41";
    QTest::newRow("29 days") << at(29, 0, 5) << "29 days ago @00:05";
    // At 30 days the relative form ends, while 29 days still has it. The expected text is built
    // with the same format string instead of spelling out the weekday and month.
    QTest::newRow("30 days: long form") << at(30, 8, 0)
                                        << QDateTime(kToday.addDays(-30), QTime(8, 0)).toString("ddd MMM d hh:mm");
    QTest::newRow("future") << uint(QDateTime(kToday.addDays(2), QTime(10, 0)).toSecsSinceEpoch())
                            << "-2 days ago @10:00";
}

void TestVoicemailDialog::dateTexts()
{
    QFETCH(uint, timestamp);
    QFETCH(QString, text);
    QCOMPARE(VoicemailDialog::FormatDate(timestamp, kToday), text);
}

void TestVoicemailDialog::callerIdsAndDurations_data()
{
    QTest::addColumn<QString>("callerId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("duration");
    QTest::newRow("name and number") << "Carol Smith <5551234>" << "Carol Smith" << "5551234" << 59 << "00:59";
    QTest::newRow("number in brackets") << "<102>" << "" << "102" << 3599 << "59:59";
    // Without brackets the whole text is the number and comes back as it is, spaces included, with
    // an empty name.
    QTest::newRow("number alone, untrimmed") << " 5559876 " << "" << " 5559876 " << 3600 << "01:00:00";
    QTest::newRow("spaces around") << "  Bo  < 55 > " << "Bo" << "55 " << 125 << "02:05";
    QTest::newRow("empty") << "" << "" << "" << 0 << "00:00";
}

void TestVoicemailDialog::callerIdsAndDurations()
{
    QFETCH(QString, callerId);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(int, seconds);
    QFETCH(QString, duration);
    // Starts with a text no row expects. A parser that left the name untouched would otherwise
    // pass the rows whose name is empty.
    QString parsedName = QStringLiteral("x");
    QString parsedNumber;
    VoicemailDialog::ParseCallerId(callerId, &parsedName, &parsedNumber);
    QCOMPARE(parsedName, name);
    QCOMPARE(parsedNumber, number);
    QCOMPARE(VoicemailDialog::FormatDuration(seconds), duration);
}

void TestVoicemailDialog::tempFilesStayInThePrivateFolder_data()
{
    QTest::addColumn<QString>("key");
    // True when the key may serve as the file name unchanged. Keys with separators, backslashes or
    // blanks must come out as a different name.
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain name") << "new-msg0001" << true;
    QTest::newRow("dots inside") << "old-msg.0001_a" << true;
    QTest::newRow("parent folder") << "new-../../.bashrc" << false;
    QTest::newRow("separator") << "urgent-a/b" << false;
    QTest::newRow("backslash") << "new-a\\b" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("blank") << "new-a b" << false;
}

void TestVoicemailDialog::tempFilesStayInThePrivateFolder()
{
    QFETCH(QString, key);
    QFETCH(bool, plain);
    const QString path = VoicemailDialog::TempFilePath(key);
    // Holds for every key, also for one that climbs up or is an absolute path: the file lies
    // directly in the private folder, not in a folder below or above it.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(VoicemailDialog::TempFolder()).absoluteFilePath());
    QVERIFY(path.endsWith(QLatin1String(".wav")));
    // completeBaseName() cuts only the last suffix, so "old-msg.0001_a.wav" gives back
    // "old-msg.0001_a"; baseName() would stop at the first dot. For keys that are not plain, the
    // comparison has to come out false.
    QCOMPARE(QFileInfo(path).completeBaseName() == key, plain);
}

void TestVoicemailDialog::listsUrgentNewAndOldNewestFirst()
{
    QVERIFY(Open());
    const QVariantList lists = voicefax::Requests(m_sim, QStringLiteral("cmd_vm_list"));
    QVERIFY(!lists.isEmpty());
    QCOMPARE(lists.last().toMap().value(QStringLiteral("ext")).toString(), QStringLiteral("101"));

    QTreeWidget *fresh = m_dialog->treeNewMessages;
    // Urgent first (newest first), then new; "<102>" is Bob of the directory.
    QCOMPARE(column(fresh, 0), (QStringList{"Carol Smith", "Bob Example", "5559876", "Dave"}));
    QCOMPARE(column(fresh, 1),
             (QStringList{"Today @09:41", "Yesterday @23:59", "3 days ago @09:41",
                          QDateTime(kToday.addDays(-30), QTime(8, 0)).toString("ddd MMM d hh:mm")}));
    QCOMPARE(column(fresh, 2), (QStringList{"02:05", "00:59", "01:00:00", "59:59"}));
    // The directory replaced the caller's text with a name, but the number itself stays in the
    // user data of column 1.
    QCOMPARE(fresh->topLevelItem(1)->data(1, Qt::UserRole).toString(), QStringLiteral("102"));
    // The user data of column 3, a hidden column, marks an urgent row with its folder. A row of
    // the plain new folder has nothing there, so the two can be told apart within one list.
    QCOMPARE(fresh->topLevelItem(0)->data(3, Qt::UserRole).toString(), QStringLiteral("urgent"));
    QCOMPARE(fresh->topLevelItem(0)->foreground(2).color(), QColor(Qt::red));
    QCOMPARE(fresh->topLevelItem(2)->data(3, Qt::UserRole).toString(), QString());
    QVERIFY(fresh->isColumnHidden(3));
    // Messages without a time are the oldest and keep the PBX's order.
    QCOMPARE(column(m_dialog->treeOldMessages, 0), (QStringList{"Eve", "5550006", "5550007", "5550008"}));
    QCOMPARE(m_dialog->tabWidget->tabText(0), QStringLiteral("New messages (4)"));
    QCOMPARE(m_dialog->tabWidget->tabText(1), QStringLiteral("Old messages (4)"));

    // A voicemail event for the own extension fetches the lists again, once;
    // the rows are rebuilt, not added.
    const int before = lists.size();
    QVariantMap added{{"cmd", "voicemail_add"},
                      {"ext", "101"},
                      {"folder", "new"},
                      {"message", QVariantMap{{"file_name", "msg0009"}, {"callerid", "5550009"}, {"duration", 3}}}};
    QVERIFY(m_sim.Control(added).value(QStringLiteral("ok")).toBool());
    QTRY_COMPARE(fresh->topLevelItemCount(), 5);
    // Exactly one more request than before the event: one event must not lead to two reloads.
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_list")).size(), before + 1);
    QCOMPARE(column(fresh, 0), (QStringList{"Carol Smith", "Bob Example", "5550009", "5559876", "Dave"}));
}

void TestVoicemailDialog::datesAndLengthsShowWhole()
{
    QVERIFY(Open());
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // The date and the length are as wide as their longest text, and the
    // caller takes the rest of the row: no column ends in an empty strip.
    for (QTreeWidget *tree : {m_dialog->treeNewMessages, m_dialog->treeOldMessages}) {
        // A page must be current and visible before its sections are measured, as a hidden page
        // need not have its final size.
        m_dialog->tabWidget->setCurrentWidget(tree);
        QTRY_VERIFY(tree->isVisible());
        const QHeaderView *header = tree->header();
        // The view draws a text in its cell with a margin on either side.
        const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = tree->topLevelItem(row);
            for (int column : {1, 2}) {
                const int needed = QFontMetrics(item->font(column)).horizontalAdvance(item->text(column)) + margins;
                QVERIFY2(header->sectionSize(column) >= needed,
                         qPrintable(QStringLiteral("%1 \"%2\": %3 wide, the text asks %4")
                                        .arg(tree->objectName(), item->text(column))
                                        .arg(header->sectionSize(column))
                                        .arg(needed)));
            }
        }
        // Column 3 is hidden, so the three others must add up to the viewport exactly: less would
        // leave a strip, more would need scrolling.
        QCOMPARE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), tree->viewport()->width());
    }
}

void TestVoicemailDialog::actionsFollowTheSelection()
{
    QVERIFY(Open());
    m_dialog->show();
    QTreeWidget *fresh = m_dialog->treeNewMessages;
    fresh->topLevelItem(0)->setSelected(true);
    fresh->topLevelItem(2)->setSelected(true);
    // With two rows selected, the actions that can work on several messages stay on, while Save
    // and Call need exactly one.
    QVERIFY(m_dialog->actionPlay->isEnabled() && m_dialog->actionDelete->isEnabled() && m_dialog->actionMove->isEnabled());
    QVERIFY(!m_dialog->actionSave->isEnabled() && !m_dialog->actionCall->isEnabled());
    QVERIFY(m_dialog->lblCall->isHidden() && m_dialog->lblSave->isHidden() && !m_dialog->lblMove->isHidden());
    QCOMPARE(m_dialog->actionMove->text(), QStringLiteral("Move to 'Old messages'"));
    // Leaves only row 2, the caller without a name, so the hint has to fall back to the number.
    fresh->topLevelItem(0)->setSelected(false);
    QVERIFY(m_dialog->actionSave->isEnabled() && m_dialog->actionCall->isEnabled());
    QCOMPARE(m_dialog->lblPlayText->text(), QStringLiteral("Play 5559876's voicemail"));
    // Another tab clears the selection; its hint and move direction follow.
    m_dialog->tabWidget->setCurrentIndex(1);
    QVERIFY(fresh->selectedItems().isEmpty());
    QCOMPARE(m_dialog->actionMove->text(), QStringLiteral("Move to 'New messages'"));
    QCOMPARE(m_dialog->lblMove->toolTip(), QStringLiteral("Move to 'New messages'"));
    QCOMPARE(m_dialog->lblPlayText->text(), QStringLiteral("Please select voicemail"));
    m_dialog->treeOldMessages->clear();
    // Called directly so that the hint is worked out again for the list that was just emptied.
    m_dialog->enableActions();
    QCOMPARE(m_dialog->lblPlayText->text(), QStringLiteral("You don't have old voicemail"));
}

void TestVoicemailDialog::deleteAndMoveSplitTheUrgentFolder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    // Listed in the PBX's order, urgent folder before new and each as box() stores it. That is why
    // msg0002 stands before msg0001 although the window shows them the other way round.
    QTest::addColumn<QStringList>("newAfter");
    QTest::addColumn<QStringList>("oldAfter");
    const QStringList allOld{"msg0005", "msg0006", "msg0007", "msg0008"};
    QTest::newRow("delete") << "cmd_vm_delete" << "Yes" << QStringList{"msg0002", "msg0004"} << allOld;
    // Moved messages are appended to the old folder. With the four already there the Old list must
    // have six rows; the test compares that count.
    QTest::newRow("move") << "cmd_vm_move_to_folder" << "Yes" << QStringList{"msg0002", "msg0004"}
                          << allOld + QStringList{"msg0001", "msg0003"};
    QTest::newRow("delete, answered No") << "cmd_vm_delete" << "No"
                                         << QStringList{"msg0002", "msg0001", "msg0004", "msg0003"} << allOld;
    QTest::newRow("move, answered No") << "cmd_vm_move_to_folder" << "No"
                                       << QStringList{"msg0002", "msg0001", "msg0004", "msg0003"} << allOld;
}

// Selects one urgent and one new message from the same list and answers the question box. The
// dialog has to split the selection by folder into two commands, or send none after a No.
void TestVoicemailDialog::deleteAndMoveSplitTheUrgentFolder()
{
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QStringList, newAfter);
    QFETCH(QStringList, oldAfter);
    QVERIFY(Open());
    row(m_dialog->treeNewMessages, QStringLiteral("msg0001"))->setSelected(true); // urgent
    row(m_dialog->treeNewMessages, QStringLiteral("msg0003"))->setSelected(true); // new
    testkit::MessageBoxDriver boxes;
    // The answer is set up before the action because the question box is modal: the call to the
    // dialog returns only once the box has been closed.
    boxes.pressOnce(answer);
    if (action == QLatin1String("cmd_vm_delete"))
        m_dialog->OnDelete();
    else
        m_dialog->OnMove();
    QCOMPARE(boxes.count(), 1);

    const QVariantList sent = voicefax::Requests(m_sim, action);
    if (answer == QLatin1String("No")) {
        QVERIFY(sent.isEmpty());
    } else {
        // The urgent message first, from its own folder; urgent ones moved from the New tab land in "old".
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).toMap().value("from_folder").toString(), QStringLiteral("urgent"));
        QCOMPARE(sent.at(0).toMap().value("files").toStringList(), QStringList{"msg0001"});
        QCOMPARE(sent.at(1).toMap().value("from_folder").toString(), QStringLiteral("new"));
        QCOMPARE(sent.at(1).toMap().value("files").toStringList(), QStringList{"msg0003"});
        if (action == QLatin1String("cmd_vm_move_to_folder")) {
            QCOMPARE(sent.at(0).toMap().value("to_folder").toString(), QStringLiteral("old"));
            QCOMPARE(sent.at(1).toMap().value("to_folder").toString(), QStringLiteral("old"));
        }
    }
    // The PBX's box and the window agree.
    const QVariantMap stored = m_sim.Control({{"cmd", "voicemail"}, {"ext", "101"}});
    // Gathers urgent and then new, the order in which newAfter is written.
    QStringList storedNew;
    for (const char *folder : {"urgent", "new"}) {
        for (const QVariant &record : stored.value(QLatin1String(folder)).toList())
            storedNew.append(record.toMap().value("file_name").toString());
    }
    QCOMPARE(storedNew, newAfter);
    QStringList shownNew;
    for (int i = 0; i < m_dialog->treeNewMessages->topLevelItemCount(); ++i)
        shownNew.append(m_dialog->treeNewMessages->topLevelItem(i)->data(0, Qt::UserRole).toString());
    // Compared as sets, because the window sorts by time while the expected list follows the PBX's
    // folders.
    QCOMPARE(QSet<QString>(shownNew.begin(), shownNew.end()), QSet<QString>(newAfter.begin(), newAfter.end()));
    QCOMPARE(m_dialog->treeOldMessages->topLevelItemCount(), oldAfter.size());
    QCOMPARE(m_dialog->tabWidget->tabText(0), QStringLiteral("New messages (%1)").arg(newAfter.size()));
}

void TestVoicemailDialog::refusedCommandShowsThePbxText()
{
    QVERIFY(Open());
    // Arms a refusal for the next delete only. The error text given here is the one the user must
    // get to read.
    QVERIFY(m_sim.FailNext(QStringLiteral("cmd_vm_delete"), {{"error_code", 172}, {"message", "Message not found."}}));
    row(m_dialog->treeOldMessages, QStringLiteral("msg0005"))->setSelected(true);
    m_dialog->tabWidget->setCurrentIndex(1);
    // Selected after the change of tab, because changing tabs clears the selection and the delete
    // would have nothing to work on.
    row(m_dialog->treeOldMessages, QStringLiteral("msg0005"))->setSelected(true);
    const int lists = voicefax::Requests(m_sim, QStringLiteral("cmd_vm_list")).size();
    testkit::MessageBoxDriver boxes;
    // The first box asks for confirmation and the second shows the refusal, so the error is text
    // number 1. value() gives an empty string if there was no second box, which makes the
    // comparison fail cleanly.
    boxes.pressInOrder({"Yes", "OK"});
    m_dialog->OnDelete();
    QCOMPARE(boxes.texts().value(1), QStringLiteral("Message not found."));
    // Nothing was reloaded for the refused command.
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_list")).size(), lists);
    QCOMPARE(m_dialog->treeOldMessages->topLevelItemCount(), 4);

    // A failed list request leaves both lists empty and says why.
    QVERIFY(m_sim.FailNext(QStringLiteral("cmd_vm_list"), {{"error_code", 170}, {"message", "Permission denied."}}));
    boxes.pressOnce(QStringLiteral("OK"));
    m_dialog->ReloadMessages();
    QCOMPARE(boxes.texts().last(), QStringLiteral("Failed to get list of voicemail messages. Error: Permission denied."));
    QCOMPARE(m_dialog->treeNewMessages->topLevelItemCount() + m_dialog->treeOldMessages->topLevelItemCount(), 0);
    // The rows are gone, but the tab title keeps the count from the last list that arrived.
    QCOMPARE(m_dialog->tabWidget->tabText(0), QStringLiteral("New messages (4)"));
}

// Follows one message the whole way: double click, fetch, private file, player, end, options,
// replay. It also fixes that a message already fetched is played from its file.
void TestVoicemailDialog::playFetchesOnceAndOffersOptionsOnceAtTheEnd()
{
    QVERIFY(Open());
    QTreeWidgetItem *urgent = row(m_dialog->treeNewMessages, QStringLiteral("msg0001"));
    m_dialog->itemDoubleClicked(urgent, 0);
    QVERIFY(!m_dialog->lblDownloading->isHidden());
    QCOMPARE(m_dialog->lblDownloading->text(), QStringLiteral("Downloading voicemail from Carol Smith ..."));
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_vm_get_file")));
    const QVariantMap fetch = voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).first().toMap();
    QCOMPARE(fetch.value("file").toString(), QStringLiteral("msg0001"));
    QCOMPARE(fetch.value("folder").toString(), QStringLiteral("urgent"));

    // The reply is written to the private folder and handed to the player.
    const QString file = VoicemailDialog::TempFilePath(QStringLiteral("urgent-msg0001"));
    QTRY_COMPARE(m_player->media, QUrl::fromLocalFile(file));
    QVERIFY(m_dialog->lblDownloading->isHidden());
    QFile wave(file);
    QVERIFY(wave.open(QIODevice::ReadOnly));
    QVERIFY(wave.read(4) == "RIFF");
    // Neither the folder nor the file may be readable by the group or by others, since they hold
    // private messages.
    QCOMPARE(QFileInfo(VoicemailDialog::TempFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QCOMPARE(wave.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The PBX counts the message it served as heard: the window lists it among the old ones.
    QTRY_VERIFY(row(m_dialog->treeOldMessages, QStringLiteral("msg0001")));
    QVERIFY(!row(m_dialog->treeNewMessages, QStringLiteral("msg0001")));

    // Loading is what makes the window start playback; the test does not call play(). The 125000
    // ms appear as 02:05.
    m_player->load(125000);
    QCOMPARE(m_player->state(), QMediaPlayer::PlayingState);
    QCOMPARE(m_dialog->lblLength->text(), QStringLiteral("02:05"));
    QVERIFY(!m_dialog->widgetSongInfo->isHidden());
    QCOMPARE(m_dialog->lblInfo->text(), QStringLiteral("Carol Smith (Today @09:41)"));
    m_player->reach(60000);
    // 125000 less 60000 leaves 65000 ms, shown as 01:05. The label may follow a little after the
    // signal, hence the retry.
    QTRY_COMPARE(m_dialog->lblRemaining->text(), QStringLiteral("01:05"));
    QCOMPARE(m_dialog->progressBar->value(), 60000);

    // The end: the options once, for the message where it is now (the Old list); "Play again".
    int shown = 0;
    QString moveText;
    // Has to be armed before the end is reported, as the options dialog is modal. Entry 1 of its
    // list is the replay, and entry 3 carries the text for moving.
    testkit::OnNextModal<VMActionDialog>([&](VMActionDialog *options) {
        ++shown;
        moveText = options->comboBox->itemText(3);
        options->comboBox->setCurrentIndex(1);
        options->btnOk->click();
    });
    // The end is reported twice, as a player may repeat its last position, and the options must
    // still come only once.
    m_player->reach(125000);
    m_player->reach(125000);
    QTRY_COMPARE(shown, 1);
    QCOMPARE(moveText, QStringLiteral("Move to 'New messages'"));
    // Leaves time for a second options dialog to turn up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(shown, 1);
    // reach() left the player in the playing state, so without this pause the next check would
    // pass even if nothing had been started again.
    m_player->pause();
    QTRY_COMPARE(m_player->state(), QMediaPlayer::PlayingState); // played again after 100 ms
    // The position was 125000, so 0 shows that the replay went back to the start.
    QCOMPARE(m_player->position(), 0);

    // Playing it again plays the fetched file; nothing is fetched again.
    m_dialog->itemDoubleClicked(row(m_dialog->treeOldMessages, QStringLiteral("msg0001")), 0);
    // Checked without waiting: the file is already there, and the request count below shows that
    // the PBX was not asked.
    QCOMPARE(m_player->media, QUrl::fromLocalFile(file));
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).size(), 1);
}

void TestVoicemailDialog::playedNewMessageIsOldAndCountedNoMore()
{
    QVERIFY(Open());
    QCOMPARE(m_dialog->tabWidget->tabText(0), QStringLiteral("New messages (4)"));
    // The PBX's count arrives once the message plays.
    m_sim.HoldEvents();
    m_dialog->itemDoubleClicked(row(m_dialog->treeNewMessages, QStringLiteral("msg0003")), 0);
    QTRY_VERIFY(!m_player->media.isEmpty());
    m_player->load(3600000);
    m_player->reach(1000);
    QCOMPARE(m_player->state(), QMediaPlayer::PlayingState);
    QVERIFY(m_sim.ReleaseEvents({}) >= 1);

    // Heard: the PBX counts it old, and so do the header and the window.
    QTRY_COMPARE(m_fx->windows->VoicemailCount(), 3);
    QTRY_COMPARE(m_dialog->tabWidget->tabText(0), QStringLiteral("New messages (3)"));
    QCOMPARE(m_dialog->tabWidget->tabText(1), QStringLiteral("Old messages (5)"));
    QVERIFY(row(m_dialog->treeOldMessages, QStringLiteral("msg0003")));
    const QVariantList old = m_sim.Control({{"cmd", "voicemail"}, {"ext", "101"}}).value("old").toList();
    QCOMPARE(old.last().toMap().value("file_name").toString(), QStringLiteral("msg0003"));
    // The list's reload cut nothing short: the message plays on to its end.
    QCOMPARE(m_player->state(), QMediaPlayer::PlayingState);
    QVERIFY(!m_dialog->widgetSongInfo->isHidden());
    m_player->reach(1800000);
    // 3600000 less 1800000 ms leaves half an hour, shown as 30:00. The label still moving shows
    // that the reload did not cut the dialog off from the player.
    QTRY_COMPARE(m_dialog->lblRemaining->text(), QStringLiteral("30:00"));

    // Its options are those of an old message, and they act on it where it is.
    QString moveText;
    testkit::OnNextModal<VMActionDialog>([&](VMActionDialog *options) {
        moveText = options->comboBox->itemText(3);
        // Entry 2 deletes the message. The request must name the old folder, where the message is
        // now, not the new one it was played from.
        options->comboBox->setCurrentIndex(2);
        options->btnOk->click();
    });
    testkit::MessageBoxDriver boxes;
    // Any box would be answered and its text recorded. The empty list at the end shows that
    // deleting from the options brings up no box at all.
    boxes.pressAlways(QStringLiteral("OK"));
    m_player->reach(3600000);
    QTRY_VERIFY(!voicefax::Requests(m_sim, QStringLiteral("cmd_vm_delete")).isEmpty());
    QCOMPARE(moveText, QStringLiteral("Move to 'New messages'"));
    const QVariantMap deletion = voicefax::Requests(m_sim, QStringLiteral("cmd_vm_delete")).first().toMap();
    QCOMPARE(deletion.value("from_folder").toString(), QStringLiteral("old"));
    QCOMPARE(deletion.value("files").toStringList(), QStringList{"msg0003"});
    QTRY_VERIFY(!row(m_dialog->treeOldMessages, QStringLiteral("msg0003")));
    QCOMPARE(m_dialog->tabWidget->tabText(1), QStringLiteral("Old messages (4)"));
    QVERIFY(boxes.texts().isEmpty());
}

void TestVoicemailDialog::endOfMediaEndsAMessageThatStopsShort()
{
    QVERIFY(Open());
    m_dialog->tabWidget->setCurrentIndex(1);
    QTreeWidgetItem *old = row(m_dialog->treeOldMessages, QStringLiteral("msg0005"));
    old->setSelected(true);
    m_dialog->OnPlay();
    QTRY_VERIFY(!m_player->media.isEmpty());
    m_player->load(10000);
    // 200 ms short of the length, so the position alone does not tell the window that the message
    // is over; EndOfMedia has to.
    m_player->reach(9800); // the last report of the backend, short of the length
    // A pause that proves the options do not come at that report yet.
    QTest::qWait(20);
    QString moveText;
    int shown = 0;
    // Armed only after the pause, directly before end(), so the dialog it catches belongs to the
    // end of the media.
    testkit::OnNextModal<VMActionDialog>([&](VMActionDialog *options) {
        ++shown;
        moveText = options->comboBox->itemText(3);
        options->comboBox->setCurrentIndex(3);
        options->btnOk->click();
    });
    m_player->end();
    QTRY_COMPARE(shown, 1);
    QCOMPARE(moveText, QStringLiteral("Move to 'New messages'"));
    // Option 3 moved the played message to the other folder.
    QTRY_VERIFY(!voicefax::Requests(m_sim, QStringLiteral("cmd_vm_move_to_folder")).isEmpty());
    const QVariantMap move = voicefax::Requests(m_sim, QStringLiteral("cmd_vm_move_to_folder")).first().toMap();
    QCOMPARE(move.value("from_folder").toString(), QStringLiteral("old"));
    QCOMPARE(move.value("to_folder").toString(), QStringLiteral("new"));
    QCOMPARE(move.value("files").toStringList(), QStringList{"msg0005"});
    QVERIFY(row(m_dialog->treeNewMessages, QStringLiteral("msg0005")));
    QTest::qWait(50);
    QCOMPARE(shown, 1);
}

void TestVoicemailDialog::laterDownloadWinsAndFilesGoAtReload()
{
    QVERIFY(Open());
    // Two double clicks with no event loop between them, so the second message is chosen before
    // the first reply can be handled.
    m_dialog->itemDoubleClicked(row(m_dialog->treeNewMessages, QStringLiteral("msg0001")), 0);
    m_dialog->itemDoubleClicked(row(m_dialog->treeNewMessages, QStringLiteral("msg0003")), 0);
    // Both requests do go out. The choice between them is made when the replies arrive, by
    // dropping the one that is no longer wanted.
    QTRY_COMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).size(), 2);
    const QString second = VoicemailDialog::TempFilePath(QStringLiteral("new-msg0003"));
    QTRY_COMPARE(m_player->media, QUrl::fromLocalFile(second));
    QTest::qWait(100);
    // The first reply was dropped: nothing written, nothing played.
    QVERIFY(!QFile::exists(VoicemailDialog::TempFilePath(QStringLiteral("urgent-msg0001"))));
    QCOMPARE(m_player->media, QUrl::fromLocalFile(second));

    // Both were served, so both are heard: the window lists them among the old ones.
    QTRY_VERIFY(row(m_dialog->treeOldMessages, QStringLiteral("msg0001")) &&
                row(m_dialog->treeOldMessages, QStringLiteral("msg0003")));
    QCOMPARE(m_player->media, QUrl::fromLocalFile(second));

    // Once nothing plays, a reload forgets the fetched messages and removes their files.
    m_player->load(1000);
    m_player->stop();
    m_dialog->ReloadMessages();
    QVERIFY(!QFile::exists(second));
    m_dialog->itemDoubleClicked(row(m_dialog->treeOldMessages, QStringLiteral("msg0003")), 0);
    // The third fetch shows that the message was forgotten along with its file. It now comes from
    // the old folder, so its private file has a new key as well.
    QTRY_COMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).size(), 3);
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).last().toMap().value("folder").toString(),
             QStringLiteral("old"));
    const QString again = VoicemailDialog::TempFilePath(QStringLiteral("old-msg0003"));
    QTRY_VERIFY(QFile::exists(again));
    // So does closing the window, which also replaces the player.
    FakePlayer *before = m_player;
    m_dialog->close();
    QVERIFY(!QFile::exists(again));
    QVERIFY(m_player != before);
}

void TestVoicemailDialog::saveWritesTheChosenFileOnly_data()
{
    // An empty target stands for a cancelled dialog. The other columns say whether out.wav exists
    // beforehand, whether a fetch is expected, and whether the chosen file must end up written.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<bool>("written");
    QTest::newRow("new file") << "out.wav" << false << true << true;
    QTest::newRow("replaces a file") << "out.wav" << true << true << true;
    QTest::newRow("cancelled dialog") << "" << true << false << false;
    // Fetched but not written: the message arrives, and only then does writing fail because the
    // folder does not exist.
    QTest::newRow("missing folder") << "no/such/folder/out.wav" << false << true << false;
}

void TestVoicemailDialog::saveWritesTheChosenFileOnly()
{
    QFETCH(QString, target);
    QFETCH(bool, existing);
    QFETCH(bool, fetched);
    QFETCH(bool, written);
    QVERIFY(Open());
    const QString folder = testkit::TestEnvironment::NewFolder(QStringLiteral("saved"));
    const QString path = target.isEmpty() ? QString() : folder + QLatin1Char('/') + target;
    const QString existingPath = folder + QStringLiteral("/out.wav");
    // The block closes the file, so its text is on disk before the dialog can replace or keep it.
    if (existing) {
        QFile old(existingPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    row(m_dialog->treeNewMessages, QStringLiteral("msg0002"))->setSelected(true);
    testkit::OnNextModal<QFileDialog>([path](QFileDialog *dialog) {
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Without this option the file dialog would ask before replacing a file, and that extra
        // box would stand in the way of the choice.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        QVERIFY(testkit::ChooseFile(dialog, path, Qt::QueuedConnection));
    });
    testkit::MessageBoxDriver boxes;
    boxes.pressAlways(QStringLiteral("OK"));
    m_dialog->onSave();
    // What the save fetches and writes comes; then a pause that proves nothing more is fetched.
    if (fetched)
        QTRY_COMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).size(), 1);
    // Waits for the four bytes that are read below, not merely for the file to exist, as it may be
    // seen while still empty.
    if (written)
        QTRY_VERIFY(QFileInfo(path).size() >= 4);
    QTest::qWait(300);
    QCOMPARE(voicefax::Requests(m_sim, QStringLiteral("cmd_vm_get_file")).size(), fetched ? 1 : 0);
    // Saving plays nothing (the player is made when a message is fetched or the window opens).
    QVERIFY(!m_player || m_player->media.isEmpty());
    if (written) {
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.read(4), QByteArray("RIFF"));
        QVERIFY(boxes.texts().isEmpty());
    } else if (fetched) {
        // The failed write is reported, not passed over.
        QTRY_COMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith(QLatin1String("Failed to save voicemail to ")));
    }
    // Applies to the cancelled dialog: the file that was there must keep its contents byte for
    // byte.
    if (existing && !written) {
        QFile kept(existingPath);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
    }
}

void TestVoicemailDialog::realBackendPlaysToTheOptions()
{
    // The program's own player (GStreamer) on the simulator's one-second message.
    VoicemailDialog::SetPlayerFactory(nullptr);
    QVERIFY(Open());
    m_dialog->tabWidget->setCurrentIndex(1);
    int shown = 0;
    // Confirms whatever entry the dialog has selected when it opens.
    testkit::OnNextModal<VMActionDialog>([&shown](VMActionDialog *options) {
        ++shown;
        options->btnOk->click();
    });
    m_dialog->itemDoubleClicked(row(m_dialog->treeOldMessages, QStringLiteral("msg0006")), 0);
    // Generous limits, because a real back end has to start up and then play in real time.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->widgetSongInfo->isHidden(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 20000);
    QCOMPARE(m_dialog->lblLength->text(), QStringLiteral("00:01"));
    QCOMPARE(m_dialog->lblRemaining->text(), QStringLiteral("00:00"));
    QTest::qWait(300);
    QCOMPARE(shown, 1);
}

// Checks the player's lifetime over opening, closing, opening again and playing while closed.
void TestVoicemailDialog::playerIsMadeWhenTheWindowOpens()
{
    // Qt Multimedia's back end starts with the window, not with the program.
    QVERIFY(Open());
    QVERIFY(!m_dialog->player());
    QVERIFY(!m_player);
    m_dialog->show();
    QVERIFY(m_dialog->player());
    // The cast gives both sides the same pointer type, which QCOMPARE needs.
    QCOMPARE(static_cast<VoicemailPlayer *>(m_player.data()), m_dialog->player());
    // Closed, the window lets its player go; the next opening makes a new one.
    FakePlayer *first = m_player;
    m_dialog->close();
    QVERIFY(!m_dialog->player());
    // The QPointer turning null shows that the player was destroyed by the time close() returned,
    // not just detached from the window.
    QVERIFY(!m_player);
    m_dialog->show();
    QVERIFY(m_dialog->player());
    QVERIFY(m_player && m_player != first);
    // A message played while it is hidden makes one as well.
    m_dialog->close();
    m_dialog->itemDoubleClicked(row(m_dialog->treeNewMessages, QStringLiteral("msg0001")), 0);
    // Retried instead of checked at once, since the player need not exist before the message has
    // been fetched.
    QTRY_VERIFY(m_dialog->player());
    m_dialog->close();
}

TAVELO_TEST_MAIN(TestVoicemailDialog)
#include "tst_voicemaildialog.moc"
