// The session's directory: users, the PBX system configuration, conference
// rooms, IVRs, DID ranges, the destination table and the other clients of the
// same account.

#include "core/qnproxy/server.h"
#include "core/qnproxy/slicedwork.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/directoryentry.h"
#include "core/qnproxy/directoryline.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"

// Qt
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>

// std
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

QString Text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

/// Runs work(begin, end) over the indexes [0, count): large counts in slices
/// on the global thread pool as well as on the calling thread, which waits
/// for every slice.
void InSlices(int count, const std::function<void(int, int)> &work)
{
    // Slice 0 runs on the calling thread and the others are handed out from slice 1. The work and
    // the semaphore belong to this call, so it must not return before acquire() has seen every
    // started slice finish.
    const int slices = SlicedWork::Slices(count);
    if (slices == 1) {
        work(0, count);
        return;
    }
    QSemaphore done;
    const int started = SlicedWork::Start(count, slices, 1, work, &done);
    work(0, qMin(count, SlicedWork::SliceLength(count, slices)));
    done.acquire(started);
}

/// The entries of a profile list in their case-folded form, for look-ups that ignore case.
QSet<QString> FoldedSet(const QStringList &entries)
{
    QSet<QString> folded;
    folded.reserve(entries.size());
    for (const QString &entry : entries)
        folded.insert(entry.toCaseFolded());
    return folded;
}

/// How a field of the system configuration is applied.
enum class FieldRule {
    // Stored with a star in front: the value 97 becomes *97.
    WithStar,
    // Stored without a star, because the start and end of the parking range are later read with
    // toUInt, which would give 0 for a text such as *70.
    AsGiven,
    ChatDomain,
    International,
    Trimmed,
    // Fills in the proxy only while none is set; see the case in LoadAccessCodesAndConfig.
    SipProxy,
    SipTls,
    OutlookSync,
    ContactsLimit,
};

// Built once, on the first call. A field that is not listed here is ignored unless it is one of
// the feature switches of FeatureFields.
const QHash<QString, FieldRule> &ConfigurationFields()
{
    static const QHash<QString, FieldRule> fields = [] {
        QHash<QString, FieldRule> table;
        for (const char *name :
             {"cmd_vm_transfer", "cmd_voicemail", "cmd_monitoring", "cmd_instant_recording", "cmd_speakerphone_page",
              "cmd_speakerphone_page_single", "cmd_call_pickup", "cmd_dnd_on", "cmd_dnd_off", "cmd_cf", "cmd_cf_off",
              "cmd_fm", "cmd_fm_off", "cmd_gh", "cmd_gh_off", "cmd_pauserec", "cmd_unpauserec", "cmd_cidlist"})
            table.insert(QString::fromLatin1(name), FieldRule::WithStar);
        for (const char *name : {"cmd_cpark", "cmd_cpark_start", "cmd_cpark_end"})
            table.insert(QString::fromLatin1(name), FieldRule::AsGiven);
        table.insert(QStringLiteral("jabberid"), FieldRule::ChatDomain);
        table.insert(QStringLiteral("international"), FieldRule::International);
        table.insert(QStringLiteral("sip_port"), FieldRule::Trimmed);
        table.insert(QStringLiteral("tavelo_sip_proxy"), FieldRule::SipProxy);
        table.insert(QStringLiteral("tavelo_sip_tls"), FieldRule::SipTls);
        table.insert(QStringLiteral("tavelo_outlook_sync"), FieldRule::OutlookSync);
        table.insert(QStringLiteral("tavelo_contacts_limit"), FieldRule::ContactsLimit);
        return table;
    }();
    return fields;
}

