/*
 * Runs the avatar manager against a simulated PBX for logins and uploads and a local HTTPS server
 * for downloads. Each test gets a new manager, network and server fixture from init(); LogIn()
 * then writes a company with avatar names, publishes the matching files in m_files and logs in,
 * which sets off the downloads. Tests watch the requests the HTTPS server received, the cache
 * files, the users' loaded state and the log. Because traffic is asynchronous, most tests first
 * wait for a known request count, and checks that nothing happens follow a short fixed wait.
 */
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/base/networkaccessmanager.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/qnpapi.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "tests/core/qnproxy/sessionfeed.h"
#include "tests/kit/fakewindows.h"
#include "tests/kit/httpsfake.h"
#include "tests/kit/pbxsimulator.h"
#include "tests/kit/serverfixture.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"
#include "ui/common/imageloader.h"
#include "ui/contacts/avatarmanager.h"

#include <algorithm>

// Qt
#include <QDateTime>
#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QSignalSpy>

#include <memory>

namespace {

// Encodes a 32 by 32 picture of one colour. PNG is lossless, so a test can compare a pixel of the
// loaded avatar with the exact colour, and the cached file with these bytes.
QByteArray Png(QColor colour)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result with bytes known not to be empty.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

/// The avatar cache against the PBX simulator (directory, upload session) and
/// a local HTTPS server holding the avatar files.
class TestAvatarManager final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uploadHash_data();
    void uploadHash();
    void onlyPlainNamesReachTheCache_data();
    void onlyPlainNamesReachTheCache();

    void loginDownloadsNamedAvatarsOnce();
    void downloadsStartInBurstsOfTen();
    void downloadAfterLogOutIsCachedNotApplied();
    void uploadSucceedsWithoutFailureNotice();
    void refusedUploadRestoresThePreviousAvatar();
    void changingTheAvatarKeepsColleaguesQueued();
    void logOutDuringUploadShowsNothing();
    void failingServerIsAskedLessOftenThenLeftAlone_data();
    void failingServerIsAskedLessOftenThenLeftAlone();

private:
    /// Logs in to a company whose users 102, 103 and 105 have avatar files
    /// (105's is missing on the server) and `extra` more users with avatars.
    bool LogIn(int extra = 0);
    // Counts requests whose target matches exactly, folder included, as in
    // "/avatars/e0e0e0e0.png".
    int RequestsFor(const QByteArray &target) const;
    /// Gives the 25 extra colleagues new avatar files (not loaded yet) and forgets the requests so far.
    void RenameColleaguesAvatars();

    testkit::PbxSimulator m_sim;
    std::unique_ptr<testkit::HttpsFake> m_https;
    std::unique_ptr<NetworkAccessManager> m_network;
    std::unique_ptr<ServerFixture> m_fx;
    std::unique_ptr<AvatarManager> m_avatars;
    // Bodies the HTTPS server hands out, keyed by request target. The handler looks them up at
    // each request, so a file added in the middle of a test is served from then on, and a target
    // without an entry is answered 404.
    QHash<QByteArray, QByteArray> m_files;
};

// Builds the surroundings in order of dependence: the HTTPS server has to be listening before its
// port can be put in the settings, the settings are in place before the network manager is made,
// and the avatar manager comes last and is connected before any login.
void TestAvatarManager::init()
{
    testkit::TestEnvironment::ClearSettings();
    SetSettingsValue(QStringLiteral("install_browser_addons"), 0);
    // A static flag, reset here so that no earlier test's value carries over.
    QNClient::UpdateRequired = false;
    qnpapi::init();
    ImageLoader::getInstance()->LoadImages();
    // cleanup() removes this folder with its contents, so it is made anew for each test.
    QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars"));
    m_https = std::make_unique<testkit::HttpsFake>();
    QVERIFY(m_https->Start());
    m_https->handler = [this](const testkit::HttpsFake::Request &request) {
        const auto file = m_files.constFind(request.target);
        if (file == m_files.constEnd())
            return testkit::HttpsFake::Response{404, "not found", "text/plain", false};
        return testkit::HttpsFake::Response{200, *file, "image/png", false};
    };
    SetSettingsValue(QStringLiteral("extra_ca_certificates"), testkit::HttpsFake::CaFile());
    SetSettingsValue(QStringLiteral("avatar_https_port"), m_https->serverPort());
    m_network = std::make_unique<NetworkAccessManager>();
    m_fx = std::make_unique<ServerFixture>();
    m_avatars = std::make_unique<AvatarManager>();
    m_avatars->ConnectSignals();
}

