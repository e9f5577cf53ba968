/*
 * Rebuilds the contacts table in one worker run: rows from the address book, then Google, then the
 * CRM are gathered in memory, and the table is replaced in one transaction at the end. The two
 * remote sources answer through signals, so each fetch starts its request and then runs the
 * thread's event loop until a result, error or timeout slot stores its outcome in a member and
 * calls quit(). A non-empty failure text for a source makes the rebuild carry over that source's
 * old rows. The contacts mutex is held from before the database is opened until after its
 * connection is removed.
 */
#include "core/contacts/synccontactsthread.h"

#include "core/contacts/googlecontactsmanager.h"
#include "core/crm/crm.h"
#include "core/base/json.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"

// Qt
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

QString SyncContactsThread::DBPath;

namespace {

// Qt allows a connection to be used only in the thread that created it, so the worker has its own
// named one, added and removed within each run.
const char *const kConnectionName = "sqlite_sync_contacts_db";
const int kMutexWaitMs = 5000;
// Ten minutes, counted separately for each source.
const int kSourceWatchdogMs = 600000;

// The values go in by position, so their order must match the table's columns: name, field, value.
void persistContactValue(QTaveloSqlQuery &query, const SyncContactsThread::Row &row)
{
    query.execPrepared(QStringLiteral("INSERT INTO contacts VALUES(:contactName, :valueName, :value)"),
                       {{QStringLiteral(":contactName"), row.name},
                        {QStringLiteral(":valueName"), row.field},
                        {QStringLiteral(":value"), row.value}});
}

} // namespace

SyncContactsThread::SyncContactsThread(QMutex *contactsMutex, QObject *parent)
    : QThread(parent)
    , m_contactsMutex(contactsMutex)
{
    // Makes the slots of this object run in the worker, inside the exec() of WaitForSource(),
    // rather than in the thread that created it.
    moveToThread(this);
}

void SyncContactsThread::Stop()
{
    // The flag first: the run checks it right before each wait.
    stopRequested = true;
    // Ends only the event loop that is running now; the later steps are skipped because they test
    // the flag.
    quit();
}

QList<SyncContactsThread::Row> SyncContactsThread::AddressBookRows(const QList<VCardAddressBook::Person> &people)
{
    QList<Row> rows;
    for (const VCardAddressBook::Person &person : people) {
        QString name;
        if (!person.firstName.isEmpty() && !person.lastName.isEmpty())
            name = person.firstName + QLatin1Char(' ') + person.lastName;
        else
            name = person.firstName.isEmpty() ? person.lastName : person.firstName;
        if (name.isEmpty())
            continue;
        QStringList entries;
        for (const auto &number : person.numbers) {
            QString value = number.second;
            value.remove(QLatin1Char('\''));
            // Both arguments are replaced in one pass, so a "%2" inside a label stays as text. Two
            // numbers become, for example, "Work=0123|Mobile=0456".
            entries.append(QStringLiteral("%1=%2").arg(number.first, value));
        }
        // Written even without numbers, with an empty value, so that a person with only a name
        // still has a row.
        rows.append({name, QStringLiteral("numbers"), entries.join(QLatin1Char('|'))});
        const QString emails = person.emails.join(QLatin1Char('|'));
        if (!emails.isEmpty())
            rows.append({name, QStringLiteral("email"), emails});
    }
    return rows;
}

QList<SyncContactsThread::Row> SyncContactsThread::GoogleRows(const QList<GoogleContact> &contacts)
{
    QList<Row> rows;
    for (const GoogleContact &contact : contacts) {
        if (contact.name.isEmpty())
            continue;
        QStringList entries;
        for (const GoogleContact::Phone &phone : contact.phones)
            entries.append(QStringLiteral("%1=%2").arg(phone.type, phone.number));
        // Also written when the contact has no phone: KeptRows() recognises a Google contact by
        // this row.
        rows.append({contact.name, QStringLiteral("google_numbers"), entries.join(QLatin1Char('|'))});
        if (!contact.emails.isEmpty())
            rows.append({contact.name, QStringLiteral("email"), contact.emails.join(QLatin1Char('|'))});
    }
    return rows;
}

