#include "ui/mainwindow/loginview.h"

#include "core/base/diagnosticlog.h"
#include "core/qnproxy/dnsthread.h"
#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/loginsecrets.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/qnclient.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/updater.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/debuginfodialog.h"
#include "ui/mainwindow/forgotpassworddialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/profiledialog.h"
#include "ui/wizard/loginconfigurationdialog.h"
#include "ui/wizard/profilewizard.h"
#include "ui/preferences/preferencesdialog.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QVBoxLayout>

LoginView *g_pLoginView = nullptr;
QString &LoginView::Profile = g_LoginProfile;
bool LoginView::m_bChangeEditionLoginRequest = false;
bool &LoginView::m_bChangeEditionAfterLogin = g_bChangeEditionAfterLogin;

namespace {

const char *const kAccent = "#1588C9";

// The keyring group of the single-account form's remembered password and
// the agent PIN (the settings root in earlier versions).
const QString kGlobalGroup;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

const char kFormStyle[] = R"css(
QWidget#widgetLogin { background-color: #ffffff; }
QLineEdit, QComboBox {
    min-height: 31px; max-height: 31px;
    border: 1px solid #1588C9;
    border-top-left-radius: 8px; border-bottom-right-radius: 8px;
    border-top-right-radius: 0px; border-bottom-left-radius: 0px;
    padding: 0px 8px; font-size: 13px; background-color: #ffffff;
}
QComboBox::drop-down { border: none; width: 20px; }
QPushButton#btnLogin, QPushButton#btnCancel {
    min-height: 36px; max-height: 36px;
    border-radius: 18px; color: #ffffff; background-color: #1588C9;
    font-size: 13px; padding: 0px 18px;
}
QPushButton#btnLogin { min-width: 80px; }
QPushButton#btnCancel { min-width: 90px; }
QPushButton#btnLogin:disabled { background-color: #9fcbe6; }
QPushButton#btnLogin:pressed, QPushButton#btnCancel:pressed { background-color: #0f6a9e; }
)css";

} // namespace

LoginView::LoginView(QWidget *parent)
    : QWidget(parent)
{
    g_pLoginView = this;
    SetupUi();
    BuildOptionsMenu();
    connect(lblConfig, &QTaveloLabel::clicked, this, &LoginView::onConfigLabelClicked);
    connect(btnLogin, &QPushButton::clicked, this, &LoginView::OnLogin);
    connect(chkAutoLogin, &QCheckBox::clicked, this, &LoginView::OnAutoLoginChecked);
    connect(chkRememberPassword, &QCheckBox::toggled, this, &LoginView::OnRememberPasswordChecked);
    connect(lblForgotPassword, &QTaveloLabel::clicked, this, &LoginView::OnForgotPasswordClicked);
    connect(btnCancel, &QPushButton::clicked, this, &LoginView::OnCancelConnect);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &LoginView::OnReconnectTimer);
    txtEmail->clear();
    txtPassword->clear();
    m_loadingMovie = new QMovie(QStringLiteral(":/images/loading.gif"), QByteArray(), this);
    lblLoading->setMovie(m_loadingMovie);
    HideError();
    UpdateLoginMode();
    installEventFilter(this);
    if (IsCallCenterEdition()) {
        txtAgentNumber->setText(GetSettingsValue(QStringLiteral("agent_number"), QString()).toString());
        txtAgentPIN->setText(ReadLoginSecret(kGlobalGroup, QStringLiteral("agent_pin")));
        UpdateAgentType();
    } else {
        widgetAgentFields->hide();
        cboAgentType->hide();
    }
    for (QLineEdit *edit : {txtEmail, txtPassword, txtAgentNumber, txtAgentPIN})
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    onStartup();
}

void LoginView::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::connectionStatusChanged, this, &LoginView::UpdateConnectionStatus,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::loginFailed, this, &LoginView::ShowErrorMessage, Qt::UniqueConnection);
    connect(g_pServer, &Server::loginPasswordChanged, this, &LoginView::UpdatePassword, Qt::UniqueConnection);
}

LoginView::~LoginView()
{
    if (g_pLoginView == this)
        g_pLoginView = nullptr;
}

