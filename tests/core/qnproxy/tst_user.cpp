/*
 * Checks a single directory entry, the class User: its names, departments and extension states,
 * the chat presence merged from several clients, its avatar images and its mobile numbers. Most
 * tests build User objects by hand, change them and compare the getters. The avatar tests put real
 * image files into the avatar folder, and each uses its own base name because the files stay there
 * from test to test. Callback marks and mobile numbers are also followed outside the object, in a
 * static list and in the number index of Server. For that, init makes a new Server and empties the
 * list before each test.
 */
#include "core/base/globals.h"
#include "core/qnproxy/defaultavatars.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "tests/kit/signalrecorder.h"
#include "tests/kit/testmain.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <memory>

namespace {

/// One presence change: resource, presence, status text.
struct PresenceStep {
    // Name of the chat client the change came from. An empty name stands for no particular client
    // and is handled separately.
    QString resource;
    // Values from 0 to 4 count as online. 5 and 7 take the resource off the list.
    int presence;
    QString status;
};
using PresenceSteps = QList<PresenceStep>;

// fill() takes a raw pixel value. That is a colour in the 24 and 32 bit formats used here but a
// table index in an indexed image, so the greyscale test builds its indexed image itself.
QImage Solid(int width, int height, QRgb colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

/// A source image whose pixels differ, so that scaling and greying can be checked.
QImage Pattern(int width, int height, int seed)
{
    // The seed makes the images of different tests differ. With seed 3 the pixel at x = 1, y = 2
    // becomes red 10, green 25, blue 5.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 11 + seed) % 256, (x * y + seed) % 256));
    }
    return image;
}

QString AvatarFile(const QString &name)
{
    return DefaultAvatars::AvatarPath(name);
}

// Qt changes the time only on an open file, and ReadWrite opens it without emptying it. A failed
// QVERIFY here is recorded but leaves only this helper, not the calling test.
void SetModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

int ExpectedGrey(QRgb pixel)
{
    // Weighted grey in whole numbers, brightened by 100 and limited to 255. Pure red gives 11 ×
    // 255 / 32 = 87 after rounding down, so 187; white would reach 355 and is cut to 255.
    return qMin(255, (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32 + 100);
}

// One avatar has a source file named by its hash and five derived files with these endings. The
// numbers are edge lengths in pixels, and "_gs" marks the grey version.
const char *const kSuffixes[] = {"_gs", "_26", "_26_gs", "_20", "_20_gs"};

} // namespace

// Lets QTest store the step lists in a data column. The macro has to stand outside any namespace,
// which is why it follows the unnamed one.
Q_DECLARE_METATYPE(PresenceSteps)

class TestUser final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialValues();
    void namesAndAlias();
    void departments_data();
    void departments();
    void extensionStates_data();
    void extensionStates();

    void presenceMerge_data();
    void presenceMerge();
    void desktopPresenceNeedsExactName();
    void statusText_data();
    void statusText();
    void blockedUserLooksOffline();
    void statusImages_data();
    void statusImages();

    void callbackList();

    void avatarNames_data();
    void avatarNames();
    void avatarVariantsDerivedAndWritten();
    void currentVariantFilesAreUsed();
    void staleVariantsRederived();
    void unloadableVariantRecomputedInMemory();
    void unchangedAvatarNotReadAgain();
    void avatarCacheEndsWithTheDirectory();
    void avatarGettersFollowPresence();
    void avatarPath();
    void greyscale_data();
    void greyscale();

    void mobileNumbers();
    void mobileNumberSharedByTwoUsers();

private:
    std::unique_ptr<Server> m_server;
};

void TestUser::initTestCase()
{
    // Saving an image does not create missing folders, so the avatar folder must exist before any
    // test writes to it.
    QVERIFY(QDir().mkpath(g_AppSettingsFolderPath + QStringLiteral("/avatars")));
    // Distinct stand-ins for the resource images, so the getters can be told apart.
    DefaultAvatars::Unknown = Solid(64, 64, qRgb(1, 0, 0));
    DefaultAvatars::Unknown26 = Solid(26, 26, qRgb(2, 0, 0));
    DefaultAvatars::Unknown20 = Solid(20, 20, qRgb(3, 0, 0));
    DefaultAvatars::UnknownOffline64 = Solid(64, 64, qRgb(4, 0, 0));
    DefaultAvatars::Offline26 = Solid(26, 26, qRgb(5, 0, 0));
    DefaultAvatars::Offline = Solid(20, 20, qRgb(6, 0, 0));
    DefaultAvatars::Blocked26 = Solid(26, 26, qRgb(7, 0, 0));
    DefaultAvatars::Blocked = Solid(20, 20, qRgb(8, 0, 0));
}

void TestUser::init()
{
    m_server = std::make_unique<Server>();
    // The list is static and outlives the User objects, so marks set by an earlier test would
    // still be in it.
    User::m_CallbackUsers.clear();
}

void TestUser::cleanup()
{
    // The global pointer is cleared together with the server, so nothing can reach the destroyed
    // object through it before the next test.
    m_server.reset();
    g_pServer = nullptr;
}

// ---------------------------------------------------------------------------
// Identity and states

