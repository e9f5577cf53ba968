/*
 * Edits the login account, edition and phone mode shared by the users of this computer, and saves
 * or removes them as a whole. The constructor builds and connects the widgets, fills the edition
 * list and then loads the values, falling back to the user's own account. The check boxes drive
 * which fields are enabled through UpdateControls, and onOK relies on that state when it reads
 * them. Saving runs in a fixed order: check the input, log out, write, reload, refresh the login
 * view.
 */
#include "ui/wizard/sharedconfigdialog.h"

#include "core/base/globals.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "ui/common/qtavelolabel.h"
#include "ui/mainwindow/loginview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/wizard/editionchoices.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

SharedConfigDialog::SharedConfigDialog(QWidget *parent)
    : QDialog(parent)
{
    SetupUi();
    // Connected before Fill, so the handlers already run while it sets the boxes. That works
    // because the widgets exist by then and UpdateControls derives its result from their current
    // state, whatever the order of the signals.
    connect(chkEnable, &QCheckBox::toggled, this, &SharedConfigDialog::onEnable);
    connect(lblShowPassword, &QTaveloLabel::clicked, this, &SharedConfigDialog::onShowPassword);
    connect(cboEdition, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SharedConfigDialog::onEditionChanged);
    connect(chkDeskphone, &QCheckBox::toggled, this, &SharedConfigDialog::onDeskphoneToggled);
    connect(chkPolycom, &QCheckBox::toggled, this, &SharedConfigDialog::onDeskphoneToggled);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnOK, &QPushButton::clicked, this, &SharedConfigDialog::onOK);
    // Has to precede Fill, which looks the edition up in this list.
    EditionChoices::FillAll(cboEdition);
    Fill();
    // The signals alone are not enough: toggled is emitted on a change, so a box that starts
    // unchecked and is set to unchecked sends nothing.
    UpdateControls();
    adjustSize();
    setFixedSize(size());
}

SharedConfigDialog::~SharedConfigDialog() = default;

