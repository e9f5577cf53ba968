/*
 * Turns chat messages, transferred files and room status lines into HTML lines appended to files,
 * with search rows in the database and, for one-to-one conversations, a short list of recent
 * records in the settings. Engine signals arrive queued in this object's thread and end in Record
 * or RecordRoomMessage, which also serve direct callers; the shared maps and flags have no lock,
 * so those callers must stay in that thread. Room messages first pass a session filter and a table
 * of stored keys. Write failures meet in Failed, which limits how often the user is told.
 */
#include "core/xmpp/chathistory.h"

#include "core/base/appdatabase.h"
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "core/xmpp/roomreplayfilter.h"

// Qt
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>

namespace {

// Both are shared by every ChatHistory. An empty function selects the built-in behaviour: the
// system clock here, plain escaping for the formatter.
std::function<QDateTime()> g_clock;
ChatHistory::TextFormatter g_formatter;

/// The most recent records a conversation keeps.
constexpr int kRecentRecords = 10;
/// A recent record keeps the start of its text, up to this many characters:
/// the records live in the settings file, which stays small.
constexpr int kRecentPreviewChars = 500;

/// The start of a text for a recent record: whole when short, otherwise cut
/// (never inside a character) and marked with an ellipsis.
QString RecentPreview(const QString &text)
{
    if (text.size() <= kRecentPreviewChars)
        return text;
    // Sizes count UTF-16 units. If unit 500 is the first half of a surrogate pair, the cut moves
    // back to 499 so that the pair is dropped whole.
    int cut = kRecentPreviewChars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

/// A stored record ("Base64|time|direction") with its text cut to a
/// preview; records of older versions may hold a whole message.
QString ShortenedRecord(const QString &record)
{
    // Base64 never contains a bar, so the first one ends the text. A record without a bar is left
    // as it is.
    const int bar = record.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return record;
    const QString text = QString::fromUtf8(QByteArray::fromBase64(record.left(bar).toLatin1()));
    if (text.size() <= kRecentPreviewChars)
        return record;
    // Shortening twice is harmless: a preview of 500 characters plus the ellipsis has 501, is cut
    // to the same 500 and gets its ellipsis back. The bar, time and direction are carried over
    // untouched.
    return QString::fromLatin1(RecentPreview(text).toUtf8().toBase64()) + record.mid(bar);
}

// The places are time, name and body; a file record puts its label in the second and its link in
// the third.
const char kIncomingRecord[] = "<font color=#808080>%1 <font color=#FF9226>%2: <font color=#000000>%3<br>";
const char kOutgoingRecord[] = "<font color=#808080>%1 <font color=#1588C9>%2: <font color=#000000>%3<br>";

// The texts the conversation tabs showed when they wrote the history: their
// translations stay.
QString FileLabel(bool incoming)
{
    return incoming ? QCoreApplication::translate("ChatFrame", "File received")
                    : QCoreApplication::translate("ChatFrame", "File sent");
}

QString FileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

/// A name for the HTML of a record, as the conversation pages escape it:
/// & < > " ' as character references, backslashes doubled.
QString NameHtml(const QString &name)
{
    QString out;
    out.reserve(int(name.size() + 8));
    AppendPageEscaped(out, name);
    return out;
}

} // namespace

bool ChatHistory::Saving = true;

ChatHistory::ChatHistory(Server *server, JabberClient *chat)
    : QObject(server), m_server(server)
{
    // Without an engine nothing is recorded by itself, but the public recording methods still
    // work.
    if (!chat)
        return;
    // The engine reports from its own thread: the records are written here.
    connect(chat, &JabberClient::messageReceived, this, &ChatHistory::onMessageReceived, Qt::QueuedConnection);
    if (MUCHandler *muc = chat->mucHandler())
        connect(muc, &MUCHandler::mucMessage, this, &ChatHistory::onRoomMessage, Qt::QueuedConnection);
    if (FTHandler *ft = chat->ftHandler())
        connect(ft, &FTHandler::fileReceived, this, &ChatHistory::onFileReceived, Qt::QueuedConnection);
}

ChatHistory::~ChatHistory() = default;

void ChatHistory::SetTextFormatter(TextFormatter formatter)
{
    // The formatter's result goes into the files as HTML with no further escaping, so the
    // formatter has to escape the text itself.
    g_formatter = std::move(formatter);
}

void ChatHistory::SetClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

QDateTime ChatHistory::Now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

qint64 ChatHistory::DayNumber(const QDate &date)
{
    // The number depends on the time zone: the day after the epoch gives 86400 in UTC and 82800 in
    // a zone one hour ahead. The same date therefore names another file once the zone changes.
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

bool ChatHistory::IsPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Za-z_.:-]+$"));
    // The pattern alone would let "." and ".." through, and as a folder name ".." would lead out
    // of the history tree.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           plain.match(name).hasMatch();
}