void TestUser::initialValues()
{
    const User user;
    // -1 for the hint and 8 for the presence both mean "not known yet". They are kept apart from
    // the real offline values, 4 and 5.
    QCOMPARE(user.GetHint(), -1);
    QCOMPARE(user.presence, 8);
    QCOMPARE(user.GetRecentDescription(), QStringLiteral("No records found"));
    QVERIFY(!user.own && !user.hidden && !user.IsFavorite() && !user.IsBlocked() && !user.IsPhoneDND());
    QCOMPARE(user.GetCallBack(), User::CallbackNone);
    QVERIFY(!user.IsAvatarLoaded());
    QVERIFY(!user.IsJabberOnline());
}

void TestUser::namesAndAlias()
{
    User user;
    user.SetInfo(QStringLiteral("Zoë Åkesson"), QStringLiteral("103"), QStringLiteral("SIP"),
                 {QStringLiteral("Sales")}, QStringLiteral("zoe@example.com"), QStringLiteral("yes"), 0, QString());
    // The argument true asks for the name with its accents folded to plain letters, as in "Zoë
    // Åkesson" and "Zoe Akesson".
    QCOMPARE(user.GetName(false), QStringLiteral("Zoë Åkesson"));
    QCOMPARE(user.GetName(true), QStringLiteral("Zoe Akesson"));
    QCOMPARE(user.GetQuarnexName(true), QStringLiteral("Zoe Akesson"));

    // The alias takes the place of the name in GetName only. GetQuarnexName goes on returning the
    // name given to SetInfo, and an empty alias brings that name back in GetName.
    user.SetAlias(QStringLiteral("Žana"));
    QCOMPARE(user.GetName(false), QStringLiteral("Žana"));
    QCOMPARE(user.GetName(true), QStringLiteral("Zana"));
    QCOMPARE(user.GetAlias(true), QStringLiteral("Zana"));
    QCOMPARE(user.GetQuarnexName(false), QStringLiteral("Zoë Åkesson"));

    user.SetAlias(QString());
    QCOMPARE(user.GetName(false), QStringLiteral("Zoë Åkesson"));
    QCOMPARE(user.GetExtension(), QStringLiteral("103"));
    QCOMPARE(user.GetEmail(), QStringLiteral("zoe@example.com"));
    QCOMPARE(user.GetVideoSupport(), QStringLiteral("yes"));
    QCOMPARE(user.GetProtocol(), QStringLiteral("SIP"));
}

void TestUser::departments_data()
{
    QTest::addColumn<QStringList>("departments");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("member");

    // An empty department name fits everyone, even a user without departments.
    QTest::newRow("empty name always") << QStringList() << "" << true;
    QTest::newRow("listed") << QStringList{"Sales", "Support"} << "Support" << true;
    QTest::newRow("other case is another department") << QStringList{"Sales"} << "sales" << false;
    QTest::newRow("not listed") << QStringList{"Sales"} << "Legal" << false;
    // The session has no own entry here, so it has no departments to share.
    QTest::newRow("my_departments without own departments") << QStringList{"Sales"} << "my_departments" << false;
}

void TestUser::departments()
{
    QFETCH(QStringList, departments);
    QFETCH(QString, asked);
    QFETCH(bool, member);
    User user;
    user.SetInfo(QStringLiteral("A"), QStringLiteral("101"), QString(), departments, QString(), QString(), 0, QString());
    QCOMPARE(user.IsMemberOfDepartment(asked), member);
    QCOMPARE(user.IsDepartmentSet(), !departments.isEmpty());
}

void TestUser::extensionStates_data()
{
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("onCall");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("ringing");

    // In these rows all states except -1, 0 and 4 count as on a call, and all except -1 and 4 as
    // online. Ringing is the bit with the value 8, so 9 is a call in progress (1) together with a
    // ringing one (8).
    QTest::newRow("-1 not known") << -1 << false << false << false;
    QTest::newRow("0 idle") << 0 << false << true << false;
    QTest::newRow("1 in use") << 1 << true << true << false;
    QTest::newRow("2 busy") << 2 << true << true << false;
    QTest::newRow("3") << 3 << true << true << false;
    QTest::newRow("4 unavailable") << 4 << false << false << false;
    QTest::newRow("8 ringing") << 8 << true << true << true;
    QTest::newRow("9 on a call and ringing") << 9 << true << true << true;
    QTest::newRow("16 on hold") << 16 << true << true << false;
    // In two's complement -2 has the bit with the value 8 set, yet it must not count as ringing. A
    // bare test of that bit would fail this row.
    QTest::newRow("-2 below not known") << -2 << true << true << false;
}

void TestUser::extensionStates()
{
    QFETCH(int, hint);
    QFETCH(bool, onCall);
    QFETCH(bool, online);
    QFETCH(bool, ringing);
    User user;
    user.SetHint(hint);
    QCOMPARE(user.IsOnCall(), onCall);
    QCOMPARE(user.IsExtensionOnline(), online);
    QCOMPARE(user.HasInboundUnansweredCall(), ringing);
}

// ---------------------------------------------------------------------------
// Chat presence

