#include "ui/preferences/modulespage.h"

// Qt
#include <QTabWidget>
#include <QVBoxLayout>

ModulesPage::ModulesPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageModules"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabModulesWidget"));
    layout->addWidget(m_tabs);
    layout->addStretch(1);
}

ModulesPage::~ModulesPage() = default;

void ModulesPage::SaveSkype()
{
}

void ModulesPage::SaveCallPopup()
{
}

void ModulesPage::SaveCrm()
{
}
