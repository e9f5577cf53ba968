#include "ui/mainwindow/forgotpassworddialog.h"

#include "core/qnproxy/dnsthread.h"
#include "core/base/globals.h"
#include "core/base/texthelpers.h"
#include "core/base/tlstrust.h"

// Qt
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

ForgotPasswordDialog::ForgotPasswordDialog(const QString &email, const QString &server, QWidget *parent)
    : QDialog(parent)
    , m_server(server)
    , m_discover(server.isEmpty())
{
    setObjectName(QStringLiteral("ForgotPasswordDialog"));
    resize(502, 160);
    setWindowTitle(tr("Forgot my password"));
    setStyleSheet(QStringLiteral(".ForgotPasswordDialog {\nbackground-color: white;\n}"));

    widgetTop = new QWidget(this);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    auto *lock = new QLabel(widgetTop);
    lock->setObjectName(QStringLiteral("label_4"));
    lock->setFixedSize(24, 24);
    lock->setScaledContents(true);
    lock->setPixmap(QPixmap(QStringLiteral(":/images2/lock_new.png")));
    auto *heading = new QLabel(tr("Forgot my password"), widgetTop);
    heading->setObjectName(QStringLiteral("label_5"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    auto *topLayout = new QHBoxLayout(widgetTop);
    topLayout->addWidget(lock);
    topLayout->addWidget(heading, 1);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("lineTop"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    lineTop = line;

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto *emailPage = new QWidget(stackedWidget);
    emailPage->setObjectName(QStringLiteral("page"));
    auto *emailLabel = new QLabel(tr("Please enter your e-mail address:"), emailPage);
    emailLabel->setObjectName(QStringLiteral("label"));
    emailLabel->setWordWrap(true);
    txtEmail = new QLineEdit(emailPage);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    txtEmail->setPlaceholderText(tr("E-mail"));
    auto *emailLayout = new QVBoxLayout(emailPage);
    emailLayout->addWidget(emailLabel);
    emailLayout->addWidget(txtEmail);
    auto *extensionPage = new QWidget(stackedWidget);
    extensionPage->setObjectName(QStringLiteral("page_2"));
    auto *extensionLabel = new QLabel(tr("Please enter your extension:"), extensionPage);
    extensionLabel->setObjectName(QStringLiteral("label_2"));
    extensionLabel->setWordWrap(true);
    txtExtension = new QLineEdit(extensionPage);
    txtExtension->setObjectName(QStringLiteral("txtExtension"));
    txtExtension->setPlaceholderText(tr("Extension"));
    auto *extensionLayout = new QVBoxLayout(extensionPage);
    extensionLayout->addWidget(extensionLabel);
    extensionLayout->addWidget(txtExtension);
    auto *successPage = new QWidget(stackedWidget);
    successPage->setObjectName(QStringLiteral("page_3"));
    auto *tick = new QLabel(successPage);
    tick->setObjectName(QStringLiteral("label_3"));
    tick->setFixedSize(20, 20);
    tick->setScaledContents(true);
    tick->setPixmap(QPixmap(QStringLiteral(":/images2/ok_new.png")));
    lblFinished = new QLabel(tr("Your new password has been sent to your email."), successPage);
    lblFinished->setObjectName(QStringLiteral("lblFinished"));
    lblFinished->setTextFormat(Qt::PlainText);
    lblFinished->setAlignment(Qt::AlignCenter);
    lblFinished->setWordWrap(true);
    lblFinished->setStyleSheet(QStringLiteral("font-size: 14px; color: green;"));
    auto *successLayout = new QHBoxLayout(successPage);
    successLayout->addWidget(tick);
    successLayout->addWidget(lblFinished, 1);
    stackedWidget->addWidget(emailPage);
    stackedWidget->addWidget(extensionPage);
    stackedWidget->addWidget(successPage);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setStyleSheet(QStringLiteral("font-size: 11px;"));
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnBack = new QPushButton(tr("Go Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setAutoDefault(false);
    btnNext = new QPushButton(tr("Continue"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnBack);
    bottom->addWidget(btnNext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(widgetTop);
    layout->addWidget(lineTop);
    layout->addWidget(stackedWidget);
    layout->addLayout(bottom);

    txtEmail->setText(email);
    connect(btnNext, &QPushButton::clicked, this, &ForgotPasswordDialog::next);
    connect(btnBack, &QPushButton::clicked, this, &ForgotPasswordDialog::back);
    connect(btnCancel, &QPushButton::clicked, this, &ForgotPasswordDialog::cancel);
    connect(&m_network, &QNetworkAccessManager::finished, this, &ForgotPasswordDialog::finishedHTTP);
    connect(&m_network, &QNetworkAccessManager::sslErrors, this, &ForgotPasswordDialog::sslErrors);
    setStage(0);
    adjustSize();
}

ForgotPasswordDialog::~ForgotPasswordDialog()
{
    // No lookup or request outlives the window.
    StopRunning();
}

void ForgotPasswordDialog::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}

bool ForgotPasswordDialog::ExtensionPageShown() const
{
    return stackedWidget->currentIndex() == 1;
}

void ForgotPasswordDialog::updateStatus(const QString &text, bool error)
{
    lblStatus->setStyleSheet(error ? QStringLiteral("font-size: 11px; color: red;")
                                   : QStringLiteral("font-size: 11px; color: black;"));
    lblStatus->setText(text);
    lblStatus->setVisible(!text.isEmpty());
}

void ForgotPasswordDialog::setStage(int stage)
{
    m_stage = stage;
    btnNext->setVisible(stage == 0 || stage == 3 || stage == 4);
    btnBack->setVisible(stage == 3);
    btnCancel->setVisible(stage == 1 || stage == 2);
    switch (stage) {
    case 0:
        stackedWidget->setCurrentIndex(0);
        updateStatus(QString(), false);
        break;
    case 1: {
        updateStatus(tr("Looking up DNS, please wait..."), false);
        const QString email = txtEmail->text().trimmed();
        m_lookup = new DNSThread(email.mid(email.indexOf(QLatin1Char('@')) + 1));
        connect(m_lookup, &QThread::finished, this, &ForgotPasswordDialog::finishedDNS);
        m_lookup->start();
        break;
    }
    case 2: {
        updateStatus(tr("Sending request, please wait..."), false);
        QNetworkRequest request(QUrl(QStringLiteral("https://%1/password-recovery/").arg(m_server)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("User-Agent", QStringLiteral("%1 v%2 (%3)")
                                               .arg(QString::fromLatin1(tavelo::kDisplayName),
                                                    QString::fromLatin1(tavelo::kVersion), GetOSVersionName())
                                               .toUtf8());
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("email"), txtEmail->text().trimmed());
        if (ExtensionPageShown())
            form.addQueryItem(QStringLiteral("ext"), txtExtension->text().trimmed());
        // A form decoder reads "+" as a blank: an address with a "+" must keep it.
        const QString body = form.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QLatin1String("%2B"));
        AddTrustedCertificatesFromSettings();
        m_reply = m_network.post(request, body.toLatin1());
        break;
    }
    case 3:
        stackedWidget->setCurrentIndex(1);
        updateStatus(QString(), false);
        break;
    case 4:
        btnNext->setText(tr("Finish"));
        widgetTop->hide();
        lineTop->hide();
        stackedWidget->setCurrentIndex(2);
        updateStatus(QString(), false);
        break;
    default: break;
    }
}

void ForgotPasswordDialog::next()
{
    if (m_stage == 4) {
        close();
        return;
    }
    if (m_stage == 0) {
        const QString email = txtEmail->text().trimmed();
        if (email.isEmpty()) {
            updateStatus(tr("E-mail is empty."), true);
            return;
        }
        if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.'))) {
            updateStatus(tr("Invalid e-mail address."), true);
            return;
        }
        if (m_discover) {
            setStage(1);
            return;
        }
    }
    if (m_stage == 0 || m_stage == 3) {
        if (ExtensionPageShown() && txtExtension->text().trimmed().isEmpty()) {
            updateStatus(tr("Extension is empty."), true);
            return;
        }
        setStage(2);
    }
}

void ForgotPasswordDialog::back()
{
    setStage(0);
}

void ForgotPasswordDialog::StopRunning()
{
    if (m_lookup) {
        m_lookup->disconnect(this);
        m_lookup->DestroyThread();
        m_lookup = nullptr;
    }
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->abort();
    }
}

void ForgotPasswordDialog::ReturnToPage()
{
    setStage(ExtensionPageShown() ? 3 : 0);
}

void ForgotPasswordDialog::cancel()
{
    StopRunning();
    ReturnToPage();
}

void ForgotPasswordDialog::finishedDNS()
{
    if (!m_lookup)
        return;
    m_server = m_lookup->GetDomain();
    StopRunning();
    if (m_server.isEmpty()) {
        setStage(0);
        updateStatus(tr("Login server could not be resolved."), true);
        return;
    }
    setStage(2);
}

void ForgotPasswordDialog::finishedHTTP(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only the server's 200 means the password was sent: a redirect (which
    // is not followed) or another answer without a network error is no success.
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        setStage(4);
        return;
    }
    if (status == 409) {
        setStage(3);
        return;
    }
    QString message;
    if (status == 404)
        message = tr("Invalid e-mail address.");
    else if (status == 501)
        message = tr("Not supported. Please contact your administrator.");
    else if (status == 503)
        message = tr("Service unavailable. Please contact your administrator.");
    else if (reply->error() != QNetworkReply::NoError)
        message = reply->errorString();
    else
        message = tr("Unexpected answer from the server (HTTP %1).").arg(status);
    ReturnToPage();
    updateStatus(message, true);
}

void ForgotPasswordDialog::sslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // The certificate errors stand: the request fails and shows its error.
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}
