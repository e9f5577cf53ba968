/*
 * Holds what is known about one PBX extension: identity, phone state, chat presence merged from
 * several clients, avatar images and the user's own marks. Directory data arrives through SetInfo
 * or, without the avatar, SetDirectoryInfo. SetJabberPresence computes the merged presence that
 * the status and image getters read later, GetStatusMessage and GetAvatar26 among them, after
 * checking the blocked flag. SetAvatar fills six images from a process-wide cache, from files on
 * disk or by computing them. The mobile-number keys are also registered with the session behind
 * g_pServer, so they are taken back on replacement and in the destructor.
 */
#include "core/qnproxy/user.h"

#include "core/phone/phoneutils.h"
#include "core/qnproxy/defaultavatars.h"
#include "core/qnproxy/server.h"
#include "core/base/texthelpers.h"

// Qt
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

// std
#include <atomic>
#include <functional>

QStringList User::m_CallbackUsers;

namespace {

// Lies outside the online range 0 to 4, so a user at this value counts as offline.
constexpr int kPresenceUnavailable = 5;

// A new record starts at presence 8, which falls outside this range and so reads as offline.
bool IsOnlinePresence(int value)
{
    return value >= 0 && value <= 4;
}

// Away values are still online; they only lose to values that are not away when SetJabberPresence
// merges the resources.
bool IsAwayPresence(int value)
{
    return value == 2 || value == 4;
}

/// The images of one avatar source file as they were loaded or derived, with
/// the digest of the source bytes they came from. Avatars whose source bytes
/// are unchanged are taken from here: a reload (which sets every user's avatar
/// again) decodes and derives nothing. A source rewritten with other pixels
/// has another digest, however close in time and equal in size the rewrite is.
struct AvatarImages final {
    QByteArray sourceDigest;
    QImage avatar;
    QImage avatar26;
    QImage avatar20;
    QImage grey;
    QImage grey26;
    QImage grey20;
};

// The key is the path of the source file. The hash has no lock, so loading avatars and destroying
// the last record must not overlap on different threads.
QHash<QString, AvatarImages> &AvatarCache()
{
    static QHash<QString, AvatarImages> cache;
    return cache;
}

/// The directory records that exist. The cache serves them only: when the
/// last one goes (the session frees its directory at log-out), it is emptied.
/// Records of a directory being loaded are made on workers side by side.
std::atomic<int> g_avatarCacheHolders{0};

QImage Scaled(const QImage &image, int size)
{
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/// One derived variant: taken from its file when the file is at least as new
/// as the source and loads; otherwise computed, and written when the file is
/// missing or older than the source (a current file that does not load is
/// left alone).
QImage DerivedVariant(const QString &path, const QDateTime &sourceModified, const std::function<QImage()> &compute)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    // Equal times count as current: only a file strictly older than the source is rebuilt.
    const bool stale = exists && info.lastModified() < sourceModified;
    if (exists && !stale) {
        QImage loaded;
        if (loaded.load(path))
            return loaded;
    }
    // Reached when the file is missing, stale or unreadable; a usable file has already returned
    // and saves the greying or scaling.
    QImage computed = compute();
    if (!exists || stale)
        computed.save(path, "jpg", 100); // a failed write is not an error: the image is in memory
    return computed;
}

} // namespace

User::User()
    : recentDescription(tr("No records found"))
{
}

User::User(const QString &ext, const QString &pbxName)
    : User()
{
    extension = ext;
    name = pbxName;
    searchName = NormalizeUnicode(pbxName);
}

// The member m_avatarCacheHold is destroyed after this body, so the last record to go also empties
// the avatar cache.
User::~User()
{
    // The session's number index holds the user itself: it must not keep it.
    if (g_pServer) {
        for (const QString &key : qAsConst(mobileNumberKeys))
            g_pServer->RemoveMobileNumber(key, this);
    }
}

void User::SetInfo(const QString &pbxName, const QString &ext, const QString &pbxProtocol,
                   const QStringList &pbxDepartments, const QString &pbxEmail, const QString &pbxVideoSupport,
                   int state, const QString &avatarName)
{
    // This step touches the record alone, while SetAvatar reads files and uses the shared cache,
    // so only the first is fit for a worker thread.
    SetDirectoryInfo(pbxName, ext, pbxProtocol, pbxDepartments, pbxEmail, pbxVideoSupport, state);
    SetAvatar(avatarName);
}