// Writes to failure only when the JSON cannot be parsed, and needs a valid pointer for that. Valid
// JSON that is not a list gives no rows and no failure.
QList<SyncContactsThread::Row> SyncContactsThread::CrmRows(const QByteArray &data, QString *failure)
{
    QList<Row> rows;
    bool ok = false;
    const QVariant parsed = json_parse(data, &ok);
    if (!ok) {
        *failure = QStringLiteral("Failed to parse CRM Contacts data.");
        return rows;
    }
    const QVariantList elements = parsed.toList();
    for (const QVariant &element : elements) {
        const QVariantMap map = element.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        QStringList entries;
        // Pairs of label and JSON key. An entry with workphone " 12 " and an empty fax gives
        // "Work=12".
        const QPair<const char *, const char *> labels[] = {
            {"Work", "workphone"}, {"Mobile", "mobilephone"}, {"Home", "homephone"}, {"Fax", "fax"}};
        for (const auto &label : labels) {
            const QString number = map.value(QLatin1String(label.second)).toString();
            if (!number.isEmpty())
                entries.append(QLatin1String(label.first) + QLatin1Char('=') + number.trimmed());
        }
        rows.append({name, QStringLiteral("crm_numbers"), entries.join(QLatin1Char('|'))});
        // Pairs of table field and JSON key. The "crm_" prefix must stay on each field, since
        // KeptRows() finds the CRM's rows by it.
        const QPair<const char *, const char *> fields[] = {{"crm_email", "email"},
                                                            {"crm_id", "id"},
                                                            {"crm_webpage", "webpage"},
                                                            {"crm_company", "company"},
                                                            {"crm_contact_type", "type"}};
        for (const auto &field : fields) {
            const QString value = map.value(QLatin1String(field.second)).toString();
            if (!value.isEmpty())
                rows.append({name, QLatin1String(field.first), value});
        }
    }
    return rows;
}

void SyncContactsThread::run()
{
    // The flag outlives a run, so a stop of the previous one must be cleared before the thread
    // works again.
    stopRequested = false;
    if (!m_contactsMutex->tryLock(kMutexWaitMs)) {
        emit loadingContactsFinished(false, QStringLiteral("Mutex lock failed."));
        return;
    }
    // Stays 1 when the run is stopped or the process ends midway; a run that finishes resets it,
    // even if a source failed.
    SetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 1);

    QString failure;
    {
        // This block ends before removeDatabase(), because Qt requires that no handle or query
        // still uses a connection being removed.
        QSqlDatabase db = QSqlDatabase::contains(QLatin1String(kConnectionName))
                              ? QSqlDatabase::database(QLatin1String(kConnectionName))
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
        db.setDatabaseName(DBPath);
        if (!db.isOpen())
            db.open();
        if (!db.isOpen()) {
            failure = QStringLiteral("DB connection failed.");
        } else {
            // Every source is read before the table changes, so a stop or a
            // failing source never leaves the table half rebuilt.
            QList<Row> rows;
            if (!stopRequested)
                rows = AddressBookRows(VCardAddressBook::People());

            googleContacts.clear();
            googleFailure.clear();
            if (!stopRequested && !GetSettingsValue(QStringLiteral("google_email")).toString().isEmpty())
                FetchGoogle();
            if (!stopRequested)
                rows += GoogleRows(googleContacts);

            crmData.clear();
            crmFailure.clear();
            if (!stopRequested && GetSettingsValue(QStringLiteral("crm_enabled"), 0).toInt() != 0)
                FetchCrm();
            // A parse error lands in crmFailure like a fetch error, so the old CRM rows are kept
            // in that case too.
            if (!stopRequested && !crmData.isEmpty())
                rows += CrmRows(crmData, &crmFailure);

            if (!googleFailure.isEmpty())
                failure = tr("Google Contacts failed: %1").arg(googleFailure);
            if (!crmFailure.isEmpty()) {
                if (failure.isEmpty())
                    failure = tr("CRM Contacts failed: %1").arg(crmFailure);
                else
                    failure += tr("\nCRM Contacts failed: %1").arg(crmFailure);
            }

            // A stop replaces any source failure and leaves the table untouched. Otherwise the
            // table is rebuilt even when a source failed, so a reported failure does not mean that
            // the table is unchanged.
            if (stopRequested)
                failure = tr("Synchronisation stopped.");
            else if (!Rebuild(db, rows, !googleFailure.isEmpty(), !crmFailure.isEmpty()))
                failure = QStringLiteral("Failed to remove existing contacts.");
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
    // What the run read is written or dropped: none of it stays until the next run.
    googleContacts = QList<GoogleContact>();
    crmData = QByteArray();
#ifdef __GLIBC__
    // The heap the run grew (a large address book) goes back to the system.
    malloc_trim(0);
#endif
    // Released before the signal, so a receiver can take the mutex and open the file at once.
    m_contactsMutex->unlock();
    if (!stopRequested)
        SetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 0);
    emit loadingContactsFinished(failure.isEmpty(), failure);
}

