#pragma once

#include "core/contacts/contact.h"
#include "core/contacts/googlecontact.h"
#include "core/contacts/googlepermissionsprompt.h"
#include "core/contacts/synccontactsthread.h"
#include "core/contacts/vcardaddressbook.h"

// Qt
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <QUrl>

/// The contact store: the contacts of the address book, Google and the CRM,
/// read from "contacts.db" (which SyncContactsThread rebuilds) and indexed by
/// name and by normalised number. It also opens the application database
/// "tavelo.db" (connection "sqlite"). Lives on the GUI thread.
class ContactManager final : public QObject
{
    Q_OBJECT

public:
    explicit ContactManager(QObject *parent = nullptr);
    /// Stops the synchronisation and waits until its thread has ended.
    ~ContactManager() override;

    /// Starts the store after a configuration load; only the first call of
    /// the process does anything.
    void init();
    bool IsInitialized() const { return initialized; }
    /// Runs the hourly check for the daily synchronisation when
    /// "sync_contacts_daily_2" is on, else stops it.
    void UpdateSyncTimer();
    /// The PBX switch for synchronising Outlook contacts.
    static void setOutlookSync(bool on);
    static bool OutlookSync();
    /// Row limit of a load (0 = no limit); the PBX configuration sets it.
    static int ContactsLimit;

    /// The contact with this number (blanks, brackets and dashes ignored; a
    /// leading "+" and the international dialing code count as the same), or
    /// null. CRM contacts win. Pointers stay valid until the next load.
    Contact *FindContactByPhoneNumber(QString number) const;
    /// The contact with exactly this name (CRM contacts first), or null.
    Contact *FindContact(const QString &name) const;
    /// Every contact, CRM contacts included, in no particular order.
    QList<Contact *> GetContacts() const { return contacts; }
    /// The short (display false) or display type of a number label.
    static QString GetPhoneType(const QString &label, bool display);
    /// Creates the table with the statement unless it exists with the same
    /// definition (ignoring case); a changed definition is dropped and made anew.
    static void CreateDBTable(const QString &table, const QString &statement, QSqlDatabase &db);

    /// Starts a synchronisation when idle; with onlyIfNeeded only when none
    /// succeeded yet or the last one was interrupted.
    void RefreshContacts(bool onlyIfNeeded);
    /// Creates the contact in the Google account in the background; on success
    /// a synchronisation brings it into the store, a failure is shown.
    void AddGoogleContact(const GoogleContact &contact);
    /// Asks the running synchronisation to stop.
    void StopSyncing();
    bool IsSyncing() const { return syncThread.isRunning(); }
    /// Rebuilds the records from "contacts.db"; skipped while a
    /// synchronisation writes the file.
    void LoadContacts();

    /// Installs the window that asks for Google's consent (not owned; null removes it).
    void SetPermissionsPrompt(GooglePermissionsPrompt *prompt) { permissionsPrompt = prompt; }

signals:
    /// The records were rebuilt: lists and captions showing contacts refresh.
    void contactsLoaded();
    /// A synchronisation started (true) or ended (false).
    void syncStateChanged(bool running);
    /// The Google permissions window has closed (Google clients then look
    /// for the code their listener received).
    void googlePermissionsDialogClosed();

public slots:
    void onRefreshContactsTimer();
    void loadContactsThreadStarted();
    void loadingContactsThreadFinished(bool bOK, const QString &info);
    /// Shows the Google permissions window for the consent URL, unless one is
    /// shown; emits googlePermissionsDialogClosed when it has closed.
    void showGooglePermissionsWindow(const QUrl &url);
    void addingGoogleThreadFinished(bool bOK, const QString &info);
    /// Closes the shown Google permissions window.
    void closeGooglePermissionsDialog();

private:
    /// Starts a synchronisation (none runs).
    void StartSync();
    Contact *FindByPreparedNumber(const QString &number) const;
    void ClearRecords();

    QMutex contactsMutex;
    QSqlDatabase appDb;
    SyncContactsThread syncThread;
    QHash<QString, Contact *> contactsByName;
    QHash<QString, Contact *> crmContactsByName;
    QList<Contact *> contacts;
    QHash<QString, Contact *> contactsByNumber;
    QHash<QString, Contact *> crmContactsByNumber;
    /// Both passes of the number search in one table: every prepared number
    /// (CRM first) and then, where free, the form of the number that
    /// PhoneUtils::changePrefix turns into a stored one. Valid while the
    /// international dialling code is the one it was built with.
    QHash<QString, Contact *> numberIndex;
    QString numberIndexCode;
    void BuildNumberIndex();
    QTimer refreshTimer;
    VCardAddressBook addressBook;
    GooglePermissionsPrompt *permissionsPrompt = nullptr;
    bool permissionsShown = false;

    bool initialized = false;
    /// The address book changed while a synchronisation ran (which may have
    /// read it before): another one follows.
    bool addressBookChangedDuringSync = false;
    /// The running synchronisation was asked to stop.
    bool syncStopRequested = false;
    static QMutex outlookSyncMutex;
    static bool SyncOutlook;
};

extern ContactManager *g_pContactManager;