void User::SetDirectoryInfo(const QString &pbxName, const QString &ext, const QString &pbxProtocol,
                            const QStringList &pbxDepartments, const QString &pbxEmail,
                            const QString &pbxVideoSupport, int state)
{
    // The search form is folded again only when the name changes (a reload
    // sets every entry's name again).
    if (pbxName != name) {
        // The two fields must change together: if name were set alone, the comparison above would
        // later find it equal and leave the old search form in place.
        name = pbxName;
        searchName = NormalizeUnicode(pbxName);
    }
    extension = ext;
    protocol = pbxProtocol;
    departments = pbxDepartments;
    email = pbxEmail;
    videoSupport = pbxVideoSupport;
    hint = state;
}

// ---------------------------------------------------------------------------
// Names and identity

QString User::GetName(bool search) const
{
    // Setting an empty alias is therefore enough to bring the PBX name back.
    if (!alias.isEmpty())
        return search ? searchAlias : alias;
    return search ? searchName : name;
}

QString User::GetQuarnexName(bool search) const
{
    return search ? searchName : name;
}

QString User::GetAlias(bool search) const
{
    return search ? searchAlias : alias;
}

void User::SetAlias(const QString &newAlias)
{
    if (newAlias == alias)
        return;
    alias = newAlias;
    searchAlias = NormalizeUnicode(newAlias);
}

bool User::IsOurUser() const
{
    return g_pServer && extension == g_pServer->GetUsername(false);
}

bool User::IsMemberOfDepartment(const QString &department) const
{
    if (department.isEmpty())
        return true;
    if (department == QLatin1String("my_departments")) {
        if (!g_pServer)
            return false;
        const QStringList mine = g_pServer->GetMyDepartments();
        for (const QString &own : mine) {
            // One shared department is enough, whatever else either entry belongs to.
            if (departments.contains(own))
                return true;
        }
        return false;
    }
    return departments.contains(department);
}

// ---------------------------------------------------------------------------
// Extension state

bool User::IsExtensionOnline() const
{
    return hint != -1 && hint != 4;
}

bool User::IsOnCall() const
{
    // Ringing states count too: at 8 the extension is online, on call and has an unanswered call,
    // all at once.
    return hint != -1 && hint != 0 && hint != 4;
}

bool User::HasInboundUnansweredCall() const
{
    return hint == 8 || hint == 9;
}

// ---------------------------------------------------------------------------
// Chat presence

void User::SetJabberPresence(int newPresence, const QString &status, const QString &resource)
{
    // Cleared first, because only a winning mobile candidate further down sets it again.
    mobilePresence = false;
    if (resource.isEmpty()) {
        presence = newPresence;
        statusMessage = status;
        resources.clear();
        return;
    }

    // Values 5 to 8 drop the resource, so a client that went offline no longer takes part in the
    // merge.
    if (newPresence >= 5 && newPresence <= 8)
        resources.remove(resource);
    else
        resources.insert(resource, JabberResource{status, newPresence});

    // The merge starts from offline, so removing the last resource leaves presence 5 and no status
    // text.
    presence = kPresenceUnavailable;
    statusMessage.clear();
    if (resources.isEmpty())
        return;

    bool haveDesktop = false;
    JabberResource desktop;
    bool haveCandidate = false;
    QString candidateName;
    JabberResource candidate;
    // The map iterates in name order. The candidate is the first non-desktop resource that is not
    // away, or simply the first one when all are away. With "a" at 2, "b" at 0 and "c" at 3, a is
    // taken first, b replaces it and c changes nothing.
    for (auto it = resources.constBegin(); it != resources.constEnd(); ++it) {
        const QString &resourceName = it.key();
        if (resourceName.compare(QLatin1String("Tavelo"), Qt::CaseInsensitive) == 0
            || resourceName.compare(QLatin1String("Vantory"), Qt::CaseInsensitive) == 0) {
            haveDesktop = true;
            desktop = it.value();
            // A desktop that is not away wins whatever the others hold, so the search can stop
            // even before a candidate is found.
            if (!IsAwayPresence(desktop.presence))
                break;
        } else if (!haveCandidate
                   || (IsAwayPresence(candidate.presence) && !IsAwayPresence(it.value().presence))) {
            haveCandidate = true;
            candidateName = resourceName;
            candidate = it.value();
        }
    }

    // An away desktop yields only to a candidate that is not away. Desktop 2 against candidate 0
    // gives presence 0; desktop 2 against candidate 4 stays at 2 with the desktop's status text.
    bool desktopWins = false;
    if (haveDesktop)
        desktopWins = !IsAwayPresence(desktop.presence) || !haveCandidate || IsAwayPresence(candidate.presence);
    if (desktopWins) {
        presence = desktop.presence;
        statusMessage = desktop.status;
    } else if (haveCandidate) {
        presence = candidate.presence;
        statusMessage = candidate.status;
        // A mobile client needs both a device word and the client name within its resource name.
        // The desktop test above compares whole names, so such a longer name becomes a candidate
        // and is not mistaken for the desktop.
        const bool mobileClient = candidateName.contains(QLatin1String("iphone"), Qt::CaseInsensitive)
                                  || candidateName.contains(QLatin1String("ipad"), Qt::CaseInsensitive)
                                  || candidateName.contains(QLatin1String("android"), Qt::CaseInsensitive);
        if (mobileClient && candidateName.contains(QLatin1String("tavelo"), Qt::CaseInsensitive))
            mobilePresence = true;
    }
}

