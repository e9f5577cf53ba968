/*
 * Builds the wizard's account form and lets the wizard move on only after a login with the typed
 * details has worked. validatePage refuses the first Next and starts onValidateTimer, which checks
 * the fields, finds a server through Discover if none is typed, logs in and hands phones and
 * editions to other pages. DNS and login are awaited by polling in short nested event loops, so
 * the window stays responsive. m_cancel, m_errorText and m_validate carry results between the
 * slots and the running check.
 */
#include "ui/wizard/accountdetailspage.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/dnsthread.h"
#include "core/qnproxy/qnclient.h"
#include "core/base/settings.h"
#include "ui/wizard/editionpage.h"
#include "ui/wizard/phonemodewidget.h"
#include "ui/wizard/phoneselectionpage.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QAbstractButton>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWaitStepMs = 50;
constexpr int kMobilePhonesTimeoutSeconds = 10;
constexpr qint64 kSessionLineLimit = 1024 * 1024;

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

AccountDetailsPage::AccountDetailsPage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("AccountDetailsPage"));
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/images2/osc_new.png")));

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto *account = new QWidget(tabWidget);
    account->setObjectName(QStringLiteral("tabAccount"));
    auto *accountForm = new QFormLayout(account);
    label_2 = new QLabel(account);
    label_2->setObjectName(QStringLiteral("label_2"));
    txtExtension = new QLineEdit(account);
    txtExtension->setObjectName(QStringLiteral("txtExtension"));
    label_3 = new QLabel(account);
    label_3->setObjectName(QStringLiteral("label_3"));
    txtSecret = new QLineEdit(account);
    txtSecret->setObjectName(QStringLiteral("txtSecret"));
    txtSecret->setEchoMode(QLineEdit::Password);
    accountForm->addRow(label_2, txtExtension);
    accountForm->addRow(label_3, txtSecret);
    tabWidget->addTab(account, QString());

    auto *advanced = new QWidget(tabWidget);
    advanced->setObjectName(QStringLiteral("tabAdvanced"));
    auto *advancedLayout = new QVBoxLayout(advanced);
    label_5 = new QLabel(advanced);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setWordWrap(true);
    auto *advancedForm = new QFormLayout;
    advancedForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    label = new QLabel(advanced);
    label->setObjectName(QStringLiteral("label"));
    txtServer = new QLineEdit(advanced);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    label_7 = new QLabel(advanced);
    label_7->setObjectName(QStringLiteral("label_7"));
    label_7->setWordWrap(true);
    txtSIPProxy = new QLineEdit(advanced);
    txtSIPProxy->setObjectName(QStringLiteral("txtSIPProxy"));
    advancedForm->addRow(label, txtServer);
    advancedForm->addRow(label_7, txtSIPProxy);
    chkUseOSProxySettings = new QCheckBox(advanced);
    chkUseOSProxySettings->setObjectName(QStringLiteral("chkUseOSProxySettings"));
    chkUseOSProxySettings->setChecked(
        GetSettingsValue(QStringLiteral("use_os_proxy_settings"), QNetworkProxyFactory::usesSystemConfiguration())
            .toBool());
    advancedLayout->addWidget(label_5);
    advancedLayout->addLayout(advancedForm);
    advancedLayout->addWidget(chkUseOSProxySettings);
    advancedLayout->addStretch(1);
    tabWidget->addTab(advanced, QString());

    widgetConnecting = new QWidget(this);
    widgetConnecting->setObjectName(QStringLiteral("widgetConnecting"));
    auto *connecting = new QHBoxLayout(widgetConnecting);
    connecting->setContentsMargins(0, 0, 0, 0);
    lblLoading = new QLabel(widgetConnecting);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setFixedSize(22, 22);
    lblLoading->setScaledContents(true);
    m_loading = new QMovie(QStringLiteral(":/images/loading.gif"), QByteArray(), this);
    m_loading->setScaledSize(QSize(22, 22));
    lblLoading->setMovie(m_loading);
    lblConnectingStatus = new QLabel(widgetConnecting);
    lblConnectingStatus->setObjectName(QStringLiteral("lblConnectingStatus"));
    lblConnectingStatus->setStyleSheet(QStringLiteral("font-size: 11px;"));
    btnCancel = new QPushButton(widgetConnecting);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setIcon(QIcon(QStringLiteral(":/images2/cancel-gray_new.png")));
    connecting->addWidget(lblLoading);
    connecting->addWidget(lblConnectingStatus, 1);
    connecting->addWidget(btnCancel);
    widgetConnecting->hide();

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
    lblError->setWordWrap(true);
    // The text can come from the session through connectionFailed; as plain text, any markup in it
    // is shown literally.
    lblError->setTextFormat(Qt::PlainText);
    lblError->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabWidget);
    layout->addWidget(widgetConnecting);
    layout->addWidget(lblError);
    layout->addStretch(1);

    connect(btnCancel, &QPushButton::clicked, this, &AccountDetailsPage::onCancel);
    // The names carry no trailing asterisk, so QWizard does not treat the fields as mandatory:
    // Next stays enabled with empty fields and onValidateTimer reports them.
    registerField(QStringLiteral("server"), txtServer);
    registerField(QStringLiteral("extension"), txtExtension);
    registerField(QStringLiteral("secret"), txtSecret);
    registerField(QStringLiteral("sipProxy"), txtSIPProxy);
    RetranslateUi();
}

