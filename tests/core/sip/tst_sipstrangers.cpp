// The SIP stack as strangers on the network meet it: the softphone logs in
// to the PBX simulator as alice, whose configuration names a bare registrar
// of the test (tests/core/sip/rawregistrar.h) that records when each
// REGISTER and keep-alive arrives. Senders elsewhere get answers but no
// keep-alives, their channels go once idle, and a flood of junk datagrams
// leaves a request answered at once.

#include "core/base/diagnosticlog.h"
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
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUdpSocket>

// std
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// POSIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::PbxSimulator;

namespace {

/// An OPTIONS from the sender's address and port to the softphone's port (its n-th; each its own transaction).
QByteArray Options(const QHostAddress &from, int fromPort, int toPort, int n)
{
    return QStringLiteral("OPTIONS sip:101@127.0.0.1:%3 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP %1:%2;branch=z9hG4bKprobe%4\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: <sip:probe@%1:%2>;tag=p%4\r\n"
                          "To: <sip:101@127.0.0.1:%3>\r\n"
                          "Call-ID: probe-%4-%2@%1\r\n"
                          "CSeq: 1 OPTIONS\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(from.toString())
        .arg(fromPort)
        .arg(toPort)
        .arg(n)
        .toLatin1();
}

/// A UDP socket of the test on a loopback address that keeps what arrives:
/// SIP answers, and keep-alives (datagrams of line ends only).
struct UdpProbe final {
    explicit UdpProbe(const QHostAddress &address)
    {
        bound = socket.bind(address, 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(datagram.data(), datagram.size());
                if (datagram.trimmed().isEmpty())
                    ++keepAlives;
                else
                    answers << datagram;
            }
        });
    }
    bool Answered(int n) const
    {
        const QByteArray branch = "branch=z9hG4bKprobe" + QByteArray::number(n) + "\r";
        for (const QByteArray &answer : answers) {
            if (answer.startsWith("SIP/2.0 200 ") && answer.contains(branch))
                return true;
        }
        return false;
    }
    QUdpSocket socket;
    bool bound = false;
    QList<QByteArray> answers;
    int keepAlives = 0;
};

/// Forty senders on twenty loopback addresses each send the softphone on
/// `port` one OPTIONS; true once every one of them has its answer.
bool OptionsAnswered(std::vector<std::unique_ptr<UdpProbe>> &strangers, int port)
{
    for (int i = 0; i < 40; ++i) {
        strangers.push_back(std::make_unique<UdpProbe>(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 20))));
        UdpProbe &stranger = *strangers.back();
        if (!stranger.bound)
            return false;
        stranger.socket.writeDatagram(Options(stranger.socket.localAddress(), stranger.socket.localPort(), port, i),
                                      QHostAddress(QHostAddress::LocalHost), quint16(port));
    }
    return WaitFor([&] {
        for (int i = 0; i < int(strangers.size()); ++i) {
            if (!strangers.at(size_t(i))->Answered(i))
                return false;
        }
        return true;
    });
}

} // namespace

class TestSipStrangers final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void strangersGetNoKeepAlives();
    void strangersChannelsGo();
    void junkFloodLetsRequestsThrough();

private:
    PbxSimulator m_sim;
    std::unique_ptr<Session> m_session;
};

void TestSipStrangers::initTestCase()
{
    qnpapi::init();
    Softphone::UseSoundFiles = true;
    QVERIFY(m_sim.Start());
}

void TestSipStrangers::init()
{
    testkit::TestEnvironment::ClearSettings();
    PhoneUtils::internationalDialingCode = QStringLiteral("00");
    m_session = std::make_unique<Session>();
}

void TestSipStrangers::cleanup()
{
    m_session.reset();
}

void TestSipStrangers::strangersGetNoKeepAlives()
{
    // Forty senders on loopback addresses of their own each send the
    // softphone one OPTIONS and get its answer: the keep-alives go on to
    // the registrar only.
    softphonetest::RawRegistrar registrar;
    QVERIFY(registrar.StartUdp());
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    const int port = m_session->softphone->Stack()->LocalPort();
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<UdpProbe>> strangers;
    QVERIFY(OptionsAnswered(strangers, port));
    const int keepAlives = registrar.keepAlives().size();
    QVERIFY(WaitFor([&] { return registrar.keepAlives().size() > keepAlives; }, 20000));
    // Whatever a keep-alive to the strangers went with would have arrived by now.
    QTest::qWait(500);
    int strays = 0;
    for (const auto &stranger : strangers)
        strays += stranger->keepAlives;
    QCOMPARE(strays, 0);
    QVERIFY(m_session->Status().first);
}