// Takes things down in the reverse order of init(): the avatar manager goes while the server and
// the network still exist. The simulator is killed but its object stays for the next test, so
// settings made on it are not undone here.
void TestAvatarManager::cleanup()
{
    m_avatars.reset();
    if (m_fx && m_fx->server)
        m_fx->server->Disconnect();
    m_fx.reset();
    m_network.reset();
    m_https.reset();
    m_sim.Kill();
    m_files.clear();
    // Removes the cached pictures too, so that the next test's request counts do not start from a
    // filled cache.
    QDir(g_AppSettingsFolderPath + QStringLiteral("/avatars")).removeRecursively();
}

// Starts from the simulator's built-in company, changes its avatar names, adds the extra
// colleagues and saves the result for the simulator to read. The files enter m_files before the
// login, since downloads start as soon as it is done. Returns false when the company file cannot
// be written, the simulator does not start or the login fails.
bool TestAvatarManager::LogIn(int extra)
{
    QJsonObject company = QJsonDocument::fromJson(testkit::PbxSimulator::BuiltInCompany()).object();
    QJsonObject directory = company.value(QStringLiteral("directory")).toObject();
    QJsonArray extensions = directory.value(QStringLiteral("extensions")).toArray();
    // 105 is named here but gets no entry in m_files below, which is what makes its download end
    // in a 404.
    const QHash<QString, QString> avatars{{QStringLiteral("102"), QStringLiteral("b0b0b0b0.png")},
                                          {QStringLiteral("103"), QStringLiteral("c0c0c0c0.png")},
                                          {QStringLiteral("105"), QStringLiteral("e0e0e0e0.png")}};
    // The second built-in extension serves as the pattern: extras share all its fields except the
    // extension, name, email and avatar set below. The built-in company therefore needs at least
    // two extensions.
    const QJsonObject model = extensions.at(1).toObject();
    for (int i = 0; i < extensions.size(); ++i) {
        QJsonObject entry = extensions.at(i).toObject();
        // An extension that is not in the table gets an empty name, that is, no avatar.
        entry.insert(QStringLiteral("avatar"), avatars.value(entry.value(QStringLiteral("extension")).toString()));
        extensions.replace(i, entry);
    }
    for (int i = 0; i < extra; ++i) {
        QJsonObject entry = model;
        // Extras count up from 300: with i = 4 the extension is 304, the file a304.png and the
        // target /avatars/a304.png. The leading 3 is how RenameColleaguesAvatars() finds them, so
        // keep extra at 100 or less.
        const QString ext = QString::number(300 + i);
        entry.insert(QStringLiteral("extension"), ext);
        entry.insert(QStringLiteral("name"), QStringLiteral("Colleague %1").arg(i));
        entry.insert(QStringLiteral("email"), QStringLiteral("c%1@example.com").arg(i));
        const QString file = QStringLiteral("a%1.png").arg(ext);
        entry.insert(QStringLiteral("avatar"), file);
        m_files.insert("/avatars/" + file.toLatin1(), Png(Qt::green));
        extensions.append(entry);
    }
    directory.insert(QStringLiteral("extensions"), extensions);
    company.insert(QStringLiteral("directory"), directory);
    m_files.insert("/avatars/b0b0b0b0.png", Png(Qt::blue));
    m_files.insert("/avatars/c0c0c0c0.png", Png(Qt::red));
    const QString path = testkit::TestEnvironment::NewFolder(QStringLiteral("company")) + QStringLiteral("/c.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(company).toJson()) < 0)
        return false;
    // Closed before the simulator starts, so that buffered data is on disk when it reads the file.
    out.close();
    return m_sim.Start(path) && sessionfeed::LogIn(m_sim, *m_fx->server, *m_fx->windows);
}

int TestAvatarManager::RequestsFor(const QByteArray &target) const
{
    int count = 0;
    for (const testkit::HttpsFake::Request &request : m_https->requests)
        count += request.target == target ? 1 : 0;
    return count;
}

void TestAvatarManager::RenameColleaguesAvatars()
{
    // The downloads of the login have ended (arrived at the service is not
    // yet answered and shown): every avatar is loaded but 105's, whose
    // refusal has been read (else the next queue would take 105 again).
    // Only the renamed avatars are missing after this.
    auto settled = [this] {
        // Settled means that each user has no avatar name, is 105 or has the avatar loaded, and
        // that a failed request is in the log. The log line is needed because 105 is skipped in
        // the user check and never becomes loaded.
        const QList<User *> users = g_pServer->GetUsers();
        return std::all_of(users.cbegin(), users.cend(),
                           [](const User *user) {
                               return user->GetAvatarServerFileName().isEmpty() ||
                                      user->GetExtension() == QLatin1String("105") || user->IsAvatarLoaded();
                           }) &&
               m_fx->logText().contains(QStringLiteral("Avatar request failed: "));
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
    // From here on the request list holds only what follows the renaming, so tests can compare its
    // size with 25 instead of 28 + 25.
    m_https->requests.clear();
    for (User *user : g_pServer->GetUsers()) {
        if (user->GetExtension().startsWith(QLatin1Char('3'))) {
            const QString file = QStringLiteral("n%1.png").arg(user->GetExtension());
            // Published before SetAvatar() names it, so a request for the new file always finds
            // it. Extension 304 moves from a304.png to n304.png, which leaves its avatar not
            // loaded.
            m_files.insert("/avatars/" + file.toLatin1(), Png(Qt::black));
            user->SetAvatar(file);
        }
    }
}

void TestAvatarManager::uploadHash_data()
{
    QTest::addColumn<QString>("username");
    QTest::addRow("tenant 7, extension 21") << QStringLiteral("721");
    QTest::addRow("no tenant") << QStringLiteral("21");
}

// Recomputes the hash independently: the MD5 of the user name followed by the picture's MD5 as hex
// text, not as raw digest. For "721" the outer hash therefore runs over 3 + 32 = 35 characters.
void TestAvatarManager::uploadHash()
{
    QFETCH(QString, username);
    const QByteArray jpeg("\xff\xd8 picture bytes");
    const QByteArray inner = QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex();
    const QByteArray expected = QCryptographicHash::hash(username.toLatin1() + inner, QCryptographicHash::Md5).toHex();
    QCOMPARE(AvatarManager::UploadHash(username, jpeg), QString::fromLatin1(expected));
}

void TestAvatarManager::onlyPlainNamesReachTheCache_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("plain");
    QTest::addRow("hex") << QStringLiteral("0a1b2c3d") << true;
    QTest::addRow("dash and underscore") << QStringLiteral("ab-c_d") << true;
    QTest::addRow("parent folder") << QStringLiteral("..") << false;
    QTest::addRow("sub-folder") << QStringLiteral("x/y") << false;
    QTest::addRow("back slash") << QStringLiteral("x\\y") << false;
    QTest::addRow("empty") << QString() << false;
}

// The address is checked for the refused names as well, since DownloadUrl() has to escape whatever
// it is given. The appended "?x#y.png" would end up as query and fragment if it were not escaped.
void TestAvatarManager::onlyPlainNamesReachTheCache()
{
    QFETCH(QString, hash);
    QFETCH(bool, plain);
    QCOMPARE(AvatarManager::IsPlainName(hash), plain);
    // The server file name is one path segment of the address.
    const QUrl url(AvatarManager::DownloadUrl(QStringLiteral("pbx.example"), hash + QStringLiteral("?x#y.png")));
    QCOMPARE(url.host(), QStringLiteral("pbx.example"));
    QVERIFY(url.query().isEmpty() && url.fragment().isEmpty());
    // Decoded fully, the escaped characters read as they were passed in: hash "0a1b2c3d" gives
    // /avatars/0a1b2c3d?x#y.png.
    QCOMPARE(url.path(QUrl::FullyDecoded), QStringLiteral("/avatars/") + hash + QStringLiteral("?x#y.png"));
}

void TestAvatarManager::loginDownloadsNamedAvatarsOnce()
{
    QVERIFY(LogIn());
    // 102 and 103 arrive; 105 is answered 404; the others have no avatar and are not asked for.
    QTRY_VERIFY(g_pServer->FindUser(QStringLiteral("102"))->IsAvatarLoaded());
    QTRY_VERIFY(g_pServer->FindUser(QStringLiteral("103"))->IsAvatarLoaded());
    QTRY_COMPARE(RequestsFor("/avatars/e0e0e0e0.png"), 1);
    QTRY_VERIFY(m_fx->logText().contains(QLatin1String("Avatar request failed: ")));
    // Exactly three: two files found and one refused. Anything more would be a repeat or a request
    // for a user without an avatar.
    QCOMPARE(m_https->requests.size(), 3);
    for (const testkit::HttpsFake::Request &request : m_https->requests) {
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.headers.value("user-agent").startsWith("Tavelo "));
    }
    // The bodies are stored byte for byte under the hash, and the users show them.
    QCOMPARE(FileBytes(ImageLoader::GetAvatarPath(QStringLiteral("b0b0b0b0"))), m_files.value("/avatars/b0b0b0b0.png"));
    // The body of a 404 answer must not be kept as if it were a picture.
    QVERIFY(!QFile::exists(ImageLoader::GetAvatarPath(QStringLiteral("e0e0e0e0"))));
    // Red belongs to 103 and blue to 102, so this also shows that the pictures were not swapped
    // between users.
    QCOMPARE(g_pServer->FindUser(QStringLiteral("103"))->GetAvatar().pixelColor(5, 5), QColor(Qt::red));
    QVERIFY(m_fx->logText().contains(QLatin1String("Got avatar for ext 102")));
    // Own user without an avatar: the default picture in the header.
    QVERIFY(m_avatars->CurrentOwnHash().isEmpty());
    QVERIFY(m_avatars->GetOurAvatarPath().isEmpty());

    // Another round (a re-login) asks for nothing again: the loaded ones are
    // loaded, the missing one is known to be missing.
    m_avatars->OnLoginFinished();
    // Longer than the 250 ms between bursts, so a request wrongly queued for a second burst would
    // be seen as well.
    QTest::qWait(300);
    QCOMPARE(m_https->requests.size(), 3);
}