QString ChatHistory::ConversationFolder(const QString &host, const QString &ext)
{
    // Folder names from the PBX host and the peer's address: plain names only.
    static const QRegularExpression extension(QStringLiteral("^[0-9A-Za-z_-]+$"));
    // The extension pattern has no dot, so it needs no extra test for "..": "101" passes, while
    // "101@host" or "a/b" gives an empty path, which callers take as "do not write".
    if (!IsPlainName(host) || !extension.match(ext).hasMatch())
        return QString();
    return g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + host + QLatin1Char('/') + ext;
}

QString ChatHistory::RecentGroup(const QString &ext)
{
    return g_LoginProfile + QStringLiteral("/chat/recents/") + ext;
}

void ChatHistory::onMessageReceived(const QString &ext, const QString &text)
{
    Record(ext, text, Now().toString(QStringLiteral("hh:mm")), true);
}

void ChatHistory::onFileReceived(const QString &sid, const QString &ext, const QString &path)
{
    Q_UNUSED(sid)
    // Only a file that arrived whole is "received": an offer declined,
    // cancelled or failed leaves no record pointing at a file that is not there.
    RecordFile(ext, path, true);
}

void ChatHistory::onRoomMessage(const QString &room, const QString &text, const QString &nick, const QDateTime &sent)
{
    // A room replays its recent messages to whoever joins it, stamped with
    // when they were sent: those seen this session were recorded then, and
    // those of an earlier session left their keys; the others are recorded
    // with the time they were sent.
    if (!m_replays.Take(room, nick, text, sent))
        return;
    // The room repeats the user's own messages: the tab recorded them when sent.
    const QString own = m_server ? m_server->GetUsername(false) : QString();
    // The replay filter has already been asked at this point, so it also sees the user's own
    // messages and those that arrive while saving is off.
    if (nick == own || !Saving)
        return;
    // Without a valid stamp there is no time to compare with the stored keys, so the message
    // counts as new.
    if (sent.isValid() && RoomMessageRecorded(room, nick, text, sent))
        return;
    const QString time = (sent.isValid() ? sent.toLocalTime() : Now()).toString(QStringLiteral("hh:mm"));
    RecordRoomMessage(room, nick, text, time, true);
    // A later replay must carry a stamp within kRoomClockSlackSecs of the time kept here to be
    // recognised. A message without a stamp is kept under its time of arrival.
    KeepRoomMessage(room, nick, text, sent.isValid() ? sent.toUTC() : QDateTime::currentDateTimeUtc());
}

namespace {

QString RoomTextDigest(const QString &text)
{
    // The digest has 64 characters whatever the length of the text, which keeps the key rows and
    // their index small.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

bool ChatHistory::RoomKeysTable()
{
    // The database is tested before the remembered flag, so a database closed later gives false
    // even though the table was made earlier.
    QSqlDatabase db = appDatabase();
    if (!db.isOpen())
        return false;
    if (m_roomKeysTable)
        return true;
    QTaveloSqlQuery query(db);
    // The chain stops at the first statement that fails, so lastError below belongs to that
    // statement. The flag then stays false and the next call tries again.
    m_roomKeysTable =
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_room_messages (server TEXT, room TEXT, "
                                  "sender TEXT, sent INTEGER, digest TEXT)")) &&
        query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS chat_room_messages_key "
                                  "ON chat_room_messages (server, room, digest)")) &&
        query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS chat_room_messages_age "
                                  "ON chat_room_messages (server, room, sent)"));
    if (!m_roomKeysTable)
        Log(QStringLiteral("Chat history: cannot make the table of room messages: %1").arg(query.lastError().text()),
            LogError);
    return m_roomKeysTable;
}

