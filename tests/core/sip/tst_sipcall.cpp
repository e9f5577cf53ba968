// The softphone leg record and what the softphone does without its SIP
// stack: refusing calls with its message, and ending a blind transfer only
// when the far end reports success.

#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/sip/sipcall.h"
#include "core/sip/softphone.h"
#include "tests/kit/fakesoftphone.h"
#include "tests/kit/messageboxdriver.h"
#include "tests/kit/testmain.h"

class TestSipCall final : public QObject
{
    Q_OBJECT

private slots:
    void callState_data();
    void callState();
    void holdAndMediaFlags_data();
    void holdAndMediaFlags();
    void deletionDetachesTheLeg();
    void transferProgress_data();
    void transferProgress();
    void softphoneWithoutStack();
};

void TestSipCall::callState_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("invite");
    QTest::addColumn<int>("media");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");

    QTest::newRow("dialling") << false << 1 << 0 << -1 << 3;
    QTest::newRow("early media (183) still calling") << false << 3 << 1 << 183 << 3;
    QTest::newRow("ringing at the far end (180)") << false << 3 << 0 << 180 << 2;
    QTest::newRow("ringing in") << true << 2 << 0 << -1 << 1;
    QTest::newRow("confirmed, either direction") << true << 5 << 1 << 200 << 5;
    QTest::newRow("held by the far end stays on call") << false << 5 << 3 << 200 << 5;
    QTest::newRow("held before it was confirmed") << false << 1 << 2 << -1 << 4;
}

void TestSipCall::callState()
{
    QFETCH(bool, incoming);
    QFETCH(int, invite);
    QFETCH(int, media);
    QFETCH(int, status);
    QFETCH(int, state);

    SIPCall leg(3, incoming, invite);
    leg.SetMediaState(media);
    leg.SetStatusCode(status);
    QCOMPARE(leg.getCallState(), state);
    QCOMPARE(leg.type, DevCall::SipLeg);
    QCOMPARE(leg.GetCallID(), 3);
    QVERIFY(leg.m_linkId.isEmpty());
}

void TestSipCall::holdAndMediaFlags_data()
{
    QTest::addColumn<int>("media");
    QTest::addColumn<bool>("onHold");
    QTest::addColumn<bool>("active");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("active") << 1 << false << true;
    QTest::newRow("local hold") << 2 << true << true;
    QTest::newRow("remote hold") << 3 << false << true;
    QTest::newRow("error") << 4 << false << false;
}

void TestSipCall::holdAndMediaFlags()
{
    QFETCH(int, media);
    QFETCH(bool, onHold);
    QFETCH(bool, active);
    SIPCall leg(1, false, 5);
    leg.SetMediaState(media);
    leg.SetMediaState(media);
    QCOMPARE(leg.IsOnHold(), onHold);
    QCOMPARE(leg.IsMediaActive(), active);
    QVERIFY(leg.IsAnswered());
}

void TestSipCall::deletionDetachesTheLeg()
{
    Phone phone;
    QSignalSpy finished(&phone, &Phone::callFinished);
    auto *leg = new SIPCall(4, true, 2);
    leg->SetRemoteNumber(QStringLiteral("201"));
    phone.newDevCall(leg);
    QCOMPARE(phone.callList().size(), 1);
    QCOMPARE(phone.callList().first()->number, QStringLiteral("201"));
    delete leg;
    QVERIFY(phone.callList().isEmpty());
    QCOMPARE(finished.count(), 1);
    gPhone = nullptr;
}

void TestSipCall::transferProgress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hungUp");
    QTest::newRow("trying") << 100 << false;
    QTest::newRow("ringing") << 180 << false;
    QTest::newRow("accepted") << 200 << true;
    QTest::newRow("other success") << 202 << true;
    QTest::newRow("forbidden") << 403 << false;
    QTest::newRow("busy") << 486 << false;
    QTest::newRow("server error") << 503 << false;
    QTest::newRow("declined") << 603 << false;
}

void TestSipCall::transferProgress()
{
    QFETCH(int, status);
    QFETCH(bool, hungUp);

    // A failed blind transfer keeps the conversation; only success hands it over.
    testkit::FakeSoftphone softphone;
    softphone.onCallTransferStatus(12, status);
    QCOMPARE(softphone.requests, hungUp ? QStringList{"Hangup 12"} : QStringList());
    QCOMPARE(Softphone::TransferStatusEndsCall(status), hungUp);
    gSoftphone = nullptr;
}

void TestSipCall::softphoneWithoutStack()
{
    Softphone softphone;
    QCOMPARE(gSoftphone, &softphone);
    QVERIFY(!softphone.IsInitialized());
    QCOMPARE(softphone.GetAccountsCount(), 0);
    bool registered = true;
    QString status;
    softphone.GetAccountRegistrationStatus(QStringLiteral("101"), registered, status);
    QVERIFY(!registered);
    QCOMPARE(status, QStringLiteral("Unavailable"));
    QVERIFY(Softphone::SIPContactHeader.startsWith(QLatin1String(";x-tavelo-desktop-")));
    softphone.Mute(true, false);
    QVERIFY(!softphone.IsMuted());

    // An empty number is refused silently; any other with the softphone's message.
    testkit::MessageBoxDriver driver;
    driver.pressAlways(QStringLiteral("OK"));
    QVERIFY(!softphone.Call(QStringLiteral("101"), QString(), true, -1, false));
    QVERIFY(!softphone.Call(QStringLiteral("101"), QStringLiteral("5551234"), true, -1, false));
    QCOMPARE(driver.texts(), QStringList{"Softphone could not be initialized. You cannot place calls."});
    QCOMPARE(driver.titles(), QStringList{"Vantory"});
    QVERIFY(!softphone.FindCall(0));
    gSoftphone = nullptr;
}

TAVELO_TEST_MAIN(TestSipCall)
#include "tst_sipcall.moc"
