/*
 * Simulates fax traffic: it serves stored fax lists and documents and plays out the sending of new
 * faxes in timed steps. An accepted send request becomes an entry in m_sendings, and step then
 * moves it through dialling, pages and the end, reporting each stage to the connection that sent
 * it. Steps, cancel requests and control commands all end a fax through finish, which adds it to
 * the sent list; the done flag keeps that from happening twice. The lists are read from the
 * company on first use and afterwards live only in this object.
 */
#include "tools/pbxsim/fax.h"

#include "tools/pbxsim/company.h"
#include "tools/pbxsim/refusal.h"
#include "tools/pbxsim/pbxconnection.h"

// Qt
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

namespace {

QString str(const char *text)
{
    return QString::fromLatin1(text);
}

// The delay before each step of a fax. One of two pages takes four steps (dialling, page 1, page
// 2, the end), so it ends after about 160 ms.
constexpr int kStepMs = 40;

// Keeps the order of the list and includes records dated exactly at the limit. A date that is not
// a number counts as 0, so such a record appears only when the limit is 0 or less. The document is
// left out and has to be fetched by uid.
QJsonArray since(const QJsonArray &faxes, qint64 from)
{
    QJsonArray result;
    for (const QJsonValue &value : faxes) {
        QJsonObject record = value.toObject();
        if (Company::ToText(record.value(str("date"))).toLongLong() < from)
            continue;
        record.remove(str("file"));
        result.append(record);
    }
    return result;
}

} // namespace

Fax::Fax(Company *company, QObject *parent)
    : QObject(parent)
    , m_company(company)
{
}

// Cancel requests are not listed because they come in through HandleCancel, which can decline an
// id that is not a fax.
bool Fax::Handles(const QString &action)
{
    static const QSet<QString> actions{str("cmd_get_fax_list"), str("cmd_get_outbound_fax_list"),
                                       str("cmd_get_fax_file"), str("cmd_send_fax")};
    return actions.contains(action);
}

// Builds the file by hand: five numbered objects, a table of their byte offsets and a trailer.
// Readers find objects through those offsets, so they are measured while the bytes are appended,
// and nothing may be inserted before them later.
QByteArray Fax::MakePdf(const QString &text)
{
    QString safe = text;
    // A parenthesis or backslash would end or escape the PDF string, so all but a few plain
    // characters become "?". What is left is ASCII, which makes the Latin-1 conversion below
    // lossless.
    safe.replace(QRegularExpression(str("[^A-Za-z0-9 .,:_-]")), str("?"));
    const QByteArray stream = "BT /F1 24 Tf 72 720 Td (" + safe.toLatin1() + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended. The header line is 9 bytes long, so
        // object 1 gets offset 9, written in the table as "0000000009".
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    // The table counts entry 0, the head of the free list, so five objects give 6 here and in
    // /Size. Each entry must be exactly 20 bytes, which is why there is a space before the
    // newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

int Fax::CountPages(const QByteArray &document, const QString &format)
{
    // The whole document: a binary one holds zero bytes.
    const QString text = QString::fromLatin1(document.constData(), document.size());
    // The lookahead keeps the page tree node "/Type /Pages" from counting as a page, so a document
    // from MakePdf gives 1. Any format other than "ps" is searched as PDF.
    const QRegularExpression pattern(format == str("ps") ? str("^%%Page:") : str("/Type\\s*/Page(?![A-Za-z])"),
                                     QRegularExpression::MultilineOption);
    int pages = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++pages;
    // Page objects inside compressed streams do not match the pattern, so a PDF without a visible
    // one counts as a single page.
    return qMax(1, pages);
}

// Must run before anything is appended to either list: a first load afterwards would replace the
// arrays and lose the new records.
void Fax::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QJsonObject faxes = m_company->Section(str("faxes")).toObject();
    m_inbound = faxes.value(str("inbound")).toArray();
    m_outbound = faxes.value(str("outbound")).toArray();
}

// The set holds bare pointers, and a later connection could get the same address, so a stale entry
// would let it send faxes. Faxes under way are not stopped; they hold a QPointer that turns null.
void Fax::Forget(PbxConnection *connection)
{
    m_restricted.remove(connection);
}

void Fax::NoteLogin(PbxConnection *connection, const QJsonObject &authRequest)
{
    if (Company::ToInt(authRequest.value(str("restricted_mode"))) == 1)
        m_restricted.insert(connection);
    else
        m_restricted.remove(connection);
}

