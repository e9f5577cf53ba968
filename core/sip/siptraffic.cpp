/*
 * Picks facts about calls, registrations and sent requests out of the transport's log records.
 * Note takes one record: a sent request leaves its Via branch, while received bytes are split into
 * messages whose headers noteMessage files, mostly under the Call-ID. The query methods answer
 * from these tables, which are bounded in size and guarded by m_mutex. Among the helpers, dialog
 * and nowMs expect the mutex held, while noteGrant, noteSentBranch and noteFinalAnswer take it
 * themselves.
 */
#include "core/sip/siptraffic.h"

#include "core/sip/sipdatagramgate.h"

// Qt
#include <QByteArray>
#include <QMutexLocker>
#include <QRegularExpression>

// std
#include <cstring>

namespace {

/// "channel [0x...]: received [412] new bytes from [udp://127.0.0.1:15060]:"
const QRegularExpression &RecordHead()
{
    // The host group is greedy, so the port is what follows the last colon before the closing
    // bracket: an IPv6 host such as [::1] stays whole, its brackets still on.
    static const QRegularExpression head(
        QStringLiteral("^channel ?\\[[^\\]]*\\]: received \\[\\d+\\] new bytes from \\[([a-zA-Z]+)://(.+):(\\d+)\\]:"));
    return head;
}

/// "channel [0x...]: message sent to [UDP://127.0.0.1:15060], size: [539] bytes" (the message follows).
const QRegularExpression &SentRecordHead()
{
    static const QRegularExpression head(QStringLiteral(
        "^channel ?\\[[^\\]]*\\]: message sent to \\[([a-zA-Z]+)://(.+):(\\d+)\\], size: \\[\\d+\\] bytes"));
    return head;
}

// The space beside the version matters in both tests: a Via value such as SIP/2.0/UDP is no start
// line.
bool IsStartLine(const QString &line)
{
    // "SIP/2.0 180 Ringing" or "INVITE sip:101@host SIP/2.0".
    return line.startsWith(QLatin1String("SIP/2.0 ")) || line.endsWith(QLatin1String(" SIP/2.0"));
}

/// The value of a header line when it has the name (long or compact form), else a null string.
QString HeaderValue(const QString &line, const char *name, const char *compact)
{
    // Only the first colon parts name from value, so "To: <sip:101@host>" gives "<sip:101@host>"
    // whole.
    const int colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    const QString found = line.left(colon).trimmed();
    if (found.compare(QLatin1String(name), Qt::CaseInsensitive) != 0 &&
        found.compare(QLatin1String(compact), Qt::CaseInsensitive) != 0)
        return QString();
    return line.mid(colon + 1).trimmed();
}

/// The display name of a name-addr ("Bob" <sip:...> or Bob <sip:...>), without quotes.
QString DisplayName(const QString &nameAddr)
{
    // With no angle bracket, or one right at the start, there is no name before the address.
    const int angle = nameAddr.indexOf(QLatin1Char('<'));
    if (angle <= 0)
        return QString();
    return nameAddr.left(angle).trimmed().remove(QLatin1Char('"')).trimmed().left(SipTraffic::kMaxNameLength);
}

} // namespace

SipTraffic &SipTraffic::instance()
{
    static SipTraffic traffic;
    return traffic;
}

namespace {

/// The record's text and its source; false when it is no record of received bytes.
bool ReadRecordHead(const char *record, QString *text, SipTraffic::Source *source, int *bodyStart)
{
    // The prefix test spares the regular expression for lines that cannot match.
    if (!record || std::strncmp(record, "channel", 7) != 0)
        return false;
    *text = QString::fromLatin1(record, int(qstrnlen(record, SipTraffic::kMaxRecordBytes)));
    const QRegularExpressionMatch head = RecordHead().match(*text);
    if (!head.hasMatch())
        return false;
    source->transport = head.captured(1).toLower();
    source->host = head.captured(2);
    if (source->host.startsWith(QLatin1Char('[')) && source->host.endsWith(QLatin1Char(']')))
        source->host = source->host.mid(1, source->host.size() - 2);
    source->port = head.captured(3).toInt();
    *bodyStart = head.capturedEnd();
    return source->IsValid();
}

} // namespace