int User::GetJabberPresence() const
{
    return blocked ? kPresenceUnavailable : presence;
}

bool User::IsJabberOnline() const
{
    return IsOnlinePresence(presence) && !blocked;
}

bool User::IsMobilePresence() const
{
    return mobilePresence && IsOnlinePresence(presence) && !blocked;
}

int User::GetDesktopPresence() const
{
    // Reads the stored resources and not the merged presence, so the result is 5 after a presence
    // was set without a resource, which clears the map.
    auto found = resources.constFind(QStringLiteral("Tavelo"));
    if (found != resources.constEnd())
        return found->presence;
    found = resources.constFind(QStringLiteral("Vantory"));
    if (found != resources.constEnd())
        return found->presence;
    return kPresenceUnavailable;
}

bool User::IsDND() const
{
    // Both conditions are needed here, whereas GetStatusMessage goes by the text alone.
    return presence == 3 && statusMessage.compare(QLatin1String("DND"), Qt::CaseInsensitive) == 0;
}

QString User::GetStatusMessage() const
{
    if (blocked)
        return QString();
    // Away is tested before the text, so a user at presence 2 with the text "DND" is shown as
    // away.
    if (IsAwayPresence(presence))
        return tr("Away");
    // Must come before the test for 3, or a user at presence 3 with the text "DND" would be shown
    // as busy.
    if (statusMessage.compare(QLatin1String("DND"), Qt::CaseInsensitive) == 0
        || statusMessage.compare(QLatin1String("Do not disturb"), Qt::CaseInsensitive) == 0)
        return tr("Do not Disturb");
    if (presence == 3)
        return tr("Busy");
    return statusMessage;
}

QString User::GetJabberStatusImage() const
{
    // The stored presence decides first: even the own entry gets the offline icon when its merged
    // presence is above 4.
    if (presence > 4 || blocked)
        return GetJabberStatusImage(kPresenceUnavailable);
    // For the logged-in extension the session's own chat presence replaces the merged one.
    int shown = presence;
    if (g_pServer && extension == g_pServer->GetUsername(false))
        shown = g_pServer->GetOwnChatPresence();
    return GetJabberStatusImage(shown);
}

QString User::GetJabberStatusImage(int presenceValue)
{
    switch (presenceValue) {
    case 0:
    case 1:
        return QStringLiteral(":/images3/group_chat_status_online.png");
    case 2:
    case 4:
        return QStringLiteral(":/images3/group_chat_status_away.png");
    case 3:
        return QStringLiteral(":/images3/group_chat_status_busy.png");
    default:
        return QStringLiteral(":/images3/group_chat_status_offline.png");
    }
}

// ---------------------------------------------------------------------------
// Local marks

void User::SetCallBack(UserCallback request)
{
    // The list holds an extension at most once, and changing from one kind of request to the other
    // keeps its place. The session is notified last, when both the field and the list are up to
    // date.
    callBack = request;
    if (request == CallbackNone)
        m_CallbackUsers.removeAll(extension);
    else if (!m_CallbackUsers.contains(extension))
        m_CallbackUsers.append(extension);
    if (g_pServer)
        g_pServer->NotifyUserChanged(extension);
}

// ---------------------------------------------------------------------------
// Avatar