void SharedConfigDialog::SetupUi()
{
    setObjectName(QStringLiteral("SharedConfigDialog"));
    setMinimumWidth(400);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedSize(43, 40);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(QStringLiteral(":/images3/shared_config .png")));
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; margin-bottom: 5px;"));
    chkEnable = new QCheckBox(this);
    chkEnable->setObjectName(QStringLiteral("chkEnable"));
    label_5 = new QLabel(this);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setWordWrap(true);
    label_10 = new QLabel(this);
    label_10->setObjectName(QStringLiteral("label_10"));
    label_10->setStyleSheet(QStringLiteral("font-weight: bold;"));

    // The account fields share one container, as the phone boxes do below, so that UpdateControls
    // can disable a whole block with one call.
    widgetFields = new QWidget(this);
    widgetFields->setObjectName(QStringLiteral("widgetFields"));
    auto *fields = new QGridLayout(widgetFields);
    fields->setContentsMargins(0, 0, 0, 0);
    // The label pointer is taken by reference: the call assigns the member itself, which
    // RetranslateUi needs later to set the text.
    const auto addRow = [&](int row, QLabel *&name, const char *nameObject, QWidget *field) {
        name = new QLabel(widgetFields);
        name->setObjectName(QString::fromLatin1(nameObject));
        fields->addWidget(name, row, 0);
        fields->addWidget(field, row, 1);
    };
    txtEmail = new QLineEdit(widgetFields);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    addRow(0, label_3, "label_3", txtEmail);
    auto *password = new QWidget(widgetFields);
    auto *passwordRow = new QHBoxLayout(password);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    txtPassword = new QLineEdit(password);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblShowPassword = new QTaveloLabel(password);
    lblShowPassword->setObjectName(QStringLiteral("lblShowPassword"));
    lblShowPassword->setFixedSize(20, 20);
    lblShowPassword->setScaledContents(true);
    lblShowPassword->setPixmap(QPixmap(QStringLiteral(":/images/eye.png")));
    lblShowPassword->setCursor(Qt::PointingHandCursor);
    passwordRow->addWidget(txtPassword, 1);
    passwordRow->addWidget(lblShowPassword);
    addRow(1, label_4, "label_4", password);
    txtServer = new QLineEdit(widgetFields);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    addRow(2, label_6, "label_6", txtServer);
    txtProxy = new QLineEdit(widgetFields);
    txtProxy->setObjectName(QStringLiteral("txtProxy"));
    addRow(3, label_7, "label_7", txtProxy);
    cboEdition = new QComboBox(widgetFields);
    cboEdition->setObjectName(QStringLiteral("cboEdition"));
    addRow(4, label_8, "label_8", cboEdition);

    label_9 = new QLabel(this);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setStyleSheet(QStringLiteral("font-weight: bold;"));
    gbPhones = new QWidget(this);
    gbPhones->setObjectName(QStringLiteral("gbPhones"));
    auto *phones = new QGridLayout(gbPhones);
    phones->setContentsMargins(0, 0, 0, 0);
    chkSoftphone = new QCheckBox(gbPhones);
    chkSoftphone->setObjectName(QStringLiteral("chkSoftphone"));
    chkDeskphone = new QCheckBox(gbPhones);
    chkDeskphone->setObjectName(QStringLiteral("chkDeskphone"));
    chkPolycom = new QCheckBox(gbPhones);
    chkPolycom->setObjectName(QStringLiteral("chkPolycom"));
    lblPolycomIP = new QLabel(gbPhones);
    lblPolycomIP->setObjectName(QStringLiteral("lblPolycomIP"));
    txtPolycom = new QLineEdit(gbPhones);
    txtPolycom->setObjectName(QStringLiteral("txtPolycom"));
    phones->addWidget(chkSoftphone, 0, 0, 1, 2);
    phones->addWidget(chkDeskphone, 1, 0, 1, 2);
    phones->addWidget(chkPolycom, 2, 0, 1, 2);
    phones->addWidget(lblPolycomIP, 3, 0);
    phones->addWidget(txtPolycom, 3, 1);

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setMinimumWidth(81);
    btnOK->setDefault(true);

    auto *heading = new QHBoxLayout;
    heading->addWidget(label);
    heading->addWidget(label_2, 1);
    heading->addWidget(chkEnable);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addWidget(label_5);
    layout->addWidget(label_10);
    layout->addWidget(widgetFields);
    layout->addWidget(label_9);
    layout->addWidget(gbPhones);
    layout->addLayout(buttons);
    RetranslateUi();
}

void SharedConfigDialog::RetranslateUi()
{
    setWindowTitle(tr("Shared Configuration"));
    label_2->setText(tr("Shared configuration"));
    chkEnable->setText(tr("Enable"));
    label_5->setText(tr("<html><head/><body><p>By enabling shared configuration, all users on this computer will "
                        "share same Login account, phone mode and edition.</p></body></html>"));
    label_10->setText(tr("Account"));
    label_3->setText(tr("E-mail:"));
    label_4->setText(tr("Password:"));
    // The tooltip follows the current echo mode, so a language change while the password is
    // visible keeps "Hide password".
    lblShowPassword->setToolTip(txtPassword->echoMode() == QLineEdit::Password ? tr("Show password")
                                                                                : tr("Hide password"));
    label_6->setText(tr("Login server:"));
    label_7->setText(tr("SIP proxy (optional):"));
    label_8->setText(tr("Edition:"));
    label_9->setText(tr("Phones"));
    chkSoftphone->setText(tr("Softphone"));
    chkDeskphone->setText(tr("Deskphone"));
    chkPolycom->setText(tr("Polycom"));
    lblPolycomIP->setText(tr("Polycom IP:"));
    btnCancel->setText(tr("Cancel"));
    btnOK->setText(tr("Save"));
    // Refilling the list would lose the selection, so the row is kept and restored, which relies
    // on FillAll giving the same order again. During SetupUi the list is still empty and the
    // constructor fills it afterwards.
    if (cboEdition->count() > 0) {
        const int current = cboEdition->currentIndex();
        EditionChoices::FillAll(cboEdition);
        cboEdition->setCurrentIndex(current);
    }
}

void SharedConfigDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void SharedConfigDialog::Fill()
{
    // 1-2.
    QString email;
    QString password;
    QString server;
    QString sipProxy;
    int edition = EditionOffice;
    bool softphone = false;
    bool deskphone = true;
    QString polycomIp;
    SharedConfig::GetSettings(email, password, server, sipProxy, edition, softphone, deskphone, polycomIp);
    // Email and password together count as an enabled configuration. With an email but no password
    // the dialog opens with Enable off and the user's own values.
    const bool enabled = !email.isEmpty() && !password.isEmpty();
    chkEnable->setChecked(enabled);
    // Without a shared configuration the user's own account is proposed
    // (the password from the keyring, where the program keeps it).
    if (!enabled) {
        email = GetSettingsValue(QStringLiteral("login_email"), QString()).toString();
        password = ReadLoginSecret(QString(), QStringLiteral("login_password"));
        server = GetSettingsValue(QStringLiteral("login_server"), QString()).toString();
        sipProxy = GetSettingsValue(QStringLiteral("sip_proxy"), QString()).toString();
        edition = GetSettingsValue(QStringLiteral("edition"), 6).toInt();
        softphone = GetSettingsValue(QStringLiteral("softphone_enabled"), 0).toInt() != 0;
        deskphone = GetSettingsValue(QStringLiteral("deskphone_enabled"), 1).toInt() != 0;
        // An address left in the settings is not proposed while the Polycom phone is switched off
        // there.
        polycomIp = GetSettingsValue(QStringLiteral("polycom_enabled"), 0).toInt() != 0
                        ? GetSettingsValue(QStringLiteral("polycom_ip"), QString()).toString()
                        : QString();
    }
    txtEmail->setText(email);
    txtPassword->setText(password);
    txtServer->setText(server);
    txtProxy->setText(sipProxy);
    txtPolycom->setText(polycomIp);
    chkSoftphone->setChecked(softphone);
    chkDeskphone->setChecked(deskphone);
    // The shared configuration has no Polycom flag of its own: an address means on, an empty one
    // off. onOK writes it by the same rule.
    chkPolycom->setChecked(!polycomIp.isEmpty());
    cboEdition->setCurrentIndex(EditionChoices::IndexOf(cboEdition, edition));
}

// The order matters, as isEnabled() also reflects a disabled parent: the containers come first,
// then Polycom from Deskphone, then the address from Polycom. With Enable on, Deskphone off and
// Polycom still ticked, the Polycom box is disabled, and so are the address and its label. The
// ticks themselves are not touched, so they return when the box above is ticked again.
void SharedConfigDialog::UpdateControls()
{
    const bool enabled = chkEnable->isChecked();
    widgetFields->setEnabled(enabled);
    gbPhones->setEnabled(enabled);
    chkPolycom->setEnabled(chkDeskphone->isEnabled() && chkDeskphone->isChecked());
    txtPolycom->setEnabled(chkPolycom->isEnabled() && chkPolycom->isChecked());
    lblPolycomIP->setEnabled(txtPolycom->isEnabled());
}

void SharedConfigDialog::onEnable(bool checked)
{
    Q_UNUSED(checked)
    UpdateControls();
}

void SharedConfigDialog::onEditionChanged(int index)
{
    Q_UNUSED(index)
    UpdateControls();
}

// Serves the Deskphone and the Polycom box alike, so the argument may belong to either; the states
// are read from the widgets instead.
void SharedConfigDialog::onDeskphoneToggled(bool checked)
{
    Q_UNUSED(checked)
    UpdateControls();
}

