// The session's directory: users, the PBX system configuration, conference
// rooms, IVRs, DID ranges, the destination table and the other clients of the
// same account.

#include "core/qnproxy/server.h"

#include "core/callcenter/callcentermanager.h"
#include "core/callcenter/queue.h"
#include "core/contacts/contactmanager.h"
#include "core/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/qndestination.h"
#include "core/qnproxy/qnproxyclient.h"
#include "core/qnproxy/user.h"
#include "core/settings.h"

// Qt
#include <QHash>
#include <QSet>

// std
#include <algorithm>

namespace {

QString Text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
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
    WithStar,
    AsGiven,
    ChatDomain,
    International,
    Trimmed,
    SipProxy,
    SipTls,
    OutlookSync,
    ContactsLimit,
};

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

void Server::LoadExtensions(const QVariantList &extensions, const QVariantMap &hints, bool reload)
{
    // The profile's marks are read once and turned into look-up tables, so
    // that each user costs a hash look-up instead of a walk over the lists.
    QSet<QString> favorites;
    QSet<QString> hidden;
    QVariantMap aliases;
    if (!reload) {
        favorites = FoldedSet(GetProfileSettingsValue(QStringLiteral("favorites"), QStringList()).toStringList());
        aliases = GetProfileSettingsValue(QStringLiteral("aliases"), QVariantMap()).toMap();
        hidden = FoldedSet(GetProfileSettingsValue(QStringLiteral("privacy/hidden"), QStringList()).toStringList());
        m_users.reserve(extensions.size());
    }

    QSet<QString> seen;
    seen.reserve(extensions.size());
    for (const QVariant &item : extensions) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("show_in_app"), 1).toInt() == 0
            || entry.value(QStringLiteral("suspend"), 0).toInt() != 0)
            continue;

        const QString extension = Text(entry, "extension");
        const QStringList departments = entry.contains(QStringLiteral("department"))
                                            ? QStringList{Text(entry, "department")}
                                            : entry.value(QStringLiteral("departments")).toStringList();
        seen.insert(extension);

        User *user = m_users.value(extension, nullptr);
        bool added = false;
        int state = -1;
        if (!reload) {
            state = hints.value(extension, 0).toInt();
            // An extension listed twice updates the entry made for it
            // before, instead of leaving that entry behind unowned.
            if (!user) {
                user = new User;
                m_users.insert(extension, user);
            }
        } else if (user) {
            state = user->GetHint();
        } else {
            user = new User;
            m_users.insert(extension, user);
            added = true;
            QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_ext_hint")},
                                {QStringLiteral("ext"), extension}};
            SendCommand(request);
        }

        user->SetInfo(Text(entry, "name"), extension, Text(entry, "protocol").toUpper(), departments,
                      Text(entry, "email"), Text(entry, "videosupport"), state, Text(entry, "avatar"));
        user->SetMobileNumbers(entry.value(QStringLiteral("mobile_phones"), QVariantList()).toList());
        user->SetPhoneDND(entry.value(QStringLiteral("dnd")).toInt() == 1);
        user->own = false;

        if (!reload) {
            const QString folded = extension.toCaseFolded();
            user->SetFavorite(favorites.contains(folded));
            user->SetAlias(aliases.value(extension).toString());
            user->hidden = hidden.contains(folded);
        }
        if (added)
            emit userAppearanceChanged(extension);
    }

    if (User *own = m_users.value(m_extension, nullptr)) {
        own->own = true;
        m_myDepartments = own->departments;
    }

    if (!reload)
        return;
    QStringList vanished;
    for (auto it = m_users.constBegin(); it != m_users.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            vanished.append(it.key());
    }
    for (const QString &extension : qAsConst(vanished)) {
        emit userRemoved(extension);
        User *user = m_users.value(extension);
        user->SetMobileNumbers(QVariantList());
        m_users.remove(extension);
        delete user;
    }
}

void Server::AddMobileNumber(const QString &number, const QString &extension)
{
    m_mobileNumbers.insert(number, extension);
}

