#pragma once

#include "core/xmpp/roomreplayfilter.h"

// Qt
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// std
#include <functional>

class JabberClient;
class Server;

/// The writer of the one-to-one chat history: every message received or
/// sent, and every file received or sent whole goes, while saving
/// is on, into the day file of the conversation, a row of the search table
/// "chat_history" and the conversation's recent records in the settings.
/// Received messages and files are recorded as the chat engine reports
/// them, whether or not a conversation tab exists; the tabs record what the
/// user sends, a file once its transfer has finished.
///
///   <data>/chat_history/<host>/<ext>/<N>.gch    N: local midnight, seconds since 1970
///   <profile>/chat/recents/<ext>                 "history", "last_incoming_msg"
///
/// Group chats go the same way: a room's messages are recorded as they
/// arrive, with their time of arrival (the recent messages a room replays
/// at a join with the time they were sent, and only those not recorded
/// before, in this session or an earlier one), into the room's current file
/// (one per stretch of the room's conversation, begun by its first record or
/// its tab, whichever comes first, and ended when its tab closes) and the
/// search table (ext 0); the tabs record what the user sends and their
/// status lines into the same file.
///
///   <data>/chat_history/<host>/muc/<M>.gch      M: when the file was begun, seconds since 1970
///
/// Each room message recorded leaves a key in the table "chat_room_messages"
/// (server, room, sender, the time it was sent or came, a digest of its
/// text; the latest kRoomKeysKept of each room): a replay after a restart
/// finds its message there and is not recorded again.
///
/// A record that cannot be written is logged; the user is told once, and
/// again only after a record went through in between.
class ChatHistory final : public QObject
{
    Q_OBJECT

public:
    /// Follows the session's chat engine (its messages and received files).
    explicit ChatHistory(Server *server, JabberClient *chat);
    ~ChatHistory() override;

    /// The keys of recorded room messages kept per room.
    static constexpr int kRoomKeysKept = 200;
    /// How far a room's stamp and this side's clock may differ.
    static constexpr qint64 kRoomClockSlackSecs = 60;

    /// Whether history is saved at all (the global "save_chat_history").
    static bool Saving;

    /// The HTML a message text gets in a day file; without one set, the
    /// text escaped with its line breaks kept.
    using TextFormatter = std::function<QString(const QString &text)>;
    static void SetTextFormatter(TextFormatter formatter);

    /// The clock of the records (tests set one; null restores the system's).
    static void SetClock(std::function<QDateTime()> clock);
    static QDateTime Now();

    /// The day-file number of a local date: seconds since 1970 at its local midnight.
    static qint64 DayNumber(const QDate &date);
    /// True for a name that may stand as a host folder: letters, digits and "_.:-".
    static bool IsPlainName(const QString &name);
    /// The conversation's folder: data folder + "/chat_history/" + host + "/"
    /// + ext; empty when either is not a plain name.
    static QString ConversationFolder(const QString &host, const QString &ext);
    /// The settings group of the conversation's recent records.
    static QString RecentGroup(const QString &ext);

    /// Records one message of the conversation with ext at the time given
    /// ("hh:mm"); a file record when file is set (text is then its path and
    /// searchText its label). The day file written, or empty when nothing
    /// was (saving off, no folder, a failed write).
    QString Record(const QString &ext, const QString &text, const QString &time, bool incoming,
                   const QString &searchText = QString(), bool file = false);
    /// Records a file received (incoming) or sent, named by its local path.
    QString RecordFile(const QString &ext, const QString &path, bool incoming);

    /// The number of the room's current group-chat file (its name before
    /// ".gch"), begun now when the room has none: seconds since 1970, one
    /// more while another room of this session has taken that number.
    uint RoomNumber(const QString &room);
    /// The path of that file; empty when the PBX host is no plain name.
    QString RoomFile(const QString &room);
    /// A tab of the room whose file had that number went: the room's next
    /// record begins a new file.
    void EndRoom(const QString &room, uint number);
    /// Records a message of the room at the time given ("hh:mm"): from the
    /// occupant sender (a nickname or an extension) when incoming, else the
    /// user's own; a line of the room's file and a search row.
    void RecordRoomMessage(const QString &room, const QString &sender, const QString &text, const QString &time,
                           bool incoming);
    /// Records a status line of the room (text, never markup).
    void RecordRoomStatus(const QString &room, const QString &text, const QString &time);

    /// A page of the conversation is ready and shows, after the records
    /// returned, the pending records it holds (messages and file offers that
    /// were recorded while no page was ready). From here on the conversation's
    /// "history" collects the records of this page.
    QStringList OpenPage(const QString &ext, int pendingRecords);
    /// A page opened with OpenPage goes.
    void ClosePage(const QString &ext);

signals:
    /// The history could not be written; the text tells the user so.
    void historyNotWritten(QString text);

private slots:
    void onMessageReceived(const QString &ext, const QString &text);
    void onFileReceived(const QString &sid, const QString &ext, const QString &path);
    void onRoomMessage(const QString &room, const QString &text, const QString &nick, const QDateTime &sent);

private:
    struct Conversation {
        /// Pages of the conversation that are ready.
        int pages = 0;
        /// The records since the first of those pages loaded.
        QStringList pageRecords;
        /// Records made while no page was ready, and the list before them.
        int unshown = 0;
        QStringList before;
    };

    /// The day file's line of a record.
    QString RecordLine(const QString &ext, const QString &text, const QString &time, bool incoming, bool file) const;
    QString DisplayName(const QString &ext) const;
    void AddRecent(const QString &ext, const QString &recordText, const QString &time, bool incoming);
    bool AppendLine(const QString &path, const QString &line, QString *error) const;
    bool AddSearchRow(qint64 day, const QString &data, const QString &ext, QString *error) const;
    bool AddRoomSearchRow(qint64 number, const QString &data, QString *error) const;
    void Failed(const QString &what);
    /// Makes the table of room-message keys when missing; false when it cannot be had.
    bool RoomKeysTable();
    /// True when a message of the room from sender with that text, sent
    /// about then (UTC), was recorded before.
    bool RoomMessageRecorded(const QString &room, const QString &sender, const QString &text,
                             const QDateTime &sent);
    /// Keeps the key of a recorded room message; the room's oldest beyond
    /// kRoomKeysKept go.
    void KeepRoomMessage(const QString &room, const QString &sender, const QString &text, const QDateTime &sent);

    Server *m_server;
    /// Appends a line to the room's file; false (and reported) when it failed.
    bool AppendRoomLine(const QString &room, const QString &line);

    /// By recent group: a conversation of one login profile.
    QHash<QString, Conversation> m_conversations;
    /// The current file number of each room.
    QHash<QString, uint> m_roomNumbers;
    /// The messages of the rooms seen this session, for their replays.
    RoomReplayFilter m_replays;
    /// The user has been told of the failed writes since the last good one.
    bool m_told = false;
    /// The table of room-message keys exists in the open database.
    bool m_roomKeysTable = false;
};
