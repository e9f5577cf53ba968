#include "ui/preferences/profilespage.h"

// Qt
#include <QVBoxLayout>

ProfilesPage::ProfilesPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_profiles"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
}

ProfilesPage::~ProfilesPage() = default;

void ProfilesPage::SaveMultipleProfiles()
{
}