// Works on the record alone and touches no shared table, so it takes no lock.
SipTraffic::Source SipTraffic::RegisterDestination(const char *record)
{
    // Cheap tests first: the transport writes a record of every message it sends.
    if (!record || std::strncmp(record, "channel", 7) != 0 || !std::strstr(record, "REGISTER"))
        return {};
    const QString text = QString::fromLatin1(record, int(qstrnlen(record, kMaxRecordBytes)));
    const QRegularExpressionMatch head = SentRecordHead().match(text);
    if (!head.hasMatch())
        return {};
    // The message follows its record's line: its first line is the request line.
    const QString message = text.mid(head.capturedEnd()).trimmed();
    // The word may also stand in an Allow or CSeq header of another message; only the request line
    // decides.
    if (!message.startsWith(QLatin1String("REGISTER ")))
        return {};
    Source destination;
    // Sent records write UDP where received ones write udp: lower case makes the two comparable.
    destination.transport = head.captured(1).toLower();
    destination.host = head.captured(2);
    if (destination.host.startsWith(QLatin1Char('[')) && destination.host.endsWith(QLatin1Char(']')))
        destination.host = destination.host.mid(1, destination.host.size() - 2);
    destination.port = head.captured(3).toInt();
    return destination.IsValid() ? destination : Source();
}

void SipTraffic::Note(const char *record)
{
    QString text;
    Source source;
    int bodyStart = 0;
    if (record && std::strncmp(record, "channel", 7) == 0 && std::strstr(record, "]: message sent to [")) {
        // A message the transport sent: a request's branch is ours.
        const QByteArray bytes(record, int(qstrnlen(record, kMaxRecordBytes)));
        // The record's own line ends here; without a line end there is no message to read.
        const int lineEnd = bytes.indexOf('\n');
        if (lineEnd < 0)
            return;
        const char *message = bytes.constData() + lineEnd + 1;
        const int size = bytes.size() - lineEnd - 1;
        // A response carries the branch of the far end's request, and an ACK is never answered, so
        // neither leaves a branch to expect answers on.
        if (size <= 0 || std::strncmp(message, "SIP/2.0 ", 8) == 0 || std::strncmp(message, "ACK ", 4) == 0)
            return;
        const QByteArray branch = SipDatagramGate::TopViaBranch(message, size);
        if (!branch.isEmpty())
            noteSentBranch(branch, std::strncmp(message, "INVITE ", 7) == 0);
        return;
    }
    if (!ReadRecordHead(record, &text, &source, &bodyStart))
        return;

    // The bytes may hold several messages (a stream transport reads what
    // came); each starts with its start line.
    const QStringList lines = text.mid(bodyStart).split(QRegularExpression(QStringLiteral("\r?\n")));
    QStringList message;
    for (const QString &line : lines) {
        // A new start line closes the message collected so far. Lines ahead of the first start
        // line belong to no message and are skipped.
        if (IsStartLine(line) && !message.isEmpty()) {
            noteMessage(source, message);
            message.clear();
        }
        if (!message.isEmpty() || IsStartLine(line))
            message.append(line);
    }
    // The last message has no start line after it to close it.
    if (!message.isEmpty())
        noteMessage(source, message);
}

