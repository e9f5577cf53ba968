/*
 * Exercises AstConf, a conference record with participants keyed by id, without a PBX, server or
 * phone. The tests drive it through setID, bridgeEnter, bridgeLeave and bridgeMute and then read
 * its public fields. A QSignalSpy on participantsUpdated counts the notifications; it is created
 * or cleared after the preparing steps, so that a count covers the operation under test alone.
 * Freeing of participant records is not visible in the fields and is left to the sanitizer build.
 */
#include "core/qnproxy/astconf.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>

class TestAstConf final : public QObject
{
    Q_OBJECT

private slots:
    void constructionNamesDynamicConference_data();
    void constructionNamesDynamicConference();
    void joinFiltersUnknownNames_data();
    void joinFiltersUnknownNames();
    void joinWithKnownIdReplacesRecord();
    void leaveAndMute_data();
    void leaveAndMute();
    void setIdDropsParticipants();
    void statusTexts_data();
    void statusTexts();
    void destructionFreesParticipants();
};

void TestAstConf::constructionNamesDynamicConference_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("room keeps its name") << "Board Room" << false << "Board Room";
    QTest::newRow("room with empty name") << "" << false << "";
    // For a dynamic conference the name passed in is dropped in favour of a fixed text; a room
    // keeps its name even when that is empty.
    QTest::newRow("dynamic ignores the name") << "Board Room" << true << "Conference Call";
    QTest::newRow("dynamic without name") << "" << true << "Conference Call";
}

void TestAstConf::constructionNamesDynamicConference()
{
    QFETCH(QString, name);
    QFETCH(bool, dynamic);
    QFETCH(QString, expectedName);

    AstConf conf(name, QStringLiteral("800"), dynamic);
    QCOMPARE(conf.name, expectedName);
    QCOMPARE(conf.number, QStringLiteral("800"));
    QCOMPARE(conf.dynamic, dynamic);
    // The id is not a constructor argument; it stays empty until setID is called.
    QVERIFY(conf.id.isEmpty());
    QVERIFY(conf.participants.isEmpty());
    // Without a parent no QObject tree deletes the conference, so whoever creates it must.
    QVERIFY(conf.parent() == nullptr);
}

void TestAstConf::joinFiltersUnknownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("plain name") << "Ann Smith" << "Ann Smith";
    // A name is blanked when it contains "unknown" anywhere, in any case: "CALLER UNKNOWN" and
    // "unknownuser" both become empty. "Unkn own" has a space in the middle, does not match and
    // stays.
    QTest::newRow("Unknown") << "Unknown" << "";
    QTest::newRow("all capitals inside") << "CALLER UNKNOWN" << "";
    QTest::newRow("lower case inside a word") << "unknownuser" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("similar but different") << "Unkn own" << "Unkn own";
}

void TestAstConf::joinFiltersUnknownNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedName);

    AstConf conf(QStringLiteral("Board Room"), QStringLiteral("800"), false);
    QSignalSpy updated(&conf, &AstConf::participantsUpdated);
    conf.bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), name);

    QCOMPARE(updated.count(), 1);
    QCOMPARE(conf.participants.size(), 1);
    const AstConf::Participant *participant = conf.participants.value(QStringLiteral("p1"));
    // value() returns a null pointer for a missing key, so this check has to come before the
    // fields are read.
    QVERIFY(participant);
    QCOMPARE(participant->uid, QStringLiteral("p1"));
    QCOMPARE(participant->number, QStringLiteral("201"));
    QCOMPARE(participant->name, expectedName);
    // The status field is a plain int, and QCOMPARE needs both sides to have the same type, hence
    // the cast of the enumerator.
    QCOMPARE(participant->status, int(AstConf::Participant::Joined));
    QCOMPARE(participant->speakTime, 0u);
    QVERIFY(participant->failureText.isEmpty());
    QVERIFY(participant->requestId.isEmpty());
}