void TestUser::presenceMerge_data()
{
    QTest::addColumn<PresenceSteps>("steps");
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<QStringList>("resources");

    // The rows follow one order of preference. A desktop client that is not away wins outright. An
    // away one (2 or 4) gives way only to another resource that is available; if there is none,
    // the desktop stays. Here the phone is available, so its presence and text are taken and the
    // mobile flag is set.
    QTest::newRow("away desktop, available Tavelo Android client")
        << PresenceSteps{{"Tavelo", 2, "Lunch"}, {"tavelo-android-5f2", 0, "On the road"}} << 0 << "On the road" << true
        << QStringList{"Tavelo", "tavelo-android-5f2"};
    QTest::newRow("available desktop beats any other resource")
        << PresenceSteps{{"Tavelo", 0, "At my desk"}, {"tavelo-iphone", 3, "Driving"}} << 0 << "At my desk" << false
        << QStringList{"Tavelo", "tavelo-iphone"};
    // Presence 3 is busy and not away, so the desktop keeps its place although the tablet is
    // available. The client name is compared without regard to case, while the list of resources
    // is sorted with capitals first.
    QTest::newRow("Vantory in capitals is the desktop")
        << PresenceSteps{{"tavelo-ipad", 0, ""}, {"VANTORY", 3, "Meeting"}} << 3 << "Meeting" << false
        << QStringList{"VANTORY", "tavelo-ipad"};
    QTest::newRow("away desktop wins over an away candidate")
        << PresenceSteps{{"Tavelo", 2, "Lunch"}, {"web", 4, "Gone"}} << 2 << "Lunch" << false
        << QStringList{"Tavelo", "web"};
    QTest::newRow("away desktop wins without candidate") << PresenceSteps{{"Tavelo", 4, "Holiday"}} << 4 << "Holiday"
                                                         << false << QStringList{"Tavelo"};
    // Without a desktop client an available resource is preferred to an away one. Presence 1
    // counts as available like 0. The next row shows that a later away resource does not push out
    // an available one.
    QTest::newRow("available candidate replaces an away one")
        << PresenceSteps{{"a-web", 2, "Away"}, {"b-phone", 1, "Chatty"}} << 1 << "Chatty" << false
        << QStringList{"a-web", "b-phone"};
    QTest::newRow("an away candidate does not replace an available one")
        << PresenceSteps{{"a-web", 0, "Here"}, {"b-phone", 2, "Away"}} << 0 << "Here" << false
        << QStringList{"a-web", "b-phone"};
    // The mobile flag needs a Tavelo client; the word "android" in the name is not enough.
    QTest::newRow("mobile client of another program") << PresenceSteps{{"android-xmpp", 0, ""}} << 0 << "" << false
                                                      << QStringList{"android-xmpp"};
    // The text sent along with presence 5 is dropped. With no resource left, the result is offline
    // with an empty status.
    QTest::newRow("removing the last resource")
        << PresenceSteps{{"Tavelo", 0, "Here"}, {"Tavelo", 5, "ignored"}} << 5 << "" << false << QStringList();
    // Presence 7 takes only its own resource away. The merge then runs over the rest, so the
    // values of "web" apply.
    QTest::newRow("error presence removes the resource")
        << PresenceSteps{{"Tavelo", 0, "Here"}, {"web", 2, "x"}, {"Tavelo", 7, ""}} << 2 << "x" << false
        << QStringList{"web"};
    QTest::newRow("empty resource sets the presence and forgets the resources")
        << PresenceSteps{{"Tavelo", 0, "Here"}, {"", 3, "DND"}} << 3 << "DND" << false << QStringList();
    // After the first step the phone sets the flag. Then the available desktop wins and the flag
    // has to go, although the phone stays in the list.
    QTest::newRow("mobile flag recomputed by the next change")
        << PresenceSteps{{"tavelo-iphone", 0, ""}, {"Tavelo", 0, "Back"}} << 0 << "Back" << false
        << QStringList{"Tavelo", "tavelo-iphone"};
}

void TestUser::presenceMerge()
{
    QFETCH(PresenceSteps, steps);
    QFETCH(int, presence);
    QFETCH(QString, status);
    QFETCH(bool, mobile);
    QFETCH(QStringList, resources);

    User user;
    for (const PresenceStep &step : steps)
        user.SetJabberPresence(step.presence, step.status, step.resource);
    QCOMPARE(user.GetJabberPresence(), presence);
    QCOMPARE(user.statusMessage, status);
    QCOMPARE(user.IsMobilePresence(), mobile);
    QCOMPARE(user.IsJabberOnline(), presence <= 4);
    QCOMPARE(user.GetJabberResources(), resources);
}

void TestUser::desktopPresenceNeedsExactName()
{
    User user;
    // Two desktop clients are online at once. Tavelo's value 0 is reported while it is there;
    // after its removal the 2 of Vantory, still stored, takes over.
    user.SetJabberPresence(2, QString(), QStringLiteral("Vantory"));
    user.SetJabberPresence(0, QString(), QStringLiteral("Tavelo"));
    QCOMPARE(user.GetDesktopPresence(), 0);
    user.SetJabberPresence(5, QString(), QStringLiteral("Tavelo"));
    QCOMPARE(user.GetDesktopPresence(), 2);

    User other;
    // GetDesktopPresence looks for the exact spelling, so lower case finds nothing and gives 5.
    other.SetJabberPresence(0, QString(), QStringLiteral("tavelo"));
    QCOMPARE(other.GetDesktopPresence(), 5);
    QCOMPARE(other.GetJabberPresence(), 0); // still the desktop for the merge
}

