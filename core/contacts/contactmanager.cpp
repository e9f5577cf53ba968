#include "core/contacts/contactmanager.h"

#include "core/globals.h"
#include "core/qtavelosqlquery.h"

// Qt
#include <QSqlDatabase>
#include <QStringList>

ContactManager *g_pContactManager = nullptr;

namespace {
const char *const kAppDatabaseConnection = "sqlite";
} // namespace

ContactManager::ContactManager(QObject *parent)
    : QObject(parent)
{
    g_pContactManager = this;

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kAppDatabaseConnection));
    db.setDatabaseName(g_AppSettingsFolderPath + QStringLiteral("/tavelo.db"));
    db.open();
    if (!db.tables().contains(QStringLiteral("chat_history"))) {
        QTaveloSqlQuery query(db);
        query.exec(QStringLiteral(
            "CREATE VIRTUAL TABLE chat_history USING fts3 (file INTEGER, data TEXT, ext INTEGER, server TEXT)"));
    }
}

ContactManager::~ContactManager()
{
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(kAppDatabaseConnection), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kAppDatabaseConnection));
    if (g_pContactManager == this)
        g_pContactManager = nullptr;
}

void ContactManager::RefreshContacts(bool onlyIfIncomplete)
{
    Q_UNUSED(onlyIfIncomplete)
    ++m_refreshCount;
}