bool ChatHistory::RoomMessageRecorded(const QString &room, const QString &sender, const QString &text,
                                      const QDateTime &sent)
{
    // When the keys cannot be read the answer is "not recorded": a database error may write a
    // replayed message twice but does not lose a new one.
    if (!RoomKeysTable())
        return false;
    // Both ends of the range count: a stamp of 1000 matches keys from 940 to 1060.
    const qint64 when = sent.toUTC().toSecsSinceEpoch();
    QTaveloSqlQuery query(appDatabase());
    query.setForwardOnly(true);
    if (!query.execPrepared(QStringLiteral("SELECT 1 FROM chat_room_messages WHERE server = :server AND room = :room "
                                           "AND digest = :digest AND sender = :sender AND sent BETWEEN :from AND :to "
                                           "LIMIT 1"),
                            {{QStringLiteral(":server"), m_server ? m_server->GetServer() : QString()},
                             {QStringLiteral(":room"), room},
                             {QStringLiteral(":digest"), RoomTextDigest(text)},
                             {QStringLiteral(":sender"), sender},
                             {QStringLiteral(":from"), when - kRoomClockSlackSecs},
                             {QStringLiteral(":to"), when + kRoomClockSlackSecs}}))
        return false;
    return query.next();
}

void ChatHistory::KeepRoomMessage(const QString &room, const QString &sender, const QString &text,
                                  const QDateTime &sent)
{
    if (!RoomKeysTable())
        return;
    const QString server = m_server ? m_server->GetServer() : QString();
    QTaveloSqlQuery query(appDatabase());
    if (!query.execPrepared(QStringLiteral("INSERT INTO chat_room_messages (server, room, sender, sent, digest) "
                                           "VALUES (:server, :room, :sender, :sent, :digest)"),
                            {{QStringLiteral(":server"), server},
                             {QStringLiteral(":room"), room},
                             {QStringLiteral(":sender"), sender},
                             {QStringLiteral(":sent"), sent.toSecsSinceEpoch()},
                             {QStringLiteral(":digest"), RoomTextDigest(text)}}))
        return;
    // In SQLite LIMIT -1 means no limit, so the inner query skips the newest kRoomKeysKept rows
    // and returns all the rest: of 203 rows the 3 oldest go. The rowid decides between equal
    // times. If the deletion fails, the surplus rows wait for the next insert.
    QTaveloSqlQuery prune(appDatabase());
    prune.execPrepared(QStringLiteral("DELETE FROM chat_room_messages WHERE rowid IN (SELECT rowid FROM "
                                      "chat_room_messages WHERE server = :server AND room = :room "
                                      "ORDER BY sent DESC, rowid DESC LIMIT -1 OFFSET :kept)"),
                       {{QStringLiteral(":server"), server},
                        {QStringLiteral(":room"), room},
                        {QStringLiteral(":kept"), kRoomKeysKept}});
}

uint ChatHistory::RoomNumber(const QString &room)
{
    auto it = m_roomNumbers.constFind(room);
    if (it != m_roomNumbers.constEnd())
        return *it;
    // A number no room of this session holds and no file of the folder has
    // (a conversation that began in the same second, or a clock set back).
    const QString host = m_server ? m_server->GetServer() : QString();
    // With a host that is no plain name there is no folder to look in, and only the numbers of
    // this session are avoided.
    const QString folder = IsPlainName(host)
                               ? g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + host + QStringLiteral("/muc/")
                               : QString();
    uint number = uint(Now().toSecsSinceEpoch());
    const QList<uint> taken = m_roomNumbers.values();
    while (taken.contains(number)
           || (!folder.isEmpty() && QFile::exists(folder + QString::number(number) + QStringLiteral(".gch"))))
        ++number;
    // The number is held before any file exists. A second room that begins in the same second, say
    // 1000, finds it taken and gets 1001.
    m_roomNumbers.insert(room, number);
    return number;
}

QString ChatHistory::RoomFile(const QString &room)
{
    const QString host = m_server ? m_server->GetServer() : QString();
    // A host that is no plain name never becomes a folder of the history tree.
    if (!IsPlainName(host))
        return QString();
    // Asking for the path begins a number if the room has none, but creates nothing on disk;
    // AppendRoomLine does that.
    const uint number = RoomNumber(room);
    return g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + host + QStringLiteral("/muc/") +
           QString::number(number) + QStringLiteral(".gch");
}

