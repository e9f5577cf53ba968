// The key scripts pushed to the Polycom phone: navigation to the call,
// the action's soft keys, transfers, dialling and DTMF, and the push body.

#include "core/devices/polycom/polycomkeyscript.h"
#include "tests/kit/testmain.h"

namespace {

/// A call as the phone's events describe it.
PolycomCall Leg(const QString &uid, int line, int index, const QString &state, int lineCalls, bool supervised = false)
{
    // The fifth argument is true for the state "Offering" alone, so a ringing leg differs from the
    // others in two fields at once.
    PolycomCall call(uid, line, QStringLiteral("sip:101@pbx"), state, state == QLatin1String("Offering"), index,
                     QStringLiteral("sip:201@pbx"), supervised);
    // The constructor takes no count, so the number of calls on the line is set afterwards. It
    // matters to the scripts: a transfer from a line with two calls starts with an extra key.
    call.SetLineCallCount(lineCalls);
    return call;
}

// Joins the keys as a script spells them, with a line feed after every key including the last. An
// empty list gives an empty string, which is how the rows below express "no action".
QString Lines(const QStringList &keys)
{
    QString script;
    for (const QString &key : keys)
        script += key + QLatin1Char('\n');
    return script;
}

} // namespace

// Qt Test keeps row values by their meta type, so this declaration must come before PolycomCall,
// or a QList of it, is used as a column or fetched.
Q_DECLARE_METATYPE(PolycomCall)

class TestPolycomKeyScript final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data to build the table for the slot of the same name, then
    // runs that slot once per row.
    void forAction_data();
    void forAction();
    void supervisedTransferRemembersItsTarget();
    void dialAndDtmf();
    void dialableText_data();
    void dialableText();
    void pushBody();
};

