// The SIP stack as strangers on the network meet it: the softphone logs in
// to the PBX simulator as alice, whose configuration names a bare registrar
// of the test (tests/core/sip/rawregistrar.h) that records when each
// REGISTER and keep-alive arrives. Senders elsewhere get answers but no
// keep-alives, a forged answer moves none, their channels go once idle and
// stay few whatever their number, and a flood of junk, of answers to
// nothing or of one sender's requests leaves other requests answered and a
// call ringing at once.

#include "core/base/diagnosticlog.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/qnpapi.h"
#include "core/base/settings.h"
#include "core/sip/sipcall.h"
#include "core/sip/sipdatagramgate.h"
#include "core/sip/sipstack.h"
#include "core/sip/softphone.h"
#include "tests/core/sip/rawregistrar.h"
#include "tests/core/sip/softphonesession.h"
#include "tests/kit/heapinuse.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUdpSocket>

// std
#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// POSIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using softphonetest::Options;
using softphonetest::Session;
using softphonetest::WaitFor;
using testkit::PbxSimulator;

namespace {

/// An INVITE of a caller at the address and port to the softphone's port
/// (its n-th call), with an audio offer.
QByteArray Invite(const QHostAddress &from, int fromPort, int toPort, int n)
{
    const QByteArray sdp = QStringLiteral("v=0\r\n"
                                          "o=caller %2 1 IN IP4 %1\r\n"
                                          "s=-\r\n"
                                          "c=IN IP4 %1\r\n"
                                          "t=0 0\r\n"
                                          "m=audio 40%2 RTP/AVP 0\r\n"
                                          "a=rtpmap:0 PCMU/8000\r\n")
                               .arg(from.toString())
                               .arg(100 + n)
                               .toLatin1();
    return QStringLiteral("INVITE sip:101@127.0.0.1:%3 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP %1:%2;branch=z9hG4bKcall%4\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"Caller\" <sip:200@%1:%2>;tag=c%4\r\n"
                          "To: <sip:101@127.0.0.1:%3>\r\n"
                          "Call-ID: call-%4-%2@%1\r\n"
                          "CSeq: 1 INVITE\r\n"
                          "Contact: <sip:200@%1:%2>\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: %5\r\n\r\n")
               .arg(from.toString())
               .arg(fromPort)
               .arg(toPort)
               .arg(n)
               .arg(sdp.size())
               .toLatin1() +
           sdp;
}

/// The CANCEL of that INVITE.
QByteArray Cancel(const QHostAddress &from, int fromPort, int toPort, int n)
{
    return QStringLiteral("CANCEL sip:101@127.0.0.1:%3 SIP/2.0\r\n"
                          "Via: SIP/2.0/UDP %1:%2;branch=z9hG4bKcall%4\r\n"
                          "Max-Forwards: 70\r\n"
                          "From: \"Caller\" <sip:200@%1:%2>;tag=c%4\r\n"
                          "To: <sip:101@127.0.0.1:%3>\r\n"
                          "Call-ID: call-%4-%2@%1\r\n"
                          "CSeq: 1 CANCEL\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(from.toString())
        .arg(fromPort)
        .arg(toPort)
        .arg(n)
        .toLatin1();
}

/// An answer to a request nobody sent (its n-th), as a stray or forged one looks.
QByteArray StrayAnswer(int toPort, int n, const QByteArray &method)
{
    return QStringLiteral("SIP/2.0 200 OK\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bK.stray%2;rport\r\n"
                          "From: <sip:101@127.0.0.1>;tag=s%2\r\n"
                          "To: <sip:101@127.0.0.1>;tag=t%2\r\n"
                          "Call-ID: stray-%2@127.0.0.1\r\n"
                          "CSeq: 7 %3\r\n"
                          "Expires: 300\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(toPort)
        .arg(n)
        .arg(QString::fromLatin1(method))
        .toLatin1();
}

/// Counts the SIP log's entries that hold a text, while it lives.
struct SipLogCount final {
    explicit SipLogCount(const QString &text)
    {
        if (!DiagnosticLog::instance())
            own = std::make_unique<DiagnosticLog>();
        debugInfo = DiagnosticLog::generateDebugInfo;
        DiagnosticLog::generateDebugInfo = true;
        QObject::connect(DiagnosticLog::instance(), &DiagnosticLog::entryAdded, &scope,
                         [this, text](int channel, const QString &entry) {
                             if (channel == DiagnosticLog::ChannelSIP && entry.contains(text))
                                 ++count;
                         });
    }
    ~SipLogCount() { DiagnosticLog::generateDebugInfo = debugInfo; }
    std::unique_ptr<DiagnosticLog> own;
    bool debugInfo = false;
    QObject scope;
    int count = 0;
};

/// A sender on a thread of its own: the datagram made for each number, from
/// a loopback address, `perMs` of them a millisecond (the sender's pace, not
/// a wait for anything of the softphone), until it is stopped.
class Flood final
{
public:
    Flood(quint32 fromIpv4, int toPort, int perMs, std::function<QByteArray(int)> make)
        : m_thread([this, fromIpv4, toPort, perMs, make] {
              const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
              sockaddr_in from {};
              from.sin_family = AF_INET;
              from.sin_addr.s_addr = htonl(fromIpv4);
              ::bind(sender, reinterpret_cast<const sockaddr *>(&from), sizeof(from));
              sockaddr_in to {};
              to.sin_family = AF_INET;
              to.sin_port = htons(quint16(toPort));
              to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              for (int n = 0; m_flooding; ++n) {
                  const QByteArray datagram = make(n);
                  ::sendto(sender, datagram.constData(), size_t(datagram.size()), 0,
                           reinterpret_cast<const sockaddr *>(&to), sizeof(to));
                  ++m_sent;
                  if (n % perMs == perMs - 1)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              ::close(sender);
          })
    {
        m_clock.start();
    }
    ~Flood() { Stop(); }
    void Stop()
    {
        m_flooding = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int Sent() const { return m_sent; }
    /// Datagrams a second so far.
    qint64 Rate() const { return qint64(m_sent) * 1000 / qMax<qint64>(1, m_clock.elapsed()); }

private:
    std::atomic<bool> m_flooding{true};
    std::atomic<int> m_sent{0};
    QElapsedTimer m_clock;
    std::thread m_thread;
};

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
    bool Answered(int n) const { return Got("SIP/2.0 200 ", "branch=z9hG4bKprobe" + QByteArray::number(n) + "\r"); }
    /// Whether an answer with the status line's start and the Via's branch arrived.
    bool Got(const QByteArray &status, const QByteArray &branch) const
    {
        for (const QByteArray &answer : answers) {
            if (answer.startsWith(status) && answer.contains(branch))
                return true;
        }
        return false;
    }
    void Send(const QByteArray &datagram, int port)
    {
        socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), quint16(port));
    }
    /// Sends the request again every half second, as a UA over UDP does,
    /// until an answer with the status comes. Each copy carries its number
    /// in its Via (a parameter before the branch), which the answer copies
    /// from the copy the softphone read first: the milliseconds from that
    /// copy's send to the answer are how long the softphone took once the
    /// request reached it, whether or not a full socket dropped a copy
    /// before it. -1 when no answer came within the time.
    qint64 AskUntil(const QByteArray &request, int port, const QByteArray &status, const QByteArray &branch,
                    int timeoutMs = 3000)
    {
        QElapsedTimer waited;
        waited.start();
        QList<qint64> sentAt;
        qint64 took = -1;
        softphonetest::WaitFor(
            [&] {
                for (const QByteArray &answer : qAsConst(answers)) {
                    if (!answer.startsWith(status) || !answer.contains(branch))
                        continue;
                    const int at = answer.indexOf(";copy=");
                    const int copy = at < 0 ? 0 : answer.mid(at + 6, 4).split(';').first().toInt();
                    took = waited.elapsed() - sentAt.value(copy, 0);
                    return true;
                }
                if (sentAt.isEmpty() || waited.elapsed() - sentAt.last() >= 500) {
                    QByteArray copy = request;
                    const int at = copy.indexOf(";branch=");
                    if (at > 0)
                        copy.insert(at, ";copy=" + QByteArray::number(sentAt.size()));
                    sentAt << waited.elapsed();
                    Send(copy, port);
                }
                return false;
            },
            timeoutMs);
        return took;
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
    void forgedRegisterAnswerMovesNoKeepAlives_data();
    void forgedRegisterAnswerMovesNoKeepAlives();
    void strangersChannelsGo();
    void crowdOfStrangersHoldsFewChannels();
    void junkFloodLetsRequestsThrough_data();
    void junkFloodLetsRequestsThrough();

private:
    PbxSimulator m_sim;
    std::unique_ptr<Session> m_session;
};

void TestSipStrangers::initTestCase()
{
    QVERIFY(softphonetest::StartProgram(m_sim));
}

void TestSipStrangers::init()
{
    m_session = softphonetest::NewSession();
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
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<UdpProbe>> strangers;
    QVERIFY(OptionsAnswered(strangers, port));
    const int keepAlives = registrar.keepAlives().size();
    QVERIFY(WaitFor([&] { return registrar.keepAlives().size() > keepAlives; }, 20000));
    // A keep-alive goes to one address: the registrar got this one, and no
    // stranger got one before it.
    int strays = 0;
    for (const auto &stranger : strangers)
        strays += stranger->keepAlives;
    QCOMPARE(strays, 0);
    QVERIFY(m_session->Status().first);
}

void TestSipStrangers::forgedRegisterAnswerMovesNoKeepAlives_data()
{
    // The forged answer: one of its own naming a REGISTER, or a copy of the
    // registrar's answer to the softphone's REGISTER (its branch, Call-ID
    // and CSeq, as one who saw it would send it).
    QTest::addColumn<bool>("copy");
    QTest::newRow("an answer naming a REGISTER") << false;
    QTest::newRow("a copy of the registrar's answer") << true;
}

void TestSipStrangers::forgedRegisterAnswerMovesNoKeepAlives()
{
    // A 200 to a REGISTER from another address: the keep-alives go on to
    // the registrar the account names, none to the forger.
    QFETCH(bool, copy);
    softphonetest::RawRegistrar registrar;
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);
    UdpProbe forger(QHostAddress(QStringLiteral("127.0.0.77")));
    QVERIFY(forger.bound);
    QByteArray forged = StrayAnswer(port, 1, "REGISTER");
    if (copy) {
        const QByteArray sent = registrar.Registers().last();
        forged = "SIP/2.0 200 OK\r\n";
        for (const QByteArray &line : sent.left(sent.indexOf("\r\n\r\n")).split('\n').mid(1)) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "via" || name == "from" || name == "to" || name == "call-id" || name == "cseq")
                forged += line.trimmed() + (name == "to" ? ";tag=forged" : "") + "\r\n";
        }
        forged += "Expires: 300\r\nContent-Length: 0\r\n\r\n";
        QVERIFY2(forged.contains("CSeq: ") && forged.contains(" REGISTER"), forged.constData());
    }
    forger.Send(forged, port);
    // The forger's OPTIONS behind it in the socket's queue: once it is
    // answered, the forged answer was read as well.
    QVERIFY(forger.AskUntil(Options(forger.socket.localAddress(), forger.socket.localPort(), port, 0), port,
                            "SIP/2.0 200 ", "branch=z9hG4bKprobe0\r") >= 0);
    const int keepAlives = registrar.keepAlives().size();
    QVERIFY2(WaitFor([&] { return registrar.keepAlives().size() > keepAlives; }, 20000),
             qPrintable(QStringLiteral("no keep-alive at the registrar; %1 at the forger").arg(forger.keepAlives)));
    QCOMPARE(forger.keepAlives, 0);
    QVERIFY(m_session->Status().first);
}

