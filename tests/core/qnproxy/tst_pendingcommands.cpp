// The user's commands waiting for the PBX's reply: a reply goes with the
// oldest command of its action still waiting, a command left unanswered
// too long (60 s) gets none (a late refusal is not pinned on it), and a PBX
// that answers nothing cannot make them grow. The clock is the test's.

#include "core/qnproxy/pendingcommands.h"
#include "tests/kit/testmain.h"

class TestPendingCommands final : public QObject
{
    Q_OBJECT

private slots:
    void replyFindsItsCommand_data();
    void replyFindsItsCommand();
    void unansweredCommandsAreBounded();
};

namespace {

QVariantMap Hangup(const QString &channel)
{
    return {{"action", "hangup"}, {"call_id", channel}};
}

} // namespace

void TestPendingCommands::replyFindsItsCommand_data()
{
    // Hang-ups of channels "a" and "b" sent at the given ms; the reply at `replyAt`.
    QTest::addColumn<qint64>("sentA");
    QTest::addColumn<qint64>("sentB");
    QTest::addColumn<qint64>("replyAt");
    QTest::addColumn<QString>("answered"); // the channel the reply goes with; empty: none
    QTest::addColumn<int>("left");

    QTest::newRow("at once: the oldest") << qint64(0) << qint64(10) << qint64(20) << "a" << 1;
    QTest::newRow("59 s late still the oldest") << qint64(0) << qint64(10) << qint64(59000) << "a" << 1;
    QTest::newRow("exactly 60 s") << qint64(0) << qint64(10) << qint64(60000) << "a" << 1;
    QTest::newRow("61 s late: the stale one goes, the next answers")
        << qint64(0) << qint64(30000) << qint64(61000) << "b" << 0;
    QTest::newRow("both stale: a late refusal names no call")
        << qint64(0) << qint64(1000) << qint64(62000) << QString() << 0;
    QTest::newRow("ten minutes late") << qint64(0) << qint64(0) << qint64(600000) << QString() << 0;
}

void TestPendingCommands::replyFindsItsCommand()
{
    QFETCH(qint64, sentA);
    QFETCH(qint64, sentB);
    QFETCH(qint64, replyAt);
    QFETCH(QString, answered);
    QFETCH(int, left);

    qint64 now = 0;
    PendingCommands pending;
    pending.SetClock([&now] { return now; });
    now = sentA;
    pending.Sent(Hangup(QStringLiteral("a")));
    now = sentB;
    pending.Sent(Hangup(QStringLiteral("b")));
    now = replyAt;
    QCOMPARE(pending.Answered(QStringLiteral("transfer")), QVariantMap());
    const QVariantMap command = pending.Answered(QStringLiteral("hangup"));
    QCOMPARE(command.value(QStringLiteral("call_id")).toString(), answered);
    QCOMPARE(pending.Size(), left);
}

void TestPendingCommands::unansweredCommandsAreBounded()
{
    qint64 now = 0;
    PendingCommands pending;
    pending.SetClock([&now] { return now; });
    for (int i = 0; i < 1000; ++i)
        pending.Sent(Hangup(QString::number(i)));
    QCOMPARE(pending.Size(), PendingCommands::kMaxPerAction);
    // The oldest went first: the first reply goes with the oldest one kept.
    QCOMPARE(pending.Answered(QStringLiteral("hangup")).value(QStringLiteral("call_id")).toString(),
             QString::number(1000 - PendingCommands::kMaxPerAction));
    pending.Clear();
    QCOMPARE(pending.Size(), 0);
    QCOMPARE(pending.Answered(QStringLiteral("hangup")), QVariantMap());
}

TAVELO_TEST_MAIN(TestPendingCommands)
#include "tst_pendingcommands.moc"