void Server::RemoveMobileNumber(const QString &number, const QString &extension)
{
    // A number that another user entered since then stays with that user.
    const auto it = m_mobileNumbers.find(number);
    if (it != m_mobileNumbers.end() && it.value() == extension)
        m_mobileNumbers.erase(it);
}

void Server::FreeDirectory()
{
    m_mobileNumbers.clear();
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
    m_disabledFeatures.clear();
    m_sipConfig = reply.value(QStringLiteral("sip_config")).toMap();
    bool outlookSync = true;
    int contactsLimit = 0;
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
            continue;
        }
        if (!name.startsWith(QLatin1String("tavelo_disable_")))
            continue;
        const auto feature = features.constFind(name);
        if (feature == features.constEnd())
            continue;
        // The role list is compared part by part as written: " 4" is not 4.
        if (value.split(QLatin1Char(','), Qt::KeepEmptyParts).contains(role))
            m_disabledFeatures.insert(*feature);
    }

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

    emit accessCodesLoaded();
    ContactManager::setOutlookSync(outlookSync);
    ContactManager::ContactsLimit = contactsLimit;
    if (g_pContactManager)
        g_pContactManager->init();
}

// ---------------------------------------------------------------------------
// Rooms, IVRs, DID ranges and other clients

void Server::LoadMeetme(QVariantMap &reply)
{
    if (reply.value(QStringLiteral("success")).toInt() != 1)
        return;
    const QVariantList rooms = reply.value(QStringLiteral("conferences")).toList();
    for (const QVariant &item : rooms) {
        const QVariantMap entry = item.toMap();
        const QString number = Text(entry, "number");
        const QString name = Text(entry, "name");
        if (AstConf *room = m_conferences.value(number, nullptr))
            room->name = name;
        else
            m_conferences.insert(number, new AstConf(name, number, false));
    }
}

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

void Server::LoadDIDs(QVariantMap &reply)
{
    m_dids.clear();
    const QVariantList dids = reply.value(QStringLiteral("dids")).toList();
    for (const QVariant &item : dids) {
        const QVariantMap entry = item.toMap();
        const QVariant firstValue = entry.value(QStringLiteral("did_number"));
        bool ok = false;
        qulonglong first = firstValue.toULongLong(&ok);
        if (!ok)
            first = 0;
        const QString text = firstValue.toString();
        int zeroCount = 0;
        while (zeroCount < text.size() && text.at(zeroCount) == QLatin1Char('0'))
            ++zeroCount;
        const QString zeros(zeroCount, QLatin1Char('0'));
        const qulonglong last = entry.value(QStringLiteral("did_number_end")).toULongLong();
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
        if (type == QLatin1String("helper"))
            continue;
        auto *client = new QNProxyClient(Text(entry, "username"), Text(entry, "agent"), Text(entry, "client_uuid"),
                                         Text(entry, "client_name"), type, Text(entry, "client_build_number"));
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
    const QList<QNDestination *> old = m_destinations.values();
    m_destinations.clear();
    qDeleteAll(old);

    // Later kinds take the place of earlier ones with the same number.
    auto add = [this](const QString &name, const QString &number, QNDestination::DestinationType type) {
        QNDestination *&slot = m_destinations[number];
        delete slot;
        slot = new QNDestination(name, number, type);
    };
    m_destinations.reserve(m_users.size() + m_conferences.size() + m_ivrs.size());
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
    name.clear();
    type.clear();
    const QNDestination *destination = FindDestination(number);
    if (!destination)
        return false;
    name = destination->GetName();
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

QString Server::FindDIDDestination(const QString &number) const
{
    bool ok = false;
    const qulonglong value = number.toULongLong(&ok);
    if (!ok || value == 0)
        return QString();
    // Only ranges written with as many digits (leading zeros included) can hold the number.
    for (auto it = m_dids.constBegin(); it != m_dids.constEnd(); ++it) {
        const QString &key = it.key();
        const int dash = key.indexOf(QLatin1Char('-'));
        const QStringRef first = key.leftRef(dash);
        if (first.size() != number.size())
            continue;
        if (first.toULongLong() <= value && key.midRef(dash + 1).toULongLong() >= value)
            return it.value().toString();
    }
    return QString();
}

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
    if (kind)
        *kind = 3;
    return QString();
}