// Each key must begin with "tavelo_disable_", as LoadAccessCodesAndConfig tests that prefix before
// it looks here.
const QHash<QString, Server::Feature> &FeatureFields()
{
    static const QHash<QString, Server::Feature> fields{
        {QStringLiteral("tavelo_disable_chat"), Server::FeatureChat},
        {QStringLiteral("tavelo_disable_access_codes"), Server::FeatureAccessCodes},
        {QStringLiteral("tavelo_disable_phone_dnd"), Server::FeaturePhoneDND},
        {QStringLiteral("tavelo_disable_voicemail"), Server::FeatureVoicemail},
        {QStringLiteral("tavelo_disable_agent_pause"), Server::FeatureAgentPause},
        {QStringLiteral("tavelo_disable_osc"), Server::FeatureSelfCare},
        {QStringLiteral("tavelo_disable_qos"), Server::FeatureQoS},
        {QStringLiteral("tavelo_disable_directory"), Server::FeatureDirectory},
    };
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------
// Users

QStringList Server::LoadExtensions(const QJsonArray &extensions, const QJsonObject &hints, bool reload)
{
    // The entries are read from the parsed reply, not from a variant copy of
    // it, side by side: the parsed reply is only read, and each record is
    // touched by its own entry alone.
    std::vector<DirectoryEntry> entries(static_cast<size_t>(extensions.size()));
    // A reload passes no hints: LoadEntries keeps the state of known users and asks the PBX for
    // that of new ones.
    const QJsonObject *stateHints = reload ? nullptr : &hints;
    // The vector already has its final size, so no element moves while other threads write to
    // theirs. Everything that touches m_users or emits signals is left to LoadEntries, which runs
    // on the calling thread after the slices are done.
    InSlices(extensions.size(), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            DirectoryEntry &entry = entries[size_t(i)];
            entry.Read(extensions.at(i).toObject());
            entry.Complete(stateHints, !reload);
        }
    });
    return LoadEntries(entries, reload);
}

QStringList Server::LoadExtensions(DirectoryLine &directory, const QJsonObject &hints, bool reload)
{
    // Must come first: the entries and the answer of RecordsStarted() are used only once the work
    // on the records has ended.
    directory.WaitForRecords();
    std::vector<DirectoryEntry> &entries = directory.entries;
    // Records made ahead serve a reload as well: their fields are taken from them.
    const bool made = directory.RecordsStarted();
    const QJsonObject *stateHints = reload ? nullptr : &hints;
    // Three cases: entries without records are completed here; records made ahead take only their
    // state on a first load; on a reload, records made ahead need nothing more.
    InSlices(int(entries.size()), [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            DirectoryEntry &entry = entries[size_t(i)];
            if (!made)
                entry.Complete(stateHints, !reload);
            else if (stateHints)
                entry.TakeState(*stateHints);
        }
    });
    return LoadEntries(entries, reload);
}

