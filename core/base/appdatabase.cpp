/*
 * Looks up the connection by name, opening it if closed.
 */
#include "core/base/appdatabase.h"

QSqlDatabase appDatabase()
{
    return QSqlDatabase::database(QStringLiteral("sqlite"), true);
}
