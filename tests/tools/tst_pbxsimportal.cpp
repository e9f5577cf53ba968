#include "tests/kit/pbxsimulator.h"
#include "tests/kit/testmain.h"

// Qt
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

// std
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// As tools/pbxsim/selfcareportal.h has them.
constexpr qint64 kMaxUnsent = 64 * 1024;
constexpr int kRequestDeadlineMs = 15000;
constexpr int kMaxConnections = 32;

/// A request of a few bytes whose answer, the log-in page, is a kilobyte or more.
const QByteArray kSmallRequest = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";

} // namespace

/// The simulator's self-care portal against peers that do not play along: one
/// that sends requests without reading the answers, and slow senders that
/// trickle a request in a byte at a time.
class TestPbxSimPortal final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersWaitForAPeerThatReads();
    void aTrickleDoesNotHoldTheSlots();
    void idlePlacesGoToWaitingClients();

private:
    /// A TLS connection to the portal that verifies the simulator's certificate; null when it fails.
    std::unique_ptr<QSslSocket> Connect();
    /// The portal's open connections, as the control channel reports them.
    QVariantList Connections();

    testkit::PbxSimulator m_sim;
};

void TestPbxSimPortal::initTestCase()
{
    m_sim.SetPortal(true);
    QVERIFY(m_sim.Start());
    QVERIFY(m_sim.portalPort() > 0);
}

std::unique_ptr<QSslSocket> TestPbxSimPortal::Connect()
{
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(m_sim.caFile()));
    socket->setSslConfiguration(configuration);
    QSignalSpy encrypted(socket.get(), &QSslSocket::encrypted);
    socket->connectToHostEncrypted(QStringLiteral("localhost"), quint16(m_sim.portalPort()));
    if (!encrypted.wait(testkit::kWaitMs))
        return nullptr;
    return socket;
}

QVariantList TestPbxSimPortal::Connections()
{
    return m_sim.Control({{"cmd", "portal"}}).value(QStringLiteral("connections")).toList();
}

void TestPbxSimPortal::answersWaitForAPeerThatReads()
{
    std::unique_ptr<QSslSocket> socket = Connect();
    QVERIFY(socket);
    // A peer that reads nothing: its socket takes no more than this from the system.
    socket->setReadBufferSize(64 * 1024);
    QTRY_COMPARE(Connections().size(), 1);
    // Enough pipelined requests for megabytes of answers, none of them read.
    constexpr int kRequests = 60000;
    socket->write(kSmallRequest.repeated(kRequests));
    socket->flush();

    // The portal answers while the system takes its answers, then holds the
    // rest of the requests back: what waits unsent in it never passes the
    // bound by more than one answer (the log-in page is far below 16 KiB).
    qint64 mostUnsent = 0;
    QVariantMap portal;
    const auto sample = [&] {
        portal = Connections().value(0).toMap();
        mostUnsent = qMax(mostUnsent, portal.value("unsent").toLongLong());
        return portal;
    };
    const auto heldBack = [&] { return sample().value("unsent").toLongLong() > kMaxUnsent; };
    QTRY_VERIFY(heldBack());
    // Until the system's buffers are full too: then nothing more is answered.
    const auto settled = [&] {
        const int answered = sample().value("answered").toInt();
        QTest::qWait(300);
        return heldBack() && portal.value("answered").toInt() == answered;
    };
    QTRY_VERIFY(settled());
    QVERIFY2(mostUnsent <= kMaxUnsent + 16 * 1024, qPrintable(QString::number(mostUnsent)));
    const int answered = portal.value("answered").toInt();
    QVERIFY2(answered < kRequests / 2, qPrintable(QString::number(answered)));

    // The peer reads: the portal goes on with the requests it held back, in order.
    QByteArray received;
    connect(socket.get(), &QSslSocket::readyRead, this, [&] { received += socket->readAll(); });
    received += socket->readAll();
    QTRY_VERIFY(sample().value("answered").toInt() > answered + 1000);
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY2(mostUnsent <= kMaxUnsent + 16 * 1024, qPrintable(QString::number(mostUnsent)));
    socket->abort();
    QTRY_COMPARE(Connections().size(), 0);
}

