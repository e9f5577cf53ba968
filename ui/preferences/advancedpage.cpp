#include "ui/preferences/advancedpage.h"

// Qt
#include <QVBoxLayout>

AdvancedPage::AdvancedPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_Advanced"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
}

AdvancedPage::~AdvancedPage() = default;

void AdvancedPage::SaveProxy()
{
}

void AdvancedPage::SavePolycomPort()
{
}