// Merges the entries into m_users and uses them up. A first load into an empty directory returns
// the extensions in the order they were made; otherwise the keys of m_users are returned. On a
// reload with 101 and 102 while 101 and 103 are known, 101 is updated, 102 is added and 103 is
// removed.
QStringList Server::LoadEntries(std::vector<DirectoryEntry> &entries, bool reload)
{
    const int count = int(entries.size());
    // A first load lists the users' extensions as it makes them (the
    // directory's keys, read while they are at hand).
    const bool listAsMade = !reload && m_users.isEmpty();
    QStringList newExtensions;
    // The profile's marks are read once and turned into look-up tables, so
    // that each user costs a hash look-up instead of a walk over the lists.
    QSet<QString> favorites;
    QSet<QString> hidden;
    QVariantMap aliases;
    // The profile's marks are applied on a first load only; a reload leaves favorite, alias and
    // hidden of known users as they are.
    if (!reload) {
        favorites = FoldedSet(GetProfileSettingsValue(QStringLiteral("favorites"), QStringList()).toStringList());
        aliases = GetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap()).toMap();
        hidden = FoldedSet(GetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList()).toStringList());
        m_users.reserve(count);
        if (listAsMade)
            newExtensions.reserve(count);
    }

    // A reload drops the users it did not list.
    QSet<QString> seen;
    int mobileNumbers = 0;
    for (const DirectoryEntry &entry : entries)
        mobileNumbers += entry.mobileNumbers.size();
    // An upper bound that spares the index from growing step by step; numbers that occur twice
    // merely leave room unused.
    m_mobileNumbers.Reserve(m_mobileNumbers.Size() + mobileNumbers);
    if (reload)
        seen.reserve(count);
    const bool marked = !favorites.isEmpty() || !hidden.isEmpty();
    for (DirectoryEntry &entry : entries) {
        // An unlisted entry is not added to seen either, so on a reload a user known under that
        // extension is removed below.
        if (!entry.Listed())
            continue;

        // A reference into the entry, valid only until the entry is reset at the end of the loop
        // body.
        const QString &extension = entry.extension;
        if (reload)
            seen.insert(extension);

        // Looked up for each entry, so that a second entry for the same extension finds the user
        // the first one made.
        User *user = m_users.value(extension, nullptr);
        bool added = false;
        // Takes over the prepared record, whose ownership passes from the entry to m_users. If the
        // extension is already known, the branch below copies the fields instead, so that the
        // existing User and the pointers to it stay valid.
        if (!reload && !user && entry.record) {
            // The record was filled with the entry; the avatar is loaded here.
            user = entry.record.release();
            m_users.insert(extension, user);
            newExtensions.append(extension);
            user->SetAvatar(entry.avatar);
        } else {
            // Stays at -1 only for an extension that is new on a reload; its state is requested
            // with cmd_ext_hint.
            int state = -1;
            if (!reload) {
                state = entry.state;
                // An extension listed twice updates the entry made for it
                // before, instead of leaving that entry behind unowned.
                if (!user) {
                    user = new User;
                    m_users.insert(extension, user);
                    newExtensions.append(extension);
                }
            } else if (user) {
                // The reload brings no state, so the current one is passed back through SetInfo
                // unchanged.
                state = user->GetHint();
            } else {
                user = new User;
                m_users.insert(extension, user);
                added = true;
                QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_ext_hint")},
                                    {QStringLiteral("ext"), extension}};
                SendCommand(request);
            }
            // The record made for this entry, when one was, holds its fields.
            if (const User *made = entry.record.get())
                user->SetInfo(made->name, extension, made->protocol, made->departments, made->email,
                              made->videoSupport, state, entry.avatar);
            else
                user->SetInfo(entry.name, extension, entry.protocol, entry.departments, entry.email,
                              entry.videoSupport, state, entry.avatar);
            user->SetPhoneDND(entry.dnd == 1);
            // Cleared here and set again after the loop for m_extension alone, so that only one
            // user carries the mark.
            user->own = false;
        }
        user->SetMobileNumbers(entry.mobileNumbers, entry.mobileNumberKeys);

        if (!reload) {
            // Without marks no folded form is needed.
            const QString folded = marked ? extension.toCaseFolded() : QString();
            // The emptiness tests come first, because folded is left empty when there are no marks
            // at all.
            user->SetFavorite(!favorites.isEmpty() && favorites.contains(folded));
            user->SetAlias(aliases.isEmpty() ? QString() : aliases.value(extension).toString());
            user->hidden = !hidden.isEmpty() && hidden.contains(folded);
        }
        if (added)
            emit userAppearanceChanged(extension);
        // The record shares what it took; the entry lets go of it while it is at hand.
        entry = DirectoryEntry();
    }

    // Done after the loop, when the own record has its final fields. If the directory does not
    // list m_extension, m_myDepartments keeps its former value.
    if (User *own = m_users.value(m_extension, nullptr)) {
        own->own = true;
        m_myDepartments = own->departments;
    }

    if (!reload)
        return listAsMade ? newExtensions : m_users.keys();
    // Collected first and removed in a second pass, since removing from m_users would invalidate
    // the iterator.
    QStringList vanished;
    for (auto it = m_users.constBegin(); it != m_users.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            vanished.append(it.key());
    }
    for (const QString &extension : qAsConst(vanished)) {
        // Emitted while the user is still in m_users and alive, so that directly connected
        // receivers can still look it up.
        emit userRemoved(extension);
        User *user = m_users.value(extension);
        // The number index hands out User pointers, so the numbers are dropped while the User
        // still exists.
        user->SetMobileNumbers(QVariantList());
        m_users.remove(extension);
        delete user;
    }
    return m_users.keys();
}

void Server::AddMobileNumber(const QString &number, User *user)
{
    m_mobileNumbers.Add(number, user);
}

void Server::RemoveMobileNumber(const QString &number, const User *user)
{
    // A number that another user entered since then stays with that user.
    m_mobileNumbers.Remove(number, user);
}

// Gives an empty string for a number without an owner.
QString Server::GetMobileNumberExtension(const QString &number) const
{
    const User *user = m_mobileNumbers.Owner(number);
    return user ? user->GetExtension() : QString();
}