// ---------------------------------------------------------------------------
// The form

void LoginView::SetupUi()
{
    setObjectName(QStringLiteral("LoginView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    widgetLogin = new QWidget(this);
    widgetLogin->setObjectName(QStringLiteral("widgetLogin"));
    QPalette white = widgetLogin->palette();
    white.setColor(QPalette::Window, Qt::white);
    widgetLogin->setPalette(white);
    widgetLogin->setAutoFillBackground(true);
    widgetLogin->setStyleSheet(QString::fromLatin1(kFormStyle));
    outer->addWidget(widgetLogin);

    auto *grid = new QGridLayout(widgetLogin);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    lblConfig = new QTaveloLabel(widgetLogin);
    lblConfig->setObjectName(QStringLiteral("lblConfig"));
    const QPixmap settingsIcon(QStringLiteral(":/images2/settings.png"));
    if (!settingsIcon.isNull()) {
        lblConfig->setPixmap(settingsIcon);
    } else {
        // Drawn as a glyph while the image is not part of the resources.
        lblConfig->setText(QString(QChar(0x2699)));
        lblConfig->setStyleSheet(QStringLiteral("font-size: 20px; color: %1;").arg(QLatin1String(kAccent)));
    }
    lblConfig->setCursor(Qt::PointingHandCursor);
    grid->addWidget(lblConfig, 0, 2, Qt::AlignRight | Qt::AlignTop);

    lblLogo = new QLabel(widgetLogin);
    lblLogo->setObjectName(QStringLiteral("lblLogo"));
    const QPixmap logo(QStringLiteral(":/images2/logo-login.png"));
    if (!logo.isNull()) {
        lblLogo->setPixmap(logo);
    } else {
        // The display name stands in for the logo image.
        lblLogo->setText(QStringLiteral("<span style=\"font-size: 34px; font-weight: 600; color: %1;\">%2</span>")
                             .arg(QLatin1String(kAccent), displayName().toHtmlEscaped()));
        lblLogo->setTextFormat(Qt::RichText);
    }
    lblLogo->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    grid->setRowStretch(1, 1);
    grid->addWidget(lblLogo, 1, 0, 1, 3);

    lblErrorMessage = new QLabel(widgetLogin);
    lblErrorMessage->setObjectName(QStringLiteral("lblErrorMessage"));
    lblErrorMessage->setStyleSheet(QStringLiteral("color: #ff0000; padding-bottom: 20px;"));
    lblErrorMessage->setAlignment(Qt::AlignCenter);
    lblErrorMessage->setWordWrap(true);
    lblErrorMessage->setTextFormat(Qt::PlainText);
    grid->addWidget(lblErrorMessage, 2, 0, 1, 3);

    stackedWidget = new QStackedWidget(widgetLogin);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setMinimumWidth(230);
    grid->addWidget(stackedWidget, 3, 1);

    // Page 0: the form.
    page = new QWidget(stackedWidget);
    page->setObjectName(QStringLiteral("page"));
    auto *form = new QVBoxLayout(page);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(15);

    cboProfile = new QComboBox(page);
    cboProfile->setObjectName(QStringLiteral("cboProfile"));
    form->addWidget(cboProfile);

    widgetEmailFields = new QWidget(page);
    widgetEmailFields->setObjectName(QStringLiteral("widgetEmailFields"));
    auto *emailFields = new QVBoxLayout(widgetEmailFields);
    emailFields->setContentsMargins(0, 0, 0, 0);
    emailFields->setSpacing(15);
    txtEmail = new QLineEdit(widgetEmailFields);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtPassword = new QLineEdit(widgetEmailFields);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    emailFields->addWidget(txtEmail);
    emailFields->addWidget(txtPassword);
    form->addWidget(widgetEmailFields);

    widgetAgentFields = new QWidget(page);
    widgetAgentFields->setObjectName(QStringLiteral("widgetAgentFields"));
    auto *agentFields = new QVBoxLayout(widgetAgentFields);
    agentFields->setContentsMargins(0, 0, 0, 0);
    agentFields->setSpacing(15);
    txtAgentNumber = new QLineEdit(widgetAgentFields);
    txtAgentNumber->setObjectName(QStringLiteral("txtAgentNumber"));
    txtAgentPIN = new QLineEdit(widgetAgentFields);
    txtAgentPIN->setObjectName(QStringLiteral("txtAgentPIN"));
    txtAgentPIN->setEchoMode(QLineEdit::Password);
    cboAgentType = new QComboBox(widgetAgentFields);
    cboAgentType->setObjectName(QStringLiteral("cboAgentType"));
    cboAgentType->addItem(QString());
    cboAgentType->addItem(QString());
    agentFields->addWidget(txtAgentNumber);
    agentFields->addWidget(txtAgentPIN);
    agentFields->addWidget(cboAgentType);
    form->addWidget(widgetAgentFields);

    btnLogin = new QPushButton(page);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setCursor(Qt::PointingHandCursor);
    form->addWidget(btnLogin, 0, Qt::AlignHCenter);

    auto *options = new QVBoxLayout;
    options->setSpacing(6);
    chkRememberPassword = new QCheckBox(page);
    chkRememberPassword->setObjectName(QStringLiteral("chkRememberPassword"));
    chkAutoLogin = new QCheckBox(page);
    chkAutoLogin->setObjectName(QStringLiteral("chkAutoLogin"));
    lblForgotPassword = new QTaveloLabel(page);
    lblForgotPassword->setObjectName(QStringLiteral("lblForgotPassword"));
    options->addWidget(chkRememberPassword);
    options->addWidget(chkAutoLogin);
    options->addWidget(lblForgotPassword);
    form->addLayout(options);
    form->addStretch(1);
    stackedWidget->addWidget(page);

    // Page 1: connecting.
    page_2 = new QWidget(stackedWidget);
    page_2->setObjectName(QStringLiteral("page_2"));
    auto *connecting = new QVBoxLayout(page_2);
    connecting->setContentsMargins(0, 0, 0, 0);
    connecting->setSpacing(15);
    lblLoading = new QLabel(page_2);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setAlignment(Qt::AlignCenter);
    lblConnectingStatus = new QLabel(page_2);
    lblConnectingStatus->setObjectName(QStringLiteral("lblConnectingStatus"));
    lblConnectingStatus->setAlignment(Qt::AlignCenter);
    lblConnectingStatus->setWordWrap(true);
    lblConnectingStatus->setTextFormat(Qt::PlainText);
    btnCancel = new QPushButton(page_2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setCursor(Qt::PointingHandCursor);
    connecting->addWidget(lblLoading);
    connecting->addWidget(lblConnectingStatus);
    connecting->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connecting->addStretch(1);
    stackedWidget->addWidget(page_2);
    stackedWidget->setCurrentWidget(page);

    label_2 = new QLabel(widgetLogin);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setStyleSheet(QStringLiteral("color: #8c8c8c; font-size: 11px; padding-top: 12px;"));
    grid->setRowStretch(4, 1);
    grid->addWidget(label_2, 5, 0, 1, 3, Qt::AlignHCenter | Qt::AlignBottom);

    RetranslateUi();
}

void LoginView::RetranslateUi()
{
    lblConfig->setToolTip(tr("Login options"));
    cboProfile->setToolTip(tr("Login profiles"));
    txtEmail->setPlaceholderText(tr("Email"));
    txtEmail->setToolTip(tr("Email"));
    txtPassword->setPlaceholderText(tr("Password"));
    txtPassword->setToolTip(tr("Password"));
    txtAgentNumber->setPlaceholderText(tr("Agent number"));
    txtAgentNumber->setToolTip(tr("Agent number"));
    txtAgentPIN->setPlaceholderText(tr("Agent PIN"));
    txtAgentPIN->setToolTip(tr("Agent PIN"));
    cboAgentType->setToolTip(tr("Agent type"));
    cboAgentType->setItemText(0, tr("Callback agent"));
    cboAgentType->setItemText(1, tr("Dynamic agent"));
    btnLogin->setText(tr("Login"));
    chkRememberPassword->setText(tr("Remember password"));
    chkAutoLogin->setText(tr("Log In automatically on startup"));
    const QString linkColour = lblForgotPassword->isEnabled()
                                   ? QString::fromLatin1(kAccent)
                                   : lblForgotPassword->palette().color(QPalette::Disabled, QPalette::Text).name();
    lblForgotPassword->setText(QStringLiteral("<span style=\"font-size: 12px; color: %1;\">%2</span>")
                                   .arg(linkColour, tr("Forgot my password").toHtmlEscaped()));
    if (lblConnectingStatus->text().isEmpty())
        lblConnectingStatus->setText(tr("Connecting, please wait . . ."));
    btnCancel->setText(tr("Cancel"));
    label_2->setText(tr("Powered by Vendamoor"));
    if (m_actionCreateProfile) {
        m_actionCreateProfile->setText(tr("Create profile"));
        m_actionEditProfile->setText(tr("Edit profile"));
        m_actionRemoveProfile->setText(tr("Remove profile"));
        m_actionLoginOptions->setText(tr("Login options"));
        m_actionSimpleMode->setText(tr("Simple login mode"));
        m_actionAdvancedMode->setText(tr("Advanced login mode"));
        m_actionSharedConfig->setText(tr("Shared configuration"));
    }
}

void LoginView::BuildOptionsMenu()
{
    m_actionCreateProfile = m_optionsMenu.addAction(QString(), this, &LoginView::OnCreateNewProfile);
    m_actionEditProfile = m_optionsMenu.addAction(QString(), this, &LoginView::OnEditProfile);
    m_actionRemoveProfile = m_optionsMenu.addAction(QString(), this, &LoginView::OnRemoveProfile);
    m_actionLoginOptions = m_optionsMenu.addAction(QString(), this, &LoginView::onConfigClicked);
    m_optionsMenu.addSeparator();
    m_actionSimpleMode = m_optionsMenu.addAction(QString(), this, &LoginView::onLoginModeClicked);
    m_actionAdvancedMode = m_optionsMenu.addAction(QString(), this, &LoginView::onLoginModeClicked);
    m_actionSimpleMode->setCheckable(true);
    m_actionAdvancedMode->setCheckable(true);
    m_optionsMenu.addSeparator();
    m_actionSharedConfig = m_optionsMenu.addAction(QString(), this, &LoginView::onSharedConfigClicked);
    m_optionsMenu.addSeparator();
    QAction *preferences = m_optionsMenu.addAction(tr("Preferences"), this, &LoginView::onPreferencesClicked);
    m_actionCreateProfile->setObjectName(QStringLiteral("actionCreateProfile"));
    m_actionEditProfile->setObjectName(QStringLiteral("actionEditProfile"));
    m_actionRemoveProfile->setObjectName(QStringLiteral("actionRemoveProfile"));
    m_actionLoginOptions->setObjectName(QStringLiteral("actionLoginOptions"));
    m_actionSimpleMode->setObjectName(QStringLiteral("actionSimpleLoginMode"));
    m_actionAdvancedMode->setObjectName(QStringLiteral("actionAdvancedLoginMode"));
    m_actionSharedConfig->setObjectName(QStringLiteral("actionSharedConfiguration"));
    preferences->setObjectName(QStringLiteral("actionPreferences"));
    RetranslateUi();
}

void LoginView::PrepareOptionsMenu()
{
    const bool simple = IsSimpleLoginMode();
    const bool shared = SharedConfig::IsEnabled();
    m_actionCreateProfile->setVisible(!simple);
    m_actionEditProfile->setVisible(!simple);
    m_actionRemoveProfile->setVisible(!simple);
    m_actionLoginOptions->setVisible(simple && !shared);
    m_actionSimpleMode->setChecked(simple);
    m_actionAdvancedMode->setChecked(!simple);
    m_actionSimpleMode->setEnabled(!shared);
    m_actionAdvancedMode->setEnabled(!shared);
}

void LoginView::ShowError(const QString &text)
{
    lblErrorMessage->setText(text);
    lblErrorMessage->setVisible(!text.isEmpty());
}

void LoginView::HideError()
{
    lblErrorMessage->clear();
    lblErrorMessage->hide();
}

// ---------------------------------------------------------------------------
// Operations for the rest of the program

void LoginView::tryAutoLogin()
{
    if (!chkAutoLogin->isChecked())
        return;
    if (IsSimpleLoginMode() || cboProfile->count() > 0)
        Login(false);
}

void LoginView::ShowLoginScreen()
{
    stackedWidget->setCurrentWidget(page);
    lblLogo->show();
    lblConfig->show();
    Profile.clear();
    m_loadingMovie->stop();
}

void LoginView::ShowConnectingPage()
{
    stackedWidget->setCurrentWidget(page_2);
    lblLogo->hide();
    lblConfig->hide();
    m_loadingMovie->start();
}

void LoginView::StopConnectingAnimation()
{
    m_loadingMovie->stop();
}

void LoginView::ShowErrorMessage(const QString &text, bool updateRequired)
{
    ShowError(text);
    if (updateRequired) {
        MsgBoxInformation(tr("Your version of %1 is not supported. Press OK to download latest updates.")
                              .arg(displayName()),
                          QMessageBox::Ok, displayName());
        if (gUpdater)
            gUpdater->checkForUpdates(true);
    }
}

void LoginView::UpdateConnectionStatus(const QString &text)
{
    lblConnectingStatus->setText(text);
}

void LoginView::UpdatePassword(const QString &password)
{
    if (IsSimpleLoginMode()) {
        txtPassword->setText(password);
        if (chkRememberPassword->isChecked())
            StoreLoginSecret(kGlobalGroup, QStringLiteral("login_password"), password);
    } else if (Profile.startsWith(QLatin1String("profiles/"))) {
        StoreLoginSecret(Profile, QStringLiteral("login_password"), password);
    }
}

void LoginView::ResetPassword()
{
    if (!chkRememberPassword->isChecked())
        txtPassword->clear();
}

void LoginView::SetAutoLogin(bool on)
{
    chkAutoLogin->setChecked(on);
}

void LoginView::UpdateLoginMode()
{
    const bool simple = IsSimpleLoginMode();
    const bool shared = SharedConfig::IsEnabled();
    cboProfile->setVisible(!simple);
    widgetEmailFields->setVisible(simple);
    widgetEmailFields->setEnabled(simple && !shared);
    chkRememberPassword->setVisible(simple && !shared);
    lblForgotPassword->setVisible(!shared);
    if (shared) {
        chkRememberPassword->setChecked(true);
        txtEmail->setText(GetSettingsValue(QStringLiteral("login_email"), QString()).toString());
        txtPassword->setText(ReadLoginSecret(kGlobalGroup, QStringLiteral("login_password")));
        if (IsCallCenterEdition())
            widgetEmailFields->hide();
    }
    if (IsCallCenterEdition())
        lblLogo->setStyleSheet(QStringLiteral("padding-bottom: 45px;"));
    else if (simple)
        lblLogo->setStyleSheet(QStringLiteral("padding-bottom: 90px;"));
    else
        lblLogo->setStyleSheet(QStringLiteral("padding-bottom: 115px;"));
    stackedWidget->adjustSize();
}

void LoginView::UpdateAgentType()
{
    const int type = GetSettingsValue(QStringLiteral("agent_type"), 0).toInt();
    if (type >= 0 && type < cboAgentType->count())
        cboAgentType->setCurrentIndex(type);
}

QStringList LoginView::ProfileNames()
{
    return SettingsChildGroups(QStringLiteral("profiles"));
}

QString LoginView::ProfileGroup(const QString &name)
{
    return QStringLiteral("profiles/") + name;
}

void LoginView::UpdateProfiles(bool useLast)
{
    const QStringList names = ProfileNames();
    QString wanted;
    if (useLast)
        wanted = GetSettingsValue(QStringLiteral("LastLoginProfile"), QString()).toString();
    else if (cboProfile->currentIndex() >= 0)
        wanted = cboProfile->currentText();
    cboProfile->clear();
    for (const QString &name : names)
        cboProfile->addItem(name);
    const int index = wanted.isEmpty() ? -1 : cboProfile->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        cboProfile->setCurrentIndex(index);
}

bool LoginView::IsConnecting() const
{
    return stackedWidget->currentWidget() == page_2;
}

int LoginView::RandomReloginSeconds(QRandomGenerator &generator)
{
    return int(generator.bounded(kReloginMinSeconds, kReloginMaxSeconds + 1));
}

void LoginView::StartReconnectTimer(unsigned seconds)
{
    int periodMs = int(seconds) * 1000;
    if (seconds == 0) {
        // Tests shorten the period through this setting; every other run
        // draws 20 to 79 s, different in every process.
        const int forTests = GetSettingsValue(QStringLiteral("relogin_interval_ms"), 0).toInt();
        periodMs = forTests > 0 ? forTests : RandomReloginSeconds(*QRandomGenerator::global()) * 1000;
    }
    m_reconnectTicks = 0;
    m_reconnectTimer.start(periodMs);
    Log(QStringLiteral("Reconnecting in %1 seconds.").arg(periodMs / 1000.0), LogInfo);
}

void LoginView::StopReconnectTimer()
{
    m_reconnectTimer.stop();
}

QString LoginView::ErrorText() const
{
    return lblErrorMessage->isHidden() ? QString() : lblErrorMessage->text();
}

QString LoginView::StatusText() const
{
    return lblConnectingStatus->text();
}

QString LoginView::Password() const
{
    return txtPassword->text();
}

// ---------------------------------------------------------------------------
// Start-up, events

void LoginView::onStartup()
{
    if (QNClient::UpdateRequired)
        btnLogin->setEnabled(false);
    UpdateProfiles(true);
    txtEmail->setText(GetSettingsValue(QStringLiteral("login_email"), QString()).toString());
    chkRememberPassword->setChecked(GetSettingsValue(QStringLiteral("RememberLoginPassword"), 1).toInt() == 1);
    if (chkRememberPassword->isChecked())
        txtPassword->setText(ReadLoginSecret(kGlobalGroup, QStringLiteral("login_password")));
    else
        txtPassword->clear();
    if (GetSettingsValue(QStringLiteral("AutoLogin"), 1).toInt() == 1) {
        if (IsSimpleLoginMode())
            chkAutoLogin->setChecked(!txtPassword->text().isEmpty());
        else
            chkAutoLogin->setChecked(cboProfile->count() > 0);
    } else {
        chkAutoLogin->setChecked(false);
    }
    if (!txtEmail->text().isEmpty() && !txtPassword->text().isEmpty())
        btnLogin->setFocus();
    else
        txtPassword->setFocus();
}

bool LoginView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Login(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Profiles and options

void LoginView::OnCreateNewProfile()
{
    ProfileWizard wizard(true, nullptr, false);
    if (wizard.exec() != QDialog::Accepted)
        return;
    cboProfile->addItem(wizard.GetProfileName());
    cboProfile->setCurrentIndex(cboProfile->count() - 1);
}

void LoginView::OnEditProfile()
{
    ProfileDialog dialog(cboProfile->currentText(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (cboProfile->currentIndex() >= 0)
        cboProfile->setItemText(cboProfile->currentIndex(), dialog.GetProfileName());
    else
        UpdateProfiles(false);
}

void LoginView::OnRemoveProfile()
{
    const QString name = cboProfile->currentText();
    // Without a chosen profile there is nothing to remove (an empty name
    // would name the whole "profiles" group).
    if (cboProfile->currentIndex() < 0 || name.isEmpty())
        return;
    if (MsgBoxInformation(tr("Are you sure that you want to remove the selected profile?"),
                          QMessageBox::Yes | QMessageBox::No, displayName()) != QMessageBox::Yes)
        return;
    ForgetLoginSecret(ProfileGroup(name), QStringLiteral("login_password"));
    RemoveSettingsKey(name, QStringLiteral("profiles"));
    cboProfile->removeItem(cboProfile->currentIndex());
    if (cboProfile->count() > 0)
        cboProfile->setCurrentIndex(0);
}

void LoginView::OnAutoLoginChecked(bool checked)
{
    SetSettingsValue(QStringLiteral("AutoLogin"), checked ? 1 : 0);
}

void LoginView::OnRememberPasswordChecked(bool checked)
{
    SetSettingsValue(QStringLiteral("RememberLoginPassword"), checked ? 1 : 0);
    if (!checked)
        ForgetLoginSecret(kGlobalGroup, QStringLiteral("login_password"));
}

void LoginView::OnForgotPasswordClicked()
{
    QString email;
    QString server;
    if (IsSimpleLoginMode()) {
        email = txtEmail->text().trimmed();
        server = GetSettingsValue(QStringLiteral("login_server"), QString()).toString();
    } else {
        if (cboProfile->count() == 0) {
            MsgBoxInformation(tr("You have not configured any profiles yet. This option is unavailable."),
                              QMessageBox::Ok, displayName());
            return;
        }
        const QString group = ProfileGroup(cboProfile->currentText());
        email = GetSettingsValue(QStringLiteral("email"), QString(), group).toString().trimmed();
        server = GetSettingsValue(QStringLiteral("server"), QString(), group).toString().trimmed();
    }
    ForgotPasswordDialog dialog(email, server, this);
    dialog.exec();
}

void LoginView::OnProfilesClicked()
{
}

void LoginView::onConfigLabelClicked()
{
    PrepareOptionsMenu();
    m_optionsMenu.popup(QCursor::pos());
}

void LoginView::onConfigClicked()
{
    LoginConfigurationDialog dialog(g_pMainWindow);
    dialog.exec();
}

void LoginView::onSharedConfigClicked()
{
    if (g_pMainWindow)
        g_pMainWindow->onSharedConfigurationClicked();
}

void LoginView::onLoginModeClicked()
{
    SetSettingsValue(QStringLiteral("multiple_login_profiles"), sender() == m_actionAdvancedMode ? 1 : 0);
    UpdateLoginMode();
}

void LoginView::onPreferencesClicked()
{
    PreferencesDialog::Open(PreferencesDialog::OpenGeneral);
}

// ---------------------------------------------------------------------------
// The login flow

void LoginView::OnLogin()
{
    Login(false);
}

QString LoginView::LookUpLoginServer(const QString &email)
{
    lblConnectingStatus->setText(tr("Looking up DNS, please wait..."));
    const QString domain = email.mid(email.indexOf(QLatin1Char('@')) + 1);
    auto *thread = new DNSThread(domain);
    thread->start();

    // The window stays responsive while the lookup runs; the wait ends when
    // the lookup finishes, on Cancel, when the program quits, or after the
    // lookup's own time-out and a short margin.
    QDeadlineTimer deadline(DNSThread::LookupTimeoutMs() + 2000);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (m_cancel || thread->isFinished() || deadline.hasExpired())
            loop.quit();
    });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    poll.start(50);
    if (!thread->isFinished())
        loop.exec();
    poll.stop();

    QString server;
    if (thread->isFinished() && !m_cancel)
        server = thread->GetDomain();
    else if (!thread->isFinished())
        Log(QStringLiteral("Login server lookup for %1 did not finish in time.").arg(domain), LogWarning);
    thread->DestroyThread();
    return server;
}

void LoginView::Login(bool background)
{
    Q_UNUSED(background)
    m_bChangeEditionAfterLogin = m_bChangeEditionLoginRequest;
    m_bChangeEditionLoginRequest = false;
    // A login that runs (connecting, or waiting in one of its message
    // boxes) or a logged-in window takes no second one.
    if (m_loginRunning || IsConnecting() || (g_pMainWindow && g_pMainWindow->IsLoggedIn()))
        return;
    m_loginRunning = true;
    QPointer<LoginView> self(this);
    RunLogin();
    if (self)
        m_loginRunning = false;
}

void LoginView::RunLogin()
{
    QPointer<LoginView> self(this);
    if (IsCallCenterEdition()) {
        SetSettingsValue(QStringLiteral("agent_number"), txtAgentNumber->text().trimmed());
        StoreLoginSecret(kGlobalGroup, QStringLiteral("agent_pin"), txtAgentPIN->text().trimmed());
        SetSettingsValue(QStringLiteral("agent_type"), cboAgentType->currentIndex());
    }
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->ClearSessionChannels();
    HideError();
    m_cancel = false;

    const bool simple = IsSimpleLoginMode();
    QString server;
    QString email;
    QString password;
    QString sipProxy;
    const QString profileName = cboProfile->currentText();
    if (simple) {
        server = GetSettingsValue(QStringLiteral("login_server"), QString()).toString();
        email = txtEmail->text().trimmed();
        password = txtPassword->text();
        sipProxy = GetSettingsValue(QStringLiteral("sip_proxy"), QString()).toString();
    } else if (cboProfile->count() == 0) {
        MsgBoxInformation(tr("You do not have any profiles created. Press OK to create new profile."),
                          QMessageBox::Ok, displayName());
        if (self)
            OnCreateNewProfile();
        return;
    } else {
        const QString group = ProfileGroup(profileName);
        server = GetSettingsValue(QStringLiteral("server"), QString(), group).toString().trimmed();
        email = GetSettingsValue(QStringLiteral("email"), QString(), group).toString().trimmed();
        password = ReadLoginSecret(group, QStringLiteral("login_password"));
        sipProxy = GetSettingsValue(QStringLiteral("sip_proxy"), QString(), group).toString();
    }

    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
        ShowError(QStringLiteral("Invalid email address."));
        ShowLoginScreen();
        if (!simple) {
            MsgBoxInformation(tr("Your profile is not configured correctly. Press OK to configure it."),
                              QMessageBox::Ok, displayName());
            if (self)
                OnEditProfile();
        }
        return;
    }
    if (password.isEmpty()) {
        ShowLoginScreen();
        if (simple) {
            ShowError(QStringLiteral("Please enter your password."));
        } else {
            ShowError(QStringLiteral("Password is missing."));
            MsgBoxInformation(tr("Your profile is not configured correctly. Press OK to configure it."),
                              QMessageBox::Ok, displayName());
            if (self)
                OnEditProfile();
        }
        return;
    }
    if (simple) {
        SetSettingsValue(QStringLiteral("login_email"), email);
        if (chkRememberPassword->isChecked())
            StoreLoginSecret(kGlobalGroup, QStringLiteral("login_password"), password);
        else
            ForgetLoginSecret(kGlobalGroup, QStringLiteral("login_password"));
    }
    if (DiagnosticLog *log = DiagnosticLog::instance())
        log->OnLoginStarted();
    HideError();
    ShowConnectingPage();

    if (server.isEmpty()) {
        server = LookUpLoginServer(email);
        if (!self)
            return;
        if (server.isEmpty() || m_cancel) {
            ShowError(QStringLiteral("Login server could not be resolved."));
            ShowLoginScreen();
            return;
        }
    }
    if (simple) {
        Profile = QStringLiteral("profiles2/") + server + QLatin1Char('/') + email;
    } else {
        Profile = ProfileGroup(profileName);
        SetSettingsValue(QStringLiteral("LastLoginProfile"), profileName);
    }
    lblConnectingStatus->setText(tr("Connecting, please wait..."));
    if (g_pSupervisorSettingsManager)
        g_pSupervisorSettingsManager->LoadSettings();
    if (g_pContactsView)
        g_pContactsView->SetJabberStatus(5, QString());
    if (server != m_lastLoginServer || email != m_lastLoginEmail)
        ChatWindow::CloseChatWindows();
    if (g_pServer)
        g_pServer->Connect(server, email, password, sipProxy);
    if (!self)
        return;
    m_lastLoginServer = server;
    m_lastLoginEmail = email;
    SetSettingsValue(QStringLiteral("LastLoginServer"), server);
}

void LoginView::OnCancelConnect()
{
    m_cancel = true;
    if (g_pMainWindow)
        g_pMainWindow->LogOut();
}

void LoginView::OnReconnectTimer()
{
    if (m_cancel || (g_pMainWindow && g_pMainWindow->IsLoggedIn())) {
        m_reconnectTimer.stop();
        return;
    }
    // A tick while an attempt still runs is not counted.
    if (IsConnecting())
        return;
    ++m_reconnectTicks;
    if (m_reconnectTicks < kReloginAttempts) {
        Login(true);
        return;
    }
    m_reconnectTimer.stop();
    QPointer<LoginView> self(this);
    Login(true);
    if (self)
        ResetPassword();
}
