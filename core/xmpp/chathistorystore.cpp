/*
 * Ties history files on disk to rows of a full-text table by the same host, ext and file number. A
 * search runs from SearchWords through MatchExpression into Search, whose groups fit DeleteRows.
 * To clean the index, ReadKeys comes first and its result goes to DropVanished, which asks the
 * disk which files are left. The caller passes in the connection, and no state is kept here
 * between calls. The link check is separate from the table and compares a URL with a list of
 * folders.
 */
#include "core/xmpp/chathistorystore.h"

#include "core/base/globals.h"
#include "core/base/qtavelosqlquery.h"
#include "core/xmpp/jabberclient.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QVariant>

QString ChatHistoryStore::Root()
{
    return g_AppSettingsFolderPath + QStringLiteral("/chat_history/");
}

bool ChatHistoryStore::IsPlainPart(const QString &name)
{
    // The ".." test matches anywhere, so "a..b" is refused too, while "example.org" passes.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    return !HasControlCharacter(name);
}

bool ChatHistoryStore::HasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

QString ChatHistoryStore::ServerFolder(const QString &host)
{
    if (!IsPlainPart(host))
        return QString();
    return Root() + host + QLatin1Char('/');
}

QString ChatHistoryStore::FilePath(const QString &serverFolder, qint64 ext, qint64 file)
{
    if (ext == 0)
        return serverFolder + QStringLiteral("muc/") + QString::number(file) + QStringLiteral(".gch");
    return serverFolder + QString::number(ext) + QLatin1Char('/') + QString::number(file) + QStringLiteral(".gch");
}

qint64 ChatHistoryStore::TodayMidnight()
{
    // Built from the calendar date, so it also holds on days of 23 or 25 hours; rounding down to a
    // multiple of 86400 would give UTC midnight.
    return QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

QStringList ChatHistoryStore::SearchWords(const QString &text)
{
    // Only U+0020 splits, so a tab stays inside its word. "  red  fox " gives "red" and "fox";
    // spaces alone give an empty list.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString ChatHistoryStore::MatchExpression(const QStringList &words)
{
    // "red" and "fox" become "red* OR fox*"; no words give an empty expression.
    QString match;
    for (const QString &word : words) {
        if (!match.isEmpty())
            match += QStringLiteral(" OR ");
        match += word + QLatin1Char('*');
    }
    return match;
}

bool ChatHistoryStore::AddRow(const QSqlDatabase &db, qint64 file, const QString &data, qint64 ext,
                              const QString &server)
{
    QTaveloSqlQuery query(db);
    // Rows may share file, ext and server: each message of a day adds one, and Search counts them.
    return query.execPrepared(QStringLiteral("INSERT INTO chat_history (file, data, ext, server) "
                                             "VALUES (:file, :data, :ext, :server)"),
                              {{QStringLiteral(":file"), file},
                               {QStringLiteral(":data"), data},
                               {QStringLiteral(":ext"), ext},
                               {QStringLiteral(":server"), server}});
}

bool ChatHistoryStore::Search(const QSqlDatabase &db, const QString &match, const QString &host, qint64 ext,
                              qint64 since, QVector<Group> *groups)
{
    // Cleared first, so a failed statement leaves no earlier results behind.
    groups->clear();
    QString sql = QStringLiteral("SELECT file, ext, COUNT(*) AS matches FROM chat_history "
                                 "WHERE data MATCH :match AND server = :server");
    QMap<QString, QVariant> values{{QStringLiteral(":match"), match}, {QStringLiteral(":server"), host}};
    // Zero is a real ext (the group chats), so only a negative value drops this condition.
    if (ext >= 0) {
        sql += QStringLiteral(" AND ext = :ext");
        values.insert(QStringLiteral(":ext"), ext);
    }
    if (since >= 0) {
        sql += QStringLiteral(" AND file >= :since");
        values.insert(QStringLiteral(":since"), since);
    }
    // Three matching rows of file 100 and one of file 200, all with ext 5, give {100, 5, 3} and
    // then {200, 5, 1}.
    sql += QStringLiteral(" GROUP BY file, ext ORDER BY matches DESC");
    QTaveloSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.execPrepared(sql, values))
        return false;
    while (query.next())
        groups->append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toInt()});
    return true;
}

