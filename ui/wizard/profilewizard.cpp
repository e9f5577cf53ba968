#include "ui/wizard/profilewizard.h"

#include "core/loginsecrets.h"
#include "core/msgbox.h"
#include "core/settings.h"

// Qt
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

ProfileWizard::ProfileWizard(bool newProfile, QWidget *parent, bool firstRun)
    : QDialog(parent)
    , m_newProfile(newProfile)
{
    // Only the test login of the full wizard reads the first-run flag.
    Q_UNUSED(firstRun)
    setWindowTitle(tr("Profile Wizard"));
    auto *form = new QFormLayout(this);
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("txtExtension"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtSecret"));
    m_password->setEchoMode(QLineEdit::Password);
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("txtServer"));
    m_server->setPlaceholderText(tr("found from the e-mail domain when empty"));
    form->addRow(tr("E-mail:"), m_email);
    form->addRow(tr("Password:"), m_password);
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
    // The password as typed; it goes to the keyring, never into the settings.
    const QString password = m_password->text();
    if (m_newProfile) {
        const QString group = QStringLiteral("profiles/") + email;
        SetSettingsValue(QStringLiteral("server"), server, group);
        SetSettingsValue(QStringLiteral("email"), email, group);
        StoreLoginSecret(group, QStringLiteral("login_password"), password);
    } else {
        SetSettingsValue(QStringLiteral("login_server"), server);
        SetSettingsValue(QStringLiteral("login_email"), email);
        StoreLoginSecret(QString(), QStringLiteral("login_password"), password);
    }
    QDialog::accept();
}
