/*
 * Ties the contacts page to the phone, the contact store and the PBX session. ConnectSignals()
 * routes their signals to the page's methods, where the session handlers fan one event out into
 * several refresh calls. The page itself keeps the recent calls, the voicemail count and the own
 * chat status, which other code reads through the getters.
 */
#include "ui/contactsview.h"

#include "core/application.h"
#include "core/contacts/contactmanager.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"

ContactsView *g_pContactsView = nullptr;

ContactsView::ContactsView(QWidget *parent)
    : QWidget(parent)
{
    g_pContactsView = this;
    if (gApp)
        gApp->AddBadgeCounter(this);
}

// Undoes the constructor's registration. The global pointer is cleared only if it still names this
// page, so destroying an old page does not unset a newer one.
ContactsView::~ContactsView()
{
    if (gApp)
        gApp->RemoveBadgeCounter(this);
    if (g_pContactsView == this)
        g_pContactsView = nullptr;
}

// An engine that does not exist yet is skipped and stays unconnected until the next call. Repeated
// calls do no harm because of Qt::UniqueConnection; without it a second call would make each
// finished call enter the recent list twice.
void ContactsView::ConnectSignals()
{
    if (gPhone) {
        connect(gPhone, &Phone::recentCallCompleted, this, &ContactsView::InsertNewRecent, Qt::UniqueConnection);
        connect(gPhone, &Phone::phoneDevicesChanged, this, &ContactsView::UpdatePhoneAccounts, Qt::UniqueConnection);
    }
    if (g_pContactManager)
        connect(g_pContactManager, &ContactManager::contactsLoaded, this, &ContactsView::UpdateContacts, Qt::UniqueConnection);
    // This return ends the whole method, so connections that do not need the server belong above
    // it.
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginFinished, this, &ContactsView::OnSessionLoginFinished, Qt::UniqueConnection);
    connect(g_pServer, &Server::directoryLoaded, this, &ContactsView::OnDirectoryLoaded, Qt::UniqueConnection);
    connect(g_pServer, &Server::userChanged, this, &ContactsView::OnUserChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::userRemoved, this, &ContactsView::RemoveUser, Qt::UniqueConnection);
    connect(g_pServer, &Server::usersChanged, this, &ContactsView::OnUsersChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::voicemailCountChanged, this, &ContactsView::UpdateVoicemailIndicator,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::ownChatStatusChanged, this, &ContactsView::SetJabberStatus, Qt::UniqueConnection);
    connect(g_pServer, &Server::ownPhoneDndChanged, this, &ContactsView::UpdatePhoneDNDState, Qt::UniqueConnection);
    connect(g_pServer, &Server::faxReceived, this, &ContactsView::OnFaxReceived, Qt::UniqueConnection);
    connect(g_pServer, &Server::contactVCardReceived, this, &ContactsView::OnContactVCardReceived,
            Qt::UniqueConnection);
}

void ContactsView::OnSessionLoginFinished()
{
    OnLoginFinished();
    UpdateUsers();
    UpdateContacts();
    UpdateFavorites();
}

// The own name is refreshed only on a reload, while departments, users and favourites follow each
// directory load.
void ContactsView::OnDirectoryLoaded(bool reload)
{
    if (reload)
        SetName();
    UpdateDepartments(reload);
    UpdateUsers();
    UpdateFavorites();
}

void ContactsView::OnUserChanged(const QString &extension)
{
    UpdateUser(extension, true);
}

void ContactsView::OnUsersChanged()
{
    UpdateUsers();
    UpdateFavorites();
}

void ContactsView::OnFaxReceived()
{
    UpdateFaxModuleIcon(true);
}

// The count is replaced, not added to, so the caller passes the full number of new voicemails.
void ContactsView::UpdateVoicemailIndicator(int newCount, int oldCount, bool notify)
{
    Q_UNUSED(oldCount)
    Q_UNUSED(notify)
    m_newVoicemails = newCount;
}

// Presence and text are stored together, so an empty text also clears the previous one.
void ContactsView::SetJabberStatus(int presence, const QString &text)
{
    m_jabberPresence = presence;
    m_jabberStatusText = text;
}

void ContactsView::UpdatePhoneDNDState()
{
    // The panel's phone DND action comes with the contacts panel.
}

void ContactsView::UpdateFaxModuleIcon(bool newFax)
{
    Q_UNUSED(newFax)
}

void ContactsView::OnLogout()
{
}

void ContactsView::disableFeaturesOnLogin()
{
}

// The lists of the panel come with the contacts panel; until then the page
// follows the session without showing anything.
void ContactsView::OnLoginFinished()
{
}

// Appending keeps the newest call last, the order that Recents() promises. That getter returns the
// list by value, so a caller's list is not changed by calls that finish later.
void ContactsView::InsertNewRecent(const Recent &recent)
{
    m_recents.append(recent);
}

void ContactsView::UpdatePhoneAccounts()
{
    // The panel has no call-device menus yet.
}

void ContactsView::UpdateUsers()
{
}

void ContactsView::UpdateContacts()
{
}

void ContactsView::UpdateFavorites()
{
}

void ContactsView::UpdateDepartments(bool reload)
{
    Q_UNUSED(reload)
}

void ContactsView::SetName()
{
}

void ContactsView::UpdateUser(const QString &extension, bool resort)
{
    Q_UNUSED(extension)
    Q_UNUSED(resort)
}

void ContactsView::RemoveUser(const QString &extension)
{
    Q_UNUSED(extension)
}

void ContactsView::OnContactVCardReceived(QString extension, QString contactData)
{
    Q_UNUSED(extension)
    Q_UNUSED(contactData)
}
