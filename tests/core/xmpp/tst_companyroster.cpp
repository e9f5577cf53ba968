#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/jabberrosterlistener.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QMap>
#include <QXmlStreamReader>

// std
#include <memory>

using testkit::ProsodyServer;
using testkit::RawXmppClient;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");
const QString kOwn = QStringLiteral("200");
/// The colleague who is online during the first login and answers the request.
const QString kColleague = QStringLiteral("201");
constexpr int kFirstExtension = 200;
constexpr int kDirectorySize = 300;
constexpr int kLaterSize = 20;
/// A server that takes a few hundred requests on a loaded machine.
constexpr int kRosterWaitMs = 180000;

QString Secret(const QString &node)
{
    return QStringLiteral("sip-") + node;
}

QStringList Extensions(int first, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(first + i);
    return list;
}

/// One roster entry as the server keeps it.
struct Entry {
    QString subscription;
    QString ask;
    bool named = false;
    int groups = 0;
};

/// The roster the server sends for a roster request: bare address -> entry.
QMap<QString, Entry> ParseRoster(const QString &xml)
{
    QMap<QString, Entry> roster;
    QXmlStreamReader reader(xml);
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("item")) {
            current = reader.attributes().value(QLatin1String("jid")).toString();
            Entry &entry = roster[current];
            entry.subscription = reader.attributes().value(QLatin1String("subscription")).toString();
            entry.ask = reader.attributes().value(QLatin1String("ask")).toString();
            entry.named = reader.attributes().hasAttribute(QLatin1String("name"));
        } else if (reader.isStartElement() && reader.name() == QLatin1String("group") && !current.isEmpty()) {
            ++roster[current].groups;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item")) {
            current.clear();
        }
    }
    return roster;
}

/// A second connection of the user (its own resource): asks the server for
/// the roster and reads the answer to that very request.
class RosterReader
{
public:
    bool LogIn(int port) { return m_client.LogIn(port, kDomain, kOwn, Secret(kOwn), QStringLiteral("check")); }
    QString error() const { return m_client.error(); }

    QMap<QString, Entry> Fetch()
    {
        const QString id = QStringLiteral("roster-%1").arg(++m_requests);
        m_client.Send(QStringLiteral("<iq type='get' id='%1'><query xmlns='jabber:iq:roster'/></iq>").arg(id));
        QString xml;
        m_client.WaitFor([&](const RawXmppClient::Stanza &stanza) {
            if (stanza.name != QLatin1String("iq") || stanza.attribute(QStringLiteral("id")) != id)
                return false;
            xml = stanza.xml;
            return true;
        });
        m_client.clearStanzas();
        return ParseRoster(xml);
    }

    /// The roster's version as the server counts its stored changes (RFC 6121
    /// roster versioning); empty when the answer has none.
    QString Version()
    {
        const QString id = QStringLiteral("version-%1").arg(++m_requests);
        m_client.Send(QStringLiteral("<iq type='get' id='%1'><query xmlns='jabber:iq:roster' ver=''/></iq>").arg(id));
        QString version;
        m_client.WaitFor([&](const RawXmppClient::Stanza &stanza) {
            if (stanza.name != QLatin1String("iq") || stanza.attribute(QStringLiteral("id")) != id)
                return false;
            version = stanza.childAttributes.value(QStringLiteral("query@ver"));
            return true;
        });
        m_client.clearStanzas();
        return version;
    }

    void Send(const QString &xml) { m_client.Send(xml); }

private:
    RawXmppClient m_client;
    int m_requests = 0;
};

/// Who of the extensions is missing from the roster or not asked for: the
/// entry needs a request pending or granted, no name and no groups.
QStringList Unfinished(const QMap<QString, Entry> &roster, const QStringList &extensions)
{
    QStringList missing;
    for (const QString &extension : extensions) {
        if (extension == kOwn)
            continue;
        const auto it = roster.constFind(extension + QLatin1Char('@') + kDomain);
        const bool asked = it != roster.cend()
                           && (it->ask == QLatin1String("subscribe") || it->subscription == QLatin1String("to")
                               || it->subscription == QLatin1String("both"))
                           && !it->named && it->groups == 0;
        if (!asked)
            missing << extension;
    }
    return missing;
}

int SubscribeRequestsFrom(const RawXmppClient &client, const QString &bare)
{
    int count = 0;
    for (const RawXmppClient::Stanza &stanza : client.stanzas()) {
        if (stanza.name == QLatin1String("presence") && stanza.attribute(QStringLiteral("type")) == QLatin1String("subscribe")
            && stanza.attribute(QStringLiteral("from")).startsWith(bare))
            ++count;
    }
    return count;
}