void TestUser::statusText_data()
{
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("dnd");

    // The shown text is chosen in a fixed order. Away presences (2 and 4) always show "Away";
    // after that a DND text in any case shows "Do not Disturb"; presence 3 with any other text
    // shows "Busy"; otherwise the user's own text appears. IsDND is stricter and needs both
    // presence 3 and a DND text, so the first row shows the words but is not DND.
    QTest::newRow("DND text in any case, available") << 0 << "dO nOt DiStUrB" << "Do not Disturb" << false;
    QTest::newRow("short DND text with presence 3") << 3 << "dnd" << "Do not Disturb" << true;
    QTest::newRow("presence 3 with another text") << 3 << "In a meeting" << "Busy" << false;
    QTest::newRow("away") << 2 << "Lunch" << "Away" << false;
    QTest::newRow("extended away before DND text") << 4 << "DND" << "Away" << false;
    QTest::newRow("free for chat keeps its text") << 1 << "Ask me anything" << "Ask me anything" << false;
    QTest::newRow("offline keeps its text") << 5 << "Gone fishing" << "Gone fishing" << false;
}

void TestUser::statusText()
{
    QFETCH(int, presence);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    QFETCH(bool, dnd);
    User user;
    // The empty resource sets the presence directly, so no merging comes into play here.
    user.SetJabberPresence(presence, status, QString());
    QCOMPARE(user.GetStatusMessage(), shown);
    QCOMPARE(user.IsDND(), dnd);
}

void TestUser::blockedUserLooksOffline()
{
    User user;
    // The empty avatar name selects the default pictures, which the checks on the recent-calls
    // pictures below rely on.
    user.SetAvatar(QString());
    user.SetJabberPresence(0, QStringLiteral("Here"), QStringLiteral("tavelo-android"));
    QVERIFY(user.IsMobilePresence());
    user.SetBlocked(true);

    // The block acts on the getters only. The stored presence stays 0, so the real state is not
    // lost while the user is blocked.
    QCOMPARE(user.GetJabberPresence(), 5);
    QCOMPARE(user.presence, 0);
    QVERIFY(!user.IsJabberOnline());
    QVERIFY(!user.IsMobilePresence());
    QCOMPARE(user.GetStatusMessage(), QString());
    QCOMPARE(user.GetAvatar26(), DefaultAvatars::Blocked26);
    QCOMPARE(user.GetListViewAvatar(), DefaultAvatars::Blocked26);
    QCOMPARE(user.GetScaledAvatar20(), DefaultAvatars::Blocked);
    QCOMPARE(user.GetJabberStatusImage(), QStringLiteral(":/images3/group_chat_status_offline.png"));
    // The recent-calls pictures ignore the block.
    QCOMPARE(user.GetAvatarRecent(), DefaultAvatars::Unknown26);
    QCOMPARE(user.GetScaledAvatarRecent(), DefaultAvatars::Unknown20);
}

void TestUser::statusImages_data()
{
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("image");
    const QString online = QStringLiteral(":/images3/group_chat_status_online.png");
    const QString away = QStringLiteral(":/images3/group_chat_status_away.png");
    const QString busy = QStringLiteral(":/images3/group_chat_status_busy.png");
    const QString offline = QStringLiteral(":/images3/group_chat_status_offline.png");
    // Values outside 0 to 4 all give the offline picture, including 8 for "not known yet" and
    // negative ones. 2 and 4 share the away picture.
    QTest::newRow("0") << 0 << online;
    QTest::newRow("1") << 1 << online;
    QTest::newRow("2") << 2 << away;
    QTest::newRow("3") << 3 << busy;
    QTest::newRow("4") << 4 << away;
    QTest::newRow("5") << 5 << offline;
    QTest::newRow("8") << 8 << offline;
    QTest::newRow("-1") << -1 << offline;
}

void TestUser::statusImages()
{
    QFETCH(int, presence);
    QFETCH(QString, image);
    // The static form takes the number and the member form the user's own presence; both must
    // choose the same picture.
    QCOMPARE(User::GetJabberStatusImage(presence), image);
    User user;
    user.SetInfo(QStringLiteral("B"), QStringLiteral("102"), QString(), {}, QString(), QString(), 0, QString());
    user.SetJabberPresence(presence, QString(), QString());
    QCOMPARE(user.GetJabberStatusImage(), image);
}

void TestUser::callbackList()
{
    // Every change of the mark is announced by the session, so the lists redraw the row.
    Server server;
    // The recorder is attached before the first mark is set, or that announcement would be missed.
    // It listens to the Server made in this test, not to the one from init.
    testkit::SignalRecorder announced(&server);
    User anna(QStringLiteral("101"), QStringLiteral("Anna"));
    User ben(QStringLiteral("102"), QStringLiteral("Ben"));
    anna.SetCallBack(User::CallbackWhenAvailable);
    ben.SetCallBack(User::CallbackWhenOnline);
    // Setting the same mark again must not add a second "101" to the list, but it is still
    // announced. That accounts for the third of the four texts compared at the end.
    anna.SetCallBack(User::CallbackWhenAvailable);
    QCOMPARE(User::m_CallbackUsers, (QStringList{"101", "102"}));
    QCOMPARE(anna.GetCallBack(), User::CallbackWhenAvailable);

    anna.SetCallBack(User::CallbackNone);
    QCOMPARE(User::m_CallbackUsers, QStringList{"102"});
    QCOMPARE(announced.Texts(),
             (QStringList{"userChanged(101)", "userChanged(102)", "userChanged(101)", "userChanged(101)"}));
}

