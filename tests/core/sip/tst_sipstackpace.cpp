// The SIP stack's pace as a registrar sees it: the softphone logs in to the
// PBX simulator as alice, whose configuration names a bare registrar of the
// test (tests/core/sip/rawregistrar.h) that records when each REGISTER and
// keep-alive arrives. Keep-alives keep their period across a call; a
// registration is renewed before the registrar's grant runs out while the
// stack is idle; a socket that woke the stack too often in a second wakes it
// again once that second is over. What strangers on the network meet:
// tst_sipstrangers.cpp.

#include "core/base/diagnosticlog.h"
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
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUdpSocket>

// std
#include <memory>

using softphonetest::Options;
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
    void pausedSocketWakesAgain();

private:
    PbxSimulator m_sim;
    std::unique_ptr<Session> m_session;
};

void TestSipStackPace::initTestCase()
{
    QVERIFY(softphonetest::StartProgram(m_sim));
}

void TestSipStackPace::init()
{
    m_session = softphonetest::NewSession();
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
    QVERIFY(m_session->RegisterAt(m_sim, registrar) > 0);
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
    QVERIFY(m_session->RegisterAt(m_sim, registrar) > 0);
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

void TestSipStackPace::pausedSocketWakesAgain()
{
    // The registrar, whose requests nothing at the socket bounds, sends
    // OPTIONS one after the other, a few at a time ahead of the stack's
    // answers: the socket wakes the stack its bound of times within a second
    // and waits for the rest of that second (the log says so). Once that
    // second is over the socket is read again: an OPTIONS from elsewhere is
    // answered within a few seconds, long before the idle stack's next step
    // of 15 s, each of three times. The bound is lowered for this test, so
    // that a slow build's stack reaches it too, and the few OPTIONS ahead
    // keep what waits in the socket behind the pause small.
    const int turns = Softphone::SocketTurnsPerSecond;
    Softphone::SocketTurnsPerSecond = 50;
    const auto restoreTurns = qScopeGuard([turns] { Softphone::SocketTurnsPerSecond = turns; });
    std::unique_ptr<DiagnosticLog> own;
    if (!DiagnosticLog::instance())
        own = std::make_unique<DiagnosticLog>();
    const bool debugInfo = DiagnosticLog::generateDebugInfo;
    DiagnosticLog::generateDebugInfo = true;
    const auto restore = qScopeGuard([debugInfo] { DiagnosticLog::generateDebugInfo = debugInfo; });
    int pauses = 0;
    QObject scope;
    connect(DiagnosticLog::instance(), &DiagnosticLog::entryAdded, &scope, [&pauses](int channel, const QString &entry) {
        if (channel == DiagnosticLog::ChannelSIP && entry.contains(QLatin1String("times within a second: it waits")))
            ++pauses;
    });
    softphonetest::RawRegistrar registrar;
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QList<QByteArray> answers;
    connect(&peer, &QUdpSocket::readyRead, &scope, [&] {
        while (peer.hasPendingDatagrams()) {
            QByteArray datagram(int(peer.pendingDatagramSize()), '\0');
            peer.readDatagram(datagram.data(), datagram.size());
            answers << datagram;
        }
    });
    int sent = 0;
    int answeredToRegistrar = 0;
    int read = 0;
    constexpr int kAhead = 8;
    for (int round = 0; round < 3; ++round) {
        const int before = pauses;
        QVERIFY2(WaitFor(
                     [&] {
                         if (pauses > before)
                             return true;
                         const QList<QByteArray> &messages = registrar.messages();
                         for (; read < messages.size(); ++read) {
                             if (messages.at(read).startsWith("SIP/2.0 "))
                                 ++answeredToRegistrar;
                         }
                         while (sent - answeredToRegistrar < kAhead)
                             registrar.Send(Options(QHostAddress(QHostAddress::LocalHost), registrar.port(), port,
                                                    1000 + sent++),
                                            port);
                         return false;
                     },
                     15000),
                 qPrintable(QStringLiteral("round %1: no pause after %2 OPTIONS").arg(round).arg(sent)));
        const QByteArray branch = "branch=z9hG4bKprobe" + QByteArray::number(round) + "\r";
        const QByteArray request = Options(QHostAddress(QHostAddress::LocalHost), peer.localPort(), port, round);
        QElapsedTimer waited;
        waited.start();
        qint64 lastSent = -1000;
        const bool answered = WaitFor(
            [&] {
                for (const QByteArray &answer : qAsConst(answers)) {
                    if (answer.startsWith("SIP/2.0 200 ") && answer.contains(branch))
                        return true;
                }
                if (waited.elapsed() - lastSent >= 500) {
                    lastSent = waited.elapsed();
                    peer.writeDatagram(request, QHostAddress(QHostAddress::LocalHost), quint16(port));
                }
                return false;
            },
            4000);
        qInfo("round %d: answered %lld ms after the pause", round, waited.elapsed());
        QVERIFY2(answered, qPrintable(QStringLiteral("round %1: not answered within %2 ms after the pause")
                                          .arg(round)
                                          .arg(waited.elapsed())));
    }
    QVERIFY(m_session->Status().first);
}

TAVELO_TEST_MAIN(TestSipStackPace)
#include "tst_sipstackpace.moc"