QJsonObject Fax::refusal(const QString &action, const QJsonObject &request, int code, const QString &text) const
{
    return Refusal(*m_company, action, request, code, text);
}

QJsonObject Fax::Handle(PbxConnection *connection, const QString &action, const QJsonObject &request)
{
    load();
    const qint64 from = Company::ToText(request.value(str("from_timestamp"))).toLongLong();
    if (action == str("cmd_get_fax_list"))
        return m_company->Reply(action, request, {{str("faxes"), since(m_inbound, from)}});
    if (action == str("cmd_get_outbound_fax_list"))
        return m_company->Reply(action, request, {{str("faxes"), since(m_outbound, from)}});
    if (action == str("cmd_get_fax_file")) {
        const QString uid = Company::ToText(request.value(str("uid")));
        // Received faxes are searched first, so a uid found in both lists yields the received one.
        for (const QJsonArray *list : {&m_inbound, &m_outbound}) {
            for (const QJsonValue &value : *list) {
                const QJsonObject record = value.toObject();
                if (Company::ToText(record.value(str("uid"))) != uid)
                    continue;
                // A record without a document gets a generated page; uid "7" gives one that reads
                // "Fax 7".
                const QString file = record.contains(str("file"))
                                         ? record.value(str("file")).toString()
                                         : QString::fromLatin1(MakePdf(str("Fax ") + uid).toBase64());
                return m_company->Reply(action, request, {{str("file_content"), file}});
            }
        }
        return refusal(action, request, 164, str("Fax not found."));
    }

    // cmd_send_fax
    if (!m_restricted.contains(connection))
        return refusal(action, request, 160, str("Faxes are sent over a fax connection."));
    const QString format = request.value(str("file_format")).toString();
    if (format != str("pdf") && format != str("ps"))
        return refusal(action, request, 163, str("Unsupported file format."));
    const QByteArray document = QByteArray::fromBase64(request.value(str("data")).toString().toLatin1());
    if (document.isEmpty() || (format == str("pdf") && !document.startsWith("%PDF")))
        return refusal(action, request, 161, str("Invalid document."));
    const QString number = request.value(str("number")).toString().trimmed();
    if (number.isEmpty())
        return refusal(action, request, 162, str("No fax number given."));

    const QJsonObject params = request.value(str("params")).toObject();
    Sending sending;
    sending.id = QStringLiteral("fax-%1").arg(m_nextFax++);
    sending.connection = connection;
    // The cover page counts as a page of its own: a three-page document with one has a total of 4
    // and sends four page events.
    sending.pages = CountPages(document, format) + (Company::ToInt(params.value(str("cover_page"))) == 1 ? 1 : 0);
    // -1 means no planned failure, since 0 is a valid setting that fails the fax after dialling,
    // before its first page.
    sending.failAtPage = m_next.contains(str("fail_at_page")) ? Company::ToInt(m_next.value(str("fail_at_page"))) : -1;
    sending.failText = m_next.value(str("state_text")).toString(str("Fax failed"));
    sending.hold = Company::IsTrue(m_next.value(str("hold")));
    m_next = QJsonObject();
    // The record joins the sent list only in finish. It keeps the document as it came, so the fax
    // can then be fetched under its id.
    sending.record = {{str("uid"), sending.id},
                      {str("date"), QDateTime::currentSecsSinceEpoch()},
                      {str("ext"), number},
                      {str("pages_sent"), 0},
                      {str("pages_total"), sending.pages},
                      {str("status"), str("Sending")},
                      {str("file"), request.value(str("data")).toString()}};
    const QString id = sending.id;
    qInfo().noquote() << QStringLiteral("fax %1 to %2: %3 page(s)").arg(id, number).arg(sending.pages);
    m_sendings.insert(id, sending);
    // The reply goes out first; the progress follows from the event loop.
    QTimer::singleShot(kStepMs, this, [this, id]() { step(id); });
    return m_company->Reply(action, request, {{str("total_pages"), sending.pages}});
}