void TestAvatarManager::downloadsStartInBurstsOfTen()
{
    // 25 colleagues with avatars, besides 102, 103 and 105: 28 in the queue.
    QVERIFY(LogIn(25));
    QTRY_COMPARE(m_https->requests.size(), 28);
    RenameColleaguesAvatars();
    // 25 not loaded now (new file names): 10 at once, 10 after 250 ms, 5 after another 250 ms.
    const int before = m_https->requests.size();
    // Taken before the queue is started, so the measured times include any delay in sending and
    // can only come out longer than the real pauses.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    m_avatars->OnLoginFinished();
    // Read before the event loop runs again: the first ten have left the queue within the call,
    // and 25 - 10 = 15 remain.
    QCOMPARE(m_avatars->QueuedCount(), 15);
    QTRY_COMPARE_WITH_TIMEOUT(m_https->requests.size(), before + 25, 10000);
    QCOMPARE(m_avatars->QueuedCount(), 0);
    // The arrivals show the bursts whatever the machine's load: a burst can
    // come late, never early (the 11th request not before the second burst,
    // the 21st not before the third).
    QList<qint64> arrivals;
    for (int i = before; i < m_https->requests.size(); ++i)
        arrivals << m_https->requests.at(i).receivedMs - start;
    // Sorted so that index 10 is the 11th arrival and index 20 the 21st, whatever the order in the
    // request list.
    std::sort(arrivals.begin(), arrivals.end());
    // The bursts are due at 250 and 500 ms; the limits of 240 and 490 leave 10 ms for timer and
    // clock rounding.
    QVERIFY2(arrivals.at(10) >= 240, qPrintable(QString::number(arrivals.at(10))));
    QVERIFY2(arrivals.at(20) >= 490, qPrintable(QString::number(arrivals.at(20))));
}

