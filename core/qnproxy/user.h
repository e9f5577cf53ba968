#pragma once

// Qt
#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// One chat resource (client) of a user that is online.
struct JabberResource final {
    /// The resource's chat status text.
    QString status;
    /// The resource's presence in the chat engine's numbering.
    int presence = 5;
};

/// One directory entry of the PBX, keyed by extension: the PBX's data about
/// the extension, its live states (extension hint, merged chat presence,
/// phone DND), its avatar images and the user's own marks on it.
class User final
{
    Q_DECLARE_TR_FUNCTIONS(User)

public:
    /// Pending request to call the person back.
    enum UserCallback : int {
        CallbackNone = 0,
        /// Call when the extension is idle again and not in DND.
        CallbackWhenAvailable = 1,
        /// Call when the user comes online in chat and is not in DND.
        CallbackWhenOnline = 2,
    };

    /// An empty record with the initial values.
    User();
    /// A record with extension and PBX name set.
    User(const QString &extension, const QString &name);
    ~User();

    /// Sets the PBX data of the entry and loads its avatar.
    void SetInfo(const QString &name, const QString &extension, const QString &protocol,
                 const QStringList &departments, const QString &email, const QString &videoSupport, int state,
                 const QString &avatar);
    /// SetInfo without the avatar. It touches the record alone, so a record
    /// that nothing else sees yet may be filled on another thread.
    void SetDirectoryInfo(const QString &name, const QString &extension, const QString &protocol,
                          const QStringList &departments, const QString &email, const QString &videoSupport,
                          int state);

    // Names and identity
    /// The alias when there is one, else the PBX name; with search the accent-folded form.
    QString GetName(bool search) const;
    /// The PBX name; with search its accent-folded form.
    QString GetQuarnexName(bool search) const;
    /// The user's own name for this extension; with search its accent-folded form.
    QString GetAlias(bool search) const;
    /// Sets the alias and its search form.
    void SetAlias(const QString &newAlias);
    QString GetExtension() const { return extension; }
    QString GetEmail() const { return email; }
    QString GetVideoSupport() const { return videoSupport; }
    QStringList GetDepartments() const { return departments; }
    QString GetProtocol() const { return protocol; }
    /// True for the logged-in extension.
    bool IsOurUser() const;
    /// Empty name: true; "my_departments": shares a department with the own entry; else a member of it.
    bool IsMemberOfDepartment(const QString &department) const;
    bool IsDepartmentSet() const { return !departments.isEmpty(); }
    void SetRecentDescription(const QString &text) { recentDescription = text; }
    QString GetRecentDescription() const { return recentDescription; }

    // Extension state and phone
    void SetHint(int state) { hint = state; }
    int GetHint() const { return hint; }
    /// A phone is registered: the state is neither -1 nor 4.
    bool IsExtensionOnline() const;
    /// The state is 1, 2, 3, above 4 or below -1.
    bool IsOnCall() const;
    /// The extension is ringing (8 or 9).
    bool HasInboundUnansweredCall() const;
    void SetPhoneDND(bool dnd) { phoneDnd = dnd; }
    bool IsPhoneDND() const { return phoneDnd; }

    // Chat presence
    /// Stores a resource's presence and merges the presence over all resources;
    /// an empty resource sets the presence directly and forgets the resources.
    void SetJabberPresence(int newPresence, const QString &status, const QString &resource);
    /// 5 for a blocked user, else the merged presence.
    int GetJabberPresence() const;
    bool IsJabberOnline() const;
    bool IsMobilePresence() const;
    /// The presence of the desktop client's resource ("Tavelo", else "Vantory"), else 5.
    int GetDesktopPresence() const;
    QStringList GetJabberResources() const { return resources.keys(); }
    /// Presence 3 with the status text "DND".
    bool IsDND() const;
    /// The status text shown for the user.
    QString GetStatusMessage() const;
    /// The group-chat status icon of the user.
    QString GetJabberStatusImage() const;
    /// The group-chat status icon of a presence value.
    static QString GetJabberStatusImage(int presenceValue);
    void SetBlocked(bool block) { blocked = block; }
    bool IsBlocked() const { return blocked; }

    // Local marks
    void SetFavorite(bool on) { favorite = on; }
    bool IsFavorite() const { return favorite; }
    /// Sets the callback request and keeps m_CallbackUsers in step.
    void SetCallBack(UserCallback request);
    UserCallback GetCallBack() const { return callBack; }

    // Avatar
    /// Takes the avatar identifier (the PBX file name) and loads the images
    /// from the local avatar files, deriving the missing variants.
    void SetAvatar(const QString &avatarName);
    bool IsAvatarLoaded() const { return avatarLoaded; }
    QString GetAvatarHash() const { return avatarHash; }
    QString GetAvatarServerFileName() const { return avatarServerFileName; }
    QImage GetAvatar() const { return avatar; }
    QImage GetAvatar26() const;
    QImage GetListViewAvatar() const;
    QImage GetScaledAvatar20() const;
    QImage GetAvatarRecent() const { return avatar26; }
    QImage GetScaledAvatarRecent() const { return avatar20; }
    /// The local avatar file (the greyed one when asked and the user is offline
    /// or blocked); empty without avatar, null when the file does not exist.
    QString GetAvatarPath(bool greyWhenOffline) const;
    /// Turns the image into its light grey form (opaque, alpha dropped).
    static void CalculateGreyscale(int width, int height, QImage *image);

    // Mobile numbers
    /// Replaces the mobile numbers and their entries in the session's mobile-number index.
    void SetMobileNumbers(const QVariantList &numbers);
    /// The same with the numbers' keys made already (MobileNumberKeys).
    void SetMobileNumbers(const QVariantList &numbers, const QStringList &keys);
    /// The index keys of mobile numbers ({number: label} maps): each number
    /// without its separators. It touches nothing else, so it may run on any thread.
    static QStringList MobileNumberKeys(const QVariantList &numbers);
    QVariantList GetMobileNumbers() const { return mobileNumbers; }

    /// Extensions of the users with a pending callback, in request order.
    static QStringList m_CallbackUsers;

    bool own = false;
    bool hidden = false;
    QString name;
    QString searchName;
    QString alias;
    QString searchAlias;
    QString extension;
    QString protocol;
    QStringList departments;
    QString recentDescription;
    QString email;
    QImage avatar;
    QImage avatar26;
    QImage avatar20;
    QImage avatarGrey;
    QImage avatarGrey26;
    QImage avatarGrey20;
    QString avatarHash;
    QString avatarServerFileName;
    bool avatarLoaded = false;
    int hint = -1;
    bool favorite = false;
    bool blocked = false;
    UserCallback callBack = CallbackNone;
    QString statusMessage;
    bool phoneDnd = false;
    int presence = 8;
    QString videoSupport;
    /// Online chat resources by resource name (sorted, so the merge is the same on every run).
    QMap<QString, JabberResource> resources;
    bool mobilePresence = false;
    QVariantList mobileNumbers;
    QStringList mobileNumberKeys;

private:
    /// Counts the records that exist; the process-wide avatar cache is
    /// emptied when the last record goes (the directory freed at log-out).
    struct AvatarCacheHold final {
        AvatarCacheHold();
        AvatarCacheHold(const AvatarCacheHold &other);
        AvatarCacheHold &operator=(const AvatarCacheHold &) = default;
        ~AvatarCacheHold();
    };

    void SetDefaultAvatars();
    bool LoadAvatarImages(const QString &hash);

    AvatarCacheHold m_avatarCacheHold;
};
