#include "ui/preferences/alertspage.h"

// Qt
#include <QVBoxLayout>

AlertsPage::AlertsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_alerts"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
}

AlertsPage::~AlertsPage() = default;

void AlertsPage::SaveActivateOnInboundCall()
{
}

void AlertsPage::SaveNotifications()
{
}

void AlertsPage::SaveSounds()
{
}

void AlertsPage::SaveGrowl()
{
}