// Asks for a new avatar while logged out. The file must still land in the cache, but the user
// object must stay without it, since the answer belongs to a session that has ended.
void TestAvatarManager::downloadAfterLogOutIsCachedNotApplied()
{
    QVERIFY(LogIn());
    QTRY_COMPARE(m_https->requests.size(), 3);
    User *bob = g_pServer->FindUser(QStringLiteral("102"));
    QTRY_VERIFY(bob->IsAvatarLoaded());
    m_files.insert("/avatars/f1f1f1f1.png", Png(Qt::yellow));
    // A new file name makes the user count as not loaded again, although the earlier picture had
    // arrived.
    bob->SetAvatar(QStringLiteral("f1f1f1f1.png"));
    QVERIFY(!bob->IsAvatarLoaded());
    SetLoggedIn(false);
    m_avatars->DownloadAvatarForUser(bob);
    QTRY_VERIFY(QFile::exists(ImageLoader::GetAvatarPath(QStringLiteral("f1f1f1f1"))));
    // Gives a late update of the user time to show after the cache file has appeared.
    QTest::qWait(50);
    QVERIFY(!bob->IsAvatarLoaded());
    // The login state is global, so it is put back before the test ends.
    SetLoggedIn(true);
}

void TestAvatarManager::uploadSucceedsWithoutFailureNotice()
{
    QVERIFY(LogIn());
    // Waits for the login's downloads, so that the count of 3 checked at the end shows that the
    // upload caused no download.
    QTRY_COMPARE(m_https->requests.size(), 3);
    QSignalSpy notices(m_avatars.get(), &AvatarManager::notificationRequested);
    QPixmap picture(40, 40);
    picture.fill(Qt::magenta);
    m_avatars->ChangeAvatar(picture);
    // The new picture shows at once, from its cache file.
    const QString hash = m_avatars->CurrentOwnHash();
    QVERIFY(!hash.isEmpty());
    const QByteArray jpeg = FileBytes(ImageLoader::GetAvatarPath(hash));
    // The own hash is derived from the very bytes in the cache file and the own extension, 101; a
    // second encoding of the picture could give other bytes and so another hash.
    QCOMPARE(hash, AvatarManager::UploadHash(QStringLiteral("101"), jpeg));
    QCOMPARE(m_avatars->GetOurAvatarPath(), ImageLoader::GetAvatarPath(hash));

    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_set_avatar")));
    QVariantMap login;
    QVariantMap upload;
    // The upload runs over a session of its own. Its login is told from other "auth" commands by
    // the client name; if either command is absent its map stays empty and the comparisons below
    // fail.
    for (const QVariant &command : m_sim.ReceivedCommands()) {
        const QVariantMap map = command.toMap();
        if (map.value(QStringLiteral("action")) == QLatin1String("auth")
            && map.value(QStringLiteral("client_name")) == QLatin1String("Vantory v5.3.7 - avatar"))
            login = map;
        if (map.value(QStringLiteral("action")) == QLatin1String("cmd_set_avatar"))
            upload = map;
    }
    QCOMPARE(login.value(QStringLiteral("restricted_mode")).toInt(), 1);
    QCOMPARE(login.value(QStringLiteral("email")).toString(), QStringLiteral("alice@example.com"));
    QCOMPARE(upload.value(QStringLiteral("format")).toString(), QStringLiteral("jpg"));
    QVERIFY(!upload.contains(QStringLiteral("actionid")));
    // The data travels as Base64 and must decode to the same bytes that were cached and hashed.
    QCOMPARE(QByteArray::fromBase64(upload.value(QStringLiteral("data")).toByteArray()), jpeg);

    // The PBX announces the file under the same hash: nothing is downloaded,
    // and the close after the verdict is no failure.
    QTest::qWait(500);
    QCOMPARE(m_https->requests.size(), 3);
    QCOMPARE(notices.count(), 0);
    QCOMPARE(m_avatars->CurrentOwnHash(), hash);
}

