#include "ui/preferences/contactspage.h"

// Qt
#include <QTabWidget>
#include <QVBoxLayout>

ContactsPage::ContactsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageContacts"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidgetContacts"));
    auto *general = new QWidget(m_tabs);
    general->setObjectName(QStringLiteral("tab_2"));
    m_tabs->addTab(general, tr("General"));
    auto *google = new QWidget(m_tabs);
    google->setObjectName(QStringLiteral("tabGoogleContacts"));
    m_tabs->addTab(google, tr("Google"));
    layout->addWidget(m_tabs);
    layout->addStretch(1);
}

ContactsPage::~ContactsPage() = default;

void ContactsPage::SetChatAvailable(bool available)
{
    Q_UNUSED(available)
}

void ContactsPage::SaveDefaultActionAndDailySync()
{
}

void ContactsPage::SaveOnlineUsersCondition()
{
}

void ContactsPage::SaveGoogleAccount()
{
}

void ContactsPage::CheckGoogleAccountChange()
{
}

void ContactsPage::SaveGridView()
{
}

void ContactsPage::SaveHideTrunks()
{
}