// Frees what the directory owns. The number index and the callback list go first, as they refer to
// users. Each table is emptied before its objects are deleted, so that a look-up made during the
// deletion finds no dangling pointer. Conference rooms are freed by FreeCallsAndConferences
// instead.
void Server::FreeDirectory()
{
    m_mobileNumbers.Clear();
    User::m_CallbackUsers.clear();
    const QList<User *> users = m_users.values();
    m_users.clear();
    qDeleteAll(users);
    const QList<QNProxyClient *> clients = m_qnProxyClients.values();
    m_qnProxyClients.clear();
    qDeleteAll(clients);
    const QList<QNDestination *> destinations = m_destinations.values();
    m_destinations.clear();
    qDeleteAll(destinations);
}

// ---------------------------------------------------------------------------
// System configuration

void Server::LoadAccessCodesAndConfig(QVariantMap &reply)
{
    // The disabled features are built anew on each load, whereas m_accessCodes is only overwritten
    // name by name.
    m_disabledFeatures.clear();
    m_sipConfig = reply.value(QStringLiteral("sip_config")).toMap();
    // These two defaults hold when the reply does not carry the fields: synchronization on and a
    // limit of 0.
    bool outlookSync = true;
    int contactsLimit = 0;
    // The edition as text, to be compared with the parts of a feature's role list: with edition 4,
    // the value "1,4" disables the feature and "1,3" does not.
    const QString role = QString::number(gEdition);

    const QHash<QString, FieldRule> &rules = ConfigurationFields();
    const QHash<QString, Feature> &features = FeatureFields();
    const QVariantList fields = reply.value(QStringLiteral("fields")).toList();
    for (const QVariant &item : fields) {
        const QVariantMap field = item.toMap();
        const QString name = Text(field, "name");
        const QString value = Text(field, "value");
        const auto rule = rules.constFind(name);
        if (rule != rules.constEnd()) {
            switch (*rule) {
            case FieldRule::WithStar:
                m_accessCodes.insert(name, QLatin1Char('*') + value);
                break;
            case FieldRule::AsGiven:
                m_accessCodes.insert(name, value);
                break;
            case FieldRule::ChatDomain:
                m_jabberDomain = value;
                break;
            case FieldRule::International:
                PhoneUtils::internationalDialingCode = value;
                SetSettingsValue(QStringLiteral("international_dialing_code"), value);
                break;
            case FieldRule::Trimmed:
                m_accessCodes.insert(name, value.trimmed());
                break;
            case FieldRule::SipProxy:
                // A proxy that is already set wins over the one from the PBX, and a blank value
                // from the PBX changes nothing.
                if (m_sipProxy.trimmed().isEmpty() && !value.trimmed().isEmpty())
                    m_sipProxy = value.trimmed();
                break;
            case FieldRule::SipTls:
                m_sipTls = value.toInt() == 1;
                break;
            case FieldRule::OutlookSync:
                outlookSync = value.toInt() == 1;
                break;
            case FieldRule::ContactsLimit:
                contactsLimit = value.toInt();
                break;
            }
            // A field with a rule is finished here; only names without one go on to the feature
            // switches.
            continue;
        }
        if (!name.startsWith(QLatin1String("tavelo_disable_")))
            continue;
        // An unknown switch is skipped, so a PBX may send ones this client has no feature for.
        const auto feature = features.constFind(name);
        if (feature == features.constEnd())
            continue;
        // The role list is compared part by part as written: " 4" is not 4.
        if (value.split(QLatin1Char(','), Qt::KeepEmptyParts).contains(role))
            m_disabledFeatures.insert(*feature);
    }

    // Built after the loop over the fields, because the default lot is put together from the codes
    // stored there. It is always the first lot; a missing or non-numeric start or end becomes 0.
    m_parkingLots.clear();
    m_parkingLots.append(ParkingLot{QStringLiteral("Default"), m_accessCodes.value(QStringLiteral("cmd_cpark")),
                                    m_accessCodes.value(QStringLiteral("cmd_cpark_start")).toUInt(),
                                    m_accessCodes.value(QStringLiteral("cmd_cpark_end")).toUInt()});
    const QVariantList lots = reply.value(QStringLiteral("parking_lots")).toList();
    for (const QVariant &item : lots) {
        const QVariantMap lot = item.toMap();
        m_parkingLots.append(ParkingLot{Text(lot, "name"), Text(lot, "ext"),
                                        lot.value(QStringLiteral("start")).toUInt(),
                                        lot.value(QStringLiteral("end")).toUInt()});
    }

    // Without the directory there is no one to chat with.
    if (m_disabledFeatures.contains(FeatureDirectory))
        m_disabledFeatures.insert(FeatureChat);

    // Emitted only when codes, features and parking lots are complete, so that receivers can read
    // them all.
    emit accessCodesLoaded();
    // Both contact settings are in place before init() is called on the manager.
    ContactManager::setOutlookSync(outlookSync);
    ContactManager::ContactsLimit = contactsLimit;
    if (g_pContactManager)
        g_pContactManager->init();
}