// The new picture is taken over before the PBX has answered, so a refusal has to undo it: the hash
// returns to empty, the default picture is shown again and one notice carries the PBX's message.
void TestAvatarManager::refusedUploadRestoresThePreviousAvatar()
{
    QVERIFY(LogIn());
    QSignalSpy notices(m_avatars.get(), &AvatarManager::notificationRequested);
    QSignalSpy shown(m_avatars.get(), &AvatarManager::ownAvatarShown);
    // Set before ChangeAvatar(), so the refusal is ready when the command arrives.
    m_sim.SetReply(QStringLiteral("cmd_set_avatar"),
                   {{QStringLiteral("success"), 0}, {QStringLiteral("message"), QStringLiteral("Picture too large")}});
    QPixmap picture(40, 40);
    picture.fill(Qt::cyan);
    m_avatars->ChangeAvatar(picture);
    QVERIFY(!m_avatars->CurrentOwnHash().isEmpty());
    QTRY_COMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Failed to change avatar"));
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Picture too large"));
    QCOMPARE(notices.first().at(3).toInt(), 10000);
    // Back to the picture held before: the default one.
    QVERIFY(m_avatars->CurrentOwnHash().isEmpty());
    QVERIFY(g_pServer->FindTaveloUser()->GetAvatarHash().isEmpty());
    // The default image goes through a pixmap as well, so both sides have had the same conversion
    // and differ only if the pictures do.
    QCOMPARE(shown.last().first().value<QPixmap>().toImage(),
             QPixmap::fromImage(ImageLoader::ImageAvatarDefault).toImage());
    // Time for a second notice, which the end of the upload session after the refusal must not
    // cause.
    QTest::qWait(200);
    QCOMPARE(notices.count(), 1);
}

