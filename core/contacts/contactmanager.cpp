#include "core/contacts/contactmanager.h"

#include "core/contacts/addgooglecontactthread.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/phone/phoneutils.h"
#include "core/base/privatefiles.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"

// Qt
#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>
#include <QStringList>
#include <QVarLengthArray>

ContactManager *g_pContactManager = nullptr;

int ContactManager::ContactsLimit = 0;
QMutex ContactManager::outlookSyncMutex;
bool ContactManager::SyncOutlook = false;

namespace {

const char *const kAppDatabaseConnection = "sqlite";
const char *const kContactsConnection = "contacts";
const int kLoadMutexWaitMs = 100;
const int kRefreshCheckMs = 3600000;
const uint kSyncAgeSeconds = 86400;
const char *const kSyncTimeFormat = "hh:mm ddd MM/dd/yy";

/// A table name as an SQL identifier.
QString QuotedIdentifier(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

struct PhoneType {
    const char *result;
    QStringList aliases;
};

const QList<PhoneType> &ShortTypes()
{
    static const QList<PhoneType> types = {
        {"work", {"Business", "Work", "Business2", "Company Main"}},
        {"work_fax", {"BusinessFax", "Business Fax", "Fax Work", "Work Fax", "work_fax"}},
        {"home", {"Home", "Home2"}},
        {"home_fax", {"HomeFax", "Home Fax", "Fax Home", "home_fax"}},
        {"mobile", {"Mobile"}},
        {"pager", {"pager"}},
        {"main", {"Primary", "Primary Telephone", "Main"}},
    };
    return types;
}

const QList<PhoneType> &DisplayTypes()
{
    static const QList<PhoneType> types = {
        {"Assistant", {"Assistant"}},
        {"Business", {"Business", "Work"}},
        {"Business2", {"Business2"}},
        {"BusinessFax", {"BusinessFax", "Business Fax", "Fax Work", "Work Fax", "work_fax"}},
        {"Callback", {"Callback"}},
        {"Car", {"Car"}},
        {"CompanyMain", {"CompanyMain", "Company Main"}},
        {"Home", {"Home"}},
        {"Home2", {"Home2"}},
        {"HomeFax", {"HomeFax", "Home Fax", "Fax Home", "home_fax"}},
        {"ISDN", {"ISDN"}},
        {"Mobile", {"Mobile"}},
        {"OtherFax", {"OtherFax", "Primary Fax"}},
        {"Pager", {"Pager"}},
        {"Primary", {"Primary", "Primary Telephone", "Main"}},
        {"Radio", {"Radio"}},
        {"Telex", {"Telex"}},
        {"TTYTDD", {"TTYTDD"}},
    };
    return types;
}

} // namespace

ContactManager::ContactManager(QObject *parent)
    : QObject(parent)
    , syncThread(&contactsMutex)
{
    g_pContactManager = this;
    SyncContactsThread::DBPath = g_AppSettingsFolderPath + QStringLiteral("/contacts.db");

    {
        // Contacts are personal data: the file is the user's alone.
        EnsurePrivateFile(SyncContactsThread::DBPath);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kContactsConnection));
        db.setDatabaseName(SyncContactsThread::DBPath);
        if (db.open())
            CreateDBTable(QStringLiteral("contacts"), QStringLiteral("CREATE TABLE contacts(name TEXT, field TEXT, value TEXT)"), db);
        db.close();
    }

    appDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kAppDatabaseConnection));
    const QString path = g_AppSettingsFolderPath + QStringLiteral("/tavelo.db");
    // SQLite takes an empty file for a new database and gives its journals the file's mode.
    EnsurePrivateFile(path);
    appDb.setDatabaseName(path);
    if (appDb.open())
        CreateDBTable(QStringLiteral("chat_history"),
                      QStringLiteral("CREATE VIRTUAL TABLE chat_history USING fts3 (file INTEGER, data TEXT, ext INTEGER, server TEXT)"),
                      appDb);

    connect(&syncThread, &QThread::started, this, &ContactManager::loadContactsThreadStarted);
    connect(&syncThread, &SyncContactsThread::loadingContactsFinished, this,
            &ContactManager::loadingContactsThreadFinished);
    connect(&addressBook, &VCardAddressBook::changed, this, [this] {
        if (syncThread.isRunning())
            addressBookChangedDuringSync = true;
        else
            RefreshContacts(false);
    });
}

