/*
 * Fills, reads and empties the contact store's SQLite file directly, then has the ContactManager
 * load it. All file access goes through WithDatabase, which opens a connection of its own for each
 * call. AddContact and ClearContacts first wait for a running synchronisation, so that it does not
 * write into the rows they change.
 */
#include "tests/kit/contactstore.h"

#include "core/contacts/contactmanager.h"
#include "core/base/settings.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtTest>

namespace {

const char *const kConnection = "testkit_contacts";

// The handle lives in an inner block because it must be gone before removeDatabase, or Qt warns
// that the connection is still in use. The connection name is fixed, so a body must not call
// WithDatabase again.
template <typename Body>
void WithDatabase(Body body)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnection));
        db.setDatabaseName(SyncContactsThread::DBPath);
        if (!db.open())
            qWarning("contacts.db: %s", qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kConnection));
}

/// Waits for a running synchronisation and marks the store as synchronised,
/// so that a log-in does not rebuild the rows a test put there.
void WaitForIdle(ContactManager &store)
{
    SetSettingsValue(QStringLiteral("LastContactSync2"), 1);
    SetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 0);
    QElapsedTimer timer;
    timer.start();
    // Waits ten seconds at most, then goes on regardless.
    while (store.IsSyncing() && timer.elapsed() < 10000)
        QTest::qWait(10);
    // The finishing run's reload is queued; let it pass first.
    QCoreApplication::processEvents();
}

} // namespace

namespace testkit {

void AppendContactRows(const QList<SyncContactsThread::Row> &rows)
{
    WithDatabase([&](QSqlDatabase &db) {
        // One transaction for all rows spares SQLite a disk sync per row. A row that fails is
        // reported and the others are still committed.
        db.transaction();
        QSqlQuery query(db);
        query.prepare(QStringLiteral("insert into contacts values(?, ?, ?)"));
        for (const SyncContactsThread::Row &row : rows) {
            // Values are bound by position, so their order must be name, field, value.
            query.addBindValue(row.name);
            query.addBindValue(row.field);
            query.addBindValue(row.value);
            if (!query.exec())
                qWarning("contacts.db: %s", qPrintable(query.lastError().text()));
        }
        db.commit();
    });
}

void ClearContactRows()
{
    WithDatabase([](QSqlDatabase &db) { QSqlQuery(db).exec(QStringLiteral("delete from contacts")); });
}

QList<SyncContactsThread::Row> ContactRows()
{
    QList<SyncContactsThread::Row> rows;
    WithDatabase([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("select name, field, value from contacts"));
        while (query.next())
            rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    });
    return rows;
}

void AddContact(ContactManager &store, const Contact &contact)
{
    WaitForIdle(store);
    // Only the first use empties the file; later calls add to the contacts already there.
    if (!store.IsInitialized()) {
        ClearContactRows();
        store.init();
    }
    QStringList entries;
    // A number 100 under the key work becomes "work=100", and further ones follow after a "|". The
    // numbers row is written even without numbers, the email row only if there are addresses.
    for (auto it = contact.numbers.cbegin(); it != contact.numbers.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    QList<SyncContactsThread::Row> rows{{contact.name, QStringLiteral("numbers"), entries.join(QLatin1Char('|'))}};
    if (!contact.emails.isEmpty())
        rows.append({contact.name, QStringLiteral("email"), contact.emails.join(QLatin1Char('|'))});
    AppendContactRows(rows);
    store.LoadContacts();
}

void ClearContacts(ContactManager &store)
{
    WaitForIdle(store);
    // The rows go before init and LoadContacts, so that both find an empty file.
    ClearContactRows();
    store.init();
    store.LoadContacts();
}

} // namespace testkit
