// The Polycom call leg: numbers from the phone's URIs, the phone's state
// texts in the call model's numbering with the actions the phone takes, and
// the updates of later events.

#include "core/devices/polycom/polycomcall.h"
#include "tests/kit/testmain.h"

class TestPolycomCall final : public QObject
{
    Q_OBJECT

private slots:
    void numberFromUri_data();
    void numberFromUri();
    void stateAndActions_data();
    void stateAndActions();
    void updateKeepsTheSupervisedMark();
};

void TestPolycomCall::numberFromUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("number");
    QTest::newRow("sip uri") << "sip:1001@pbx.example.com" << "1001";
    QTest::newRow("bare number") << "1001" << "1001";
    QTest::newRow("no at sign") << "sip:1001" << "sip:1001";
    QTest::newRow("at before colon") << "1001@pbx:5060" << "5060";
    QTest::newRow("empty") << "" << "";
}

void TestPolycomCall::numberFromUri()
{
    QFETCH(QString, uri);
    QFETCH(QString, number);
    QCOMPARE(PolycomCall::GetNumberFromURI(uri), number);
}

void TestPolycomCall::stateAndActions_data()
{
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("supervised");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<int>>("actions");
    using P = Polycom::PolycomAction;
    QTest::newRow("offering") << "Offering" << 1 << false << 1 << QList<int>{P::Answer, P::Reject};
    QTest::newRow("ringback") << "RingBack" << 1 << false << 2 << QList<int>{P::Hangup};
    QTest::newRow("consultation leg") << "Setup" << 2 << true << 2 << QList<int>{P::Hangup, P::Transfer};
    QTest::newRow("dialtone") << "dialtone" << 1 << false << 2 << QList<int>{P::Hangup};
    QTest::newRow("held") << "CallHeld" << 1 << false << 4 << QList<int>{P::Resume, P::Transfer};
    QTest::newRow("hold") << "CALLHOLD" << 1 << false << 4 << QList<int>{P::Resume, P::Transfer};
    QTest::newRow("connected any case") << "cOnNeCtEd" << 1 << false << 5
                                        << QList<int>{P::Hold, P::Hangup, P::Transfer, P::DTMF};
    QTest::newRow("connected, no place in the list") << "Connected" << 0 << false << 5 << QList<int>{};
    QTest::newRow("disconnected") << "Disconnected" << 1 << false << 0 << QList<int>{};
    QTest::newRow("empty") << "" << 1 << false << 0 << QList<int>{};
}

void TestPolycomCall::stateAndActions()
{
    QFETCH(QString, stateText);
    QFETCH(int, index);
    QFETCH(bool, supervised);
    QFETCH(int, state);
    QFETCH(QList<int>, actions);
    const PolycomCall call(QStringLiteral("r1"), 1, QStringLiteral("sip:101@pbx"), stateText, false, index,
                           QStringLiteral("sip:201@pbx"), supervised);
    QCOMPARE(call.getCallState(), state);
    QList<int> offered;
    for (Polycom::PolycomAction action : call.GetAvailablePolycomActions())
        offered << int(action);
    QCOMPARE(offered, actions);
    QCOMPARE(int(call.type), int(DevCall::PolycomLeg));
    QCOMPARE(call.GetExtension(), QStringLiteral("101"));
    QCOMPARE(call.GetRemotePhoneNumber(), QStringLiteral("201"));
}

void TestPolycomCall::updateKeepsTheSupervisedMark()
{
    PolycomCall call(QStringLiteral("r1"), 1, QStringLiteral("sip:101@pbx"), QStringLiteral("RingBack"), false, 2,
                     QStringLiteral("sip:201@pbx"), true);
    call.SetLineCallCount(2);
    call.SetCallerName(QStringLiteral("Carol"));
    call.callUid = QStringLiteral("owner");
    call.UpdateCallInfo(3, QStringLiteral("sip:102@pbx"), QStringLiteral("Connected"), true, 1,
                        QStringLiteral("sip:202@pbx"), false);
    QVERIFY(call.IsSupervisedTransferCall());
    QCOMPARE(call.GetLineCallCount(), 0);
    QCOMPARE(call.GetLine(), 3);
    QCOMPARE(call.GetUIAppereanceIndex(), 1);
    QVERIFY(call.IsIncomingCall());
    QCOMPARE(call.GetRemotePhoneNumber(), QStringLiteral("202"));
    QCOMPARE(call.GetUID(), QStringLiteral("r1"));
    QCOMPARE(call.GetCallerName(), QStringLiteral("Carol"));

    // A copy for the phone model keeps its owner.
    PolycomCall copy;
    QVERIFY(copy.IsNull());
    copy.callUid = QStringLiteral("mine");
    copy.CopyPhoneData(call);
    QCOMPARE(copy.callUid, QStringLiteral("mine"));
    QCOMPARE(copy.GetState(), QStringLiteral("Connected"));
    copy.callUid.clear();
    call.callUid.clear();
}

TAVELO_TEST_MAIN(TestPolycomCall)
#include "tst_polycomcall.moc"