QList<SyncContactsThread::Row> SyncContactsThread::KeptRows(QSqlDatabase &db, bool google, bool crm)
{
    QList<Row> kept;
    if (!google && !crm)
        return kept;
    QList<Row> old;
    QSet<QString> googleNames;
    QTaveloSqlQuery query(db);
    if (!query.exec(QStringLiteral("select name, field, value from contacts")))
        return kept;
    while (query.next()) {
        Row row{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
        // Names are collected over the whole table first, because an "email" row may come before
        // the "google_numbers" row of the same name.
        if (row.field == QLatin1String("google_numbers"))
            googleNames.insert(row.name);
        old.append(row);
    }
    for (const Row &row : old) {
        // "email" rows do not tell their source, so one counts as Google's when its name also has
        // a "google_numbers" row. A name with only "numbers" and "email" is not carried over here.
        if (google && (row.field == QLatin1String("google_numbers") ||
                       (row.field == QLatin1String("email") && googleNames.contains(row.name))))
            kept.append(row);
        else if (crm && row.field.startsWith(QLatin1String("crm_")))
            kept.append(row);
    }
    return kept;
}

bool SyncContactsThread::Rebuild(QSqlDatabase &db, const QList<Row> &rows, bool keepGoogle, bool keepCrm)
{
    // Must be read before the delete below, which removes these rows.
    const QList<Row> kept = KeptRows(db, keepGoogle, keepCrm);
    QTaveloSqlQuery query(db);
    // The delete and the inserts take effect together at "end transaction", SQLite's commit; a
    // failed delete is rolled back and the old rows remain.
    query.exec(QStringLiteral("begin transaction"));
    if (!query.exec(QStringLiteral("delete from contacts"))) {
        query.exec(QStringLiteral("rollback transaction"));
        return false;
    }
    for (const Row &row : rows)
        persistContactValue(query, row);
    for (const Row &row : kept)
        persistContactValue(query, row);
    query.exec(QStringLiteral("end transaction"));
    return true;
}

void SyncContactsThread::WaitForSource(void (SyncContactsThread::*timeout)())
{
    if (stopRequested)
        return;
    // Local to this wait: it is destroyed on return and cannot fire during the next source's wait.
    // It belongs to the worker thread, so it needs the exec() below to fire.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(kSourceWatchdogMs);
    connect(&watchdog, &QTimer::timeout, this, timeout);
    watchdog.start();
    exec();
}

void SyncContactsThread::FetchGoogle()
{
    // Lives only for this fetch; its destruction drops the connections, so no later signal reaches
    // the slots.
    GoogleContactsManager google;
    connect(&google, &GoogleContactsManager::contactsFetchFinished, this, &SyncContactsThread::googleContactsDataReceived);
    connect(&google, &GoogleContactsManager::error, this, &SyncContactsThread::googleContactsError);
    google.syncContacts();
    WaitForSource(&SyncContactsThread::googleContactsTimeout);
}

void SyncContactsThread::googleContactsDataReceived(const QList<GoogleContact> &contacts)
{
    googleContacts = contacts;
    quit();
}

void SyncContactsThread::googleContactsError(const QString &message)
{
    googleFailure = message;
    quit();
}

void SyncContactsThread::googleContactsTimeout()
{
    googleFailure = QStringLiteral("Google timeout.");
    quit();
}

void SyncContactsThread::FetchCrm()
{
    // The CRM client offers the contact list once its service is reached; until
    // then the CRM delivers no contacts.
    QObject *crm = g_pCRM;
    // Looked up at run time, as the object may lack this method. Returning here sets no failure,
    // so the CRM counts as having no contacts and its old rows are not kept.
    if (!crm || crm->metaObject()->indexOfMethod("SyncContacts()") < 0)
        return;
    connect(crm, SIGNAL(contactSyncFinished(QByteArray)), this, SLOT(crmContactsDataReceived(QByteArray)));
    connect(crm, SIGNAL(contactSyncError(QString)), this, SLOT(crmContactsError(QString)));
    // Queued, so the call runs in the thread the CRM object lives in and not in the worker.
    QMetaObject::invokeMethod(crm, "SyncContacts", Qt::QueuedConnection);
    WaitForSource(&SyncContactsThread::crmContactsTimeout);
    // The CRM object outlives the run; without this, each run would add another set of connections
    // and the slots would be called several times.
    disconnect(crm, nullptr, this, nullptr);
    QMetaObject::invokeMethod(crm, "StopSyncContacts", Qt::QueuedConnection);
}

void SyncContactsThread::crmContactsDataReceived(const QByteArray &data)
{
    crmData = data;
    quit();
}

void SyncContactsThread::crmContactsError(const QString &message)
{
    crmFailure = message;
    quit();
}

void SyncContactsThread::crmContactsTimeout()
{
    // The text does more than inform: being non-empty, it makes the rebuild keep the old "crm_"
    // rows.
    crmFailure = QStringLiteral("CRM timeout.");
    quit();
}