void TestSipStrangers::strangersChannelsGo()
{
    // The transport keeps a channel for each of the forty senders of an
    // OPTIONS; with nothing more from them each goes once it has been idle a
    // little longer than a transaction lives (the registration's period is
    // shorter here), as the transport's record says. The registrar's channel
    // stays: the account stays registered and renews on it.
    std::unique_ptr<DiagnosticLog> own;
    if (!DiagnosticLog::instance())
        own = std::make_unique<DiagnosticLog>();
    const bool debugInfo = DiagnosticLog::generateDebugInfo;
    DiagnosticLog::generateDebugInfo = true;
    const auto restore = qScopeGuard([debugInfo] { DiagnosticLog::generateDebugInfo = debugInfo; });
    int closed = 0;
    QObject scope;
    connect(DiagnosticLog::instance(), &DiagnosticLog::entryAdded, &scope, [&closed](int channel, const QString &entry) {
        if (channel == DiagnosticLog::ChannelSIP && entry.contains(QLatin1String("inactivity timeout reached")))
            ++closed;
    });
    SetSettingsValue(QStringLiteral("sip_register_interval"), 8);
    softphonetest::RawRegistrar registrar;
    registrar.grantedExpires = 8;
    QVERIFY(registrar.StartUdp());
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    const int port = m_session->softphone->Stack()->LocalPort();
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<UdpProbe>> strangers;
    QVERIFY(OptionsAnswered(strangers, port));
    QElapsedTimer idle;
    idle.start();
    QVERIFY2(WaitFor([&] { return closed >= 40; }, 90000),
             qPrintable(QStringLiteral("%1 channels gone after %2 ms").arg(closed).arg(idle.elapsed())));
    // Not before their transactions could have ended.
    QVERIFY2(idle.elapsed() > 30000, qPrintable(QString::number(idle.elapsed())));
    const int renewals = registrar.RegisterTimes().size();
    QVERIFY(WaitFor([&] { return registrar.RegisterTimes().size() > renewals; }));
    QCOMPARE(closed, 40);
    QVERIFY(m_session->Status().first);
}


void TestSipStrangers::junkFloodLetsRequestsThrough()
{
    // About a thousand datagrams a second that hold no SIP message reach the
    // idle softphone's port from elsewhere: an OPTIONS sent meanwhile, as a
    // UA sends it (again every half second until answered), is answered
    // within seconds, far below the idle stack's step of 15 s, each time.
    softphonetest::RawRegistrar registrar;
    QVERIFY(registrar.StartUdp());
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    QVERIFY(m_session->LogIn(m_sim, QStringLiteral("127.0.0.1"), registrar.port(), registrar.port()));
    QVERIFY(WaitFor([&] { return !registered.isEmpty(); }));
    const int port = m_session->softphone->Stack()->LocalPort();
    QVERIFY(port > 0);

    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000063); // 127.0.0.99
        ::bind(sender, reinterpret_cast<const sockaddr *>(&from), sizeof(from));
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray junk = QByteArray(180, 'x').prepend("JUNK ");
        while (flooding) {
            ::sendto(sender, junk.constData(), size_t(junk.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                     sizeof(to));
            ++sent;
            // The sender's pace, not a wait for anything of the softphone.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(sender);
    });
    const auto stopFlood = qScopeGuard([&] {
        flooding = false;
        flood.join();
    });
    QVERIFY(WaitFor([&] { return sent > 500; }));

    UdpProbe peer(QHostAddress(QHostAddress::LocalHost));
    QVERIFY(peer.bound);
    for (int n = 0; n < 6; ++n) {
        const QByteArray request = Options(peer.socket.localAddress(), peer.socket.localPort(), port, n);
        QElapsedTimer waited;
        waited.start();
        qint64 lastSent = -1000;
        const bool answered = WaitFor(
            [&] {
                if (peer.Answered(n))
                    return true;
                if (waited.elapsed() - lastSent >= 500) {
                    lastSent = waited.elapsed();
                    peer.socket.writeDatagram(request, QHostAddress(QHostAddress::LocalHost), quint16(port));
                }
                return false;
            },
            3000);
        QVERIFY2(answered, qPrintable(QStringLiteral("OPTIONS %1 not answered in %2 ms (%3 junk datagrams sent)")
                                          .arg(n)
                                          .arg(waited.elapsed())
                                          .arg(sent.load())));
        // The next one a second later, while the flood goes on.
        QVERIFY(WaitFor([&] { return waited.elapsed() >= 1000; }));
    }
    QVERIFY(m_session->Status().first);
}

TAVELO_TEST_MAIN(TestSipStrangers)
#include "tst_sipstrangers.moc"
