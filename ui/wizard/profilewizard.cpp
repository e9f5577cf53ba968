#include "ui/wizard/profilewizard.h"

#include "core/globals.h"
#include "core/msgbox.h"
#include "core/settings.h"

// Qt
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

ProfileWizard::ProfileWizard(bool profilesMode, QWidget *parent, bool startupRun)
    : QDialog(parent)
    , m_profilesMode(profilesMode)
    , m_startupRun(startupRun)
{
    setWindowTitle(tr("Profile Wizard"));
    auto *form = new QFormLayout(this);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("email"));
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setPlaceholderText(tr("found from the e-mail domain when empty"));
    form->addRow(tr("E-mail:"), m_email);
    form->addRow(tr("Login server:"), m_server);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileWizard::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

ProfileWizard::~ProfileWizard() = default;

QString ProfileWizard::GetProfileName() const
{
    return m_email->text().trimmed();
}

void ProfileWizard::accept()
{
    const QString email = m_email->text().trimmed();
    if (!email.contains(QLatin1Char('@'))) {
        MsgBoxWarning(tr("Please enter a valid e-mail address."));
        return;
    }
    const QString server = m_server->text().trimmed();
    if (m_profilesMode) {
        const QString group = QStringLiteral("profiles/") + email;
        SetSettingsValue(QStringLiteral("login_email"), email, group);
        SetSettingsValue(QStringLiteral("login_server"), server, group);
    } else {
        SetSettingsValue(QStringLiteral("login_email"), email);
        SetSettingsValue(QStringLiteral("login_server"), server);
    }
    SetSettingsValue(QStringLiteral("edition"), int(EditionOffice));
    if (m_startupRun)
        gEdition = EditionOffice;
    QDialog::accept();
}