// ---------------------------------------------------------------------------
// Avatar

void TestUser::avatarNames_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("serverFile");
    QTest::addColumn<bool>("loaded");

    // The hash is the text before the first dot, so "a1b2.v2.png" gives "a1b2". The name on the
    // server changes only when the given text has a dot: the bare "c3d4" leaves "old.jpg" in
    // place.
    QTest::newRow("file name with extension") << "" << "a1b2.png" << "a1b2" << "a1b2.png" << false;
    QTest::newRow("hash up to the first dot") << "" << "a1b2.v2.png" << "a1b2" << "a1b2.v2.png" << false;
    QTest::newRow("bare hash keeps the server name") << "old.jpg" << "c3d4" << "c3d4" << "old.jpg" << false;
    QTest::newRow("empty text: defaults, loaded") << "old.jpg" << "" << "" << "old.jpg" << true;
    // Nothing stands before the dot, so the hash is empty. The avatar then counts as loaded with
    // the default images, as for an empty text, though the server name is still taken over.
    QTest::newRow("only an extension") << "" << ".png" << "" << ".png" << true;
}

void TestUser::avatarNames()
{
    QFETCH(QString, previous);
    QFETCH(QString, given);
    QFETCH(QString, hash);
    QFETCH(QString, serverFile);
    QFETCH(bool, loaded);

    User user;
    if (!previous.isEmpty())
        user.SetAvatar(previous);
    user.SetAvatar(given);
    QCOMPARE(user.GetAvatarHash(), hash);
    QCOMPARE(user.GetAvatarServerFileName(), serverFile);
    QCOMPARE(user.IsAvatarLoaded(), loaded);
    // No local file (or no avatar): the default images.
    QCOMPARE(user.GetAvatar(), DefaultAvatars::Unknown);
    QCOMPARE(user.avatar26, DefaultAvatars::Unknown26);
    QCOMPARE(user.avatar20, DefaultAvatars::Unknown20);
    QCOMPARE(user.avatarGrey, DefaultAvatars::UnknownOffline64);
    QCOMPARE(user.avatarGrey26, DefaultAvatars::Offline26);
    QCOMPARE(user.avatarGrey20, DefaultAvatars::Offline);
}