void Fax::emitStatus(Sending &sending, int state, const QString &text)
{
    // Without an open connection the event is dropped, but the fax itself goes on to its end. The
    // check comes before an event id is drawn, so a dropped event leaves no gap in the numbering.
    if (!sending.connection || !sending.connection->isOpen())
        return;
    QJsonObject event{{str("type"), str("event")},
                      {str("event"), str("event_async_req_status")},
                      {str("async_req_type"), 2},
                      {str("id"), sending.id},
                      {str("state"), state},
                      {str("state_text"), text},
                      {str("sent_pages"), sending.sent}};
    if (m_nextEventId)
        event.insert(str("event_id"), m_nextEventId());
    sending.connection->SendObject(event);
}

// Callers check done first, as each call adds a record to the sent list. The entry stays in
// m_sendings, so a timer that is still pending finds it done and stops, and the id remains known
// to later cancels.
void Fax::finish(Sending &sending, int state, const QString &text)
{
    sending.done = true;
    emitStatus(sending, state, text);
    sending.record.insert(str("pages_sent"), sending.sent);
    sending.record.insert(str("status"), state == 4 ? str("Sent") : text);
    load();
    m_outbound.append(sending.record);
}

// Each call makes one move and, unless the fax has ended or is held, sets the timer for the next.
// The timer carries the id rather than a reference, because adding another fax can move the
// entries of the hash.
void Fax::step(const QString &id)
{
    auto it = m_sendings.find(id);
    if (it == m_sendings.end() || it->done)
        return;
    Sending &sending = *it;
    if (!sending.dialled) {
        sending.dialled = true;
        emitStatus(sending, 1, str("Dialing..."));
        if (sending.hold)
            return; // ends with "fax_finish" or a cancel
    } else if (sending.failAtPage >= 0 && sending.sent >= sending.failAtPage) {
        // Checked before the next page is sent: with a limit of 2 on three pages, pages 1 and 2
        // are reported and then the failure. A limit equal to the page count fails after the last
        // page; a higher one is never reached.
        finish(sending, 5, sending.failText);
        return;
    } else if (sending.sent < sending.pages) {
        ++sending.sent;
        emitStatus(sending, 3, QStringLiteral("Sending page %1 of %2").arg(sending.sent).arg(sending.pages));
    } else {
        finish(sending, 4, str("Fax sent successfully"));
        return;
    }
    QTimer::singleShot(kStepMs, this, [this, id]() { step(id); });
}

bool Fax::HandleCancel(const QJsonObject &request, QJsonObject *reply)
{
    const QString id = Company::ToText(request.value(str("id")));
    auto it = m_sendings.find(id);
    if (it == m_sendings.end())
        return false;
    // Cancelling a fax that has already ended succeeds too, but changes nothing and sends no
    // event.
    if (!it->done)
        finish(*it, 5, str("Canceled"));
    *reply = m_company->Reply(str("cancel_async_req"), request, QJsonObject());
    return true;
}

bool Fax::HandleControl(const QString &name, const QJsonObject &command, QJsonObject *answer, QString *error)
{
    if (name == str("fax_next")) {
        // Replaces any earlier settings as a whole; keys are not merged, so those left out return
        // to their defaults.
        m_next = command;
        m_next.remove(str("cmd"));
        return true;
    }
    if (name == str("fax_finish")) {
        auto it = m_sendings.find(Company::ToText(command.value(str("id"))));
        if (it == m_sendings.end() || it->done) {
            *error = str("fax_finish: no running fax of that id");
            return true;
        }
        const int state = Company::ToInt(command.value(str("state")), 4);
        // Success implies that all pages went through, so the final event and the record show the
        // full count. With another state the count stays where it was, which is 0 for a held fax.
        if (state == 4)
            it->sent = it->pages;
        finish(*it, state, command.value(str("state_text")).toString(state == 4 ? str("Fax sent successfully") : str("Fax failed")));
        return true;
    }
    if (name == str("fax_add")) {
        load();
        if (command.value(str("inbound")).isObject())
            m_inbound.append(command.value(str("inbound")));
        if (command.value(str("outbound")).isObject())
            m_outbound.append(command.value(str("outbound")));
        return true;
    }
    if (name == str("faxes")) {
        load();
        QJsonObject running;
        // Ended faxes are listed as well, with false, so a test can tell a finished id from an
        // unknown one.
        for (const Sending &sending : qAsConst(m_sendings))
            running.insert(sending.id, !sending.done);
        answer->insert(str("inbound"), since(m_inbound, 0));
        answer->insert(str("outbound"), since(m_outbound, 0));
        answer->insert(str("running"), running);
        return true;
    }
    return false;
}
