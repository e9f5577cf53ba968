#pragma once

#include "core/contacts/contact.h"
#include "core/contacts/synccontactsthread.h"

// Qt
#include <QList>

class ContactManager;

namespace testkit {

/// Writes the rows into "contacts.db" after the rows already there (the
/// store's file format), once no synchronisation runs.
void AppendContactRows(const QList<SyncContactsThread::Row> &rows);
/// Empties "contacts.db".
void ClearContactRows();
/// The rows of "contacts.db" in file order.
QList<SyncContactsThread::Row> ContactRows();

/// Puts the contact into the store through its file: a "numbers" row and an
/// "email" row, then a load. A store not started yet starts empty. The store
/// then counts as synchronised, so a log-in leaves its rows alone.
void AddContact(ContactManager &store, const Contact &contact);
/// Empties the store's file and loads it.
void ClearContacts(ContactManager &store);

} // namespace testkit
