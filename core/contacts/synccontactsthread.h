#pragma once

#include "core/contacts/googlecontact.h"
#include "core/contacts/vcardaddressbook.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class QMutex;
class QSqlDatabase;

/// Rebuilds "contacts.db" from the address book, Google and the CRM in a
/// worker thread and reports the outcome with loadingContactsFinished().
/// The object lives in its own thread, so the store's connections are queued.
class SyncContactsThread final : public QThread
{
    Q_OBJECT

public:
    /// One row of the contacts table.
    struct Row final {
        QString name;
        QString field;
        QString value;
    };

    /// The thread guards the file with the store's mutex (held for a whole run).
    explicit SyncContactsThread(QMutex *contactsMutex, QObject *parent = nullptr);

    /// Full path of "contacts.db"; set by the store before any run.
    static QString DBPath;

    /// Ends the wait of the running step and makes the run stop after the
    /// current person or contact; the run then keeps the table as it was.
    /// Safe from any thread.
    void Stop();

    /// The rows of the address-book people: "numbers" for every person with a
    /// name, "email" when there are addresses.
    static QList<Row> AddressBookRows(const QList<VCardAddressBook::Person> &people);
    /// The rows of the Google contacts: "google_numbers" for every contact
    /// with a name, "email" when there are addresses.
    static QList<Row> GoogleRows(const QList<GoogleContact> &contacts);
    /// The rows of a CRM contact list (JSON text); failure gets the parse error.
    static QList<Row> CrmRows(const QByteArray &data, QString *failure);

signals:
    /// End of a run: bOK is true when info (the failure text) is empty.
    void loadingContactsFinished(bool bOK, QString info);

public slots:
    void googleContactsDataReceived(const QList<GoogleContact> &googleContacts);
    void googleContactsError(const QString &message);
    void googleContactsTimeout();
    void crmContactsDataReceived(const QByteArray &data);
    void crmContactsError(const QString &message);
    void crmContactsTimeout();

protected:
    void run() override;

private:
    /// Runs the worker's event loop until a source answers, its watchdog fires or Stop().
    void WaitForSource(void (SyncContactsThread::*timeout)());
    void FetchGoogle();
    void FetchCrm();
    /// The old rows of a source that failed in this run, kept in the new table.
    static QList<Row> KeptRows(QSqlDatabase &db, bool google, bool crm);
    bool Rebuild(QSqlDatabase &db, const QList<Row> &rows, bool keepGoogle, bool keepCrm);

    QMutex *m_contactsMutex;
    std::atomic<bool> stopRequested{false};
    QList<GoogleContact> googleContacts;
    QString googleFailure;
    QByteArray crmData;
    QString crmFailure;
};
