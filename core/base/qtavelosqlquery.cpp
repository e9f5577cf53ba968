/*
 * Wraps QSqlQuery so that a failed prepare or execution leaves a line in the diagnostic log. Both
 * exec and execPrepared end in execQuery, which runs the statement and builds the error text; the
 * caller gets only true or false and reads rows from the base class.
 */
#include "core/base/qtavelosqlquery.h"

#include "core/base/diagnosticlog.h"

// Qt
#include <QMetaObject>
#include <QSqlError>

QTaveloSqlQuery::QTaveloSqlQuery(const QSqlDatabase &db)
    : QSqlQuery(db)
{
}

// QSqlQuery::exec is not virtual: a call through a QSqlQuery reference bypasses this one and logs
// nothing.
bool QTaveloSqlQuery::exec(const QString &sql)
{
    return execQuery(false, sql);
}

bool QTaveloSqlQuery::execPrepared(const QString &sql, const QMap<QString, QVariant> &values)
{
    // Placeholders exist only after a successful prepare, so a failure ends here, before anything
    // is bound.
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
    const bool ok = prepared ? QSqlQuery::exec() : QSqlQuery::exec(sql);
    if (ok)
        return true;

    QString message = QStringLiteral("Failed SQL query \"%1\". Error message: %2").arg(sql, lastError().text());
    if (prepared) {
        message += QStringLiteral(" Prepared statement, bound values: ");
        const QMap<QString, QVariant> bound = boundValues();
        for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
            message += QStringLiteral("%1 : %2, ").arg(it.key(), it.value().toString());
        // Each value adds a trailing separator, and the last one is cut off: ":a : 1, :b : 2, "
        // becomes ":a : 1, :b : 2". Without bound values there is none to cut.
        if (message.endsWith(QLatin1String(", ")))
            message.chop(2);
    }
    logError(message);
    return false;
}

void QTaveloSqlQuery::logError(const QString &text)
{
    // The diagnostic log queues a call from any other thread to its own;
    // before it exists nothing is logged.
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->LogGeneral(text, LogError);
}
