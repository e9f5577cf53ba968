#include "ui/devices/polycomconfigdialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"

// Qt
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

/// The phone maker's factory-default administrator password.
const char kFactoryAdminPassword[] = "456";

} // namespace

PolycomConfigDialog::PolycomConfigDialog(QWidget *parent)
    : QDialog(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_movie(new QMovie(QStringLiteral(":/images/loading.gif"), QByteArray(), this))
{
    BuildForm();
    FillAddresses();
    txtUsername->setText(QStringLiteral("Polycom"));
    txtPassword->setText(QLatin1String(kFactoryAdminPassword));
    connect(BtnStart, &QPushButton::clicked, this, &PolycomConfigDialog::onStart);
    connect(BtnClose, &QPushButton::clicked, this, &PolycomConfigDialog::onClose);
    connect(m_network, &QNetworkAccessManager::finished, this, &PolycomConfigDialog::httpRequestFinished);
    m_movie->setScaledSize(QSize(20, 20));
    lblMovie->setMovie(m_movie);
    lblMovie->hide();
    lblPleaseWait->hide();
    txtOutput->clear();
}

PolycomConfigDialog::~PolycomConfigDialog()
{
    StopConfiguration();
}

void PolycomConfigDialog::BuildForm()
{
    setObjectName(QStringLiteral("PolycomConfigDialog"));
    setStyleSheet(QStringLiteral("QDialog {\nbackground: white;\n}"));
    auto *layout = new QVBoxLayout(this);

    groupBox_3 = new QGroupBox(this);
    auto *options = new QGridLayout(groupBox_3);
    lblPolycomIP = new QLabel(groupBox_3);
    txtPolycomIP = new QLineEdit(groupBox_3);
    txtPolycomIP->setObjectName(QStringLiteral("txtPolycomIP"));
    lblTaveloIP = new QLabel(groupBox_3);
    cboTaveloIP = new QComboBox(groupBox_3);
    cboTaveloIP->setObjectName(QStringLiteral("cboTaveloIP"));
    lblUsername = new QLabel(groupBox_3);
    txtUsername = new QLineEdit(groupBox_3);
    txtUsername->setObjectName(QStringLiteral("txtUsername"));
    lblPassword = new QLabel(groupBox_3);
    txtPassword = new QLineEdit(groupBox_3);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    label_4 = new QLabel(groupBox_3);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setPixmap(QPixmap(QStringLiteral(":/images/polycom.png")));
    label_4->setScaledContents(true);
    label_4->setFixedSize(96, 64);
    label_5 = new QLabel(groupBox_3);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setStyleSheet(QStringLiteral("color: red;"));
    label_5->setWordWrap(true);
    options->addWidget(lblPolycomIP, 0, 0);
    options->addWidget(txtPolycomIP, 0, 1);
    options->addWidget(label_4, 0, 2, 3, 1);
    options->addWidget(lblTaveloIP, 1, 0);
    options->addWidget(cboTaveloIP, 1, 1);
    options->addWidget(lblUsername, 2, 0);
    options->addWidget(txtUsername, 2, 1);
    options->addWidget(lblPassword, 3, 0);
    options->addWidget(txtPassword, 3, 1);
    options->addWidget(label_5, 4, 0, 1, 3);
    layout->addWidget(groupBox_3);

    groupBox_2 = new QGroupBox(this);
    auto *configure = new QVBoxLayout(groupBox_2);
    auto *startRow = new QHBoxLayout;
    BtnStart = new QPushButton(groupBox_2);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    BtnStart->setMinimumWidth(120);
    lblMovie = new QLabel(groupBox_2);
    lblMovie->setObjectName(QStringLiteral("lblMovie"));
    lblPleaseWait = new QLabel(groupBox_2);
    lblPleaseWait->setObjectName(QStringLiteral("lblPleaseWait"));
    startRow->addWidget(BtnStart);
    startRow->addWidget(lblMovie);
    startRow->addWidget(lblPleaseWait);
    startRow->addStretch();
    configure->addLayout(startRow);
    lblProgress = new QLabel(groupBox_2);
    configure->addWidget(lblProgress);
    txtOutput = new QTextBrowser(groupBox_2);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    configure->addWidget(txtOutput);
    layout->addWidget(groupBox_2);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setMinimumWidth(120);
    closeRow->addWidget(BtnClose);
    layout->addLayout(closeRow);
    RetranslateUi();
}

void PolycomConfigDialog::RetranslateUi()
{
    setWindowTitle(tr("Polycom configuration"));
    groupBox_3->setTitle(tr("Options"));
    lblPolycomIP->setText(tr("Polycom IP:"));
    lblTaveloIP->setText(tr("Tavelo IP:"));
    lblUsername->setText(tr("Username:"));
    lblPassword->setText(tr("Password:"));
    label_5->setText(tr("NOTE: Polycom firmware 3.3.x and above is supported."));
    groupBox_2->setTitle(tr("Configure"));
    BtnStart->setText(m_running ? tr("Stop") : tr("Start"));
    lblPleaseWait->setText(tr("Configuring Polycom. Please wait..."));
    lblProgress->setText(tr("Progress:"));
    BtnClose->setText(tr("Close"));
}

void PolycomConfigDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void PolycomConfigDialog::FillAddresses()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QString address = entry.ip().toString();
            if (address.split(QLatin1Char('.')).size() != 4 || address == QLatin1String("127.0.0.1") ||
                address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
                continue;
            const QString name = interface.humanReadableName();
            cboTaveloIP->addItem(QStringLiteral("%1 (on %2)").arg(address, name));
            if (name.compare(QLatin1String("en0"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("eth0"), Qt::CaseInsensitive) == 0)
                cboTaveloIP->setCurrentIndex(cboTaveloIP->count() - 1);
        }
    }
}

