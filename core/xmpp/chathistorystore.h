#pragma once

// The chat-history store: the day and group-chat files under the data
// folder's "/chat_history", and their rows in the full-text table
// "chat_history" (file INTEGER, data TEXT, ext INTEGER, server TEXT).
//
//   <data>/chat_history/<host>/<ext>/<N>.gch   one person, one day (N: local midnight)
//   <data>/chat_history/<host>/muc/<T>.gch     one group-chat tab (T: its creation time)
//
// A row and a file are tied by (server, ext, file); ext 0 names the group-chat
// folder. Every statement binds its values; related deletions run in one
// transaction.

// Qt
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class QUrl;

class ChatHistoryStore final
{
public:
    /// One search result: a file and the number of its rows that matched.
    struct Group {
        qint64 file = 0;
        qint64 ext = 0;
        int count = 0;
    };

    /// A stored (file, server, ext) triple of the index.
    struct Key {
        qint64 file = 0;
        QString server;
        qint64 ext = 0;
    };

    /// The history root: data folder + "/chat_history/".
    static QString Root();
    /// True for a name that may stand as one folder name: not empty, not "."
    /// or "..", without "/", "\\" or "..", no control characters.
    static bool IsPlainPart(const QString &name);
    /// True when the text holds a control character (below U+0020, or U+007F),
    /// NUL among them.
    static bool HasControlCharacter(const QString &text);
    /// Root + host + "/"; empty when the host is not a plain name.
    static QString ServerFolder(const QString &host);
    /// The file of a row under a server folder: ext + "/" + file + ".gch", or
    /// "muc/" + file + ".gch" for ext 0.
    static QString FilePath(const QString &serverFolder, qint64 ext, qint64 file);
    /// Seconds since 1970 of today's local midnight.
    static qint64 TodayMidnight();

    /// The search words of a text: split at single spaces, empty parts dropped.
    static QStringList SearchWords(const QString &text);
    /// "w1* OR w2* ...": a message matches when any word begins one of its words.
    static QString MatchExpression(const QStringList &words);

    /// Adds the index row of one message record (file and ext bound as integers).
    static bool AddRow(const QSqlDatabase &db, qint64 file, const QString &data, qint64 ext, const QString &server);
    /// The files whose rows match the expression on the host, grouped by
    /// (file, ext) with their counts, largest count first. ext < 0: any
    /// person; since < 0: any date, else rows with file >= since. False when
    /// the statement fails (the expression is not valid full-text syntax).
    static bool Search(const QSqlDatabase &db, const QString &match, const QString &host, qint64 ext, qint64 since,
                       QVector<Group> *groups);
    /// Deletes the rows of the pairs on the host in one transaction; false when a statement failed.
    static bool DeleteRows(const QSqlDatabase &db, const QString &host, const QVector<Group> &pairs);
    /// Deletes the rows of one file (ext, file) on the host; false on a failed statement.
    static bool DeleteFileRows(const QSqlDatabase &db, const QString &host, qint64 ext, qint64 file);
    /// Deletes every row of the host; false on a failure, with the database's text in error.
    static bool DeleteServerRows(const QSqlDatabase &db, const QString &host, QString *error);
    /// The distinct (file, server, ext) triples of all rows; false when the query failed.
    static bool ReadKeys(const QSqlDatabase &db, QVector<Key> *keys, QString *error);
    /// Drops the rows of keys whose file no longer exists, in one transaction;
    /// false when a statement failed.
    static bool DropVanished(const QSqlDatabase &db, const QVector<Key> &keys);

    /// Whether a link of a history record may be opened: an http, https or
    /// mailto address, or a local file (path or file: URL) inside one of the
    /// folders, which is neither a folder nor executable. Anything else,
    /// "file:" paths outside, "..", links to other schemes, is refused.
    static bool IsOpenableLink(const QUrl &url, const QStringList &transferFolders);
    /// The folders whose files history links may open: the download folder of
    /// received files and the data folder's "/file_transfers".
    static QStringList TransferFolders();
};