// The scripts of every action the integration knows. Answer, hold and
// resume are sent by the call model (Call::answer, hold, resume of a call on
// the phone); the reject, hang-up and transfer scripts are reached only
// through Phone::Polycom_ExecuteAction, since the call model rejects, hangs
// up and transfers desk-phone calls through the PBX.
void TestPolycomKeyScript::forAction_data()
{
    // Each row streams its values in the order of these columns, and forAction() fetches them by
    // name and exact type. A new or renamed column therefore has to be changed in the rows and in
    // the fetches together.
    QTest::addColumn<int>("action");
    QTest::addColumn<PolycomCall>("target");
    QTest::addColumn<PolycomCall>("focused");
    QTest::addColumn<QList<PolycomCall>>("lineCalls");
    QTest::addColumn<QString>("transferTo");
    QTest::addColumn<bool>("supervised");
    QTest::addColumn<QStringList>("keys");

    const PolycomCall focusedOnLine1 = Leg("f", 1, 1, "Connected", 3);
    // The arrows are the distance between the places: target 3 minus focused 1 gives two ArrowDown
    // before the hold key.
    QTest::newRow("same line, two places down") << int(Polycom::Hold) << Leg("t", 1, 3, "Connected", 3)
                                                << focusedOnLine1 << QList<PolycomCall>() << QString() << false
                                                << QStringList{"Key:ArrowDown", "Key:ArrowDown", "Key:SoftKey1"};
    // Target and focus are the same call, so no navigation comes before the soft key.
    QTest::newRow("focused call itself") << int(Polycom::Hangup) << focusedOnLine1 << focusedOnLine1
                                         << QList<PolycomCall>() << QString() << false
                                         << QStringList{"Key:SoftKey2"};
    QTest::newRow("other line, alone, answer: the line key alone")
        << int(Polycom::Answer) << Leg("t", 2, 1, "Offering", 1) << focusedOnLine1 << QList<PolycomCall>()
        << QString() << false << QStringList{"Key:Line2"};
    QTest::newRow("other line, alone, reject") << int(Polycom::Reject) << Leg("t", 2, 1, "Offering", 1)
                                               << focusedOnLine1 << QList<PolycomCall>() << QString() << false
                                               << QStringList{"Key:Line2", "Key:SoftKey2"};
    // The script is wholly empty: not even the line key is pressed when the action is not going to
    // follow.
    QTest::newRow("other line, alone, hold: nothing") << int(Polycom::Hold) << Leg("t", 2, 1, "Connected", 1)
                                                      << focusedOnLine1 << QList<PolycomCall>() << QString() << false
                                                      << QStringList();
    const PolycomCall ringing3 = Leg("t", 2, 3, "Offering", 3);
    // In the list the target comes third, after the connected call and the other ringing one,
    // hence two ArrowDown. Here the line key is expected twice, unlike in the row below.
    QTest::newRow("other line, ringing behind a call and a ringing call")
        << int(Polycom::Answer) << ringing3 << focusedOnLine1
        << QList<PolycomCall>{Leg("c", 2, 1, "Connected", 3), Leg("r", 2, 2, "Offering", 3), ringing3} << QString()
        << false << QStringList{"Key:Line2", "Key:Line2", "Key:ArrowDown", "Key:ArrowDown", "Key:SoftKey1"};
    const PolycomCall connected2 = Leg("t", 2, 2, "Connected", 2);
    // The target has index 2, yet no ArrowDown is expected: the connected call counts as first
    // although the ringing one has index 1. Navigation by index alone would add one arrow and hang
    // up on the wrong entry.
    QTest::newRow("other line, the connected call comes before a ringing one")
        << int(Polycom::Hangup) << connected2 << focusedOnLine1
        << QList<PolycomCall>{Leg("r", 2, 1, "Offering", 2), connected2} << QString() << false
        << QStringList{"Key:Line2", "Key:SoftKey2"};
    // The state is checked against the action before any key counts: the ArrowDown from place 1 to
    // place 2 is left out too.
    QTest::newRow("ringing call cannot be hung up") << int(Polycom::Hangup) << Leg("t", 1, 2, "Offering", 3)
                                                    << focusedOnLine1 << QList<PolycomCall>() << QString() << false
                                                    << QStringList();
    QTest::newRow("held call cannot be held") << int(Polycom::Hold) << Leg("t", 1, 1, "CallHold", 1)
                                              << Leg("t", 1, 1, "CallHold", 1) << QList<PolycomCall>() << QString()
                                              << false << QStringList();
    // Target, focus and sole call of its line in one, so the transfer rows using it show the
    // transfer keys without navigation or a preceding hold.
    const PolycomCall only = Leg("t", 1, 1, "Connected", 1);
    QTest::newRow("blind transfer") << int(Polycom::Transfer) << only << only << QList<PolycomCall>() << "201"
                                    << false
                                    << QStringList{"Key:SoftKey3", "Key:SoftKey4", "Key:DialPad2", "Key:DialPad0",
                                                   "Key:DialPad1", "Key:SoftKey1"};
    // Differs from the blind transfer by the missing SoftKey4 before the digits. The number also
    // covers the two keys that are not digits: * becomes DialPadStar and # becomes DialPadPound.
    QTest::newRow("supervised transfer") << int(Polycom::Transfer) << only << only << QList<PolycomCall>() << "2*#"
                                         << true
                                         << QStringList{"Key:SoftKey3", "Key:DialPad2", "Key:DialPadStar",
                                                        "Key:DialPadPound", "Key:SoftKey1"};
    const PolycomCall consultation = Leg("t", 1, 2, "RingBack", 2, true);
    // The target is already marked as the consultation call, so one key completes the transfer.
    // The number 201 is not dialled again, and the second call on the line does not bring the
    // extra hold key.
    QTest::newRow("completing on the consultation leg")
        << int(Polycom::Transfer) << consultation << consultation << QList<PolycomCall>() << "201" << true
        << QStringList{"Key:SoftKey3"};
    const PolycomCall busyLine = Leg("t", 1, 1, "Connected", 2);
    // The line count of 2 puts SoftKey1, the hold key, in front. The SoftKey1 at the end is the
    // one that follows the dialled number in every dialling transfer here.
    QTest::newRow("transfer with a second call on the line holds first")
        << int(Polycom::Transfer) << busyLine << busyLine << QList<PolycomCall>() << "7" << false
        << QStringList{"Key:SoftKey1", "Key:SoftKey3", "Key:SoftKey4", "Key:DialPad7", "Key:SoftKey1"};
    // One character without a dial pad key voids the whole script, so no shortened number such as
    // 385 is dialled. IsDialable() does accept a plus, so passing that check is not enough for a
    // transfer.
    QTest::newRow("transfer number with a plus") << int(Polycom::Transfer) << only << only << QList<PolycomCall>()
                                                 << "+385" << false << QStringList();
    // Place 0 stops the action even though target and focus are the same call and no arrows would
    // be needed.
    QTest::newRow("no place in the list: no action") << int(Polycom::Hold) << Leg("t", 1, 0, "Connected", 1)
                                                     << Leg("t", 1, 0, "Connected", 1) << QList<PolycomCall>()
                                                     << QString() << false << QStringList();
}