void TestUser::avatarVariantsDerivedAndWritten()
{
    const QImage source = Pattern(40, 30, 3);
    // The file name is the bare hash without an extension, so save() cannot tell the format from
    // it and must be told "png".
    QVERIFY(source.save(AvatarFile(QStringLiteral("derive")), "png"));

    User user;
    user.SetAvatar(QStringLiteral("derive.png"));
    QVERIFY(user.IsAvatarLoaded());
    // The main image and its grey version keep the size of the source. The small ones are squares,
    // so a 40 × 30 source is squeezed and not cropped.
    QCOMPARE(user.GetAvatar().size(), QSize(40, 30));
    QCOMPARE(user.avatar26.size(), QSize(26, 26));
    QCOMPARE(user.avatar20.size(), QSize(20, 20));
    QCOMPARE(user.avatarGrey.size(), QSize(40, 30));
    QCOMPARE(user.avatarGrey26.size(), QSize(26, 26));
    QCOMPARE(user.avatarGrey20.size(), QSize(20, 20));
    // The first and the last pixel catch a loop that stops too early. The pixel at (0, 0) is (3,
    // 3, 3) with this seed, so its grey is 96 / 32 + 100 = 103.
    for (const QPoint &point : {QPoint(0, 0), QPoint(39, 29), QPoint(17, 5)}) {
        const QRgb grey = user.avatarGrey.pixel(point);
        QCOMPARE(qRed(grey), ExpectedGrey(source.pixel(point)));
        QCOMPARE(qGreen(grey), qRed(grey));
        QCOMPARE(qBlue(grey), qRed(grey));
    }
    QCOMPARE(user.avatar26, user.GetAvatar().scaled(26, 26, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    const QMap<QString, QSize> sizes{{"_gs", {40, 30}}, {"_26", {26, 26}}, {"_26_gs", {26, 26}},
                                     {"_20", {20, 20}}, {"_20_gs", {20, 20}}};
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
        const QString path = AvatarFile(QStringLiteral("derive") + it.key());
        // The files have no extension, so the reader has to recognise the format from the content.
        // It shows that the derived files are JPEG although the source is PNG.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), it.value());
    }
}

void TestUser::currentVariantFilesAreUsed()
{
    QVERIFY(Pattern(32, 32, 9).save(AvatarFile(QStringLiteral("given")), "png"));
    // A current variant on disk is taken as it is, whatever it shows.
    const QImage red = Solid(26, 26, qRgb(255, 0, 0), QImage::Format_RGB32);
    // Written after the source, so it does not count as outdated. PNG without alpha keeps the red
    // exact for the pixel check below.
    QVERIFY(red.save(AvatarFile(QStringLiteral("given_26")), "png"));

    User user;
    user.SetAvatar(QStringLiteral("given"));
    QVERIFY(user.IsAvatarLoaded());
    QCOMPARE(user.avatar26.pixel(10, 10), qRgb(255, 0, 0));
    // Having one of the variants on disk does not stop the others from being made.
    QVERIFY(QFile::exists(AvatarFile(QStringLiteral("given_20_gs"))));
    // Derived files are written as JPEG, so a file that is still PNG has not been overwritten.
    QCOMPARE(QImageReader(AvatarFile(QStringLiteral("given_26"))).format(), QByteArray("png"));
}

void TestUser::staleVariantsRederived()
{
    const QString sourcePath = AvatarFile(QStringLiteral("stale"));
    QVERIFY(Solid(30, 30, qRgb(0, 0, 255)).save(sourcePath, "png"));
    // The first record stays, so the directory (and its avatar cache) is alive
    // while the source is rewritten: at once, with the same size and time.
    User first;
    first.SetAvatar(QStringLiteral("stale.png"));
    QVERIFY(first.IsAvatarLoaded());
    // Size and time are noted before the rewrite, so the test can prove later that neither of them
    // gives the change away.
    const QDateTime modifiedBefore = QFileInfo(sourcePath).lastModified();
    const qint64 sizeBefore = QFileInfo(sourcePath).size();
    // The variants date from before the source changed.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    // This must come after the first SetAvatar, which writes the variant files. One hour back
    // makes them older than the source, hence outdated.
    for (const char *suffix : kSuffixes)
        SetModified(AvatarFile(QStringLiteral("stale") + QLatin1String(suffix)), past);
    QVERIFY(Solid(30, 30, qRgb(0, 255, 0)).save(sourcePath, "png"));
    // Setting the old time again rules out a plain comparison of time and size: the new content
    // has to be noticed in another way.
    SetModified(sourcePath, modifiedBefore);
    QCOMPARE(QFileInfo(sourcePath).lastModified(), modifiedBefore);
    QCOMPARE(QFileInfo(sourcePath).size(), sizeBefore);

    User second;
    second.SetAvatar(QStringLiteral("stale.png"));
    QCOMPARE(second.avatar26.pixel(5, 5), qRgb(0, 255, 0));
    // A reload sets the avatar of the existing record again: new pixels too.
    first.SetAvatar(QStringLiteral("stale.png"));
    QCOMPARE(first.avatar26.pixel(5, 5), qRgb(0, 255, 0));
    // For pure green the expected value is 16 × 255 / 32 = 127 after rounding down, plus 100, so
    // 227.
    QCOMPARE(qRed(second.avatarGrey.pixel(5, 5)), ExpectedGrey(qRgb(0, 255, 0)));
    for (const char *suffix : kSuffixes) {
        const QFileInfo variant(AvatarFile(QStringLiteral("stale") + QLatin1String(suffix)));
        // A file still at the old time was not rewritten. The margin of 60 seconds keeps rounding
        // in the file system from mattering.
        QVERIFY2(variant.lastModified() > past.addSecs(60), suffix);
    }
    QImage written(AvatarFile(QStringLiteral("stale_26")));
    // The variant is a JPEG, whose lossy compression can shift colours a little, so limits are
    // tested and not exact values.
    QVERIFY(qGreen(written.pixel(5, 5)) > 240 && qBlue(written.pixel(5, 5)) < 15);
}

void TestUser::unloadableVariantRecomputedInMemory()
{
    QVERIFY(Pattern(24, 24, 1).save(AvatarFile(QStringLiteral("broken")), "png"));
    const QString broken = AvatarFile(QStringLiteral("broken_20"));
    {
        // The inner block closes the file, so its content is on disk before the time is changed
        // through a second handle.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    // A time later than that of the source makes the damaged file count as current. It is
    // therefore really tried, and loading it fails.
    SetModified(broken, QDateTime::currentDateTime().addSecs(60));

    User user;
    user.SetAvatar(QStringLiteral("broken"));
    QVERIFY(user.IsAvatarLoaded());
    QCOMPARE(user.avatar20.size(), QSize(20, 20));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The image was replaced in memory only; the damaged file keeps its content.
    QCOMPARE(file.readAll(), QByteArray("not an image"));
}

void TestUser::unchangedAvatarNotReadAgain()
{
    const QString sourcePath = AvatarFile(QStringLiteral("cached"));
    QVERIFY(Pattern(16, 16, 5).save(sourcePath, "png"));
    // This record stays alive to the end of the test. The cache lasts only as long as there are
    // records in the directory.
    User first;
    first.SetAvatar(QStringLiteral("cached.png"));
    const QImage grey = first.avatarGrey;
    const QImage small = first.avatar26;

    // Files that changed behind the program's back while the source stayed
    // the same are not read again: neither by the next login's new record
    // nor by a reload that sets the same avatar again.
    for (const char *suffix : {"_gs", "_26"}) {
        const QString path = AvatarFile(QStringLiteral("cached") + QLatin1String(suffix));
        // The size and colour are unlike the real variants, and the later time makes the files
        // look current. If they were read again, the comparisons below would fail.
        QVERIFY(Solid(8, 8, qRgb(255, 0, 255)).save(path, "png"));
        SetModified(path, QDateTime::currentDateTime().addSecs(60));
    }
    User second;
    second.SetAvatar(QStringLiteral("cached.png"));
    QCOMPARE(second.avatarGrey, grey);
    QCOMPARE(second.avatar26, small);
    first.SetAvatar(QStringLiteral("cached.png"));
    QCOMPARE(first.avatarGrey, grey);

    // A new source file is loaded again.
    QVERIFY(Solid(16, 16, qRgb(10, 20, 30)).save(sourcePath, "png"));
    // This is later than the 60 seconds given to the changed variants, so they are now older than
    // the source and cannot be taken as current.
    SetModified(sourcePath, QDateTime::currentDateTime().addSecs(120));
    User third;
    third.SetAvatar(QStringLiteral("cached.png"));
    QCOMPARE(third.GetAvatar().pixel(3, 3), qRgb(10, 20, 30));
}

void TestUser::avatarCacheEndsWithTheDirectory()
{
    const QString sourcePath = AvatarFile(QStringLiteral("session"));
    QVERIFY(Pattern(16, 16, 4).save(sourcePath, "png"));
    // The directory of one session, freed at its log-out as the session does.
    QList<User *> directory{new User, new User};
    // Loads the source and writes the variant files, so the change to "session_26" below hits a
    // file that already exists.
    directory.first()->SetAvatar(QStringLiteral("session.png"));
    const QImage small = directory.first()->avatar26;

    // A variant changed behind the program's back: within the session the
    // cached images are used.
    const QString variant = AvatarFile(QStringLiteral("session_26"));
    QVERIFY(Solid(26, 26, qRgb(255, 0, 255), QImage::Format_RGB32).save(variant, "png"));
    // The later time matters at the end of the test: it makes the next session take this file as a
    // current variant instead of deriving it again.
    SetModified(variant, QDateTime::currentDateTime().addSecs(60));
    directory.last()->SetAvatar(QStringLiteral("session.png"));
    QCOMPARE(directory.last()->avatar26, small);

    // After the log-out nothing is cached: the next session reads the files.
    qDeleteAll(directory);
    // qDeleteAll frees the objects but leaves their pointers in the list, so the list is emptied
    // as well.
    directory.clear();
    User nextSession;
    nextSession.SetAvatar(QStringLiteral("session.png"));
    // The changed colour can come only from the file. With the images of the freed session still
    // in memory, the old pixels would appear.
    QCOMPARE(nextSession.avatar26.pixel(10, 10), qRgb(255, 0, 255));
}

void TestUser::avatarGettersFollowPresence()
{
    QVERIFY(Pattern(28, 28, 7).save(AvatarFile(QStringLiteral("getters")), "png"));
    User user;
    user.SetAvatar(QStringLiteral("getters"));
    QVERIFY(user.IsAvatarLoaded());
    // Not known yet (8): offline pictures.
    QCOMPARE(user.GetAvatar26(), user.avatarGrey26);
    // The list view uses the picture in its full size, while the other two getters use the derived
    // small ones.
    QCOMPARE(user.GetListViewAvatar(), user.avatarGrey);
    QCOMPARE(user.GetScaledAvatar20(), user.avatarGrey20);
    // 4 is the highest presence that still counts as online, so even an away user is shown in
    // colour.
    user.SetJabberPresence(4, QString(), QStringLiteral("Tavelo"));
    QCOMPARE(user.GetAvatar26(), user.avatar26);
    QCOMPARE(user.GetListViewAvatar(), user.GetAvatar());
    QCOMPARE(user.GetScaledAvatar20(), user.avatar20);
    QCOMPARE(user.GetAvatarRecent(), user.avatar26);
    QCOMPARE(user.GetScaledAvatarRecent(), user.avatar20);
}

void TestUser::avatarPath()
{
    QVERIFY(Pattern(10, 10, 2).save(AvatarFile(QStringLiteral("paths")), "png"));
    User user;
    // Without an avatar there is no file, so the path is empty.
    QCOMPARE(user.GetAvatarPath(false), QString());
    user.SetAvatar(QStringLiteral("paths.png"));
    const QString colour = AvatarFile(QStringLiteral("paths"));
    const QString grey = AvatarFile(QStringLiteral("paths_gs"));
    QCOMPARE(user.GetAvatarPath(false), colour);
    // The argument true asks for the picture that fits the user's state. It gives the grey file
    // while the user is offline or blocked and the coloured one otherwise.
    QCOMPARE(user.GetAvatarPath(true), grey); // presence 8: offline
    user.SetJabberPresence(0, QString(), QStringLiteral("Tavelo"));
    QCOMPARE(user.GetAvatarPath(true), colour);
    user.SetBlocked(true);
    QCOMPARE(user.GetAvatarPath(true), grey);

    // The path is given only while the file exists. As it is removed here after earlier successful
    // calls, this also shows that the check is made afresh each time.
    QVERIFY(QFile::remove(grey));
    QVERIFY(user.GetAvatarPath(true).isNull());
    User missing;
    missing.SetAvatar(QStringLiteral("nowhere.png"));
    // The name is set but no source file exists, and the result is a null path, not the name of a
    // missing file.
    QVERIFY(missing.GetAvatarPath(false).isNull());
}

void TestUser::greyscale_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<int>("grey");

    // The pixel layouts differ: four bytes, three bytes, and an index into a colour table. Each of
    // them must give the same grey.
    const int formats[] = {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                           QImage::Format_Indexed8};
    const char *const names[] = {"ARGB32", "RGB32", "RGB888", "indexed"};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name(names[i]);
        QTest::newRow((name + " white limited to 255").constData()) << formats[i] << qRgb(255, 255, 255) << 255;
        // Black becomes 100, the darkest value possible, since the brightening is added to every
        // pixel.
        QTest::newRow((name + " black").constData()) << formats[i] << qRgb(0, 0, 0) << 100;
        QTest::newRow((name + " red").constData()) << formats[i] << qRgb(255, 0, 0) << 187;
        QTest::newRow((name + " green").constData()) << formats[i] << qRgb(0, 255, 0) << 227;
        QTest::newRow((name + " blue").constData()) << formats[i] << qRgb(0, 0, 255) << 139;
        // (11 × 40 + 16 × 80 + 5 × 120) / 32 = 2320 / 32 = 72 after rounding down, plus 100 gives
        // 172.
        QTest::newRow((name + " mixed").constData()) << formats[i] << qRgb(40, 80, 120) << 172;
    }
    // The source is almost transparent, but the result must be opaque: the test compares with an
    // alpha of 255 for every row.
    QTest::newRow("alpha is dropped") << int(QImage::Format_ARGB32) << qRgba(0, 0, 0, 10) << 100;
}

