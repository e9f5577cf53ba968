/*
 * Holds the simulated company's data and answers the PBX actions that read it. Loading replaces
 * everything at once and builds an index from extension number to list position, which the lookups
 * and edits of extensions rely on. A reply is built in layers: the basic fields, the built-in
 * result for the action, then the overrides from the company file and last those set at run time.
 * Large reply lines are kept for reuse, so any method that changes the data has to drop them
 * first.
 */
#include "tools/pbxsim/company.h"

#include "tools/pbxsim/pbxconnection.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

namespace {

const QString kDefaultQuarnexVersion = QStringLiteral("6.9.2");
const QString kDefaultCommit = QStringLiteral("pbxsim");
constexpr double kDefaultProtocolVersion = 5.2;

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

/// The system configuration fields of a PBX with its standard feature codes.
QJsonArray StandardFields()
{
    // The values are text even where they look like numbers, so a reader has to convert them, as
    // ParkingLots() does.
    static const char *const kFields[][2] = {
        {"cmd_vm_transfer", "125"}, {"cmd_voicemail", "123"},   {"cmd_cpark", "700"},
        {"cmd_cpark_start", "701"}, {"cmd_cpark_end", "720"},   {"cmd_monitoring", "199"},
        {"cmd_instant_recording", "159"}, {"cmd_speakerphone_page", "399"}, {"cmd_speakerphone_page_single", "400"},
        {"cmd_call_pickup", "88"},  {"cmd_dnd_on", "78"},       {"cmd_dnd_off", "79"},
        {"cmd_cf", "71"},           {"cmd_cf_off", "72"},       {"cmd_fm", "520"},
        {"cmd_fm_off", "521"},      {"cmd_gh", "510"},          {"cmd_gh_off", "511"},
        {"cmd_pauserec", "8"},      {"cmd_unpauserec", "9"},    {"cmd_cidlist", "65"},
        {"sip_port", "5060"},       {"tavelo_sip_tls", "0"},    {"international", "00"},
        {"tavelo_outlook_sync", "1"}, {"tavelo_contacts_limit", "0"},
    };
    QJsonArray fields;
    for (const auto &field : kFields)
        fields.append(QJsonObject{{str("name"), str(field[0])}, {str("value"), str(field[1])}});
    return fields;
}

/// Fills the keys a record of the PBX always carries when the company file
/// leaves them out.
QJsonArray WithDefaults(const QJsonArray &records, const QJsonObject &defaults)
{
    QJsonArray result;
    for (const QJsonValue &value : records) {
        QJsonObject record = value.toObject();
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // Only a missing key is filled, at the top level. A key set to null stays null, and an
            // agent whose "login" has just "login_type" does not get "ext" or "time" added. An
            // entry that is not an object becomes a record made of defaults alone.
            if (!record.contains(it.key()))
                record.insert(it.key(), it.value());
        }
        result.append(record);
    }
    return result;
}

/// A queue record of the "queues" reply: name, number, members and the real-time figures.
QJsonObject QueueDefaults()
{
    return {{str("name"), QString()}, {str("number"), QString()}, {str("members"), QJsonArray()},
            {str("loggedin"), 0},     {str("busy"), 0},           {str("paused"), 0},
            {str("waiting"), 0},      {str("mwt_current"), 0},    {str("awt"), 0},
            {str("calls"), QJsonArray()}};
}

/// An agent record of the "agents" reply: a logged-off queue agent.
QJsonObject AgentDefaults()
{
    return {{str("id"), QString()},
            {str("name"), QString()},
            {str("number"), QString()},
            {str("agent_type"), 1},
            {str("status"), 0},
            {str("status_time"), 0},
            {str("paused"), 0},
            {str("paused_time"), 0},
            {str("pausereason"), QString()},
            {str("login"), QJsonObject{{str("login_type"), 0}, {str("ext"), QString()}, {str("time"), 0}}},
            {str("talk_time"), 0},
            {str("total_logintime"), 0},
            {str("total_pausetime"), 0},
            {str("total_talktime"), 0}};
}

/// The PBX's start of the current day (local time), seconds since 1970.
qint64 LocalMidnight()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