void ChatHistory::EndRoom(const QString &room, uint number)
{
    auto it = m_roomNumbers.find(room);
    // The number has to match, so a late call for an older file changes nothing: with the room now
    // at 1005, ending 1000 leaves 1005 in use.
    if (it != m_roomNumbers.end() && *it == number)
        m_roomNumbers.erase(it);
}

void ChatHistory::RecordRoomMessage(const QString &room, const QString &sender, const QString &text,
                                    const QString &time, bool incoming)
{
    if (!Saving)
        return;
    const QString own = m_server ? m_server->GetUsername(false) : QString();
    QString name;
    if (incoming) {
        User *user = m_server ? m_server->FindUser(sender) : nullptr;
        // A sender that is not a known user is shown under the name the room gave.
        name = user ? user->GetName(false) : sender;
    } else {
        name = DisplayName(own);
    }
    QString body = g_formatter ? g_formatter(text) : NameHtml(text);
    // The pair is replaced before its single characters, otherwise "a\r\nb" would get two breaks.
    // No raw line end remains, so a record stays on one line of the file.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString pattern = QLatin1String(incoming ? kIncomingRecord : kOutgoingRecord);
    // The three values are filled in by one arg call, so a "%1" typed in a name or message is not
    // taken for a place to fill.
    const bool written = AppendRoomLine(room, pattern.arg(time.toHtmlEscaped(), NameHtml(name), body));
    QString error;
    // The row is added even when the line could not be written, so the message can still be
    // searched for. With a plain host AppendRoomLine has already begun the number, and the row
    // names that same file.
    if (!AddRoomSearchRow(RoomNumber(room), text, &error)) {
        Failed(QStringLiteral("cannot add the search row of the group chat \"%1\": %2").arg(room, error));
        return;
    }
    // Only a record whose line and search row both went through allows the user to be told again.
    if (written)
        m_told = false;
}

void ChatHistory::RecordRoomStatus(const QString &room, const QString &text, const QString &time)
{
    if (!Saving)
        return;
    // Status lines carry nicknames and room texts of other people: they
    // reach the file as text, never as markup.
    QString body = text.toHtmlEscaped();
    // The breaks go in after the escaping; the other way round their tags would be escaped and
    // shown as text.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // A status line gets neither a search row nor a replay key, so the file write alone decides
    // whether it succeeded.
    if (AppendRoomLine(room, QStringLiteral("<font color=#808080>%1 <font color=#000000>%2<br>")
                                 .arg(time.toHtmlEscaped(), body)))
        m_told = false;
}

bool ChatHistory::AppendRoomLine(const QString &room, const QString &line)
{
    const QString path = RoomFile(room);
    // A host that is no plain name is not reported as a failure: the line is left out silently.
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).path();
    QString error;
    // mkpath also succeeds when the folder is already there, so it can run before each line.
    if (!QDir().mkpath(folder)) {
        Failed(QStringLiteral("cannot create the folder \"%1\"").arg(folder));
        return false;
    }
    if (!AppendLine(path, line, &error)) {
        Failed(QStringLiteral("cannot write \"%1\": %2").arg(path, error));
        return false;
    }
    return true;
}

QString ChatHistory::RecordFile(const QString &ext, const QString &path, bool incoming)
{
    if (!Saving)
        return QString();
    const QString time = Now().toString(QStringLiteral("hh:mm"));
    // The search table gets the label and the bare name, such as "File received: a.pdf", while
    // Record receives the full path for the link.
    const QString search = QStringLiteral("%1: %2").arg(FileLabel(incoming), FileNameOf(path));
    return Record(ext, path, time, incoming, search, true);
}

