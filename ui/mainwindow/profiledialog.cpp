/*
 * Builds the form for one login profile, fills it from the profile's settings group and the stored
 * password, and writes it back when the user accepts. The name given to the constructor stays
 * fixed in m_previousName: it decides between creating and editing, and tells accept() whether the
 * profile was renamed. accept() finishes every check before its first write, so refused input
 * leaves the stored profile as it was and the dialog open. SetupUi() has to run before anything
 * else touches the widgets, and RetranslateUi() supplies their texts so that a language change can
 * be followed while the dialog is open.
 */
#include "ui/mainwindow/profiledialog.h"

#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "ui/mainwindow/loginview.h"
#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Copies every key of one settings group into another.
void CopyGroup(const QString &from, const QString &to)
{
    // All values are collected before the first is written, so the writes cannot disturb the list
    // of keys being walked.
    QList<QPair<QString, QVariant>> values;
    for (const QString &key : SettingsKeys(from))
        values.append({key, GetSettingsValue(key, QVariant(), from)});
    for (const auto &entry : values)
        SetSettingsValue(entry.first, entry.second, to);
}

} // namespace

// An empty profileName means a new profile: the text fields stay empty and the phone editor loads
// from the empty group.
ProfileDialog::ProfileDialog(const QString &profileName, QWidget *parent)
    : QDialog(parent)
    , m_previousName(profileName)
{
    // Creates the widgets the lines below fill; until then their pointers are null.
    SetupUi();
    tabWidget->setCurrentIndex(0);
    txtPassword->setEchoMode(QLineEdit::Password);
    if (!profileName.isEmpty()) {
        const QString group = LoginView::ProfileGroup(profileName);
        txtProfile->setText(profileName);
        txtServer->setText(GetSettingsValue(QStringLiteral("server"), QString(), group).toString());
        txtEmail->setText(GetSettingsValue(QStringLiteral("email"), QString(), group).toString());
        // The password does not come from the settings group like the other fields; accept()
        // stores it through the matching StoreLoginSecret().
        txtPassword->setText(ReadLoginSecret(group, QStringLiteral("login_password")));
        txtSIPProxy->setText(GetSettingsValue(QStringLiteral("sip_proxy"), QString(), group).toString());
    }
    setMinimumWidth(500);
    // A new profile starts from the default phones; the dialog follows
    // the editor's size.
    widgetPhones->LoadSettings(profileName.isEmpty() ? QString() : LoginView::ProfileGroup(profileName));
    // Done after loading, because the loaded phones may change the editor's size.
    adjustSize();
    // Connected after the load, so size changes during loading are covered by the one adjustSize()
    // above.
    connect(widgetPhones, &PhoneModeWidget::sizeChanged, this, &ProfileDialog::resizeRequired);
}

ProfileDialog::~ProfileDialog() = default;

void ProfileDialog::SetupUi()
{
    setObjectName(QStringLiteral("ProfileDialog"));
    auto *layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabWidget);

    tabAccount = new QWidget(tabWidget);
    tabAccount->setObjectName(QStringLiteral("tabAccount"));
    auto *account = new QFormLayout(tabAccount);
    txtProfile = new QLineEdit(tabAccount);
    txtProfile->setObjectName(QStringLiteral("txtProfile"));
    txtEmail = new QLineEdit(tabAccount);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtPassword = new QLineEdit(tabAccount);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    lblProfile = new QLabel(tabAccount);
    lblEmail = new QLabel(tabAccount);
    lblPassword = new QLabel(tabAccount);
    account->addRow(lblProfile, txtProfile);
    account->addRow(lblEmail, txtEmail);
    account->addRow(lblPassword, txtPassword);
    // The tabs are added without titles. RetranslateUi() sets them by index (0 account, 1 phones,
    // 2 advanced), so the order of the addTab() calls must match it.
    tabWidget->addTab(tabAccount, QString());

    tabPhones = new QWidget(tabWidget);
    tabPhones->setObjectName(QStringLiteral("tabPhones"));
    auto *phones = new QVBoxLayout(tabPhones);
    widgetPhones = new PhoneModeWidget(tabPhones);
    widgetPhones->setObjectName(QStringLiteral("widgetPhones"));
    phones->addWidget(widgetPhones);
    // The stretch takes up spare height and keeps the phone editor at the top of the tab.
    phones->addStretch(1);
    tabWidget->addTab(tabPhones, QString());

    tabAdvanced = new QWidget(tabWidget);
    tabAdvanced->setObjectName(QStringLiteral("tabAdvanced"));
    auto *advanced = new QFormLayout(tabAdvanced);
    lblNote = new QLabel(tabAdvanced);
    lblNote->setWordWrap(true);
    // A row with a single widget spans both columns of the form, which gives the wrapped note the
    // full width.
    advanced->addRow(lblNote);
    txtServer = new QLineEdit(tabAdvanced);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtSIPProxy = new QLineEdit(tabAdvanced);
    txtSIPProxy->setObjectName(QStringLiteral("txtSIPProxy"));
    lblServer = new QLabel(tabAdvanced);
    lblSIPProxy = new QLabel(tabAdvanced);
    advanced->addRow(lblServer, txtServer);
    advanced->addRow(lblSIPProxy, txtSIPProxy);
    tabWidget->addTab(tabAdvanced, QString());

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // OK goes to the overridden accept(), which may refuse and keep the dialog open; Cancel closes
    // without saving.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ProfileDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);
    // Comes last because it writes to the labels and tabs created above.
    RetranslateUi();
}