bool Company::Load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A valid document whose top level is an array is refused as well. SetData() is reached only
    // after this test, so a failed load keeps the data that was there before.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2 at offset %3")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    SetData(document.object());
    return true;
}

void Company::SetData(const QJsonObject &company)
{
    // Kept lines were built from the old data and would go on being sent.
    m_replyLines.clear();
    // The voicemail boxes and faxes are read by their own modules.
    m_sections = QJsonObject{{str("voicemail"), company.value(str("voicemail"))}, {str("faxes"), company.value(str("faxes"))}};
    m_companyName = company.value(str("company_name")).toString();
    // The default also applies when the value is not a string, so a version written as the number
    // 6.9 is ignored.
    m_quarnexVersion = company.value(str("quarnex_version")).toString(kDefaultQuarnexVersion);
    m_qnproxyCommit = company.value(str("qnproxy_commit")).toString(kDefaultCommit);
    // The value is kept as it stands in the file, so a version written as text stays text and one
    // written as a number stays a number.
    m_protocolVersion = company.contains(str("protocol_version")) ? company.value(str("protocol_version"))
                                                                   : QJsonValue(kDefaultProtocolVersion);

    m_accounts.clear();
    for (const QJsonValue &account : company.value(str("accounts")).toArray()) {
        // Entries that are not objects are skipped, so the account lookups can read fields without
        // testing the type.
        if (account.isObject())
            m_accounts.push_back(account.toObject());
    }

    const QJsonObject directory = company.value(str("directory")).toObject();
    m_extensions = directory.value(str("extensions")).toArray();
    m_hints = directory.value(str("hints")).toObject();
    m_conferences = directory.value(str("conferences")).toArray();
    m_ivrs = directory.value(str("ivrs")).toArray();
    m_dids = directory.value(str("dids")).toArray();
    m_queues = directory.value(str("queues")).toArray();
    m_agents = directory.value(str("agents")).toArray();
    m_pauseReasons = directory.value(str("pause_reasons")).toArray();
    m_callerIdNumbers = directory.value(str("callerid_numbers")).toArray();
    m_config = directory.value(str("config")).toObject();
    m_clients = directory.value(str("clients")).toArray();
    // The presence of the key decides, not its content: an empty "departments" list means no
    // departments and is not filled from the users.
    if (directory.contains(str("departments"))) {
        m_departments = directory.value(str("departments")).toArray();
    } else {
        // Without a list of its own, the company's departments are those its users belong to.
        QStringList names;
        QSet<QString> seen;
        auto add = [&](const QString &name) {
            // The set removes duplicates, the list holds the names. Users with "Sales" and
            // ["Support", "Sales"] give Sales and Support.
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        };
        for (const QJsonValue &value : qAsConst(m_extensions)) {
            const QJsonObject extension = value.toObject();
            add(extension.value(str("department")).toString());
            for (const QJsonValue &department : extension.value(str("departments")).toArray())
                add(department.toString());
        }
        // Sorting makes the list independent of the order of the users in the file.
        names.sort();
        m_departments = QJsonArray::fromStringList(names);
    }
    // This has to follow the assignment of m_extensions, since the index holds positions in that
    // array.
    indexExtensions();

    m_fileReplies = company.value(str("replies")).toObject();
    // Overrides set at run time do not survive a new set of data; those in the file are replaced
    // by the new file's.
    m_runtimeReplies = QJsonObject();
}

void Company::indexExtensions()
{
    m_extensionIndex.clear();
    m_extensionIndex.reserve(m_extensions.size());
    // ToText() makes 101 and "101" the same key, so the file may write extensions either way.
    for (int i = 0; i < m_extensions.size(); ++i)
        m_extensionIndex.insert(ToText(m_extensions.at(i).toObject().value(str("extension"))), i);
}