/// Sends a ping to the server and waits for its answer: everything the
/// server sent this client before has arrived then.
bool RoundTrip(RawXmppClient &client, const QString &id)
{
    client.Send(QStringLiteral("<iq type='get' id='%1' to='%2'><ping xmlns='urn:xmpp:ping'/></iq>").arg(id, kDomain));
    return client.WaitFor([&](const RawXmppClient::Stanza &stanza) {
        return stanza.name == QLatin1String("iq") && stanza.attribute(QStringLiteral("id")) == id;
    });
}

} // namespace

/// The chat engine's first login to a company of a few hundred colleagues
/// against a real prosody (an account for each of them): the chat is ready
/// without waiting for the directory to be asked, works while the roster is
/// filled, and the server ends with every colleague in the roster, asked once.
class TestCompanyRoster final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstLoginAsksEveryColleagueOnce_data();
    void firstLoginAsksEveryColleagueOnce();
    void entriesTheRosterHasAreAskedWithOneChange();

private:
    ProsodyServer m_prosody;
};

void TestCompanyRoster::initTestCase()
{
    QMap<QString, QString> accounts;
    for (const QString &node : Extensions(kFirstExtension, kDirectorySize + kLaterSize))
        accounts.insert(node, Secret(node));
    QVERIFY(m_prosody.Start(kDomain, accounts));
}

void TestCompanyRoster::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    g_LoginProfile = QStringLiteral("profiles/test");
    JabberClient::m_TenantCode.clear();
}

void TestCompanyRoster::cleanup()
{
    g_LoginProfile.clear();
}

void TestCompanyRoster::firstLoginAsksEveryColleagueOnce_data()
{
    QTest::addColumn<bool>("files");
    // The kit's server (SQLite), and one left at prosody's defaults (its own
    // files, which write the whole roster on every change), as a customer's may be.
    QTest::newRow("sql storage") << false;
    QTest::newRow("file storage") << true;
}

void TestCompanyRoster::firstLoginAsksEveryColleagueOnce()
{
    QFETCH(bool, files);
    // A server that has never seen the user.
    m_prosody.SetStorage(files ? ProsodyServer::Storage::Files : ProsodyServer::Storage::Sql);
    QVERIFY(m_prosody.Restart());
    m_prosody.ConfigureClient();

    // A colleague online, whose client grants the request (the kit's client
    // approves every subscription request).
    RawXmppClient colleague;
    QVERIFY2(colleague.LogIn(m_prosody.port(), kDomain, kColleague, Secret(kColleague), QStringLiteral("desk")),
             qPrintable(colleague.error()));
    colleague.Send(QStringLiteral("<presence/>"));

    const QStringList directory = Extensions(kFirstExtension, kDirectorySize);
    auto chat = std::make_unique<JabberClient>();
    chat->Initialize(kOwn, Secret(kOwn), QStringLiteral("127.0.0.1"), kDomain, directory, kOwn, QString());
    QObject context;
    int connected = 0;
    int completed = 0;
    QStringList received;
    QStringList presences;
    QObject::connect(chat.get(), &JabberClient::connected, &context, [&] { ++connected; });
    QObject::connect(chat.get(), &JabberClient::rosterPresenceCompleted, &context, [&] { ++completed; });
    QObject::connect(chat.get(), &JabberClient::messageReceived, &context,
                     [&](const QString &ext, const QString &text) { received << ext + QLatin1Char(' ') + text; });
    QObject::connect(chat->rosterListener(), &JabberRosterListener::rosterPresenceChanged, &context,
                     [&](const QString &ext, const QString &resource, int presence, const QString &) {
                         presences << QStringLiteral("%1/%2=%3").arg(ext, resource).arg(presence);
                     });
    chat->start();

    // The chat is ready: nobody was followed before, so nobody is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(connected, 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 60000);

    // Messages go both ways while the directory is still being asked.
    colleague.Send(QStringLiteral("<message to='%1@%2' type='chat' id='m1'><body>Morning</body></message>")
                       .arg(kOwn, kDomain));
    QTRY_VERIFY2_WITH_TIMEOUT(received.contains(kColleague + QStringLiteral(" Morning")),
                              qPrintable(received.join(QLatin1Char(','))), 60000);
    QMetaObject::invokeMethod(chat.get(), "sendMessage", Qt::QueuedConnection, Q_ARG(QString, kColleague),
                              Q_ARG(QString, QStringLiteral("Hello there")));
    QVERIFY(colleague.WaitFor(
        [](const RawXmppClient::Stanza &stanza) {
            return stanza.name == QLatin1String("message") && stanza.texts.value(QStringLiteral("body")) == QLatin1String("Hello there");
        },
        60000));

    // The server ends with every colleague in the roster, asked for.
    RosterReader reader;
    QVERIFY2(reader.LogIn(m_prosody.port()), qPrintable(reader.error()));
    QStringList missing = directory;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = Unfinished(reader.Fetch(), directory)).isEmpty(),
                              qPrintable(QStringLiteral("%1 not asked: %2").arg(missing.size()).arg(missing.mid(0, 10).join(QLatin1Char(',')))),
                              kRosterWaitMs);
    // The colleague who was online granted the request: its presence comes.
    QTRY_VERIFY2_WITH_TIMEOUT(presences.contains(kColleague + QStringLiteral("/desk=0")),
                              qPrintable(presences.mid(0, 10).join(QLatin1Char(','))), 60000);

    // Colleagues the directory gains later are asked too, those asked before not again.
    const QStringList grown = directory + Extensions(kFirstExtension + kDirectorySize, kLaterSize);
    QMetaObject::invokeMethod(chat.get(), "updateExtensions", Qt::QueuedConnection, Q_ARG(QStringList, grown));
    QTRY_VERIFY2_WITH_TIMEOUT((missing = Unfinished(reader.Fetch(), grown)).isEmpty(),
                              qPrintable(QStringLiteral("%1 not asked: %2").arg(missing.size()).arg(missing.mid(0, 10).join(QLatin1Char(',')))),
                              kRosterWaitMs);
    QVERIFY(RoundTrip(colleague, QStringLiteral("settled")));
    QCOMPARE(SubscribeRequestsFrom(colleague, kOwn + QLatin1Char('@') + kDomain), 1);
    QCOMPARE(completed, 1);

    // A colleague who was offline: the server kept the request in that
    // colleague's roster and hands it over at the colleague's first presence.
    const QString offline = directory.last();
    RawXmppClient later;
    QVERIFY2(later.LogIn(m_prosody.port(), kDomain, offline, Secret(offline), QStringLiteral("desk")),
             qPrintable(later.error()));
    later.Send(QStringLiteral("<presence/>"));
    QVERIFY(later.WaitFor(
        [](const RawXmppClient::Stanza &stanza) {
            return stanza.name == QLatin1String("presence") && stanza.attribute(QStringLiteral("type")) == QLatin1String("subscribe")
                   && stanza.attribute(QStringLiteral("from")).startsWith(kOwn + QLatin1Char('@') + kDomain);
        },
        60000));
    QVERIFY(RoundTrip(later, QStringLiteral("later-settled")));
    QCOMPARE(SubscribeRequestsFrom(later, kOwn + QLatin1Char('@') + kDomain), 1);

    chat->Stop();
    QVERIFY(chat->wait(30000));
}