void TestAvatarManager::changingTheAvatarKeepsColleaguesQueued()
{
    QVERIFY(LogIn(25));
    QTRY_COMPARE(m_https->requests.size(), 28);
    RenameColleaguesAvatars();
    // 15 colleagues wait in the queue when the own avatar changes.
    m_avatars->OnLoginFinished();
    QPixmap picture(40, 40);
    picture.fill(Qt::darkGreen);
    m_avatars->ChangeAvatar(picture);
    // No burst is due yet, so the 15 are those left after the first ten of 25. A smaller number
    // would mean that the change of avatar had dropped waiting colleagues.
    QCOMPARE(m_avatars->QueuedCount(), 15);
    // Counted since the renaming: all 25 colleagues are fetched, and the own new picture is not.
    QTRY_COMPARE(m_https->requests.size(), 25);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_set_avatar")));
}

void TestAvatarManager::logOutDuringUploadShowsNothing()
{
    QVERIFY(LogIn());
    QSignalSpy notices(m_avatars.get(), &AvatarManager::notificationRequested);
    // The simulator takes the command but never answers it, which keeps the upload open until
    // Disconnect() ends it.
    m_sim.SetSilent({QStringLiteral("cmd_set_avatar")});
    QPixmap picture(40, 40);
    picture.fill(Qt::gray);
    m_avatars->ChangeAvatar(picture);
    QVERIFY(m_sim.WaitForCommand(QStringLiteral("cmd_set_avatar")));
    m_avatars->Disconnect();
    QCOMPARE(m_avatars->QueuedCount(), 0);
    QTest::qWait(300);
    QCOMPARE(notices.count(), 0);
    // The simulator object is shared by all tests, so its silence is lifted again here.
    m_sim.SetSilent({});
}