QJsonObject *Company::FindAccount(const QString &email)
{
    // Addresses are compared without regard to case. The pointer leads into m_accounts, so it must
    // not be kept across SetData(), which empties the list.
    for (QJsonObject &account : m_accounts) {
        if (account.value(str("email")).toString().compare(email, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

void Company::SetAccountFields(const QString &email, const QJsonObject &fields)
{
    m_replyLines.clear();
    QJsonObject *account = FindAccount(email);
    if (!account) {
        // An unknown address creates an account, so this method cannot fail. The pointer is then
        // taken from the stored entry, so the fields go into the list and not into a copy.
        m_accounts.push_back(QJsonObject{{str("email"), email}});
        account = &m_accounts.back();
    }
    // Fields are added or replaced and the others stay. Unlike in Merge(), a null is stored as
    // null and does not remove the key.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        account->insert(it.key(), it.value());
}

QJsonObject Company::Reply(const QString &action, const QJsonObject &request) const
{
    return Reply(action, request, builtInResult(action, request));
}

// This form takes a result the caller has worked out itself and still applies the overrides to it.
QJsonObject Company::Reply(const QString &action, const QJsonObject &request, const QJsonObject &result) const
{
    QJsonObject reply{{str("type"), str("response")}, {str("action"), action}, {str("success"), 1}};
    // The request's id is echoed with its JSON type unchanged, and left out when the request had
    // none.
    if (request.contains(str("actionid")))
        reply.insert(str("actionid"), request.value(str("actionid")));
    Merge(&reply, result);
    // The overrides come last and can change any field, the basic ones too: {"success": 0} turns a
    // good reply into a refusal.
    ApplyReplyOverrides(action, &reply);
    return reply;
}

QByteArray Company::ReplyLine(const QString &action, const QJsonObject &request) const
{
    constexpr int kKeptFrom = 64 * 1024;
    constexpr int kKept = 16;
    // The whole request is part of the key because the reply depends on it: "actionid" is echoed,
    // and "cmd_ext_hint" reads "ext".
    const QString key = action + QLatin1Char('\n') + QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    const auto kept = m_replyLines.constFind(key);
    if (kept != m_replyLines.constEnd())
        return *kept;
    const QByteArray line = PbxConnection::Line(Reply(action, request));
    // Only lines of 65536 bytes or more are worth keeping, and at most 16 of them. Nothing is
    // pushed out when the store is full; further lines are built each time until a change of data
    // empties it.
    if (line.size() >= kKeptFrom && m_replyLines.size() < kKept)
        m_replyLines.insert(key, line);
    return line;
}

void Company::ApplyReplyOverrides(const QString &action, QJsonObject *reply) const
{
    // The file's override goes first so that the run-time one wins where both set a key.
    Merge(reply, m_fileReplies.value(action).toObject());
    Merge(reply, m_runtimeReplies.value(action).toObject());
}

void Company::SetReplyOverride(const QString &action, const QJsonObject &reply)
{
    m_replyLines.clear();
    // An empty object takes the run-time override away, and the one from the file, if there is
    // one, shows again. A new override replaces the earlier one as a whole; the two are not
    // merged.
    if (reply.isEmpty())
        m_runtimeReplies.remove(action);
    else
        m_runtimeReplies.insert(action, reply);
}

bool Company::SetDnd(const QString &extension, bool on)
{
    m_replyLines.clear();
    const auto it = m_extensionIndex.constFind(extension);
    if (it == m_extensionIndex.constEnd())
        return false;
    // toObject() gives a copy, so the changed entry has to be put back into the array. It returns
    // to the same position with the same number, which keeps the index valid.
    QJsonObject entry = m_extensions.at(*it).toObject();
    entry.insert(str("dnd"), on ? 1 : 0);
    m_extensions.replace(*it, entry);
    return true;
}

QJsonArray Company::MobilePhones(const QString &extension) const
{
    const auto it = m_extensionIndex.constFind(extension);
    // An unknown extension and one without phones both give an empty list; the caller cannot tell
    // them apart here.
    if (it == m_extensionIndex.constEnd())
        return QJsonArray();
    return m_extensions.at(*it).toObject().value(str("mobile_phones")).toArray();
}

bool Company::SetMobilePhones(const QString &extension, const QJsonArray &phones)
{
    m_replyLines.clear();
    const auto it = m_extensionIndex.constFind(extension);
    if (it == m_extensionIndex.constEnd())
        return false;
    QJsonObject entry = m_extensions.at(*it).toObject();
    // The given list replaces the old one as a whole, so a caller adding one phone has to pass the
    // others too.
    entry.insert(str("mobile_phones"), phones);
    m_extensions.replace(*it, entry);
    return true;
}

const QJsonObject *Company::FindLegacyAccount(const QString &extension, const QString &password) const
{
    for (const QJsonObject &account : m_accounts) {
        const QString legacy = account.value(str("legacy_password")).toString();
        // The test for an empty password keeps accounts without "legacy_password" from matching a
        // login with an empty one. The extension is compared as text, so the file may hold it as a
        // number.
        if (!legacy.isEmpty() && legacy == password && ToText(account.value(str("extension"))) == extension)
            return &account;
    }
    return nullptr;
}

QString Company::ExtensionName(const QString &number) const
{
    const auto it = m_extensionIndex.constFind(number);
    // An unknown number gives an empty name, the same as an extension without one.
    if (it == m_extensionIndex.constEnd())
        return QString();
    return m_extensions.at(*it).toObject().value(str("name")).toString();
}

QList<Company::ParkingLot> Company::ParkingLots() const
{
    // These values match the standard feature codes. They are needed here because m_config holds
    // only what the company file gives, without the standard fields that the "cmd_quarnex_config"
    // reply adds.
    ParkingLot fallback{str("Default"), str("700"), 701, 720};
    for (const QJsonValue &value : m_config.value(str("fields")).toArray()) {
        const QJsonObject field = value.toObject();
        const QString name = field.value(str("name")).toString();
        // The field's value may be text or a number. Text that is not a number makes start or end
        // 0.
        const QString text = ToText(field.value(str("value")));
        if (name == str("cmd_cpark"))
            fallback.ext = text;
        else if (name == str("cmd_cpark_start"))
            fallback.start = text.toInt();
        else if (name == str("cmd_cpark_end"))
            fallback.end = text.toInt();
    }
    // The default lot comes first and is there even without any configuration, so the list is
    // never empty. With "cmd_cpark_end" set to "710" and nothing else, it is 700 with slots from
    // 701 to 710.
    QList<ParkingLot> lots{fallback};
    for (const QJsonValue &value : m_config.value(str("parking_lots")).toArray()) {
        const QJsonObject lot = value.toObject();
        lots.append({ToText(lot.value(str("name"))), ToText(lot.value(str("ext"))), ToInt(lot.value(str("start"))),
                     ToInt(lot.value(str("end")))});
    }
    return lots;
}

QJsonObject Company::builtInResult(const QString &action, const QJsonObject &request) const
{
    // The directory's lists are implicitly shared: building a reply copies no
    // entries; the one serialisation of the reply line is the only pass over them.
    if (action == str("extensions"))
        return {{str("extensions"), m_extensions}};
    if (action == str("cmd_hints"))
        return {{str("hints"), m_hints}};
    if (action == str("cmd_departments"))
        return {{str("departments"), m_departments}};
    if (action == str("cmd_meetme_list"))
        return {{str("conferences"), m_conferences}};
    if (action == str("cmd_ivrs"))
        return {{str("ivrs"), m_ivrs}};
    if (action == str("dids"))
        return {{str("dids"), m_dids}};
    // The defaults are filled in for each reply, while m_queues stays as the file wrote it.
    if (action == str("queues"))
        return {{str("queues"), WithDefaults(m_queues, QueueDefaults())}};
    if (action == str("agents"))
        return {{str("midnight"), LocalMidnight()}, {str("agents"), WithDefaults(m_agents, AgentDefaults())}};
    if (action == str("agent_pause_reason_codes")) {
        QJsonArray codes;
        // The file lists plain reasons and the reply wants objects: "Lunch" becomes {"name":
        // "Lunch"}.
        for (const QJsonValue &reason : qAsConst(m_pauseReasons))
            codes.append(QJsonObject{{str("name"), ToText(reason)}});
        return {{str("reason_codes"), codes}};
    }
    // These counts are fixed and not taken from the company's voicemail section. An override can
    // supply others.
    if (action == str("cmd_vm_count"))
        return {{str("new"), 0}, {str("old"), 0}};
    if (action == str("qnproxy_clients_list"))
        return {{str("clients"), m_clients}};
    if (action == str("cmd_company_name"))
        return {{str("company_name"), m_companyName}};
    if (action == str("cmd_fax_callerids"))
        return {{str("callerids"), QJsonObject()}};
    if (action == str("cmd_sys_features"))
        return {{str("features"), QJsonArray()}};
    if (action == str("cmd_get_sms_permissions"))
        return {{str("permissions"), 0}, {str("sms_number"), QString()}};
    if (action == str("cmd_get_enhanced_services"))
        return {{str("enabled"), QJsonArray{str("callerid"), str("dnd")}}};
    if (action == str("cmd_crm_config")) {
        // No CRM service; the call-log switches as a PBX without CRM sends them.
        const QJsonObject config{{str("apiurl"), QString()},        {str("crm"), QString()},
                                 {str("crm_name"), QString()},      {str("loginbound"), str("yes")},
                                 {str("logoutbound"), str("yes")},  {str("loganswered"), str("yes")},
                                 {str("logunanswered"), str("yes")}, {str("upload"), str("no")},
                                 {str("automatic_call_log"), str("no")}};
        return {{str("config"), config}};
    }
    if (action == str("cmd_quarnex_config")) {
        const QJsonObject sipConfig{{str("server"), str("127.0.0.1")},
                                    {str("udp_port"), 5060},
                                    {str("tcp_port"), 5060},
                                    {str("tls_port"), 5061},
                                    {str("external"), 0}};
        QJsonObject config{{str("sip_config"), sipConfig}, {str("fields"), StandardFields()},
                           {str("parking_lots"), QJsonArray()}};
        // The company's settings replace whole top-level keys. A "fields" list in the file takes
        // the place of all the standard fields, so it has to name every one it wants to keep, and
        // a null removes the key.
        Merge(&config, m_config);
        return config;
    }
    if (action == str("cmd_get_callerid_numbers"))
        return {{str("numbers"), m_callerIdNumbers}};
    if (action == str("cmd_get_sms"))
        return {{str("events"), QJsonArray()}};
    if (action == str("cmd_vm_list"))
        return {{str("urgent"), QJsonArray()}, {str("new"), QJsonArray()}, {str("old"), QJsonArray()}};
    if (action == str("cmd_get_fax_list") || action == str("cmd_get_outbound_fax_list"))
        return {{str("faxes"), QJsonArray()}};
    if (action == str("cmd_stats"))
        return {{str("stats"), QJsonObject()}};
    if (action == str("cmd_ext_hint")) {
        // The extension is turned into text because the hints are keyed by text; it is sent back
        // in that form. An extension without a hint gets 0.
        const QString extension = ToText(request.value(str("ext")));
        return {{str("ext"), extension}, {str("hint"), ToInt(m_hints.value(extension), 0)}};
    }
    // An action not known here is no error. Reply() still answers with "success" 1, plus whatever
    // an override adds.
    return {};
}

void Company::Merge(QJsonObject *into, const QJsonObject &from)
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        // Null is the way to take a key out: {"a": 1, "b": 2} merged with {"b": null, "c": 3}
        // gives {"a": 1, "c": 3}. Nested objects are replaced whole, not merged.
        if (it.value().isNull())
            into->remove(it.key());
        else
            into->insert(it.key(), it.value());
    }
}

bool Company::IsTrue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    // Text counts as true only as "1" or "true" in any case. "yes" and "2" are false, although the
    // number 2 is true.
    if (value.isString())
        return value.toString() == str("1") || value.toString().compare(str("true"), Qt::CaseInsensitive) == 0;
    return false;
}

int Company::ToInt(const QJsonValue &value, int defaultValue)
{
    // QJsonValue::toInt() does not round: 3.0 gives 3, while 3.5 gives the default.
    if (value.isDouble())
        return value.toInt(defaultValue);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isString()) {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        // Spaces around the digits are allowed, so " 42 " gives 42. Text that is empty, not a
        // whole number or too large for an int gives the default.
        return ok ? number : defaultValue;
    }
    return defaultValue;
}

QString Company::ToText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Fifteen digits keep long phone numbers whole; with Qt's default of six, 1234567 would come
    // out as 1.23457e+06. Whole numbers of sixteen digits or more still turn into exponent form,
    // so the file should write those as text.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? str("1") : str("0");
    // Null, a missing value, arrays and objects all give empty text, so callers test for emptiness
    // and not for the type.
    return QString();
}