void TestPolycomKeyScript::forAction()
{
    QFETCH(int, action);
    QFETCH(PolycomCall, target);
    QFETCH(PolycomCall, focused);
    QFETCH(QList<PolycomCall>, lineCalls);
    QFETCH(QString, transferTo);
    QFETCH(bool, supervised);
    QFETCH(QStringList, keys);
    // Only receives the output here; supervisedTransferRemembersItsTarget() checks its value.
    QString supervisedTarget;
    QCOMPARE(PolycomKeyScript::ForAction(Polycom::PolycomAction(action), target, focused, lineCalls, transferTo,
                                         supervised, &supervisedTarget),
             Lines(keys));
}

void TestPolycomKeyScript::supervisedTransferRemembersItsTarget()
{
    const PolycomCall only = Leg("t", 1, 1, "Connected", 1);
    QString target;
    PolycomKeyScript::ForAction(Polycom::Transfer, only, only, {}, "201", true, &target);
    QCOMPARE(target, QStringLiteral("201"));
    // Without clearing, the 201 left by the supervised call would still be there and the check
    // after the blind transfer would fail.
    target.clear();
    PolycomKeyScript::ForAction(Polycom::Transfer, only, only, {}, "201", false, &target);
    QVERIFY(target.isEmpty());
}

void TestPolycomKeyScript::dialAndDtmf()
{
    // A line above 0 is added as a suffix, here ;Line2, while 0 leaves the suffix out. Both forms
    // end with a line feed.
    QCOMPARE(PolycomKeyScript::Dial("5550100", 2), QStringLiteral("Tel://5550100;Line2\n"));
    QCOMPARE(PolycomKeyScript::Dial("5550100", 0), QStringLiteral("Tel://5550100\n"));
    QCOMPARE(PolycomKeyScript::Dtmf("1#*"), Lines({"Key:DialPad1", "Key:DialPadPound", "Key:DialPadStar"}));
}

void TestPolycomKeyScript::dialableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dialable");
    QTest::newRow("digits") << "5550100" << true;
    QTest::newRow("keys and plus") << "+3851*#" << true;
    QTest::newRow("empty") << "" << false;
    // Scripts hold one entry per line, so this text would turn into a dial line followed by a
    // separate key press.
    QTest::newRow("line feed adds a key line") << "1\nKey:SoftKey2" << false;
    // The semicolon is what Dial() puts before the line, so a number containing one could bring
    // its own line suffix.
    QTest::newRow("parameters") << "1;Line9" << false;
    QTest::newRow("letters") << "12a" << false;
    QTest::newRow("blank") << "555 0100" << false;
}

void TestPolycomKeyScript::dialableText()
{
    QFETCH(QString, text);
    QFETCH(bool, dialable);
    QCOMPARE(PolycomKeyScript::IsDialable(text), dialable);
}

void TestPolycomKeyScript::pushBody()
{
    // The script goes into the Data element as it is, and its closing line feed stays in front of
    // the end tag. The comparison is byte for byte, so any added white space or changed attribute
    // fails it.
    QCOMPARE(PolycomKeyScript::PushBody("Key:SoftKey1\n"),
             QByteArray("<PolycomIPPhone><Data priority=\"critical\">Key:SoftKey1\n</Data></PolycomIPPhone>"));
}

TAVELO_TEST_MAIN(TestPolycomKeyScript)
#include "tst_polycomkeyscript.moc"