// Collects the headers first, in whatever order they come, then acts by the CSeq method: a
// response's start line does not name its request, so CSeq is what tells a 200 to a REGISTER from
// a 200 to an INVITE.
void SipTraffic::noteMessage(const Source &source, const QStringList &lines)
{
    const QString &start = lines.first();
    QString callId;
    QString cseqMethod;
    bool toTag = false;
    QString toName;
    int grantedSeconds = 0;
    int contactSeconds = 0;
    QByteArray topBranch;
    for (const QString &line : lines.mid(1)) {
        if (line.isEmpty())
            break; // the body follows
        if (topBranch.isNull() && !HeaderValue(line, "Via", "v").isNull()) {
            // TopViaBranch reads a message, not a line, so the header gets a made-up status line
            // in front.
            const QByteArray head = "SIP/2.0 0\r\n" + line.toLatin1() + "\r\n";
            topBranch = SipDatagramGate::TopViaBranch(head.constData(), head.size());
            // Empty but not null marks a top Via that was seen without a branch; otherwise the
            // next Via, which belongs to another hop, would be taken for it.
            if (topBranch.isNull())
                topBranch = "";
            continue;
        }
        const QString id = HeaderValue(line, "Call-ID", "i");
        if (!id.isNull()) {
            callId = id;
            continue;
        }
        const QString cseq = HeaderValue(line, "CSeq", "CSeq");
        if (!cseq.isNull()) {
            // "314 INVITE" gives "INVITE".
            cseqMethod = cseq.section(QLatin1Char(' '), -1).trimmed().toUpper();
            continue;
        }
        const QString expires = HeaderValue(line, "Expires", "Expires");
        if (!expires.isNull()) {
            bool ok = false;
            const int seconds = expires.trimmed().toInt(&ok);
            // The shortest positive value is kept; zero and text that is no number are passed
            // over.
            if (ok && seconds > 0 && (grantedSeconds <= 0 || seconds < grantedSeconds))
                grantedSeconds = seconds;
            continue;
        }
        const QString contact = HeaderValue(line, "Contact", "m");
        if (!contact.isNull()) {
            static const QRegularExpression parameter(QStringLiteral(";\\s*expires\\s*=\\s*(\\d{1,9})"),
                                                      QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = parameter.match(contact);
            // At most nine digits are captured, which fit an int.
            const int seconds = match.hasMatch() ? match.captured(1).toInt() : 0;
            if (seconds > 0 && (contactSeconds <= 0 || seconds < contactSeconds))
                contactSeconds = seconds;
            continue;
        }
        const QString to = HeaderValue(line, "To", "t");
        if (!to.isNull()) {
            toTag = to.contains(QLatin1String(";tag="), Qt::CaseInsensitive);
            toName = DisplayName(to);
        }
    }
    // Needs only the branch, so it comes before the Call-ID test. "SIP/2.0 486 Busy Here" gives
    // 486 and sets an end to the INVITE's branch; a 180 leaves it open.
    if (cseqMethod == QLatin1String("INVITE") && !topBranch.isEmpty() && start.startsWith(QLatin1String("SIP/2.0 ")) &&
        start.section(QLatin1Char(' '), 1, 1).toInt() >= 200)
        noteFinalAnswer(topBranch);
    if (callId.isEmpty())
        return;
    if (cseqMethod == QLatin1String("INFO")) {
        const int code = start.startsWith(QLatin1String("SIP/2.0 ")) ? start.section(QLatin1Char(' '), 1, 1).toInt() : 0;
        // An INFO request has code 0 here and a provisional answer is below 200: neither is
        // counted.
        if (code >= 200 && code < 700) {
            QMutexLocker lock(&m_mutex);
            InfoAnswers &info = dialog(callId).info;
            ++info.count;
            info.lastStatus = code;
        }
        return;
    }
    if (cseqMethod == QLatin1String("REGISTER")) {
        const int code = start.startsWith(QLatin1String("SIP/2.0 ")) ? start.section(QLatin1Char(' '), 1, 1).toInt() : 0;
        // A Contact's own expiry comes before the message's.
        const int seconds = contactSeconds > 0 ? contactSeconds : grantedSeconds;
        // A 200 with ";expires=120" in its Contact and "Expires: 3600" is noted as 120 seconds.
        if (code >= 200 && code < 300 && seconds > 0)
            noteGrant(callId, seconds);
        return;
    }
    if (cseqMethod != QLatin1String("INVITE"))
        return;

    // Taken only now, as noteFinalAnswer and noteGrant above lock for themselves; it must be held
    // as long as a dialog's entry is in use.
    QMutexLocker lock(&m_mutex);
    if (start.startsWith(QLatin1String("SIP/2.0 "))) {
        const int code = start.section(QLatin1Char(' '), 1, 1).toInt();
        // A 100 is left out. Later answers replace earlier ones: after 180 and then 183, 183
        // stands.
        if (code > 100 && code < 200)
            dialog(callId).provisional = code;
        if (code > 100 && !toName.isEmpty())
            dialog(callId).answeredName = toName;
        return;
    }
    // The dialog's first INVITE carries no To tag; a re-INVITE does not change where the call came from.
    if (start.startsWith(QLatin1String("INVITE ")) && !toTag) {
        Dialog &entry = dialog(callId);
        if (!entry.inviteSource.IsValid())
            entry.inviteSource = source;
    }
}

// Finds the Call-ID's entry or makes one. The caller holds m_mutex and is done with the reference
// before the next call, which may drop entries.
SipTraffic::Dialog &SipTraffic::dialog(const QString &sipCallId)
{
    auto found = m_dialogs.find(sipCallId);
    if (found != m_dialogs.end())
        return found.value();
    // The entry made first goes first, however recently it was used. m_order holds each key of
    // m_dialogs once, so the two must change together.
    while (m_order.size() >= kMaxDialogs)
        m_dialogs.remove(m_order.takeFirst());
    m_order.append(sipCallId);
    return m_dialogs[sipCallId];
}

SipTraffic::Source SipTraffic::InviteSource(const QString &sipCallId) const
{
    QMutexLocker lock(&m_mutex);
    // An unknown Call-ID gives a default Source and leaves no entry behind; the queries below work
    // alike.
    return m_dialogs.value(sipCallId).inviteSource;
}

int SipTraffic::ProvisionalStatus(const QString &sipCallId) const
{
    QMutexLocker lock(&m_mutex);
    return m_dialogs.value(sipCallId).provisional;
}

QString SipTraffic::AnsweredName(const QString &sipCallId) const
{
    QMutexLocker lock(&m_mutex);
    return m_dialogs.value(sipCallId).answeredName;
}

SipTraffic::InfoAnswers SipTraffic::InfoAnswersOf(const QString &sipCallId) const
{
    QMutexLocker lock(&m_mutex);
    return m_dialogs.value(sipCallId).info;
}

void SipTraffic::noteGrant(const QString &sipCallId, int seconds)
{
    QMutexLocker lock(&m_mutex);
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    // Registrations that ran out go; a registration of the same Call-ID replaces its earlier grant.
    for (auto it = m_grants.begin(); it != m_grants.end();) {
        // Seconds are widened before the multiplication: a grant of 999999999 seconds would
        // overflow an int in milliseconds.
        if (now - it->atMs > qint64(it->seconds) * 1000)
            it = m_grants.erase(it);
        else
            ++it;
    }
    // When the table is full of live grants a new Call-ID is not noted, but a known one can still
    // be renewed.
    if (m_grants.size() >= kMaxDialogs && !m_grants.contains(sipCallId))
        return;
    m_grants.insert(sipCallId, {seconds, now});
}

// Gives 0 when no grant is live, which the caller must read as "not known". Grants of 3600 and 120
// seconds give 120 until that one runs out.
int SipTraffic::ShortestRegistration() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_clock.isValid())
        return 0;
    const qint64 now = m_clock.elapsed();
    int shortest = 0;
    for (const Grant &grant : m_grants) {
        // Expiry is tested again here, since noteGrant clears old entries only when a new grant
        // arrives.
        if (now - grant.atMs <= qint64(grant.seconds) * 1000 && (shortest == 0 || grant.seconds < shortest))
            shortest = grant.seconds;
    }
    return shortest;
}

