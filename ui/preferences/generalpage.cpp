#include "ui/preferences/generalpage.h"

#include "ui/preferences/languagesettings.h"

// Qt
#include <QVBoxLayout>

GeneralPage::GeneralPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page_general"));
    auto *layout = new QVBoxLayout(this);
    m_languages = new LanguageSettings(this);
    layout->addWidget(m_languages);
    layout->addStretch(1);
}

GeneralPage::~GeneralPage() = default;

void GeneralPage::SaveDebugInfo()
{
}

void GeneralPage::SaveAutoLogin()
{
}

void GeneralPage::SaveAutoStartup()
{
}

void GeneralPage::SaveLogLevelAndBlink()
{
}

void GeneralPage::ApplyDiagnostics()
{
}

void GeneralPage::SaveSipLogLevel()
{
}

void GeneralPage::ConfigureSipLogging()
{
}

void GeneralPage::SaveAlwaysOnTop()
{
}

void GeneralPage::SaveSystemDpi()
{
}