void User::SetAvatar(const QString &avatarName)
{
    // The hash ends at the first dot: "abc.jpg" gives the hash "abc" and keeps "abc.jpg" as the
    // server file name.
    const int dot = avatarName.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        avatarHash = avatarName.left(dot);
        avatarServerFileName = avatarName;
    } else {
        avatarHash = avatarName;
    }

    // Having no avatar counts as loaded, with the default images. A named avatar whose file cannot
    // be read shows the same defaults but leaves avatarLoaded false.
    if (avatarHash.isEmpty()) {
        avatarLoaded = true;
        SetDefaultAvatars();
        return;
    }
    avatarLoaded = LoadAvatarImages(avatarHash);
    if (!avatarLoaded)
        SetDefaultAvatars();
}

User::AvatarCacheHold::AvatarCacheHold()
{
    ++g_avatarCacheHolders;
}

// A copied record is destroyed on its own and lowers the count then, so it must raise it here.
// Assignment leaves the count alone, as both records already exist.
User::AvatarCacheHold::AvatarCacheHold(const AvatarCacheHold &)
{
    ++g_avatarCacheHolders;
}

User::AvatarCacheHold::~AvatarCacheHold()
{
    // The test uses the value returned by the atomic decrement, so when records go on several
    // threads only one of them sees zero. Records keep their own references to the images, so
    // clearing the cache takes none away.
    if (--g_avatarCacheHolders == 0)
        AvatarCache().clear();
}

bool User::LoadAvatarImages(const QString &hash)
{
    const QString sourcePath = DefaultAvatars::AvatarPath(hash);
    QHash<QString, AvatarImages> &cache = AvatarCache();
    QFile sourceFile(sourcePath);
    if (!sourceFile.open(QIODevice::ReadOnly)) {
        // Without a readable source the cached images must not be served again.
        cache.remove(sourcePath);
        return false;
    }
    const QByteArray bytes = sourceFile.readAll();
    sourceFile.close();
    // The file is read and hashed on every call; a matching digest saves the decoding and the
    // derived variants, not the read.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);

    const QDateTime modified = QFileInfo(sourcePath).lastModified();
    const auto cached = cache.constFind(sourcePath);
    if (cached != cache.constEnd() && cached->sourceDigest == digest) {
        avatar = cached->avatar;
        avatar26 = cached->avatar26;
        avatar20 = cached->avatar20;
        avatarGrey = cached->grey;
        avatarGrey26 = cached->grey26;
        avatarGrey20 = cached->grey20;
        return true;
    }

    QImage loaded;
    // Decoding goes into a local image, so on failure the record's images are still untouched and
    // SetAvatar then replaces them with the defaults.
    if (!loaded.loadFromData(bytes)) {
        cache.remove(sourcePath);
        return false;
    }
    // The order matters from here on: the functions passed to DerivedVariant read avatar and
    // avatarGrey from the record. The grey image must be set before its 26 and 20 pixel forms are
    // made, or they would be scaled from the previous avatar.
    avatar = loaded;
    avatarGrey = DerivedVariant(DefaultAvatars::AvatarPath(hash + QStringLiteral("_gs")), modified, [this] {
        QImage grey = avatar.copy();
        CalculateGreyscale(grey.width(), grey.height(), &grey);
        return grey;
    });
    avatar26 = DerivedVariant(DefaultAvatars::AvatarPath(hash + QStringLiteral("_26")), modified,
                              [this] { return Scaled(avatar, 26); });
    avatarGrey26 = DerivedVariant(DefaultAvatars::AvatarPath(hash + QStringLiteral("_26_gs")), modified,
                                  [this] { return Scaled(avatarGrey, 26); });
    avatar20 = DerivedVariant(DefaultAvatars::AvatarPath(hash + QStringLiteral("_20")), modified,
                              [this] { return Scaled(avatar, 20); });
    avatarGrey20 = DerivedVariant(DefaultAvatars::AvatarPath(hash + QStringLiteral("_20_gs")), modified,
                                  [this] { return Scaled(avatarGrey, 20); });

    AvatarImages entry;
    entry.sourceDigest = digest;
    entry.avatar = avatar;
    entry.avatar26 = avatar26;
    entry.avatar20 = avatar20;
    entry.grey = avatarGrey;
    entry.grey26 = avatarGrey26;
    entry.grey20 = avatarGrey20;
    // Replaces an entry with an older digest, so each path keeps one set of images.
    cache.insert(sourcePath, entry);
    return true;
}