void TestSipStrangers::strangersChannelsGo()
{
    // The transport keeps a channel for each of the forty senders of an
    // OPTIONS; with nothing more from them each goes once it has been idle a
    // little longer than a transaction lives (the registration's period is
    // shorter here), as the transport's record says. The registrar's channel
    // stays: the account stays registered and renews on it.
    SipLogCount closed(QStringLiteral("inactivity timeout reached"));
    SetSettingsValue(QStringLiteral("sip_register_interval"), 8);
    softphonetest::RawRegistrar registrar;
    registrar.grantedExpires = 8;
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);
    std::vector<std::unique_ptr<UdpProbe>> strangers;
    QVERIFY(OptionsAnswered(strangers, port));
    QElapsedTimer idle;
    idle.start();
    QVERIFY2(WaitFor([&] { return closed.count >= 40; }, 90000),
             qPrintable(QStringLiteral("%1 channels gone after %2 ms").arg(closed.count).arg(idle.elapsed())));
    // Not before their transactions could have ended.
    QVERIFY2(idle.elapsed() > 30000, qPrintable(QString::number(idle.elapsed())));
    const int renewals = registrar.RegisterTimes().size();
    QVERIFY(WaitFor([&] { return registrar.RegisterTimes().size() > renewals; }));
    QCOMPARE(closed.count, 40);
    QVERIFY(m_session->Status().first);
}

