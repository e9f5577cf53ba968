#pragma once

#include "core/contacts/contact.h"

// Qt
#include <QList>
#include <QObject>

/// The contact store; it also opens the application database.
class ContactManager final : public QObject
{
    Q_OBJECT

public:
    explicit ContactManager(QObject *parent = nullptr);
    ~ContactManager() override;

    /// Starts the contact synchronisation when idle; with onlyIfIncomplete only
    /// when none completed yet or the last one was interrupted.
    void RefreshContacts(bool onlyIfIncomplete);
    /// Starts the contact store; only the first call of the process does anything.
    void init();
    bool IsInitialized() const { return m_initialized; }
    /// The process-wide switch for synchronising Outlook contacts.
    static void setOutlookSync(bool on) { s_outlookSync = on; }
    static bool OutlookSync() { return s_outlookSync; }
    /// The most contacts the store loads (0 = no limit).
    static int ContactsLimit;

    /// The contact with this number (spaces, brackets and dashes ignored; a
    /// leading "+" and the international prefix count as the same), or null.
    const Contact *FindContactByPhoneNumber(QString number) const;
    /// All contacts of the store.
    QList<Contact> GetContacts() const { return m_contacts; }
    /// Adds a contact to the store.
    void AddContact(const Contact &contact) { m_contacts.append(contact); }
    /// Empties the store.
    void ClearContacts() { m_contacts.clear(); }

    int RefreshCount() const { return m_refreshCount; }

private:
    const Contact *FindByPreparedNumber(const QString &number) const;

    int m_refreshCount = 0;
    bool m_initialized = false;
    static bool s_outlookSync;
    QList<Contact> m_contacts;
};

extern ContactManager *g_pContactManager;