// Overwrites all six images, so a failed load cannot leave the previous avatar on display.
void User::SetDefaultAvatars()
{
    avatar = DefaultAvatars::Unknown;
    avatar26 = DefaultAvatars::Unknown26;
    avatar20 = DefaultAvatars::Unknown20;
    avatarGrey = DefaultAvatars::UnknownOffline64;
    avatarGrey26 = DefaultAvatars::Offline26;
    avatarGrey20 = DefaultAvatars::Offline;
}

QImage User::GetAvatar26() const
{
    if (blocked)
        return DefaultAvatars::Blocked26;
    return IsOnlinePresence(presence) ? avatar26 : avatarGrey26;
}

QImage User::GetListViewAvatar() const
{
    // Blocked users get the 26 pixel image here, while the others get their avatar at full size,
    // so callers cannot rely on one size.
    if (blocked)
        return DefaultAvatars::Blocked26;
    return IsOnlinePresence(presence) ? avatar : avatarGrey;
}

QImage User::GetScaledAvatar20() const
{
    if (blocked)
        return DefaultAvatars::Blocked;
    return IsOnlinePresence(presence) ? avatar20 : avatarGrey20;
}

QString User::GetAvatarPath(bool greyWhenOffline) const
{
    if (avatarHash.isEmpty())
        return QString();
    // The grey file is the one DerivedVariant saves during loading. If that write failed, the path
    // is null although the grey image is in memory.
    const bool grey = greyWhenOffline && (presence > 4 || blocked);
    const QString path = DefaultAvatars::AvatarPath(grey ? avatarHash + QStringLiteral("_gs") : avatarHash);
    return QFile::exists(path) ? path : QString();
}

void User::CalculateGreyscale(int width, int height, QImage *image)
{
    if (!image || image->isNull())
        return;
    // In an indexed image a pixel value is a position in the colour table, so colours could not be
    // written to it directly.
    if (image->format() == QImage::Format_Indexed8)
        *image = image->convertToFormat(QImage::Format_ARGB32);
    // A width or height beyond the image is cut to its real size; smaller ones leave the remaining
    // pixels in colour.
    const int columns = qMin(width, image->width());
    const int rows = qMin(height, image->height());
    auto grey = [](QRgb pixel) {
        // The weights add up to 32, so the division gives a weighted mean, and adding 100 lightens
        // it. Black becomes 100, pure red 2805 / 32 + 100 = 187, and white would reach 355 and is
        // held at 255.
        const int value = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32 + 100;
        const int limited = qMin(value, 255);
        return qRgb(limited, limited, limited);
    };
    const QImage::Format format = image->format();
    if (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32) {
        // Direct access to the rows: the same result as pixel()/setPixel(), without the per-pixel calls.
        for (int y = 0; y < rows; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
            for (int x = 0; x < columns; ++x)
                line[x] = grey(line[x]);
        }
        return;
    }
    // Other formats go through pixel() and setPixel(), which convert between the stored format and
    // QRgb.
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x)
            image->setPixel(x, y, grey(image->pixel(x, y)));
    }
}

// ---------------------------------------------------------------------------
// Mobile numbers

QStringList User::MobileNumberKeys(const QVariantList &numbers)
{
    QStringList keys;
    for (const QVariant &item : numbers) {
        const QVariantMap entry = item.toMap();
        // Empty maps give no key, so the list can be shorter than numbers and its positions need
        // not match.
        if (entry.isEmpty())
            continue;
        // Only the first key of each map is used, so each map should carry a single number.
        QString number = entry.firstKey();
        PhoneUtils::preparePhoneNumber(number);
        keys.append(number);
    }
    return keys;
}

void User::SetMobileNumbers(const QVariantList &numbers)
{
    SetMobileNumbers(numbers, MobileNumberKeys(numbers));
}

void User::SetMobileNumbers(const QVariantList &numbers, const QStringList &keys)
{
    // The old keys go before the new ones are added. The other way round, a number present in both
    // lists would be added and then removed from the index.
    if (!mobileNumberKeys.isEmpty()) {
        if (g_pServer) {
            for (const QString &key : qAsConst(mobileNumberKeys))
                g_pServer->RemoveMobileNumber(key, this);
        }
        mobileNumberKeys.clear();
    }
    mobileNumbers = numbers;
    // These are the keys the next call and the destructor remove, so they must be exactly the ones
    // added to the index below.
    mobileNumberKeys = keys;
    if (g_pServer) {
        for (const QString &key : keys)
            g_pServer->AddMobileNumber(key, this);
    }
}