void PolycomConfigDialog::SetData(const QString &ip)
{
    txtPolycomIP->setText(ip);
}

QString PolycomConfigDialog::GetPolycomIP() const
{
    return txtPolycomIP->text();
}

void PolycomConfigDialog::onStart()
{
    if (m_running) {
        UpdateStatus(QStringLiteral("<br>Stopped"), true, false);
        return;
    }
    // 2-3.
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    if (cboTaveloIP->count() == 0) {
        MsgBoxInformation(tr("%1 IP address must be selected.").arg(title), QMessageBox::Ok, title);
        return;
    }
    if (txtPolycomIP->text().isEmpty()) {
        MsgBoxInformation(tr("Please specify Polycom IP."), QMessageBox::Ok, title);
        txtPolycomIP->setFocus();
        return;
    }
    txtOutput->clear();
    m_running = true;
    BtnStart->setText(tr("Stop"));
    lblPleaseWait->show();
    lblMovie->show();
    m_movie->start();
    m_phoneAddress = txtPolycomIP->text();
    ConfigurePolycom();
}

void PolycomConfigDialog::StopConfiguration()
{
    if (!m_running)
        return;
    m_running = false;
    if (m_pendingReply) {
        QNetworkReply *reply = m_pendingReply;
        m_pendingReply = nullptr;
        reply->abort();
    }
    lblPleaseWait->hide();
    lblMovie->hide();
    m_movie->stop();
    BtnStart->setText(tr("Start"));
}

void PolycomConfigDialog::UpdateStatus(const QString &text, bool error, bool finished)
{
    if (error) {
        txtOutput->append(QStringLiteral("<font color=#ff0000>%1").arg(text));
        StopConfiguration();
    } else if (finished) {
        txtOutput->append(QStringLiteral("<font color=#006600>%1").arg(text));
        StopConfiguration();
    } else {
        txtOutput->append(QStringLiteral("<font color=#000000>%1").arg(text));
    }
}

void PolycomConfigDialog::onClose()
{
    StopConfiguration();
    close();
}

void PolycomConfigDialog::closeEvent(QCloseEvent *event)
{
    StopConfiguration();
    event->accept();
}