// ---------------------------------------------------------------------------
// Rooms, IVRs, DID ranges and other clients

void Server::LoadMeetme(QVariantMap &reply)
{
    // A failed reply leaves the known rooms untouched.
    if (reply.value(QStringLiteral("success")).toInt() != 1)
        return;
    const QVariantList rooms = reply.value(QStringLiteral("conferences")).toList();
    for (const QVariant &item : rooms) {
        const QVariantMap entry = item.toMap();
        const QString number = Text(entry, "number");
        const QString name = Text(entry, "name");
        // A known room is renamed in place: replacing it would lose its running conference and
        // leave pointers to a deleted record. Rooms the reply does not mention stay.
        if (AstConf *room = m_conferences.value(number, nullptr))
            room->name = name;
        else
            m_conferences.insert(number, new AstConf(name, number, false));
    }
}

// Clears the table before it checks the reply, so unlike LoadMeetme a failed reply leaves no
// entries.
void Server::LoadIVRs(QVariantMap &reply)
{
    m_ivrs.clear();
    if (reply.value(QStringLiteral("success")).toInt() != 1)
        return;
    const QVariantList ivrs = reply.value(QStringLiteral("ivrs")).toList();
    for (const QVariant &item : ivrs) {
        const QVariantMap entry = item.toMap();
        m_ivrs.insert(Text(entry, "number"), Text(entry, "name"));
    }
}

// Turns each range into a key of the form first-last, which FindDIDDestination takes apart again.
// The start "0031" with the end "0035" gives the key "0031-0035".
void Server::LoadDIDs(QVariantMap &reply)
{
    m_dids.clear();
    const QVariantList dids = reply.value(QStringLiteral("dids")).toList();
    for (const QVariant &item : dids) {
        const QVariantMap entry = item.toMap();
        const QVariant firstValue = entry.value(QStringLiteral("did_number"));
        bool ok = false;
        // A start that is not a number counts as 0.
        qulonglong first = firstValue.toULongLong(&ok);
        if (!ok)
            first = 0;
        const QString text = firstValue.toString();
        // The conversion to a number loses leading zeros, so they are counted in the text and put
        // back in front of both ends. The end therefore gets the zeros of the start, not its own.
        int zeroCount = 0;
        while (zeroCount < text.size() && text.at(zeroCount) == QLatin1Char('0'))
            ++zeroCount;
        const QString zeros(zeroCount, QLatin1Char('0'));
        const qulonglong last = entry.value(QStringLiteral("did_number_end")).toULongLong();
        // The larger value is taken as the end, so an entry without an end becomes a range of one
        // number: 500 gives "500-500".
        const QString key = QStringLiteral("%1%2-%3%4").arg(zeros, QString::number(first), zeros,
                                                            QString::number(std::max(first, last)));
        m_dids.insert(key, Text(entry, "destination"));
    }
}

void Server::LoadQNProxyClients(const QVariantList &clients)
{
    for (const QVariant &item : clients) {
        const QVariantMap entry = item.toMap();
        const QString type = Text(entry, "client_type");
        // Clients of this type are not kept, so FindQNProxyClient does not find them.
        if (type == QLatin1String("helper"))
            continue;
        auto *client = new QNProxyClient(Text(entry, "username"), Text(entry, "agent"), Text(entry, "client_uuid"),
                                         Text(entry, "client_name"), type, Text(entry, "client_build_number"));
        // A client listed again replaces its earlier record. For a new uid, take() gives a null
        // pointer, which delete ignores.
        delete m_qnProxyClients.take(client->uid);
        m_qnProxyClients.insert(client->uid, client);
    }
}

QNProxyClient *Server::FindQNProxyClient(const QString &uid) const
{
    return m_qnProxyClients.value(uid, nullptr);
}

QList<QNProxyClient *> Server::GetQNProxyClients() const
{
    return m_qnProxyClients.values();
}