ContactManager::~ContactManager()
{
    syncThread.Stop();
    ClearRecords();
    // The thread object must not go while its thread runs: a stopped run
    // ends its current wait at once, so this wait is short.
    if (!syncThread.wait(5000)) {
        LogGeneral(QStringLiteral("Contact synchronisation still running; waiting for it to end."), LogWarning);
        syncThread.wait();
    }
    appDb.close();
    appDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kAppDatabaseConnection));
    QSqlDatabase::removeDatabase(QLatin1String(kContactsConnection));
    if (g_pContactManager == this)
        g_pContactManager = nullptr;
}

void ContactManager::setOutlookSync(bool on)
{
    QMutexLocker locker(&outlookSyncMutex);
    SyncOutlook = on;
}

bool ContactManager::OutlookSync()
{
    QMutexLocker locker(&outlookSyncMutex);
    return SyncOutlook;
}

void ContactManager::init()
{
    if (initialized)
        return;
    initialized = true;
    LoadContacts();
    connect(&refreshTimer, &QTimer::timeout, this, &ContactManager::onRefreshContactsTimer, Qt::UniqueConnection);
    refreshTimer.setInterval(kRefreshCheckMs);
    UpdateSyncTimer();
    addressBook.Watch();
}

void ContactManager::UpdateSyncTimer()
{
    if (GetSettingsValue(QStringLiteral("sync_contacts_daily_2"), 1).toInt() != 0)
        refreshTimer.start();
    else
        refreshTimer.stop();
}

void ContactManager::CreateDBTable(const QString &table, const QString &statement, QSqlDatabase &db)
{
    QTaveloSqlQuery query(db);
    if (!query.exec(QStringLiteral("select * from sqlite_master")))
        return;
    while (query.next()) {
        if (query.value(1).toString().compare(table, Qt::CaseInsensitive) != 0)
            continue;
        if (query.value(4).toString().compare(statement, Qt::CaseInsensitive) == 0)
            return;
        query.finish();
        QTaveloSqlQuery change(db);
        change.exec(QStringLiteral("drop table ") + QuotedIdentifier(table));
        change.exec(statement);
        return;
    }
    query.finish();
    QTaveloSqlQuery create(db);
    create.exec(statement);
}

void ContactManager::ClearRecords()
{
    qDeleteAll(contacts);
    contacts.clear();
    contactsByName.clear();
    crmContactsByName.clear();
    contactsByNumber.clear();
    crmContactsByNumber.clear();
    numberIndex.clear();
}

void ContactManager::BuildNumberIndex()
{
    numberIndex.clear();
    numberIndexCode = PhoneUtils::internationalDialingCode;
    numberIndex.reserve(2 * (crmContactsByNumber.size() + contactsByNumber.size()));
    const QString &code = numberIndexCode;
    const auto enterIfFree = [this](const QString &key, Contact *contact) {
        if (!numberIndex.contains(key))
            numberIndex.insert(key, contact);
    };
    // The first pass: the numbers as stored, a CRM contact before the others.
    for (const auto *table : {&crmContactsByNumber, &contactsByNumber}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            enterIfFree(it.key(), it.value());
    }
    // The second pass: a number that changePrefix turns into a stored one.
    for (const auto *table : {&crmContactsByNumber, &contactsByNumber}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            const QString &key = it.key();
            if (key.startsWith(code))
                enterIfFree(QLatin1Char('+') + key.mid(code.size()), it.value());
            if (!code.isEmpty() && !code.startsWith(QLatin1Char('+')) && key.startsWith(QLatin1Char('+')))
                enterIfFree(code + key.mid(1), it.value());
        }
    }
}

