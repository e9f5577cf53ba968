#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCoreApplication>

// std
#include <algorithm>
#include <memory>

using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
/// The user whose logins the cases make.
const QString kOwn = QStringLiteral("101");
/// Colleagues in the user's roster: 102 online during the cases, 103
/// offline, 105 blocked by the user (the probe to a blocked colleague is
/// never let out, so no answer comes); each follows the user and is followed.
const QString kOnline = QStringLiteral("102");
const QString kOffline = QStringLiteral("103");
const QString kBlocked = QStringLiteral("105");
/// Asked by the user, but never online to grant it: not followed.
const QString kPending = QStringLiteral("104");
/// Anything that crosses the chat server on a loaded machine.
constexpr int kPeerWaitMs = 60000;

QString Secret(const QString &node)
{
    return QStringLiteral("sip-") + node;
}

/// One chat engine and what it reported, received in the test's thread, in order.
struct Engine {
    std::unique_ptr<JabberClient> chat = std::make_unique<JabberClient>();
    QObject context;
    int completed = 0;
    /// "presence ext/resource=n", "log text", "completed", in arrival order.
    QStringList events;

    Engine(const QString &user, const QStringList &directory)
    {
        chat->Initialize(user, Secret(user), QStringLiteral("127.0.0.1"), kDomain, directory, user, QString());
        QObject::connect(chat.get(), &JabberClient::rosterPresenceCompleted, &context, [this] {
            ++completed;
            events << QStringLiteral("completed");
        });
        QObject::connect(chat.get(), &JabberClient::logGeneralMessage, &context, [this](const QString &text, int) {
            events << QStringLiteral("log ") + text.mid(text.indexOf(QLatin1String("-> ")) + 3);
        });
        QObject::connect(chat->rosterListener(), &JabberRosterListener::rosterPresenceChanged, &context,
                         [this](const QString &ext, const QString &resource, int presence, const QString &) {
                             events << QStringLiteral("presence %1/%2=%3").arg(ext, resource).arg(presence);
                         });
    }
    void start()
    {
        chat->PrepareRestart();
        chat->start();
    }
    /// Stops the engine, waits for its thread and takes in everything it
    /// reported before it ended.
    bool stop()
    {
        chat->Stop();
        const bool ended = chat->wait(kPeerWaitMs);
        QCoreApplication::sendPostedEvents();
        return ended;
    }
    int indexOf(const QString &event) const { return events.indexOf(event); }
    bool hasPresenceOf(const QString &ext) const
    {
        const QString prefix = QStringLiteral("presence %1/").arg(ext);
        return std::any_of(events.cbegin(), events.cend(), [&](const QString &e) { return e.startsWith(prefix); });
    }
};

} // namespace

/// A login's wait for the initial presences of the colleagues the user
/// follows (subscription "to" or "both"), against a real prosody on loopback
/// whose rosters the test case's preparation fills through the chat engines
/// themselves.
class TestInitialPresence final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void waitList_data();
    void waitList();

private:
    ProsodyServer m_prosody;
    /// The colleague who stays online through the cases.
    std::unique_ptr<Engine> m_online;
};

void TestInitialPresence::initTestCase()
{
    QMap<QString, QString> accounts;
    for (const QString &node : {kOwn, kOnline, kOffline, kPending, kBlocked})
        accounts.insert(node, Secret(node));
    QVERIFY(m_prosody.Start(kDomain, accounts));
    init();

    // The user asks every colleague; those online grant it and ask back,
    // which the user grants: "both" with 102, 103 and 105, "none" with the
    // request pending for 104.
    const QStringList directory{kOwn, kOnline, kOffline, kPending, kBlocked};
    Engine own(kOwn, directory);
    own.start();
    std::vector<std::unique_ptr<Engine>> colleagues;
    for (const QString &node : {kOnline, kOffline, kBlocked}) {
        colleagues.push_back(std::make_unique<Engine>(node, QStringList{kOwn}));
        colleagues.back()->start();
    }
    for (const QString &node : {kOnline, kOffline, kBlocked})
        QTRY_VERIFY2_WITH_TIMEOUT(own.hasPresenceOf(node), qPrintable(own.events.join(QLatin1Char('\n'))),
                                  kPeerWaitMs);
    for (const auto &colleague : colleagues)
        QTRY_VERIFY2_WITH_TIMEOUT(colleague->hasPresenceOf(kOwn), qPrintable(colleague->events.join(QLatin1Char('\n'))),
                                  kPeerWaitMs);
    // The user blocks 105 (the block list stays on the server).
    QMetaObject::invokeMethod(own.chat.get(), "blockUser", Qt::QueuedConnection, Q_ARG(QString, kBlocked),
                              Q_ARG(bool, true));
    Engine &blocked = *colleagues.back();
    QTRY_VERIFY_WITH_TIMEOUT(blocked.events.contains(QStringLiteral("presence %1/Tavelo=5").arg(kOwn)), kPeerWaitMs);
    QVERIFY(own.stop());
    for (const auto &colleague : colleagues)
        QVERIFY(colleague->stop());

    m_online = std::make_unique<Engine>(kOnline, QStringList{kOwn});
    m_online->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_online->completed, 1, kPeerWaitMs);
}