QString ChatHistory::Record(const QString &ext, const QString &text, const QString &time, bool incoming,
                            const QString &searchText, bool file)
{
    if (!Saving)
        return QString();
    const QString host = m_server ? m_server->GetServer() : QString();
    const QString folder = ConversationFolder(host, ext);
    // This return comes before AddRecent, so an address that cannot be a folder name leaves no
    // trace in the settings either.
    if (folder.isEmpty())
        return QString();
    const qint64 day = DayNumber(Now().date());
    const QString path = folder + QLatin1Char('/') + QString::number(day) + QStringLiteral(".gch");
    const QString recordText = file ? QStringLiteral("%1: %2").arg(FileLabel(incoming), FileNameOf(text)) : text;
    // The recent records are updated before the disk is touched, and they keep the message even
    // when the day file or the search row fails.
    AddRecent(ext, recordText, time, incoming);

    bool written = true;
    QString error;
    // The folder is made here too: a message may come before any tab of the
    // conversation made it.
    if (!QDir().mkpath(folder)) {
        Failed(QStringLiteral("cannot create the folder \"%1\"").arg(folder));
        written = false;
    } else if (!AppendLine(path, RecordLine(ext, text, time, incoming, file), &error)) {
        Failed(QStringLiteral("cannot write \"%1\": %2").arg(path, error));
        written = false;
    }
    // The search row is tried after a failed file write too, but the path is returned only when
    // both succeeded.
    if (!AddSearchRow(day, searchText.isEmpty() ? text : searchText, ext, &error)) {
        Failed(QStringLiteral("cannot add the search row of \"%1\": %2").arg(path, error));
        return QString();
    }
    if (!written)
        return QString();
    m_told = false;
    return path;
}

QString ChatHistory::DisplayName(const QString &ext) const
{
    User *user = m_server ? m_server->FindUser(ext) : nullptr;
    return user ? user->GetName(false) : QCoreApplication::translate("ChatFrame", "Unknown");
}

QString ChatHistory::RecordLine(const QString &ext, const QString &text, const QString &time, bool incoming,
                                bool file) const
{
    const QString pattern = QLatin1String(incoming ? kIncomingRecord : kOutgoingRecord);
    if (file) {
        // Encoding turns "a b.txt" into "a%20b.txt", and a chained arg call would read "%20" as a
        // place to fill. One call for both values avoids this, here and in the return below. The
        // HTML escaping afterwards covers characters such as "&" that the encoding leaves alone.
        const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                      FileNameOf(text).toHtmlEscaped());
        return pattern.arg(time.toHtmlEscaped(), FileLabel(incoming), link);
    }
    QString body = g_formatter ? g_formatter(text) : NameHtml(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString own = m_server ? m_server->GetUsername(false) : QString();
    return pattern.arg(time.toHtmlEscaped(), NameHtml(DisplayName(incoming ? ext : own)), body);
}

void ChatHistory::AddRecent(const QString &ext, const QString &recordText, const QString &time, bool incoming)
{
    const QString group = RecentGroup(ext);
    Conversation &conversation = m_conversations[group];
    // With a page open the list grows from the records of that page, otherwise from the stored
    // list.
    QStringList records = conversation.pages > 0
                              ? conversation.pageRecords
                              : GetSettingsValue(QStringLiteral("history"), QVariant(), group).toStringList();
    if (conversation.pages == 0) {
        // The first record made without a page saves the list as it was, before trimming; OpenPage
        // needs it to replay records that the trimming below pushes out.
        if (conversation.unshown == 0)
            conversation.before = records;
        ++conversation.unshown;
    }
    // Room is made for one more: of 10 stored records 9 stay, and the new one makes 10 again.
    while (records.size() >= kRecentRecords)
        records.removeFirst();
    for (QString &record : records)
        record = ShortenedRecord(record);
    const QString preview = RecentPreview(recordText);
    // The text is Base64 so that a bar or line end in a message cannot break the record apart.
    // Direction 0 is incoming, 1 outgoing.
    records.append(QStringLiteral("%1|%2|%3")
                       .arg(QString::fromLatin1(preview.toUtf8().toBase64()), time,
                            incoming ? QStringLiteral("0") : QStringLiteral("1")));
    if (conversation.pages > 0)
        conversation.pageRecords = records;
    SetSettingsValue(QStringLiteral("history"), records, group);
    if (incoming)
        SetSettingsValue(QStringLiteral("last_incoming_msg"), preview.toUtf8().toBase64(), group);
}

