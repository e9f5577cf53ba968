#include "core/contacts/contactmanager.h"

#include "core/globals.h"

#include "core/phone/phoneutils.h"
#include "core/privatefiles.h"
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
    const QString path = g_AppSettingsFolderPath + QStringLiteral("/tavelo.db");
    // SQLite takes an empty file for a new database and gives its journals the file's mode.
    EnsurePrivateFile(path);
    db.setDatabaseName(path);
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

int ContactManager::ContactsLimit = 0;
bool ContactManager::s_outlookSync = false;

void ContactManager::init()
{
    m_initialized = true;
}

void ContactManager::RefreshContacts(bool onlyIfIncomplete)
{
    Q_UNUSED(onlyIfIncomplete)
    if (g_bLeastFormsRecord)
        ++m_refreshCount;
}

const Contact *ContactManager::FindContactByPhoneNumber(QString number) const
{
    PhoneUtils::preparePhoneNumber(number);
    if (number.isEmpty())
        return nullptr;
    if (const Contact *contact = FindByPreparedNumber(number))
        return contact;
    if (PhoneUtils::changePrefix(number))
        return FindByPreparedNumber(number);
    return nullptr;
}

const Contact *ContactManager::FindByPreparedNumber(const QString &number) const
{
    for (const Contact &contact : m_contacts) {
        for (QString candidate : contact.numbers) {
            PhoneUtils::preparePhoneNumber(candidate);
            if (candidate == number)
                return &contact;
        }
    }
    return nullptr;
}