void ProfileDialog::RetranslateUi()
{
    // Depends on the name the dialog was opened with, not on the typed one, so the title stays
    // "Edit profile" during a rename.
    setWindowTitle(m_previousName.isEmpty() ? tr("Create profile") : tr("Edit profile"));
    tabWidget->setTabText(0, tr("Account"));
    tabWidget->setTabText(1, tr("Phones"));
    tabWidget->setTabText(2, tr("Advanced"));
    lblProfile->setText(tr("Profile name:"));
    lblEmail->setText(tr("E-mail:"));
    lblPassword->setText(tr("Password:"));
    lblNote->setText(tr("You can specify Login server and/or SIP proxy manually. If not specified, application will "
                        "try to discover Login server automatically through DNS SRV record."));
    lblServer->setText(tr("Login server:"));
    lblSIPProxy->setText(tr("SIP proxy (leave empty to use server settings):"));
}

QString ProfileDialog::GetProfileName() const
{
    // Trimmed the same way as in accept(), so after a successful save this is the name the profile
    // is stored under.
    return txtProfile->text().trimmed();
}

void ProfileDialog::resizeRequired()
{
    adjustSize();
}

void ProfileDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The zero timer fires once control is back in the event loop, so the size is fitted after the
    // show event has been handled.
    QTimer::singleShot(0, this, &ProfileDialog::resizeRequired);
}

void ProfileDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Checks name, e-mail, password, duplicate name and phones in that order and returns at the first
// failure. Login server and SIP proxy may stay empty and are not checked.
void ProfileDialog::accept()
{
    // Each value trimmed, the password too: a password of blanks is missing.
    const QString name = txtProfile->text().trimmed();
    const QString server = txtServer->text().trimmed();
    const QString email = txtEmail->text().trimmed();
    const QString password = txtPassword->text().trimmed();
    const auto refuse = [](const QString &text, QLineEdit *field) {
        MsgBoxInformation(text, QMessageBox::Ok, displayName());
        field->setFocus();
    };
    // 2-4.
    if (name.isEmpty()) {
        refuse(tr("Profile name must be specified."), txtProfile);
        return;
    }
    // The name is the profile's settings group below "profiles": a separator
    // would nest it, and the profile would vanish from every list.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        refuse(tr("Profile name cannot contain the characters \"/\" and \"\\\"."), txtProfile);
        return;
    }
    if (email.isEmpty()) {
        refuse(tr("E-mail must be specified."), txtEmail);
        return;
    }
    if (password.isEmpty()) {
        refuse(tr("Password must be specified."), txtPassword);
        return;
    }
    // Names compare exactly (case-sensitive); keeping the name is allowed.
    if (name != m_previousName && LoginView::ProfileNames().contains(name, Qt::CaseSensitive)) {
        // Renaming "Work" to "Home" ends here when "Home" already exists, while "home" would pass
        // this check as a different name.
        refuse(tr("Profile with the same name already exists. Please specify another one."), txtProfile);
        return;
    }
    // The phones as the phone editor checks them (a ticked Polycom phone
    // needs its address), before anything is written: the user is put at
    // the fault on the phones' tab.
    const int shownTab = tabWidget->currentIndex();
    tabWidget->setCurrentWidget(tabPhones);
    if (!widgetPhones->ValidateSettings(nullptr, PhoneModeWidget::NoPhone::Accept))
        return;
    // Reached only with valid phones, and puts back the tab the user was on; after a failed check
    // the phones' tab stays in front.
    tabWidget->setCurrentIndex(shownTab);
    const QString group = LoginView::ProfileGroup(name);
    // A renamed profile keeps everything stored under it (phones, recent
    // calls, favourites and the other per-profile settings) under its new name.
    if (!m_previousName.isEmpty() && m_previousName != name) {
        // Copy first, remove last: once the old name is gone from "profiles" there is nothing left
        // to copy. The password needs its own move because CopyGroup() handles only settings keys.
        const QString oldGroup = LoginView::ProfileGroup(m_previousName);
        CopyGroup(oldGroup, group);
        MoveLoginSecret(oldGroup, group, QStringLiteral("login_password"));
        RemoveSettingsKey(m_previousName, QStringLiteral("profiles"));
    }
    // Written after the copy, so the values from the form replace the old ones a rename has just
    // brought along.
    SetSettingsValue(QStringLiteral("server"), server, group);
    SetSettingsValue(QStringLiteral("email"), email, group);
    StoreLoginSecret(group, QStringLiteral("login_password"), password);
    SetSettingsValue(QStringLiteral("sip_proxy"), txtSIPProxy->text().trimmed(), group);
    widgetPhones->SaveSettings(group);
    // The base class closes the dialog with the result Accepted, so this is called only after
    // everything has been written.
    QDialog::accept();
}
