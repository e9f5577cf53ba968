#include "ui/preferences/languagesettings.h"

// Qt
#include <QVBoxLayout>

LanguageSettings::LanguageSettings(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("groupLanguages"));
    new QVBoxLayout(this);
}

LanguageSettings::~LanguageSettings() = default;

void LanguageSettings::Save()
{
}