// ---------------------------------------------------------------------------
// Destinations

void Server::RebuildDestinations()
{
    // Every rebuild deletes the former objects, so a pointer from FindDestination must not be kept
    // across it. Names are copied into the table, so a later rename shows only after the next
    // rebuild.
    const QList<QNDestination *> old = m_destinations.values();
    m_destinations.clear();
    qDeleteAll(old);

    // Later kinds take the place of earlier ones with the same number.
    auto add = [this](const QString &name, const QString &number, QNDestination::DestinationType type) {
        // For a new number, operator[] inserts a null pointer, so the delete has no effect; for a
        // known one it frees the entry being replaced. The reference stays valid because nothing
        // else is inserted before the assignment.
        QNDestination *&slot = m_destinations[number];
        delete slot;
        slot = new QNDestination(name, number, type);
    };
    m_destinations.reserve(m_users.size() + m_conferences.size() + m_ivrs.size());
    // The order of the loops sets the precedence: users, then conference rooms, queues and IVRs.
    // If a user and a queue share the number 200, the queue is found.
    for (const User *user : qAsConst(m_users))
        add(user->GetName(false), user->GetExtension(), QNDestination::TypeUser);
    for (const AstConf *room : qAsConst(m_conferences)) {
        if (!room->dynamic)
            add(room->name, room->number, QNDestination::TypeConference);
    }
    if (g_CallCenterManager) {
        for (const Queue *queue : g_CallCenterManager->queues())
            add(queue->name, queue->number, QNDestination::TypeQueue);
    }
    for (auto it = m_ivrs.constBegin(); it != m_ivrs.constEnd(); ++it)
        add(it.value(), it.key(), QNDestination::TypeIVR);
}

QNDestination *Server::FindDestination(const QString &number) const
{
    return m_destinations.value(number, nullptr);
}

bool Server::getDestinationInfo(const QString &number, QString &name, QString &type) const
{
    // Cleared first, so that both are empty when the number is unknown and false is returned.
    name.clear();
    type.clear();
    const QNDestination *destination = FindDestination(number);
    if (!destination)
        return false;
    name = destination->GetName();
    // The type is returned as translated text for display, so it should not be compared with fixed
    // words.
    switch (destination->GetType()) {
    case QNDestination::TypeUser:
        type = tr("User");
        break;
    case QNDestination::TypeQueue:
        type = tr("Queue");
        break;
    case QNDestination::TypeIVR:
        type = tr("IVR");
        break;
    case QNDestination::TypeConference:
        type = tr("Conference");
        break;
    }
    return true;
}

// Returns the destination of the first range that holds the number, or an empty string when none
// does.
QString Server::FindDIDDestination(const QString &number) const
{
    bool ok = false;
    const qulonglong value = number.toULongLong(&ok);
    // Text that is not a number, such as "anonymous", and the value 0 match no range.
    if (!ok || value == 0)
        return QString();
    // Only ranges written with as many digits (leading zeros included) can hold the number.
    for (auto it = m_dids.constBegin(); it != m_dids.constEnd(); ++it) {
        const QString &key = it.key();
        const int dash = key.indexOf(QLatin1Char('-'));
        const QStringRef first = key.leftRef(dash);
        // The length check keeps numbers apart that differ only in leading zeros. For the key
        // "0031-0035", "0033" has four digits and 33 lies between 31 and 35, so it matches; "33"
        // has two digits and is passed over.
        if (first.size() != number.size())
            continue;
        if (first.toULongLong() <= value && key.midRef(dash + 1).toULongLong() >= value)
            return it.value().toString();
    }
    return QString();
}

// Reports in kind what was found: 0 for a user, 1 for a fixed conference room, 2 for a dynamic
// conference, 3 for nothing. kind may be null. Here a user comes before a conference with the same
// number, the reverse of the destination table, and queues and IVRs are not searched.
QString Server::FindDestinationName(const QString &number, int *kind) const
{
    if (const User *user = FindUser(number)) {
        if (kind)
            *kind = 0;
        return user->GetName(false);
    }
    if (const AstConf *conference = findAstConfByNumber(number)) {
        if (kind)
            *kind = conference->dynamic ? 2 : 1;
        return conference->name;
    }
    // The value 3 lets a caller tell an unknown number from a known entry whose name is empty.
    if (kind)
        *kind = 3;
    return QString();
}