void TestUser::greyscale()
{
    QFETCH(int, format);
    QFETCH(QRgb, pixel);
    QFETCH(int, grey);

    QImage image;
    if (format == QImage::Format_Indexed8) {
        image = QImage(3, 2, QImage::Format_Indexed8);
        // The table has a single colour, so index 0 stands for the tested pixel everywhere.
        image.setColorTable({pixel});
        image.fill(0);
    } else {
        image = Solid(3, 2, pixel, QImage::Format(format));
    }
    // The image is passed by pointer because it is changed in place, and its format may change
    // too. The check below expects an indexed image to have been converted.
    User::CalculateGreyscale(image.width(), image.height(), &image);
    QVERIFY(image.format() != QImage::Format_Indexed8);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            QCOMPARE(image.pixel(x, y), qRgba(grey, grey, grey, 255));
    }
}

// ---------------------------------------------------------------------------
// Mobile numbers

void TestUser::mobileNumbers()
{
    User user(QStringLiteral("101"), QStringLiteral("Anna"));
    // The empty map and the plain text are not usable entries. They are passed over without
    // stopping the loop, as the number after them is still indexed.
    const QVariantList numbers{
        QVariantMap{{"+1 (555) 010-2000", "Mobile"}},
        QVariantMap(),
        QStringLiteral("not a map"),
        QVariantMap{{"+44 20 7946 0000", "Work"}, {"0049 30 123", "Other"}},
    };
    user.SetMobileNumbers(numbers);
    // The list comes back as it was given, unusable entries included. Only the derived keys are
    // filtered and stripped of blanks, brackets and dashes.
    QCOMPARE(user.GetMobileNumbers(), numbers);
    // Of a map with two entries only the first key in key order counts ("+" sorts before "0").
    QCOMPARE(user.mobileNumberKeys, (QStringList{"+15550102000", "+442079460000"}));
    QCOMPARE(m_server->GetMobileNumberExtension(QStringLiteral("+15550102000")), QStringLiteral("101"));
    QCOMPARE(m_server->GetMobileNumberExtension(QStringLiteral("+442079460000")), QStringLiteral("101"));
    QVERIFY(m_server->GetMobileNumberExtension(QStringLiteral("004930123")).isEmpty());
    // The total shows that the passed-over entries and the second key of the last map left nothing
    // in the index.
    QCOMPARE(m_server->GetMobileNumberCount(), 2);

    // A new list replaces the old one: both earlier numbers leave the server's index before the
    // new one counts, so the total falls from 2 to 1.
    user.SetMobileNumbers({QVariantMap{{"+385 91 555-0101", "Mobile"}}});
    QCOMPARE(m_server->GetMobileNumberCount(), 1);
    QCOMPARE(m_server->GetMobileNumberExtension(QStringLiteral("+385915550101")), QStringLiteral("101"));

    user.SetMobileNumbers({});
    QVERIFY(user.mobileNumberKeys.isEmpty());
    QCOMPARE(m_server->GetMobileNumberCount(), 0);
}

void TestUser::mobileNumberSharedByTwoUsers()
{
    User anna(QStringLiteral("101"), QStringLiteral("Anna"));
    User ben(QStringLiteral("102"), QStringLiteral("Ben"));
    const QVariantList shared{QVariantMap{{"+44 7700 900123", "Mobile"}}};
    // The index holds one extension per number, so the last user to enter a shared number owns it:
    // first 101, then 102.
    anna.SetMobileNumbers(shared);
    ben.SetMobileNumbers(shared);
    QCOMPARE(m_server->GetMobileNumberExtension(QStringLiteral("+447700900123")), QStringLiteral("102"));

    // Anna's change must not take the number away from Ben, who entered it last.
    anna.SetMobileNumbers({});
    // Taking out a number must therefore first check that the index still names the same user.
    // Erasing by number alone would lose Ben's entry here.
    QCOMPARE(m_server->GetMobileNumberExtension(QStringLiteral("+447700900123")), QStringLiteral("102"));
    ben.SetMobileNumbers({});
    // Ben owns the entry, so his change does remove it, and nothing of Anna's is left behind.
    QCOMPARE(m_server->GetMobileNumberCount(), 0);
}

TAVELO_TEST_MAIN(TestUser)
#include "tst_user.moc"
