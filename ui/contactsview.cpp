#include "ui/contactsview.h"

#include "core/phone/phone.h"

ContactsView *g_pContactsView = nullptr;

ContactsView::ContactsView(QWidget *parent)
    : QWidget(parent)
{
    g_pContactsView = this;
}

ContactsView::~ContactsView() = default;

void ContactsView::UpdateVoicemailIndicator(int newCount, int oldCount, bool notify)
{
    Q_UNUSED(oldCount)
    m_lastVoicemailNotify = notify;
    m_newVoicemails = newCount;
}

void ContactsView::SetJabberStatus(int presence, const QString &text)
{
    m_jabberPresence = presence;
    m_jabberStatusText = text;
    ++m_jabberStatusCount;
}

void ContactsView::UpdatePhoneDNDState()
{
    m_calls.append(QStringLiteral("UpdatePhoneDNDState"));
}

void ContactsView::UpdateFaxModuleIcon(bool newFax)
{
    m_calls.append(QStringLiteral("UpdateFaxModuleIcon(%1)").arg(newFax ? 1 : 0));
}

void ContactsView::OnLogout()
{
}

void ContactsView::disableFeaturesOnLogin()
{
}

void ContactsView::OnLoginFinished()
{
    m_calls.append(QStringLiteral("OnLoginFinished"));
    // The phone is built after the panel; it exists by the time a login finishes.
    if (gPhone) {
        connect(gPhone, &Phone::recentCallCompleted, this, &ContactsView::InsertNewRecent, Qt::UniqueConnection);
        connect(gPhone, &Phone::phoneDevicesChanged, this, &ContactsView::UpdatePhoneAccounts, Qt::UniqueConnection);
    }
}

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
    m_calls.append(QStringLiteral("UpdateUsers"));
}

void ContactsView::UpdateContacts()
{
    m_calls.append(QStringLiteral("UpdateContacts"));
}

void ContactsView::UpdateFavorites()
{
    m_calls.append(QStringLiteral("UpdateFavorites"));
}

void ContactsView::UpdateDepartments(bool reload)
{
    m_calls.append(reload ? QStringLiteral("UpdateDepartments(reload)") : QStringLiteral("UpdateDepartments"));
}

void ContactsView::SetName()
{
    m_calls.append(QStringLiteral("SetName"));
}

void ContactsView::UpdateUser(const QString &extension, bool resort)
{
    Q_UNUSED(resort)
    m_calls.append(QStringLiteral("UpdateUser(%1)").arg(extension));
}

void ContactsView::RemoveUser(const QString &extension)
{
    m_calls.append(QStringLiteral("RemoveUser(%1)").arg(extension));
}

void ContactsView::OnContactVCardReceived(QString extension, QString contactData)
{
    Q_UNUSED(extension)
    Q_UNUSED(contactData)
}