// Starts the clock on first use, which changes m_clock: hence the caller holds m_mutex.
qint64 SipTraffic::nowMs()
{
    if (!m_clock.isValid())
        m_clock.start();
    return m_clock.elapsed();
}

// Notes the branch of a request that went out. An INVITE may ring for any time, so its branch
// stays open (untilMs of -1) until a final answer; other requests get kBranchLifeMs from their
// last sending.
void SipTraffic::noteSentBranch(const QByteArray &branch, bool invite)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = nowMs();
    auto found = m_branches.find(branch);
    if (found != m_branches.end()) {
        // Sent again (a retransmission, a CANCEL of the INVITE): an open INVITE stays open.
        found->sentMs = now;
        // A CANCEL carries its INVITE's branch and arrives here with invite false: giving an open
        // entry an end would turn away the INVITE's later answers.
        if (found->untilMs >= 0)
            found->untilMs = invite ? -1 : now + kBranchLifeMs;
        return;
    }
    if (m_branches.size() >= kMaxBranches) {
        // Those whose answers can no longer come go, else the oldest.
        for (auto it = m_branches.begin(); it != m_branches.end();) {
            if (it->untilMs >= 0 && now > it->untilMs)
                it = m_branches.erase(it);
            else
                ++it;
        }
        // Reached with work left only if too few had expired. The one sent longest ago goes, even
        // an INVITE still open, so the table stays within its bound.
        while (m_branches.size() >= kMaxBranches) {
            auto oldest = m_branches.begin();
            for (auto it = m_branches.begin(); it != m_branches.end(); ++it) {
                if (it->sentMs < oldest->sentMs)
                    oldest = it;
            }
            m_branches.erase(oldest);
        }
    }
    m_branches.insert(branch, Branch{now, invite ? -1 : now + kBranchLifeMs});
}

// Does not remove the branch but gives it a last kBranchLifeMs, so that a final answer sent again
// still counts as ours. Each repeat moves the end on.
void SipTraffic::noteFinalAnswer(const QByteArray &branch)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_branches.find(branch);
    if (found != m_branches.end())
        found->untilMs = nowMs() + kBranchLifeMs;
}

bool SipTraffic::IsOwnBranch(const QByteArray &branch) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_branches.constFind(branch);
    if (found == m_branches.constEnd())
        return false;
    // A found branch means the clock runs already, as noteSentBranch started it.
    return found->untilMs < 0 || m_clock.elapsed() <= found->untilMs;
}

// Empties the four tables under one lock, so no reader sees m_dialogs and m_order out of step. The
// clock runs on.
void SipTraffic::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_branches.clear();
    m_dialogs.clear();
    m_order.clear();
    m_grants.clear();
}
