#pragma once

// Qt
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

/// A query that reports every failed statement to the diagnostic log's General
/// channel. Results are read with QSqlQuery's own operations.
class QTaveloSqlQuery final : public QSqlQuery
{
public:
    /// A query on the given connection, without a statement yet.
    explicit QTaveloSqlQuery(const QSqlDatabase &db);

    /// Executes a statement that carries no values from data; logs a failure.
    bool exec(const QString &sql);
    /// Prepares the statement, binds every value (by placeholder name, in the
    /// map's key order) and executes it; logs a failure.
    bool execPrepared(const QString &sql, const QMap<QString, QVariant> &values);
    /// Executes the prepared statement (prepared) or the text; logs a failure.
    bool execQuery(bool prepared, const QString &sql);
    /// Writes the text to the diagnostic log's General channel at level Error,
    /// when the diagnostic window exists.
    static void logError(const QString &text);
};
