/*
 * Checks the action names whose refusals are shown to the user and the texts for device states.
 * Both checks are table-driven: a _data slot fills the rows and the slot of the same name fetches
 * one row per run. The visible-action check depends on qnpapi::init(), which leaves its effect in
 * place for the rest of the process, while the state texts are read without it.
 */
#include "core/qnproxy/qnpapi.h"
#include "tests/kit/testmain.h"

class TestQnpapi final : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsShownBeforeInit();
    void callControlActions_data();
    void callControlActions();
    void deviceStateTexts_data();
    void deviceStateTexts();
};

void TestQnpapi::nothingIsShownBeforeInit()
{
    // Has to run before the first init() in this process. Qt Test runs slots in declaration order,
    // so this slot must stay the first one declared.
    QVERIFY(!qnpapi::shouldDisplayErrorMessageUI(QStringLiteral("hangup")));
    qnpapi::init();
    QVERIFY(qnpapi::shouldDisplayErrorMessageUI(QStringLiteral("hangup")));
    // A second init changes nothing.
    qnpapi::init();
    QVERIFY(qnpapi::shouldDisplayErrorMessageUI(QStringLiteral("hangup")));
}

void TestQnpapi::callControlActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("shown");
    for (const char *action : {"call", "hangup", "transfer", "atxfer", "atxfer_cancel", "park", "switch_device",
                               "add_into_call", "cancel_async_req", "start_conf", "kick", "mute", "cmd_record_start",
                               "cmd_record_stop", "cmd_record_pause", "cmd_record_resume"})
        QTest::newRow(action) << QString::fromLatin1(action) << true;
    // Near misses that must stay hidden: the match is on the whole name and its exact case, so a
    // prefix such as "cmd_record" or a trailing blank fails.
    QTest::newRow("Call") << QStringLiteral("Call") << false;
    QTest::newRow("cmd_record") << QStringLiteral("cmd_record") << false;
    QTest::newRow("hangup with blank") << QStringLiteral("hangup ") << false;
    QTest::newRow("cmd_stats") << QStringLiteral("cmd_stats") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestQnpapi::callControlActions()
{
    QFETCH(QString, action);
    QFETCH(bool, shown);
    qnpapi::init();
    QCOMPARE(qnpapi::shouldDisplayErrorMessageUI(action), shown);
}

void TestQnpapi::deviceStateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    const char *const texts[] = {"Unknown", "Idle",     "In use",         "Busy",   "Invalid",
                                 "Unavailable", "Ringing", "Ringing in use", "On hold"};
    for (int i = 0; i <= 8; ++i)
        QTest::newRow(texts[i]) << i << QString::fromLatin1(texts[i]);
    // Values outside 0 to 8 fall back to the text of state 0.
    QTest::newRow("9") << 9 << QStringLiteral("Unknown");
    QTest::newRow("-1") << -1 << QStringLiteral("Unknown");
}

void TestQnpapi::deviceStateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(qnpapi::getAstDeviceStateText(static_cast<qnpapi::AstDeviceState>(state)), text);
}

TAVELO_TEST_MAIN(TestQnpapi)
#include "tst_qnpapi.moc"