void ContactManager::LoadContacts()
{
    if (!initialized)
        return;
    if (!contactsMutex.tryLock(kLoadMutexWaitMs))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(kContactsConnection));
        if (db.isOpen()) {
            ClearRecords();
            QString sql = QStringLiteral("select name, field, value from contacts order by name");
            // A negative limit from the PBX counts as none.
            if (ContactsLimit > 0)
                sql += QStringLiteral(" limit ") + QString::number(qint64(ContactsLimit) + 1);
            QTaveloSqlQuery query(db);
            if (query.exec(sql)) {
                const QStringList favorites = GetSettingsValue(QStringLiteral("favorite_contacts")).toStringList();
                Contact *current = nullptr;
                while (query.next()) {
                    const QString name = query.value(0).toString();
                    const QString field = query.value(1).toString();
                    const QString value = query.value(2).toString();
                    if (!current || current->name != name) {
                        current = contactsByName.value(name);
                        if (!current) {
                            current = new Contact;
                            current->name = name;
                            current->isFavorite = favorites.contains(name);
                            contactsByName.insert(name, current);
                        }
                    }
                    if (field == QLatin1String("email") || field == QLatin1String("crm_email")) {
                        for (const QString &address : value.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                            if (!current->emails.contains(address))
                                current->emails.append(address);
                        }
                    } else if (field == QLatin1String("crm_webpage")) {
                        current->crmWebPage = value;
                    } else if (field == QLatin1String("crm_company")) {
                        current->crmCompany = value;
                    } else if (field == QLatin1String("crm_contact_type")) {
                        current->crmContactType = value;
                    } else if (field == QLatin1String("crm_id")) {
                        current->crmId = value;
                    } else if (field == QLatin1String("numbers") || field == QLatin1String("google_numbers") ||
                               field == QLatin1String("crm_numbers")) {
                        if (!current->isGoogle)
                            current->isGoogle = field == QLatin1String("google_numbers");
                        if (!current->isCRM)
                            current->isCRM = field == QLatin1String("crm_numbers");
                        if (current->isGoogle && current->isCRM)
                            current->isGoogle = false;
                        for (const QString &part : value.split(QLatin1Char('|'))) {
                            const QStringList pair = part.split(QLatin1Char('='));
                            if (pair.size() != 2)
                                continue;
                            current->AddNumber(pair.at(0), pair.at(1));
                            QString key = pair.at(1);
                            PhoneUtils::preparePhoneNumber(key);
                            (current->isCRM ? crmContactsByNumber : contactsByNumber).insert(key, current);
                        }
                    }
                }
                BuildNumberIndex();
                contacts = contactsByName.values();
                for (auto it = contactsByName.begin(); it != contactsByName.end();) {
                    Contact *contact = it.value();
                    if (contact->numbers.isEmpty()) {
                        contact->summary = tr("No phone numbers");
                    } else {
                        const auto first = contact->numbers.cbegin();
                        contact->summary = QStringLiteral("%1: %2").arg(first.key(), first.value());
                        if (contact->numbers.size() > 1)
                            contact->summary += QStringLiteral(" ...");
                    }
                    if (contact->isCRM) {
                        crmContactsByName.insert(it.key(), contact);
                        it = contactsByName.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
        db.close();
    }
    contactsMutex.unlock();
    emit contactsLoaded();
}

Contact *ContactManager::FindContactByPhoneNumber(QString number) const
{
    if (numberIndexCode == PhoneUtils::internationalDialingCode) {
        // One probe answers both passes. The number is prepared into a buffer
        // on the stack and looked up without a copy on the heap.
        const int size = number.size();
        const QChar *units = number.constData();
        int first = 0;
        while (first < size && !PhoneUtils::isNumberSeparator(units[first]))
            ++first;
        if (first == size)
            return numberIndex.value(number);
        QVarLengthArray<QChar, 64> prepared;
        prepared.append(units, first);
        for (int i = first + 1; i < size; ++i) {
            if (!PhoneUtils::isNumberSeparator(units[i]))
                prepared.append(units[i]);
        }
        return numberIndex.value(QString::fromRawData(prepared.constData(), prepared.size()));
    }
    PhoneUtils::preparePhoneNumber(number);
    if (Contact *contact = FindByPreparedNumber(number))
        return contact;
    if (!PhoneUtils::changePrefix(number))
        return nullptr;
    return FindByPreparedNumber(number);
}

Contact *ContactManager::FindByPreparedNumber(const QString &number) const
{
    if (Contact *contact = crmContactsByNumber.value(number))
        return contact;
    return contactsByNumber.value(number);
}

Contact *ContactManager::FindContact(const QString &name) const
{
    if (Contact *contact = crmContactsByName.value(name))
        return contact;
    return contactsByName.value(name);
}

QString ContactManager::GetPhoneType(const QString &label, bool display)
{
    for (const PhoneType &type : display ? DisplayTypes() : ShortTypes()) {
        for (const QString &alias : type.aliases) {
            if (alias.compare(label, Qt::CaseInsensitive) == 0)
                return QLatin1String(type.result);
        }
    }
    return display ? QStringLiteral("Other") : QStringLiteral("other");
}

void ContactManager::RefreshContacts(bool onlyIfNeeded)
{
    if (!initialized || syncThread.isRunning())
        return;
    if (onlyIfNeeded && GetSettingsValue(QStringLiteral("LastContactSync2"), 2).toInt() != 2 &&
        GetSettingsValue(QStringLiteral("ContactSyncInterrupted"), 0).toInt() == 0)
        return;
    StartSync();
}

void ContactManager::StartSync()
{
    syncStopRequested = false;
    syncThread.start(QThread::InheritPriority);
}

void ContactManager::StopSyncing()
{
    if (syncThread.isRunning())
        syncStopRequested = true;
    syncThread.Stop();
}

void ContactManager::onRefreshContactsTimer()
{
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    const uint last = GetSettingsValue(QStringLiteral("LastContactSyncTimestamp"), 0).toUInt();
    if (uint(now - last) > kSyncAgeSeconds && initialized && !syncThread.isRunning())
        StartSync();
}

void ContactManager::loadContactsThreadStarted()
{
    emit syncStateChanged(true);
}

void ContactManager::loadingContactsThreadFinished(bool bOK, const QString &info)
{
    const QDateTime now = QDateTime::currentDateTime();
    SetSettingsValue(QStringLiteral("LastContactSyncTimestamp"), uint(now.toSecsSinceEpoch()));
    const QString time = QLocale::c().toString(now, QLatin1String(kSyncTimeFormat));
    if (!bOK) {
        SetSettingsValue(QStringLiteral("LastContactSyncInfo"), tr("%1 (on %2)").arg(info, time));
        SetSettingsValue(QStringLiteral("LastContactSync2"), 0);
        Log(QStringLiteral("======= Failed to sync contacts: %1 =======").arg(info), 0);
    } else {
        SetSettingsValue(QStringLiteral("LastContactSyncInfo"), tr("Last successfull sync: %1").arg(time));
        SetSettingsValue(QStringLiteral("LastContactSync2"), 1);
        Log(QStringLiteral("Contacts synced successfully."), 2);
    }
    LoadContacts();
    emit syncStateChanged(false);
    // A change the run may have missed is read by another one, unless the
    // user stopped the run (the next one reads the whole book anyway).
    const bool again = addressBookChangedDuringSync && !syncStopRequested;
    addressBookChangedDuringSync = false;
    syncStopRequested = false;
    if (again) {
        // The thread is past its last step; it ends at once.
        syncThread.wait(5000);
        RefreshContacts(false);
    }
}

void ContactManager::showGooglePermissionsWindow(const QUrl &url)
{
    if (permissionsShown)
        return;
    if (permissionsPrompt) {
        permissionsShown = true;
        permissionsPrompt->Exec(url);
        permissionsShown = false;
    }
    emit googlePermissionsDialogClosed();
}

void ContactManager::closeGooglePermissionsDialog()
{
    if (permissionsShown && permissionsPrompt)
        permissionsPrompt->Close();
}

void ContactManager::AddGoogleContact(const GoogleContact &contact)
{
    auto *thread = new AddGoogleContactThread(contact);
    connect(thread, &AddGoogleContactThread::addingGoogleContactThreadFinished, this,
            &ContactManager::addingGoogleThreadFinished);
    thread->start(QThread::InheritPriority);
}

void ContactManager::addingGoogleThreadFinished(bool bOK, const QString &info)
{
    if (bOK) {
        if (initialized && !syncThread.isRunning())
            StartSync();
        return;
    }
    MsgBoxError(tr("Failed to add Google contact. %1").arg(info), QMessageBox::Ok,
                QString::fromLatin1(tavelo::kDisplayName), nullptr);
}
