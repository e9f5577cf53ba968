#pragma once

// Qt
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// std
#include <vector>

/// The simulated PBX's data: the accounts that may log in, the directory
/// (extensions, departments, hints, rooms, IVRs, DIDs, queues) and the
/// replies of the configuration sub-requests.
///
/// Company file (JSON object):
///   "company_name", "quarnex_version", "qnproxy_commit", "protocol_version";
///   "accounts": [{"email", "password", "extension", "name", "roles", "secret",
///                 "pin", "tenant", "pbx_host", "update_required",
///                 "password_change_required", "logged_in_elsewhere",
///                 "takeover_needs_force", "protocol_version",
///                 "legacy_password" (the extension's password of the previous
///                 client version, for "cmd_migration_credentials"),
///                 "sms_number" (the account's SMS number: SMS is granted to
///                 the accounts that have one; smsservice.h)}];
///   "directory": {"extensions", "departments", "hints", "conferences", "ivrs",
///                 "dids", "queues", "agents", "pause_reasons", "callerid_numbers",
///                 "config", "clients"};
///     queue and agent records get the keys a PBX always sends when they lack
///     them; "pause_reasons" is a list of names ("reason_codes" of the
///     "agent_pause_reason_codes" reply); "callerid_numbers" the account's
///     outgoing caller IDs, each {number: label};
///     "config" is the system configuration ("sip_config", "fields",
///     "parking_lots"; without it the PBX's standard codes are served and no
///     chat domain, "jabberid", which a company's "fields" may add); "clients" are
///     the other clients of the account ("qnproxy_clients_list");
///   "replies": {action: {reply keys}}, merged over the built-in replies.
class Company final
{
public:
    /// Reads a company file; false with a reason on failure.
    bool Load(const QString &path, QString *error);
    /// Takes the company from a parsed company object (replaces everything).
    void SetData(const QJsonObject &company);

    /// The account with this e-mail (compared without regard to case), or null.
    /// The pointer stays valid until the next SetAccountFields or SetData.
    QJsonObject *FindAccount(const QString &email);
    /// Merges fields into an account (a null value is stored as null); an
    /// unknown e-mail creates the account.
    void SetAccountFields(const QString &email, const QJsonObject &fields);

    /// The reply to a request: "type" "response", "action", the request's
    /// "actionid" when it has one, "success" 1, then the built-in result keys
    /// of the action, the company file's reply and the run-time reply merged
    /// in that order (a null value removes a key).
    QJsonObject Reply(const QString &action, const QJsonObject &request) const;
    /// The same with result keys built elsewhere (the live calls, the caller-ID
    /// block state) in place of the company's built-in ones.
    QJsonObject Reply(const QString &action, const QJsonObject &request, const QJsonObject &result) const;
    /// The same reply as one serialised line ("\n" included). A large reply
    /// (the directory of a big company, sent at every login) is serialised
    /// once and kept until the company changes.
    QByteArray ReplyLine(const QString &action, const QJsonObject &request) const;
    /// Merges only the company file's and the run-time reply of the action
    /// into a reply that was built elsewhere (the login reply).
    void ApplyReplyOverrides(const QString &action, QJsonObject *reply) const;
    /// Replaces the run-time reply keys of an action; an empty object drops them.
    void SetReplyOverride(const QString &action, const QJsonObject &reply);

    /// Sets the phone DND flag of a directory extension; false when unknown.
    bool SetDnd(const QString &extension, bool on);
    /// The mobile numbers ("mobile_phones", entries {number: label}) of a
    /// directory extension; empty when unknown.
    QJsonArray MobilePhones(const QString &extension) const;
    /// Replaces them; false when the extension is unknown.
    bool SetMobilePhones(const QString &extension, const QJsonArray &phones);
    /// The account that logged in with this extension and password in the
    /// previous client version ("extension", "legacy_password"), or null.
    const QJsonObject *FindLegacyAccount(const QString &extension, const QString &password) const;

    /// Whether a number is a directory extension, and its name (empty when not).
    bool IsExtension(const QString &number) const { return m_extensionIndex.contains(number); }
    /// Every directory extension (in no particular order).
    QStringList Extensions() const { return m_extensionIndex.keys(); }
    /// The extension's state as the company file gives it ("hints"; 0 idle when absent).
    int Hint(const QString &extension) const { return ToInt(m_hints.value(extension), 0); }
    QString ExtensionName(const QString &number) const;
    /// The configured conference rooms ("number", "name").
    QJsonArray Rooms() const { return m_conferences; }
    /// One parking lot: name, parking extension and its slots.
    struct ParkingLot
    {
        QString name;
        QString ext;
        int start = 0;
        int end = 0;
    };
    /// The default lot (from the "cmd_cpark" codes of the configuration, else
    /// 700 with slots 701 to 720), then the configured "parking_lots".
    QList<ParkingLot> ParkingLots() const;

    QString companyName() const { return m_companyName; }
    QString quarnexVersion() const { return m_quarnexVersion; }
    QString qnproxyCommit() const { return m_qnproxyCommit; }
    /// The protocol version the login reports unless the account has its own.
    QJsonValue protocolVersion() const { return m_protocolVersion; }
    int extensionCount() const { return m_extensions.size(); }
    int accountCount() const { return static_cast<int>(m_accounts.size()); }
    /// The login accounts as the company file gives them (changed by SetAccountFields).
    const std::vector<QJsonObject> &Accounts() const { return m_accounts; }
    /// A top-level key of the company file as given ("voicemail", "faxes").
    QJsonValue Section(const QString &key) const { return m_sections.value(key); }

    /// Merges from into into: a null value removes the key, others replace it.
    static void Merge(QJsonObject *into, const QJsonObject &from);
    /// Reads a JSON value as a flag: true, a non-zero number or "1"/"true".
    static bool IsTrue(const QJsonValue &value);
    /// Reads a JSON value as an integer: numbers, numeric texts and flags.
    static int ToInt(const QJsonValue &value, int defaultValue = 0);
    /// Reads a JSON value as text: texts as they are, numbers in decimal.
    static QString ToText(const QJsonValue &value);

private:
    void indexExtensions();
    QJsonObject builtInResult(const QString &action, const QJsonObject &request) const;

    QString m_companyName;
    QString m_quarnexVersion;
    QString m_qnproxyCommit;
    QJsonValue m_protocolVersion;
    std::vector<QJsonObject> m_accounts;
    QJsonArray m_extensions;
    QHash<QString, int> m_extensionIndex;
    QJsonArray m_departments;
    QJsonObject m_hints;
    QJsonArray m_conferences;
    QJsonArray m_ivrs;
    QJsonArray m_dids;
    QJsonArray m_queues;
    QJsonArray m_agents;
    QJsonArray m_pauseReasons;
    QJsonArray m_callerIdNumbers;
    QJsonObject m_config;
    QJsonArray m_clients;
    QJsonObject m_fileReplies;
    QJsonObject m_runtimeReplies;
    /// The company file's voicemail boxes and faxes.
    QJsonObject m_sections;
    /// Serialised large replies by action and request; emptied by every change.
    mutable QHash<QString, QByteArray> m_replyLines;
};