void TestCompanyRoster::entriesTheRosterHasAreAskedWithOneChange()
{
    m_prosody.SetStorage(ProsodyServer::Storage::Sql);
    QVERIFY(m_prosody.Restart());
    m_prosody.ConfigureClient();
    const QString bare = QStringLiteral("%1@") + kDomain;
    const QString plain = QStringLiteral("201");
    const QString named = QStringLiteral("202");
    // Entries another client of the user made, nobody asked: one with no name
    // and no groups, one with both.
    RosterReader reader;
    QVERIFY2(reader.LogIn(m_prosody.port()), qPrintable(reader.error()));
    reader.Send(QStringLiteral("<iq type='set' id='add1'><query xmlns='jabber:iq:roster'><item jid='%1'/></query></iq>")
                    .arg(bare.arg(plain)));
    reader.Send(QStringLiteral("<iq type='set' id='add2'><query xmlns='jabber:iq:roster'><item jid='%1' name='Ann'>"
                               "<group>Team</group></item></query></iq>")
                    .arg(bare.arg(named)));
    QMap<QString, Entry> before;
    QTRY_VERIFY_WITH_TIMEOUT((before = reader.Fetch()).size() == 2, 60000);
    QCOMPARE(before.value(bare.arg(plain)).subscription, QStringLiteral("none"));
    QVERIFY(before.value(bare.arg(named)).named);
    const int versionBefore = reader.Version().toInt();
    QVERIFY(versionBefore > 0);

    const QStringList directory{kOwn, plain, named};
    auto chat = std::make_unique<JabberClient>();
    chat->Initialize(kOwn, Secret(kOwn), QStringLiteral("127.0.0.1"), kDomain, directory, kOwn, QString());
    QObject context;
    int completed = 0;
    QObject::connect(chat.get(), &JabberClient::rosterPresenceCompleted, &context, [&] { ++completed; });
    chat->start();
    QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 60000);

    // Both end as a colleague the pass adds: asked, no name, no groups.
    QStringList missing = directory;
    QTRY_VERIFY2_WITH_TIMEOUT((missing = Unfinished(reader.Fetch(), directory)).isEmpty(),
                              qPrintable(missing.join(QLatin1Char(','))), 60000);
    // The one with no name and no groups took one stored change (the request);
    // the other two (its name and groups removed, then the request).
    QCOMPARE(reader.Version().toInt() - versionBefore, 3);

    chat->Stop();
    QVERIFY(chat->wait(30000));
}

TAVELO_TEST_MAIN(TestCompanyRoster)
#include "tst_companyroster.moc"
