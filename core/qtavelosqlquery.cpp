/*
 * Runs SQL text or prepared statements on a QSqlQuery and reports failures to the debug dialog, so
 * callers get only true or false. Both public calls end in execQuery, whose flag picks the way to
 * run.
 */
#include "core/qtavelosqlquery.h"

#include "ui/debuginfodialog.h"

// Qt
#include <QMetaObject>
#include <QSqlError>

QTaveloSqlQuery::QTaveloSqlQuery(const QSqlDatabase &db)
    : QSqlQuery(db)
{
}

bool QTaveloSqlQuery::exec(const QString &sql)
{
    return execQuery(false, sql);
}

bool QTaveloSqlQuery::execPrepared(const QString &sql, const QMap<QString, QVariant> &values)
{
    // Preparing comes before binding because the values attach to the statement prepared here.
    if (!prepare(sql)) {
        logError(QStringLiteral("Failed to prepare query: %1, Last error: %2").arg(sql, lastError().text()));
        return false;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        bindValue(it.key(), it.value(), QSql::In);
    return execQuery(true, sql);
}

bool QTaveloSqlQuery::execQuery(bool prepared, const QString &sql)
{
    // The base exec without arguments runs the prepared statement; sql then serves only the error
    // text.
    const bool ok = prepared ? QSqlQuery::exec() : QSqlQuery::exec(sql);
    if (ok)
        return true;

    QString message = QStringLiteral("Failed SQL query \"%1\". Error message: %2").arg(sql, lastError().text());
    if (prepared) {
        message += QStringLiteral(" Prepared statement, bound values: ");
        const QMap<QString, QVariant> bound = boundValues();
        for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
            message += QStringLiteral("%1 : %2, ").arg(it.key(), it.value().toString());
        // A list ending in ":id : 7, " loses its last two characters; with nothing bound the text
        // ends in ": " and stays whole.
        if (message.endsWith(QLatin1String(", ")))
            message.chop(2);
    }
    logError(message);
    return false;
}

void QTaveloSqlQuery::logError(const QString &text)
{
    // A direct call on the GUI thread, a queued one from any other thread.
    if (g_pDebugInfoDialog)
        QMetaObject::invokeMethod(g_pDebugInfoDialog, "LogGeneral", Qt::AutoConnection, Q_ARG(QString, text),
                                  Q_ARG(int, 0));
}