void SharedConfigDialog::onShowPassword()
{
    // The echo mode is itself the shown or hidden state; no separate flag has to be kept in step.
    if (txtPassword->echoMode() == QLineEdit::Password) {
        txtPassword->setEchoMode(QLineEdit::Normal);
        lblShowPassword->setToolTip(tr("Hide password"));
    } else {
        txtPassword->setEchoMode(QLineEdit::Password);
        lblShowPassword->setToolTip(tr("Show password"));
    }
}

bool SharedConfigDialog::Refuse(const QString &text, QWidget *field)
{
    MsgBoxInformation(text, QMessageBox::Ok, displayName(), this);
    field->setFocus();
    return false;
}

void SharedConfigDialog::onOK()
{
    const bool enable = chkEnable->isChecked();
    // The row's data is the edition value, which is what gets stored and compared with gEdition,
    // not the row number.
    const int role = cboEdition->currentData(Qt::UserRole).toInt();
    const QString email = txtEmail->text().trimmed();
    const QString password = txtPassword->text().trimmed();
    const QString server = txtServer->text().trimmed();
    const QString sipProxy = txtProxy->text().trimmed();
    // A ticked box counts only while it is enabled. If Polycom is ticked and Deskphone is then
    // unticked, polycom becomes false, the address is passed as empty, and the next opening shows
    // Polycom unticked.
    const bool softphone = chkSoftphone->isEnabled() && chkSoftphone->isChecked();
    const bool deskphone = chkDeskphone->isEnabled() && chkDeskphone->isChecked();
    const bool polycom = chkPolycom->isEnabled() && chkPolycom->isChecked();
    const QString polycomIp = polycom ? txtPolycom->text() : QString();

    // The values are checked before anything else happens, so that a refused
    // value does not log the user out for nothing.
    if (enable) {
        // A rough test: "user@host" is refused for the missing dot, while the position of the two
        // characters is not looked at.
        if (email.isEmpty() || !email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
            Refuse(tr("Please enter a valid email address."), txtEmail);
            return;
        }
        if (password.isEmpty()) {
            Refuse(tr("Please enter password."), txtPassword);
            return;
        }
        if (polycom && polycomIp.isEmpty()) {
            Refuse(tr("Please specify Polycom phone IP address."), txtPolycom);
            return;
        }
    }
    // Asked for a removal as well, since that changes the login settings too. Any answer but Yes
    // leaves the dialog open with its input and writes nothing.
    if (IsLoggedIn()) {
        if (MsgBoxInformation(tr("In order to change login settings, application needs to log out first. Do you "
                                 "want to continue?"),
                              QMessageBox::Yes | QMessageBox::No, displayName(), this)
            != QMessageBox::Yes)
            return;
        if (g_pMainWindow)
            g_pMainWindow->LogOut(true);
    }
    // With Enable off the fields were not checked, and none of them is used: the shared
    // configuration is removed.
    const bool saved = enable ? SharedConfig::SaveSettings(email, password, server, sipProxy, role, softphone,
                                                           deskphone, polycomIp)
                              : SharedConfig::Remove();
    // The dialog stays open so that Save can be tried again, though the user may already be logged
    // out by now.
    if (!saved) {
        MsgBoxError(tr("Failed to save configuration."), QMessageBox::Ok, displayName(), this);
        return;
    }
    // Reloaded before the login view updates its mode, so that the view does not work from the
    // settings loaded before the save.
    SharedConfig::LoadSharedConfig();
    if (g_pLoginView)
        g_pLoginView->UpdateLoginMode();
    // The running program keeps its edition, so a differing choice is announced for the next
    // start. A removal gets the plain message whatever the list shows.
    if (enable && role != gEdition)
        MsgBoxInformation(tr("Configuration saved successfully. Edition will be changed next time you start %1.")
                              .arg(displayName()),
                          QMessageBox::Ok, displayName(), this);
    else
        MsgBoxInformation(tr("Configuration saved successfully."), QMessageBox::Ok, displayName(), this);
    close();
}