bool ChatHistoryStore::DeleteFileRows(const QSqlDatabase &db, const QString &host, qint64 ext, qint64 file)
{
    QTaveloSqlQuery query(db);
    return query.execPrepared(
        QStringLiteral("DELETE FROM chat_history WHERE ext = :ext AND file = :file AND server = :server"),
        {{QStringLiteral(":ext"), ext}, {QStringLiteral(":file"), file}, {QStringLiteral(":server"), host}});
}

bool ChatHistoryStore::DeleteRows(const QSqlDatabase &db, const QString &host, const QVector<Group> &pairs)
{
    // transaction() is not const, hence the copy. Copies share one connection, so statements run
    // through db fall inside the transaction.
    QSqlDatabase handle = db;
    handle.transaction();
    bool ok = true;
    // The call stands left of &&, so the remaining pairs are still tried after a failure, and ok
    // stays false.
    for (const Group &pair : pairs)
        ok = DeleteFileRows(db, host, pair.ext, pair.file) && ok;
    handle.commit();
    return ok;
}

bool ChatHistoryStore::DeleteServerRows(const QSqlDatabase &db, const QString &host, QString *error)
{
    QTaveloSqlQuery query(db);
    if (query.execPrepared(QStringLiteral("DELETE FROM chat_history WHERE server = :server"),
                           {{QStringLiteral(":server"), host}}))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool ChatHistoryStore::ReadKeys(const QSqlDatabase &db, QVector<Key> *keys, QString *error)
{
    keys->clear();
    QTaveloSqlQuery query(db);
    query.setForwardOnly(true);
    // DISTINCT folds the many message rows of a file into one key, so DropVanished tests each file
    // once.
    if (!query.exec(QStringLiteral("SELECT DISTINCT file, server, ext FROM chat_history"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        keys->append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toLongLong()});
    return true;
}

bool ChatHistoryStore::DropVanished(const QSqlDatabase &db, const QVector<Key> &keys)
{
    QSqlDatabase handle = db;
    handle.transaction();
    bool ok = true;
    for (const Key &key : keys) {
        // A server name that is not a plain folder name has no folder: its rows
        // name no file and go, as rows of a vanished file do.
        const QString folder = ServerFolder(key.server);
        // The folder test must come first: with an empty folder FilePath gives a relative path,
        // which would be looked up in the working directory.
        if (!folder.isEmpty() && QFileInfo::exists(FilePath(folder, key.ext, key.file)))
            continue;
        ok = DeleteFileRows(db, key.server, key.ext, key.file) && ok;
    }
    handle.commit();
    return ok;
}

bool ChatHistoryStore::IsOpenableLink(const QUrl &url, const QStringList &transferFolders)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mailto URL has no host; its address stands in the path.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    // Anything else must be a local file: a "file:" URL or a plain absolute path.
    QString path;
    if (scheme == QLatin1String("file")) {
        // A host here would name a file on another machine.
        if (!url.host().isEmpty())
            return false;
        path = url.toLocalFile();
    } else if (scheme.isEmpty()) {
        path = url.path();
    } else {
        return false;
    }
    if (!QDir::isAbsolutePath(path))
        return false;
    // The real location counts: links and ".." cannot lead out of the folder.
    const QFileInfo target(path);
    const QString real = target.canonicalFilePath();
    // The canonical path is empty when the target does not exist.
    if (real.isEmpty() || !target.isFile() || target.isExecutable())
        return false;
    for (const QString &folder : transferFolders) {
        // The folder is resolved as well, so one reached through a link still compares equal. A
        // missing folder gives an empty base, which would otherwise turn the prefix into "/" and
        // match every absolute path.
        const QString base = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps "/data/files2/a.txt" from passing as a file inside "/data/files".
        if (!base.isEmpty() && real.startsWith(base + QLatin1Char('/')))
            return true;
    }
    return false;
}

QStringList ChatHistoryStore::TransferFolders()
{
    return {JabberClient::GetDownloadFolder(), g_AppSettingsFolderPath + QStringLiteral("/file_transfers")};
}