AccountDetailsPage::~AccountDetailsPage() = default;

void AccountDetailsPage::RetranslateUi()
{
    setTitle(tr("Account details"));
    tabWidget->setTabText(0, tr("Account"));
    tabWidget->setTabText(1, tr("Advanced"));
    label_2->setText(tr("E-mail:"));
    label_3->setText(tr("Password:"));
    label_5->setText(tr("You can specify Login server and/or SIP proxy manually. If not specified, application will "
                        "try to discover Login server automatically through DNS SRV record."));
    label->setText(tr("Login server:"));
    label_7->setText(tr("SIP proxy (leave empty to use server settings):"));
    chkUseOSProxySettings->setText(tr("Use Proxy settings from the Operating System"));
    btnCancel->setText(tr("Cancel"));
}

void AccountDetailsPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizardPage::changeEvent(event);
}

// QWizard calls this when the page is reached by Next, not when the user comes back to it from a
// later page, so typed details survive that. The proxy box is left as it is.
void AccountDetailsPage::initializePage()
{
    m_validate = true;
    tabWidget->setCurrentIndex(0);
    widgetConnecting->hide();
    lblError->hide();
    txtServer->setText(QString());
    txtExtension->setText(QString());
    txtSecret->setText(QString());
    txtSIPProxy->setText(QString());
}

// One Next press runs through here twice. The first call finds m_validate true, schedules the
// check and returns false; when the check succeeds it clears m_validate and calls next(), and that
// second call returns true.
bool AccountDetailsPage::validatePage()
{
    if (!m_validate)
        return true;
    QTimer::singleShot(10, this, &AccountDetailsPage::onValidateTimer);
    return false;
}

void AccountDetailsPage::connectionFailed(QString message, int error)
{
    Q_UNUSED(error)
    m_errorText = message;
}

// Sets a flag and stops nothing itself; the loops in Discover and onValidateTimer read it after
// each step and then unwind.
void AccountDetailsPage::onCancel()
{
    m_cancel = true;
}

void AccountDetailsPage::EnableButtons(bool enabled)
{
    if (!wizard())
        return;
    for (QWizard::WizardButton which : {QWizard::NextButton, QWizard::BackButton}) {
        if (QAbstractButton *button = wizard()->button(which))
            button->setEnabled(enabled);
    }
}

void AccountDetailsPage::ShowError(const QString &text)
{
    lblError->setText(text);
    lblError->show();
}