void TestAvatarManager::failingServerIsAskedLessOftenThenLeftAlone_data()
{
    QTest::addColumn<bool>("serverGone");
    QTest::addRow("no server answers") << true;
    QTest::addRow("the server answers, no file is there") << false;
}

// Compares two kinds of failure. A 404 is an answer about one file and leaves the pace alone,
// while no answer at all counts against the service, slows the bursts and finally empties the
// queue. Both are arranged before the login, so that its first download already meets them.
void TestAvatarManager::failingServerIsAskedLessOftenThenLeftAlone()
{
    QFETCH(bool, serverGone);
    // 60 colleagues with avatars, besides 102, 103 and 105: 63 in the queue.
    if (serverGone)
        m_https->close();
    else
        m_https->handler = [](const testkit::HttpsFake::Request &) {
            return testkit::HttpsFake::Response{404, "not found", "text/plain", false};
        };
    QVERIFY(LogIn(60));
    // Counts the failures in the log, because a closed server records no requests.
    const auto failures = [this] { return m_fx->logText().count(QStringLiteral("Avatar request failed: ")); };
    if (!serverGone) {
        // Answers about files: every file is asked for once, at the usual pace.
        QTRY_COMPARE_WITH_TIMEOUT(m_https->requests.size(), 63, 10000);
        QTRY_COMPARE(failures(), 63);
        // 63 refusals in a row leave the counter at 0 and the pause at its usual 250 ms.
        QCOMPARE(m_avatars->ServiceFailures(), 0);
        QCOMPARE(m_avatars->NextBurstPauseMs(), 250);
        QVERIFY(!m_fx->logText().contains(QStringLiteral("Avatar downloads stopped")));
        return;
    }
    // No answer at all: the pause grows with the failures, and after three
    // bursts' worth in a row the login's downloads stop.
    QTRY_VERIFY_WITH_TIMEOUT(m_avatars->ServiceFailures() >= 10, 10000);
    // One full burst of ten failures has at least doubled the pause.
    QVERIFY(m_avatars->NextBurstPauseMs() >= 500);
    QTRY_VERIFY_WITH_TIMEOUT(m_fx->logText().contains(QStringLiteral("Avatar downloads stopped: the avatar server failed")),
                             20000);
    QCOMPARE(m_avatars->QueuedCount(), 0);
    // Lets requests still under way fail and be logged, and shows that no further burst follows.
    QTest::qWait(1000);
    const int asked = failures();
    // Three bursts of ten make 30 failures; up to ten more are allowed for a burst already sent
    // when the limit was reached.
    QVERIFY2(asked >= 30 && asked <= 40, qPrintable(QString::number(asked)));
    QCOMPARE(m_fx->logText().count(QStringLiteral("Avatar downloads stopped")), 1);
    // A later login asks again (the files were never answered for).
    m_avatars->OnLoginFinished();
    QCOMPARE(m_avatars->ServiceFailures(), 0);
    // The first burst takes only ten of the 63 missing avatars, so names must remain in the queue
    // right after the call.
    QVERIFY(m_avatars->QueuedCount() > 0);
}

TAVELO_TEST_MAIN(TestAvatarManager)
#include "tst_avatarmanager.moc"