void TestSipStrangers::crowdOfStrangersHoldsFewChannels()
{
    // Thousands of senders, each on a loopback address of its own, send one
    // OPTIONS each, a few every millisecond: the transport makes a channel
    // for a bounded number of them, the heap stays about as it was, and
    // the registrar and a call that rings meanwhile are served as before.
    SipLogCount channels(QStringLiteral("new channel created to"));
    softphonetest::RawRegistrar registrar;
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);
    UdpProbe caller(QHostAddress(QStringLiteral("127.0.0.50")));
    QVERIFY(caller.bound);
    const int callerPort = caller.socket.localPort();
    QVERIFY(caller.AskUntil(Invite(caller.socket.localAddress(), callerPort, port, 1), port, "SIP/2.0 180 ",
                            "branch=z9hG4bKcall1\r") >= 0);
    const qint64 heapBefore = testkit::HeapInUse();
    const int channelsBefore = channels.count;

    constexpr int kStrangers = 6000;
    std::atomic<int> sent{0};
    std::thread crowd([&] {
        for (int i = 0; i < kStrangers; ++i) {
            const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in from {};
            from.sin_family = AF_INET;
            // 127.1.0.1 on: an address for each.
            from.sin_addr.s_addr = htonl(0x7f010000u + quint32(i / 250) * 256u + quint32(i % 250) + 1u);
            ::bind(sender, reinterpret_cast<const sockaddr *>(&from), sizeof(from));
            sockaddr_in self {};
            socklen_t length = sizeof(self);
            ::getsockname(sender, reinterpret_cast<sockaddr *>(&self), &length);
            const QByteArray request = Options(QHostAddress(ntohl(from.sin_addr.s_addr)), ntohs(self.sin_port), port,
                                               1000 + i);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(quint16(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::sendto(sender, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                     sizeof(to));
            ::close(sender);
            ++sent;
            // The senders' pace: three a millisecond.
            if (i % 3 == 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto joinCrowd = qScopeGuard([&] { crowd.join(); });
    // Meanwhile the registrar asks and is answered, and the caller gives up
    // its call and is answered.
    QVERIFY(WaitFor([&] { return sent >= kStrangers / 2; }, 60000));
    // The registrar asks again every half second until answered, as it
    // does over UDP: a socket the crowd keeps full may drop a copy.
    const auto registrarAnswered = [&registrar, port](int n) {
        const QByteArray request = Options(QHostAddress(QHostAddress::LocalHost), registrar.port(), port, n);
        const QByteArray branch = "branch=z9hG4bKprobe" + QByteArray::number(n) + "\r";
        QElapsedTimer sinceSent;
        return WaitFor(
            [&] {
                for (const QByteArray &message : registrar.messages()) {
                    if (message.startsWith("SIP/2.0 200 ") && message.contains(branch))
                        return true;
                }
                if (!sinceSent.isValid() || sinceSent.elapsed() >= 500) {
                    sinceSent.start();
                    registrar.Send(request, port);
                }
                return false;
            },
            15000);
    };
    QVERIFY2(registrarAnswered(1), "the registrar's OPTIONS");
    QVERIFY2(caller.AskUntil(Cancel(caller.socket.localAddress(), callerPort, port, 1), port, "SIP/2.0 487 ",
                             "branch=z9hG4bKcall1\r") >= 0,
             "the caller's CANCEL");
    QVERIFY(WaitFor([&] { return sent >= kStrangers; }, 60000));
    // The registrar's second OPTIONS comes after every stranger's in the
    // socket's queue: once it is answered, all of theirs were looked at.
    QVERIFY2(registrarAnswered(2), "the registrar's OPTIONS");
    const int made = channels.count - channelsBefore;
    const qint64 grown = testkit::HeapInUse() - heapBefore;
    qInfo("%d senders: %d channels made, the heap grew by %lld KB", kStrangers, made, grown / 1024);
    // A stranger's place at the gate is the one channel the transport makes
    // for it. A datagram that comes in during a turn its socket did not ask
    // for (the ringing call's pace) may reach the transport before the gate
    // looked at it: now and then one more.
    QVERIFY2(made <= SipDatagramGate::kMaxStrangers + 16, qPrintable(QString::number(made)));
    QVERIFY2(grown < 24 * 1024 * 1024, qPrintable(QString::number(grown)));
    // The account renews as before.
    QSignalSpy registered(m_session->softphone.get(), &Softphone::softphoneRegistered);
    const int registers = registrar.Registers().size();
    m_session->softphone->RegisterAccounts();
    QVERIFY(WaitFor([&] { return registrar.Registers().size() > registers && !registered.isEmpty(); }));
}

void TestSipStrangers::junkFloodLetsRequestsThrough_data()
{
    // What floods the idle softphone's port from elsewhere, thousands a second.
    QTest::addColumn<QString>("kind");
    QTest::newRow("datagrams without a SIP message") << QStringLiteral("junk");
    QTest::newRow("answers to no request of ours") << QStringLiteral("answers");
    QTest::newRow("one sender's requests") << QStringLiteral("requests");
}

void TestSipStrangers::junkFloodLetsRequestsThrough()
{
    // During the flood an OPTIONS from another sender, as a UA sends it
    // (again every half second until answered), is answered at once, as
    // when idle, each time; and a call from a third one rings (its 180
    // comes) at once as well.
    QFETCH(QString, kind);
    softphonetest::RawRegistrar registrar;
    const int port = m_session->RegisterAt(m_sim, registrar);
    QVERIFY(port > 0);

    const QByteArray junk = QByteArray(180, 'x').prepend("JUNK ");
    const QHostAddress flooder(QStringLiteral("127.0.0.99"));
    Flood flood(0x7f000063, port, 4, [&](int n) {
        if (kind == QLatin1String("junk"))
            return junk;
        if (kind == QLatin1String("answers"))
            return StrayAnswer(port, n, n % 2 ? "OPTIONS" : "REGISTER");
        return Options(flooder, 5060, port, 100000 + n);
    });
    QVERIFY(WaitFor([&] { return flood.Sent() > 1000; }));

    UdpProbe peer(QHostAddress(QHostAddress::LocalHost));
    QVERIFY(peer.bound);
    QList<qint64> answerTimes;
    for (int n = 0; n < 7; ++n) {
        const qint64 took = peer.AskUntil(Options(peer.socket.localAddress(), peer.socket.localPort(), port, n), port,
                                          "SIP/2.0 200 ", "branch=z9hG4bKprobe" + QByteArray::number(n) + "\r");
        QVERIFY2(took >= 0, qPrintable(QStringLiteral("OPTIONS %1 not answered (%2 datagrams a second)")
                                           .arg(n)
                                           .arg(flood.Rate())));
        answerTimes << took;
        // The next one a little later, while the flood goes on.
        QElapsedTimer gap;
        gap.start();
        QVERIFY(WaitFor([&] { return gap.elapsed() >= 300; }));
    }
    UdpProbe caller(QHostAddress(QStringLiteral("127.0.0.60")));
    QVERIFY(caller.bound);
    const int callerPort = caller.socket.localPort();
    const qint64 rang = caller.AskUntil(Invite(caller.socket.localAddress(), callerPort, port, 1), port,
                                        "SIP/2.0 180 ", "branch=z9hG4bKcall1\r");
    const qint64 rate = flood.Rate();
    flood.Stop();
    std::sort(answerTimes.begin(), answerTimes.end());
    const QString seen = QStringLiteral("answers after %1 ms (sorted), the call rang after %2 ms, %3 datagrams a second")
                             .arg(QStringList([&] {
                                      QStringList texts;
                                      for (qint64 time : answerTimes)
                                          texts << QString::number(time);
                                      return texts;
                                  }())
                                      .join(QLatin1Char(' ')))
                             .arg(rang)
                             .arg(rate);
    qInfo("%s", qPrintable(seen));
    // Idle, an answer takes a millisecond or two; a loaded machine may hold
    // one back now and then, never most of them.
    QVERIFY2(answerTimes.at(answerTimes.size() / 2) <= 100, qPrintable(seen));
    QVERIFY2(rang >= 0 && rang <= 400, qPrintable(seen));
    QVERIFY(caller.AskUntil(Cancel(caller.socket.localAddress(), callerPort, port, 1), port, "SIP/2.0 487 ",
                            "branch=z9hG4bKcall1\r") >= 0);
    QVERIFY(m_session->Status().first);
}

TAVELO_TEST_MAIN(TestSipStrangers)
#include "tst_sipstrangers.moc"