void TestPbxSimPortal::aTrickleDoesNotHoldTheSlots()
{
    // Every slot taken by a sender that never finishes its request, a byte
    // every half second: each is closed at its request's deadline all the same.
    std::vector<std::unique_ptr<QSslSocket>> slow;
    for (int i = 0; i < kMaxConnections; ++i) {
        slow.push_back(Connect());
        QVERIFY(slow.back());
    }
    QTRY_COMPARE(Connections().size(), kMaxConnections);
    const QByteArray endless = "GET /" + QByteArray(8000, 'a');
    int sent = 0;
    QTimer trickle;
    trickle.setInterval(500);
    connect(&trickle, &QTimer::timeout, this, [&] {
        for (const auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(endless.mid(sent % endless.size(), 1));
        }
        ++sent;
    });
    trickle.start();
    const auto closed = [&] {
        for (const auto &socket : slow) {
            if (socket->state() != QAbstractSocket::UnconnectedState)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(closed(), kRequestDeadlineMs + testkit::kWaitMs);
    // They trickled until the end.
    QVERIFY(sent * 500 >= kRequestDeadlineMs - 1000);
    trickle.stop();

    // The slots are free: a colleague gets the log-in page.
    std::unique_ptr<QSslSocket> socket = Connect();
    QVERIFY(socket);
    QByteArray received;
    connect(socket.get(), &QSslSocket::readyRead, this, [&] { received += socket->readAll(); });
    socket->write(kSmallRequest);
    QTRY_VERIFY(received.contains("sm_int_login"));
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestPbxSimPortal::idlePlacesGoToWaitingClients()
{
    // Slow peers take every place, each with one whole request answered
    // (as peers that send one every few seconds hold them between requests).
    std::vector<std::unique_ptr<QSslSocket>> slow;
    std::vector<std::shared_ptr<QByteArray>> answers;
    for (int i = 0; i < kMaxConnections; ++i) {
        slow.push_back(Connect());
        QVERIFY(slow.back());
        answers.push_back(std::make_shared<QByteArray>());
        QSslSocket *socket = slow.back().get();
        std::shared_ptr<QByteArray> answer = answers.back();
        connect(socket, &QSslSocket::readyRead, this, [socket, answer] { *answer += socket->readAll(); });
        socket->write(kSmallRequest);
    }
    const auto allAnswered = [&] {
        for (const std::shared_ptr<QByteArray> &answer : answers) {
            if (!answer->contains("</html>"))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), testkit::kWaitMs);
    QCOMPARE(Connections().size(), kMaxConnections);
    const auto closedPeers = [&] {
        int closed = 0;
        for (const auto &socket : slow)
            closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        return closed;
    };

    // A colleague comes: the place held idle longest is his.
    std::unique_ptr<QSslSocket> colleague = Connect();
    QVERIFY(colleague);
    QByteArray received;
    connect(colleague.get(), &QSslSocket::readyRead, this, [&] { received += colleague->readAll(); });
    colleague->write(kSmallRequest);
    QTRY_VERIFY(received.contains("sm_int_login"));
    QTRY_COMPARE(closedPeers(), 1);
    QCOMPARE(slow.front()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(Connections().size(), kMaxConnections);

    // Every place busy with a request under way: the next colleague waits,
    // and takes the place of the first peer whose request is answered.
    for (const auto &socket : slow) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write("GET / HTTP/1.1\r\n");
    }
    colleague->write("GET / HTTP/1.1\r\n");
    const auto busy = [&] {
        const QVariantList connections = Connections();
        return connections.size() == kMaxConnections &&
               std::all_of(connections.begin(), connections.end(),
                           [](const QVariant &connection) { return connection.toMap().value("unread").toInt() > 0; });
    };
    QTRY_VERIFY(busy());
    auto second = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = second->sslConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(m_sim.caFile()));
    second->setSslConfiguration(configuration);
    QSignalSpy encrypted(second.get(), &QSslSocket::encrypted);
    second->connectToHostEncrypted(QStringLiteral("localhost"), quint16(m_sim.portalPort()));
    QByteArray secondReceived;
    connect(second.get(), &QSslSocket::readyRead, this, [&] { secondReceived += second->readAll(); });
    second->write(kSmallRequest);
    // The last peer finishes its request: it gets its answer whole, then
    // gives its place up.
    QSslSocket *finisher = slow.back().get();
    answers.back()->clear();
    finisher->write("Host: localhost\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(secondReceived.contains("sm_int_login"), testkit::kWaitMs);
    QCOMPARE(encrypted.count(), 1);
    QVERIFY(answers.back()->contains("</html>"));
    QTRY_COMPARE(finisher->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(Connections().size(), kMaxConnections);
    for (auto &socket : slow)
        socket->abort();
    colleague->abort();
    second->abort();
    QTRY_COMPARE(Connections().size(), 0);
}

TAVELO_TEST_MAIN(TestPbxSimPortal)

#include "tst_pbxsimportal.moc"
