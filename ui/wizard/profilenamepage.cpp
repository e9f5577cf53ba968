/*
 * Asks for the name of a new profile and holds the wizard on the page until the name is usable.
 * The text is registered as a wizard field, which is how the wizard reads it later for the
 * settings group. Validation first looks for the name among the stored profiles, then refuses an
 * empty text and path separators; the first failure is the one shown.
 */
#include "ui/wizard/profilenamepage.h"

#include "core/base/globals.h"
#include "core/base/settings.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QStringList profileNames()
{
    return SettingsChildGroups(QStringLiteral("profiles"));
}

} // namespace

ProfileNamePage::ProfileNamePage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("ProfileNamePage"));
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/images2/show_directory_new.png")));
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    txtProfile = new QLineEdit(this);
    txtProfile->setObjectName(QStringLiteral("txtProfile"));
    txtProfile->setText(QString());
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red;"));
    lblError->setWordWrap(true);
    lblError->hide();
    auto *row = new QHBoxLayout;
    row->addWidget(label_3);
    row->addWidget(txtProfile, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(lblError);
    layout->addStretch(1);
    // The field name carries no trailing asterisk, so Next stays enabled on an empty text and
    // validatePage gets to explain the refusal.
    registerField(QStringLiteral("profileName"), txtProfile);
    RetranslateUi();
}

ProfileNamePage::~ProfileNamePage() = default;

void ProfileNamePage::RetranslateUi()
{
    setTitle(tr("Profile name"));
    label_3->setText(tr("Profile name:"));
    // Filled in just while the label is empty, so a language change does not overwrite an error in
    // view.
    if (lblError->text().isEmpty())
        lblError->setText(tr("Please enter the name of your profile."));
}

void ProfileNamePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizardPage::changeEvent(event);
}

void ProfileNamePage::initializePage()
{
    lblError->hide();
}

void ProfileNamePage::ShowError(const QString &text)
{
    lblError->setText(text);
    lblError->show();
}

bool ProfileNamePage::validatePage()
{
    // Taken as typed, without trimming, because the wizard builds the group from the same
    // untrimmed text.
    const QString name = txtProfile->text();
    if (profileNames().contains(name, Qt::CaseSensitive)) {
        ShowError(tr("There is already a profile with the same name. Change the profile name to proceed."));
        return false;
    }
    if (name.isEmpty()) {
        ShowError(tr("Profile name must be set in order to continue."));
        return false;
    }
    // The name is the profile's settings group below "profiles": a separator
    // would nest it, and the profile would vanish from every list.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        ShowError(tr("Profile name cannot contain the characters \"/\" and \"\\\"."));
        return false;
    }
    // Back from the next page does not run initializePage, so the message has to go here.
    lblError->hide();
    return true;
}
