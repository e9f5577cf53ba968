// The SIP stack's pace as a registrar sees it: the softphone logs in to the
// PBX simulator as alice, whose configuration names a bare registrar of the
// test (tests/core/sip/rawregistrar.h) that records when each REGISTER and
// keep-alive arrives. Keep-alives keep their period across a call; a
// registration is renewed before the registrar's grant runs out while the
// stack is idle. What strangers on the network meet: tst_sipstrangers.cpp.

#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/rawregistrar.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>

// std
#include <memory>

using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::PbxSimulator;

class TestSipStackPace final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keepAlivesKeepTheirPeriodOverACall();
    void grantIsRenewedInTime_data();
    void grantIsRenewedInTime();

private:
    PbxSimulator m_sim;
    std::unique_ptr<Session> m_session;
};

void TestSipStackPace::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
}

void TestSipStackPace::init()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_session = std::make_unique<Session>();
}

void TestSipStackPace::cleanup()
{
    m_session.reset();
}

void TestSipStackPace::keepAlivesKeepTheirPeriodOverACall()
{
    // A call between two keep-alives (the stack turns every 20 ms while it
    // lasts, and every few seconds again after it): the keep-alives keep
    // their 15 s, from the one before the call to the ones after it.
    softphonetest::RawRegistrar registrar;
    registrar.provisionalCode = 180;
    QVERIFY(registrar.StartUdp());
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    QVERIFY(WaitFor([&] { return registrar.keepAlives().size() >= 1; }, 30000));
    const qint64 before = registrar.keepAlives().last();
    Softphone &softphone = *m_session->softphone;
    SIPCall *leg = softphone.Call(QStringLiteral("101"), QStringLiteral("102"), true, -1, false);
    QVERIFY(leg);
    const int id = leg->GetCallID();
    QVERIFY(WaitFor([&] { return leg->GetStatusCode() == 180; }));
    // The call ends late in the period: an idle step counted from its end
    // would hold the next keep-alive back by most of a period.
    QVERIFY(WaitFor([&] { return registrar.Now() - registrar.keepAlives().last() >= 8000; }, 30000));
    softphone.Hangup(id, false);
    QVERIFY(WaitFor([&] { return !softphone.FindCall(id); }));
    QVERIFY2(WaitFor([&] { return registrar.keepAlives().size() >= 3 &&
                                  registrar.keepAlives().at(registrar.keepAlives().size() - 3) >= before; },
                     45000),
             qPrintable(QStringLiteral("%1 keep-alives").arg(registrar.keepAlives().size())));
    const QList<qint64> times = registrar.keepAlives();
    const int first = times.indexOf(before);
    QVERIFY(first >= 0 && first + 2 < times.size());
    for (int i = first + 1; i <= first + 2; ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap > 14000 && gap < 16000, qPrintable(QStringLiteral("gap %1: %2 ms").arg(i - first).arg(gap)));
    }
}

void TestSipStackPace::grantIsRenewedInTime_data()
{
    // The registration's period as asked ("sip_register_interval") and as
    // the registrar grants it.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("granted");
    QTest::newRow("the registrar grants less than asked") << 300 << 20;
    QTest::newRow("a short registration") << 20 << 20;
}

void TestSipStackPace::grantIsRenewedInTime()
{
    // The idle softphone renews its registration before the registrar's
    // grant runs out: every REGISTER comes within the grant of the one before.
    QFETCH(int, asked);
    QFETCH(int, granted);
    SetSettingsValue(QStringLiteral("sip_register_interval"), asked);
    softphonetest::RawRegistrar registrar;
    registrar.grantedExpires = granted;
    QVERIFY(registrar.StartUdp());
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    QVERIFY(softphonetest::RawRegistrar::Header(registrar.Registers().first(), QStringLiteral("Expires"))
                .toInt() == asked ||
            softphonetest::RawRegistrar::Header(registrar.Registers().first(), QStringLiteral("Contact"))
                .contains(QStringLiteral("expires=%1").arg(asked)));
    QVERIFY2(WaitFor([&] { return registrar.RegisterTimes().size() >= 2; }, 2 * granted * 1000),
             qPrintable(QStringLiteral("%1 REGISTER requests").arg(registrar.RegisterTimes().size())));
    const QList<qint64> times = registrar.RegisterTimes();
    for (int i = 1; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap < granted * 1000, qPrintable(QStringLiteral("renewal %1 after %2 ms").arg(i).arg(gap)));
    }
    QVERIFY(m_session->Status().first);
}

TAVELO_TEST_MAIN(TestSipStackPace)
#include "tst_sipstackpace.moc"