// Clicks, timers and socket events are handled while this runs, so state read before the call may
// be stale after it, and the page itself may be gone.
void AccountDetailsPage::WaitStep(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The margin of 2000 ms lets the lookup's own time-out report first: a lookup time-out of 5000
// would give a limit of 7000.
int AccountDetailsPage::DiscoveryLimitMs()
{
    return DNSThread::LookupTimeoutMs() + 2000;
}

QString AccountDetailsPage::Discover(const QString &email)
{
    lblConnectingStatus->setText(tr("Looking up DNS, please wait..."));
    // Everything after the first @ is looked up: with the @ at index 4, the domain starts at index
    // 5. The QPointer turns null if the thread object is deleted during the wait.
    QPointer<DNSThread> thread = new DNSThread(email.mid(email.indexOf(QLatin1Char('@')) + 1));
    bool finished = false;
    // With the page as context the lambda runs in the page's thread, when WaitStep serves events,
    // so the flag needs no lock.
    connect(thread, &QThread::finished, this, [&finished] { finished = true; });
    thread->start();
    // The lookup has a time-out of its own; a resolver that ignores it does
    // not keep the page waiting past the limit.
    const QDeadlineTimer deadline(DiscoveryLimitMs());
    while (!finished && !m_cancel && !deadline.hasExpired())
        WaitStep(kWaitStepMs);
    QString server;
    if (finished && thread)
        server = thread->GetDomain();
    if (thread) {
        // The lambda writes to a local of this function, so the connection is cut before that
        // variable goes out of scope.
        disconnect(thread, nullptr, this, nullptr);
        thread->DestroyThread();
    }
    return server;
}

void AccountDetailsPage::onValidateTimer()
{
    // The waits below run event loops in which the page can be deleted; self then turns null, and
    // the method returns without touching a member.
    QPointer<AccountDetailsPage> self(this);
    const QString email = txtExtension->text().trimmed();
    const QString password = txtSecret->text().trimmed();
    QString server = txtServer->text().trimmed();
    if (email.isEmpty()) {
        ShowError(tr("E-mail field is empty."));
        return;
    }
    if (password.isEmpty()) {
        ShowError(tr("Password field is empty."));
        return;
    }
    // A coarse test: the dot may stand on either side of the @, so a domain without a dot passes
    // when the part before the @ has one.
    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
        ShowError(tr("Invalid e-mail address."));
        return;
    }
    const bool systemProxy = chkUseOSProxySettings->isChecked();
    SetSettingsValue(QStringLiteral("use_os_proxy_settings"), systemProxy);
    if (systemProxy != QNetworkProxyFactory::usesSystemConfiguration())
        QNetworkProxyFactory::setUseSystemConfiguration(systemProxy);
    // The event loop keeps running during the check; with Next and Back disabled, the user cannot
    // start a second check or leave the page by these buttons.
    EnableButtons(false);
    lblError->hide();
    widgetConnecting->show();
    m_loading->start();
    // A cancel left from an earlier attempt would end both waiting loops at once.
    m_cancel = false;
    m_errorText.clear();
    const auto endAttempt = [this] {
        m_loading->stop();
        widgetConnecting->hide();
        EnableButtons(true);
    };

    if (server.isEmpty()) {
        server = Discover(email);
        if (!self)
            return;
        if (server.isEmpty() || m_cancel) {
            endAttempt();
            ShowError(tr("Login server could not be resolved. Please specify it manually."));
            tabWidget->setCurrentIndex(1);
            return;
        }
    }

    lblConnectingStatus->setText(tr("Connecting, please wait..."));
    auto *profileWizard = qobject_cast<ProfileWizard *>(wizard());
    // Destroys the previous session before the new one is built; the assignment alone would
    // construct the new one first and have both alive for a moment.
    m_session.reset();
    m_session = std::make_unique<QNClient>(QString(), QString(), QString(), QString(), QNClient::ProxyPort());
    QNClient *session = m_session.get();
    // The login reply and the mobile numbers are short lines.
    session->SetLineLimit(kSessionLineLimit);
    session->m_bFirstRun = profileWizard && profileWizard->IsFirstRun();
    const QVariantMap extraKeys{
        {QStringLiteral("client_name"),
         displayName() + QStringLiteral(" v") + QString::fromLatin1(tavelo::kVersion) + QStringLiteral(" (sync)")},
        {QStringLiteral("client_type"), QStringLiteral("tavelo2")}};
    // Connected before Connect is called, so a failure raised during that call still reaches
    // m_errorText.
    connect(session, &QNClient::connectionFailed, this, &AccountDetailsPage::connectionFailed);
    session->Connect(server, email, password, extraKeys, true, QNClient::ProxyPort(), QString());
    while (session->GetConnectionState() == QNClient::StateConnecting && !m_cancel) {
        WaitStep(kWaitStepMs);
        // The page owns the session, so this must be tested before the loop condition reads
        // session again.
        if (!self)
            return;
    }

    const bool connected = session->GetConnectionState() == QNClient::StateConnected;
    const QList<int> granted = session->m_AvailableUserEditions;
    // Three outcomes end here: a cancel, which shows no error text, a failed login, which shows
    // what connectionFailed stored, and a login that grants no editions, which gets a text of its
    // own.
    if (m_cancel || !connected || granted.isEmpty()) {
        const QString loginPassword = session->GetLoginPassword();
        if (!loginPassword.isEmpty() && loginPassword != txtSecret->text())
            txtSecret->setText(loginPassword);
        if (connected && granted.isEmpty())
            m_errorText = tr("Your account is not permitted any editions. Please contact your administrator.");
        session->Disconnect();
        endAttempt();
        if (!m_cancel)
            ShowError(m_errorText);
        if (QNClient::UpdateRequired) {
            MsgBoxInformation(tr("Your version of %1 is not supported. Press OK to download latest updates.")
                                  .arg(displayName()),
                              QMessageBox::Ok, displayName(), this);
            if (self && wizard())
                wizard()->reject();
        }
        return;
    }

    QVariantMap request{{QStringLiteral("action"), QStringLiteral("cmd_get_mobile_phones")}};
    // A reply without phones, such as an empty one, yields an empty list, so the wizard still
    // moves on: missing numbers do not fail the check.
    const QVariantMap reply = session->SendQNSyncCommand(request, kMobilePhonesTimeoutSeconds);
    if (!self)
        return;
    if (profileWizard)
        profileWizard->phonePage()->getPhonesWidget()->SetMobilePhones(
            reply.value(QStringLiteral("phones")).toList());
    lblError->hide();
    EnableButtons(true);
    // The field is registered as secret, so the session's password replaces the typed one for any
    // page that reads it.
    txtSecret->setText(session->GetLoginPassword());
    if (profileWizard)
        profileWizard->editionPage()->UpdateEditions(granted);
    // Lets the validatePage call made inside next() pass. It is set back to true right after, so
    // coming back and pressing Next logs in again.
    m_validate = false;
    if (wizard())
        wizard()->next();
    m_validate = true;
    m_loading->stop();
    widgetConnecting->hide();
}
