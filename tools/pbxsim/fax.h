#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

// std
#include <functional>

class Company;
class PbxConnection;

/// The PBX's fax service: the received and sent faxes with their documents,
/// and the sending of a fax over a restricted session.
///
/// Company file key "faxes": {"inbound": [{"uid", "date", "ext", "callerid",
/// "file"}], "outbound": [{"uid", "date", "ext", "pages_sent", "pages_total",
/// "status", "file"}]}; "file" is the document in Base64 (without it a
/// one-page PDF naming the uid is served).
///
/// Requests:
///   "cmd_get_fax_list" / "cmd_get_outbound_fax_list" {"from_timestamp"} ->
///     "faxes": the records dated at or after it (without "file");
///   "cmd_get_fax_file" {"uid"} -> "file_content" (Base64), or "success" 0
///     with 164 "Fax not found.";
///   "cmd_send_fax" {"data", "number", "file_format", "callerid", "params"}:
///     only on a session that logged in with "restricted_mode" 1 (else 160
///     "Faxes are sent over a fax connection."); refused with 161 "Invalid
///     document." (no data, or a PDF that does not start with "%PDF"), 162
///     "No fax number given." or 163 "Unsupported file format.". Accepted:
///     "total_pages" (the document's pages plus the cover page), then
///     "event_async_req_status" events ("async_req_type" 2, "id", "state",
///     "state_text", "sent_pages") on that session only: state 1 while
///     dialling, 3 per page, then 4 sent or 5 failed. The fax joins the sent list.
///   "cancel_async_req" {"id"} of a running fax (any session of the account):
///     the fax ends with state 5 "Canceled".
class Fax final : public QObject
{
    Q_OBJECT

public:
    Fax(Company *company, QObject *parent = nullptr);

    /// The event id the next event carries (the server's counter).
    void SetEventIds(std::function<qint64()> next) { m_nextEventId = std::move(next); }
    /// Notes a successful login: a restricted session may send faxes.
    void NoteLogin(PbxConnection *connection, const QJsonObject &authRequest);

    /// The connection is gone.
    void Forget(PbxConnection *connection);

    static bool Handles(const QString &action);
    QJsonObject Handle(PbxConnection *connection, const QString &action, const QJsonObject &request);
    /// A cancel request for a running fax; false when the id is not one.
    bool HandleCancel(const QJsonObject &request, QJsonObject *reply);

    /// Control commands: "fax_next" {"fail_at_page", "state_text", "hold"}
    /// (how the next fax goes: fail after that many pages with the text, or
    /// stay in progress until "fax_finish"), "fax_finish" {"id", "state",
    /// "state_text"} (ends a held fax), "fax_add" {"inbound"|"outbound": record}
    /// and "faxes" (both lists with every key, "file" left out). False when the
    /// name is none of them.
    bool HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error);

    /// A one-page PDF document showing the text.
    static QByteArray MakePdf(const QString &text);
    /// The pages of a PDF or PostScript document (at least 1).
    static int CountPages(const QByteArray &document, const QString &format);

private:
    struct Sending
    {
        QString id;
        QPointer<PbxConnection> connection;
        int pages = 0;
        int sent = 0;
        int failAtPage = -1;
        QString failText;
        bool hold = false;
        bool dialled = false;
        bool done = false;
        QJsonObject record;
    };

    void load();
    void step(const QString &id);
    void finish(Sending &sending, int state, const QString &text);
    void emitStatus(Sending &sending, int state, const QString &text);
    QJsonObject refusal(const QString &action, const QJsonObject &request, int code, const QString &text) const;

    Company *const m_company;
    bool m_loaded = false;
    QJsonArray m_inbound;
    QJsonArray m_outbound;
    QSet<PbxConnection *> m_restricted;
    QHash<QString, Sending> m_sendings;
    QJsonObject m_next;
    int m_nextFax = 1;
    std::function<qint64()> m_nextEventId;
};