void TestAstConf::joinWithKnownIdReplacesRecord()
{
    AstConf conf(QStringLiteral("Board Room"), QStringLiteral("800"), false);
    conf.bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), QStringLiteral("Ann"));
    conf.bridgeEnter(QStringLiteral("p2"), QStringLiteral("202"), QStringLiteral("Ben"));
    // Muting first makes the replacement visible in the status too: the new record must start as
    // Joined, not inherit Muted.
    conf.bridgeMute(QStringLiteral("p1"), true);
    QCOMPARE(conf.participants.value(QStringLiteral("p1"))->status, int(AstConf::Participant::Muted));

    QSignalSpy updated(&conf, &AstConf::participantsUpdated);
    // The replaced record is freed (the sanitizer build reports it otherwise).
    conf.bridgeEnter(QStringLiteral("p1"), QStringLiteral("301"), QStringLiteral("Unknown"));

    // Replacing counts as one change and signals once, not once for a leave and again for a join.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(conf.participants.size(), 2);
    const AstConf::Participant *replaced = conf.participants.value(QStringLiteral("p1"));
    QCOMPARE(replaced->number, QStringLiteral("301"));
    QVERIFY(replaced->name.isEmpty());
    QCOMPARE(replaced->status, int(AstConf::Participant::Joined));
    // The other participant must not be touched by the replacement.
    QCOMPARE(conf.participants.value(QStringLiteral("p2"))->name, QStringLiteral("Ben"));
}

void TestAstConf::leaveAndMute_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("expectedSignals");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<int>("expectedStatusOfP1"); // -1: p1 gone

    // Each row starts with p1 muted and p2 joined. Leaving therefore drops the count from 2 to 1,
    // and p1 is reported as gone.
    QTest::newRow("leave known") << "leave" << "p1" << 1 << 1 << -1;
    // An unknown id is ignored: no signal, both participants remain and p1 keeps the Muted status
    // from the preparation.
    QTest::newRow("leave unknown") << "leave" << "px" << 0 << 2 << int(AstConf::Participant::Muted);
    // p1 is already muted at this point, and the signal is still expected. Notification depends on
    // the id being known, not on the status changing.
    QTest::newRow("mute known") << "mute" << "p1" << 1 << 2 << int(AstConf::Participant::Muted);
    QTest::newRow("unmute known") << "unmute" << "p1" << 1 << 2 << int(AstConf::Participant::Joined);
    QTest::newRow("mute unknown") << "mute" << "px" << 0 << 2 << int(AstConf::Participant::Muted);
    QTest::newRow("unmute unknown") << "unmute" << "px" << 0 << 2 << int(AstConf::Participant::Muted);
}

void TestAstConf::leaveAndMute()
{
    QFETCH(QString, operation);
    QFETCH(QString, uid);
    QFETCH(int, expectedSignals);
    QFETCH(int, expectedCount);
    QFETCH(int, expectedStatusOfP1);

    AstConf conf(QString(), QStringLiteral("77"), true);
    conf.bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), QStringLiteral("Ann"));
    conf.bridgeEnter(QStringLiteral("p2"), QStringLiteral("202"), QStringLiteral("Ben"));
    conf.bridgeMute(QStringLiteral("p1"), true);

    QSignalSpy updated(&conf, &AstConf::participantsUpdated);
    // "mute" and "unmute" share the else branch; the comparison with "mute" supplies the flag.
    if (operation == QLatin1String("leave"))
        conf.bridgeLeave(uid);
    else
        conf.bridgeMute(uid, operation == QLatin1String("mute"));

    QCOMPARE(updated.count(), expectedSignals);
    QCOMPARE(conf.participants.size(), expectedCount);
    // Valid statuses start at 0, so a negative value is free to mean that p1 must be absent.
    if (expectedStatusOfP1 < 0)
        QVERIFY(!conf.participants.contains(QStringLiteral("p1")));
    else
        QCOMPARE(conf.participants.value(QStringLiteral("p1"))->status, expectedStatusOfP1);
}