void TestInitialPresence::cleanupTestCase()
{
    if (m_online)
        QVERIFY(m_online->stop());
    m_online.reset();
}

void TestInitialPresence::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    g_LoginProfile = QStringLiteral("profiles/test");
    JabberClient::m_TenantCode.clear();
}

void TestInitialPresence::waitList_data()
{
    QTest::addColumn<QStringList>("directory");
    // The count in "Starting timer, and waiting for %1 presence packets.";
    // 0: no wait at all.
    QTest::addColumn<int>("waiting");
    // Whether the 4 s timer ends the wait (a presence never comes).
    QTest::addColumn<bool>("timesOut");
    // Colleagues whose presence the wait must have had before it ended.
    QTest::addColumn<QStringList>("before");

    QTest::newRow("online colleague") << QStringList{kOwn, kOnline} << 1 << false << QStringList{kOnline};
    QTest::newRow("offline colleague: the server answers unavailable")
        << QStringList{kOffline} << 1 << false << QStringList{kOffline};
    QTest::newRow("one colleague listed twice") << QStringList{kOnline, kOnline} << 2 << false << QStringList{kOnline};
    QTest::newRow("online and offline") << QStringList{kOnline, kOffline} << 2 << false
                                        << QStringList{kOnline, kOffline};
    QTest::newRow("request pending: not waited for") << QStringList{kPending} << 0 << false << QStringList{};
    QTest::newRow("pending beside followed ones") << QStringList{kOwn, kPending, kOffline, kOnline} << 2 << false
                                                  << QStringList{kOnline, kOffline};
    QTest::newRow("no answer: the timer ends the wait") << QStringList{kOnline, kBlocked} << 2 << true
                                                        << QStringList{kOnline};
    // 102's presence comes (102 is in the roster) but is not one waited for.
    QTest::newRow("presence of one not waited for") << QStringList{kBlocked} << 1 << true << QStringList{};
    QTest::newRow("nobody") << QStringList{} << 0 << false << QStringList{};
}

void TestInitialPresence::waitList()
{
    QFETCH(QStringList, directory);
    QFETCH(int, waiting);
    QFETCH(bool, timesOut);
    QFETCH(QStringList, before);

    Engine own(kOwn, directory);
    own.start();
    QTRY_COMPARE_WITH_TIMEOUT(own.completed, 1, kPeerWaitMs);
    // Stopped only once the colleagues' presences are in (102's is in the
    // roster in every case), so that a late second completion would show.
    QTRY_VERIFY2_WITH_TIMEOUT(own.hasPresenceOf(kOnline), qPrintable(own.events.join(QLatin1Char('\n'))), kPeerWaitMs);
    QVERIFY(own.stop());
    const QString trace = own.events.join(QLatin1Char('\n'));

    QCOMPARE(own.completed, 1);
    const int completedAt = own.indexOf(QStringLiteral("completed"));
    const int started =
        own.indexOf(QStringLiteral("log Starting timer, and waiting for %1 presence packets.").arg(waiting));
    const int timedOut = own.indexOf(QStringLiteral("log Timeout reached for initial presence."));
    const int done = own.indexOf(QStringLiteral("log Initial presence completed. Continue login process..."));
    QVERIFY2(done >= 0 && done < completedAt, qPrintable(trace));
    if (waiting == 0) {
        QVERIFY2(!std::any_of(own.events.cbegin(), own.events.cend(),
                              [](const QString &e) { return e.startsWith(QLatin1String("log Starting timer")); }),
                 qPrintable(trace));
    } else {
        QVERIFY2(started >= 0 && started < done, qPrintable(trace));
    }
    QCOMPARE(timedOut >= 0, timesOut);
    if (timesOut)
        QVERIFY2(timedOut < done, qPrintable(trace));

    // The presences the wait was for came before it ended: the wait ends on
    // the last of them (the signal of that presence follows the completion).
    for (const QString &colleague : before) {
        const QString prefix = QStringLiteral("presence %1/").arg(colleague);
        const auto first = std::find_if(own.events.cbegin(), own.events.cend(),
                                        [&](const QString &e) { return e.startsWith(prefix); });
        QVERIFY2(first != own.events.cend(), qPrintable(trace));
        QVERIFY2(first - own.events.cbegin() <= completedAt + 1, qPrintable(trace));
    }
}

TAVELO_TEST_MAIN(TestInitialPresence)
#include "tst_initialpresence.moc"