QStringList ChatHistory::OpenPage(const QString &ext, int pendingRecords)
{
    const QString group = RecentGroup(ext);
    Conversation &conversation = m_conversations[group];
    const QStringList records = conversation.pages > 0
                                    ? conversation.pageRecords
                                    : GetSettingsValue(QStringLiteral("history"), QVariant(), group).toStringList();
    // The pending records are the last ones recorded while no page was ready;
    // records of that time that this page does not hold (their tab closed
    // before its page was ready) are replayed with the older ones.
    const int pending = qBound(0, qMin(pendingRecords, conversation.unshown), int(records.size()));
    // When the page holds all unshown records, the saved list is replayed. With r1 to r10 stored
    // and two new records, the list now runs from r3 to the second new one; cutting off the two
    // would replay only r3 to r10, while the saved list still has r1 and r2.
    const QStringList replay = (conversation.unshown > 0 && pending == conversation.unshown)
                                   ? conversation.before
                                   : records.mid(0, records.size() - pending);
    // For a further page nothing is unshown, so this list starts empty and the replay is what the
    // earlier pages had collected.
    conversation.pageRecords = records.mid(records.size() - pending);
    // With nothing pending the stored list is left alone until the next AddRecent replaces it with
    // this page's records.
    if (pending > 0)
        SetSettingsValue(QStringLiteral("history"), conversation.pageRecords, group);
    conversation.unshown = 0;
    conversation.before.clear();
    ++conversation.pages;
    return replay;
}

void ChatHistory::ClosePage(const QString &ext)
{
    auto it = m_conversations.find(RecentGroup(ext));
    // An entry without pages may still count unshown records, so an unmatched close must not erase
    // it.
    if (it == m_conversations.end() || it->pages == 0)
        return;
    // After the last page goes, the next record starts again from the list in the settings.
    if (--it->pages == 0)
        m_conversations.erase(it);
}

bool ChatHistory::AppendLine(const QString &path, const QString &line, QString *error) const
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = out.errorString();
        return false;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    // A write may only reach the buffer, so a full disk can show up first at the flush or the
    // close; each step is checked before the line counts as written.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        *error = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool ChatHistory::AddRoomSearchRow(qint64 number, const QString &data, QString *error) const
{
    QSqlDatabase db = appDatabase();
    // A closed database is no failure: the history then lives in the files alone and the user is
    // not warned.
    if (!db.isOpen())
        return true;
    QTaveloSqlQuery query(db);
    // The file column holds the room's number and ext is 0, which marks the row as a group chat.
    if (query.execPrepared(QStringLiteral("INSERT INTO chat_history (file, data, ext, server) "
                                          "VALUES (:file, :data, :ext, :server)"),
                           {{QStringLiteral(":file"), number},
                            {QStringLiteral(":data"), data},
                            {QStringLiteral(":ext"), 0},
                            {QStringLiteral(":server"), m_server ? m_server->GetServer() : QString()}}))
        return true;
    *error = query.lastError().text();
    return false;
}

bool ChatHistory::AddSearchRow(qint64 day, const QString &data, const QString &ext, QString *error) const
{
    QSqlDatabase db = appDatabase();
    if (!db.isOpen())
        return true;
    bool numeric = false;
    // An extension made of digits is stored as a number, "101" as 101, and one such as "anna" as
    // text.
    const qlonglong number = ext.toLongLong(&numeric);
    QTaveloSqlQuery query(db);
    if (query.execPrepared(QStringLiteral("INSERT INTO chat_history (file, data, ext, server) "
                                          "VALUES (:file, :data, :ext, :server)"),
                           {{QStringLiteral(":file"), day},
                            {QStringLiteral(":data"), data},
                            {QStringLiteral(":ext"), numeric ? QVariant(number) : QVariant(ext)},
                            {QStringLiteral(":server"), m_server ? m_server->GetServer() : QString()}}))
        return true;
    *error = query.lastError().text();
    return false;
}

void ChatHistory::Failed(const QString &what)
{
    Log(QStringLiteral("Chat history: %1").arg(what), LogError);
    // Each failure is logged, but the signal goes out once until a successful record clears
    // m_told, so a full disk does not bring a warning for every message.
    if (m_told)
        return;
    m_told = true;
    emit historyNotWritten(tr("The chat history cannot be saved on this computer (%1). New messages are shown, "
                              "but they are not kept in the history.")
                               .arg(what));
}