void TestAstConf::setIdDropsParticipants()
{
    AstConf room(QStringLiteral("Board Room"), QStringLiteral("800"), false);
    QSignalSpy updated(&room, &AstConf::participantsUpdated);

    // No participants: no signal.
    room.setID(QStringLiteral("conf-1"));
    QCOMPARE(room.id, QStringLiteral("conf-1"));
    QCOMPARE(updated.count(), 0);

    room.bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), QStringLiteral("Ann"));
    room.bridgeEnter(QStringLiteral("p2"), QStringLiteral("202"), QStringLiteral("Ben"));
    updated.clear();

    // The same id again still drops the participants.
    room.setID(QStringLiteral("conf-1"));
    // Two participants were dropped with one signal, so listeners are told once per call and not
    // once per record.
    QCOMPARE(updated.count(), 1);
    QVERIFY(room.participants.isEmpty());
    QCOMPARE(room.id, QStringLiteral("conf-1"));

    room.bridgeEnter(QStringLiteral("p3"), QStringLiteral("203"), QString());
    // The join above has signalled as well, and that must not be counted for setID.
    updated.clear();
    // An empty id also drops the participants, which resets the room for later use while its name
    // stays.
    room.setID(QString());
    QCOMPARE(updated.count(), 1);
    QVERIFY(room.participants.isEmpty());
    QVERIFY(room.id.isEmpty());
    QCOMPARE(room.name, QStringLiteral("Board Room"));
}

void TestAstConf::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failureText");
    QTest::addColumn<QString>("expected");

    // Literal numbers instead of enumerators, so that renumbering the statuses makes these rows
    // fail.
    QTest::newRow("0") << 0 << "" << "Joined";
    QTest::newRow("1") << 1 << "" << "Muted";
    QTest::newRow("2") << 2 << "" << "Calling";
    QTest::newRow("3") << 3 << "" << "Ringing";
    QTest::newRow("4") << 4 << "" << "Connected";
    QTest::newRow("5 without text") << 5 << "" << "Failed";
    // A failure text replaces the generic "Failed" for status 5 alone; at status 4 the same text
    // is ignored.
    QTest::newRow("5 with text") << 5 << "Busy here" << "Busy here";
    QTest::newRow("text ignored below 5") << 4 << "Busy here" << "Connected";
    // Values outside 0 to 5, on either side, give "Unknown" instead of an empty text.
    QTest::newRow("6") << 6 << "" << "Unknown";
    QTest::newRow("negative") << -1 << "" << "Unknown";
}

void TestAstConf::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, failureText);
    QFETCH(QString, expected);

    AstConf::Participant participant;
    // A fresh participant starts at 0, which is shown as "Joined".
    QCOMPARE(participant.status, 0);
    participant.status = status;
    participant.failureText = failureText;
    QCOMPARE(participant.getStatusText(), expected);
}

void TestAstConf::destructionFreesParticipants()
{
    // The sanitizer build's leak check fails this test when a record survives.
    auto *conf = new AstConf(QString(), QStringLiteral("77"), true);
    conf->setID(QStringLiteral("c1"));
    conf->bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), QStringLiteral("Ann"));
    // p1 joins twice, so this covers both the record replaced while the conference lives and the
    // two that are still held when it is deleted.
    conf->bridgeEnter(QStringLiteral("p1"), QStringLiteral("201"), QStringLiteral("Ann"));
    conf->bridgeEnter(QStringLiteral("p2"), QStringLiteral("202"), QStringLiteral("Ben"));
    // QObject emits destroyed from its own destructor, so the spy can count it although the
    // conference is gone by the time the count is read.
    QSignalSpy destroyed(conf, &QObject::destroyed);
    delete conf;
    QCOMPARE(destroyed.count(), 1);
}

TAVELO_TEST_MAIN(TestAstConf)
#include "tst_astconf.moc"
