#include "ui/supervisor/transfercalldialog.h"

#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const char kButtonStyle[] = "QPushButton{border-radius:15px;border:1px solid #CDCDCD;background-color:#E7E3E7;"
                            "color:black;font-size:13px;}";
const char kCancelStyle[] = "QPushButton{border-radius:15px;border:none;background-color:#1588C9;"
                            "color:white;font-size:13px;}";

} // namespace

TransferCallDialog::TransferCallDialog(const QString &callId, int viewType, QWidget *parent)
    : QDialog(parent)
    , m_callId(callId)
    , m_viewType(viewType)
{
    setObjectName(QStringLiteral("TransferCallDialog"));
    setStyleSheet(QStringLiteral("QDialog{background-color:white;}"));
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    cboDestinationType = new QComboBox(this);
    cboDestinationType->setObjectName(QStringLiteral("cboDestinationType"));
    cboDestinationType->setFocusPolicy(Qt::NoFocus);
    lblDestinationNumber = new QLabel(this);
    lblDestinationNumber->setObjectName(QStringLiteral("lblDestinationNumber"));
    cboDestinationNumber = new QComboBox(this);
    cboDestinationNumber->setObjectName(QStringLiteral("cboDestinationNumber"));
    cboDestinationNumber->setFocusPolicy(Qt::NoFocus);
    lblExternalNumber = new QLabel(this);
    lblExternalNumber->setObjectName(QStringLiteral("lblExternalNumber"));
    txtExternalNumber = new QLineEdit(this);
    txtExternalNumber->setObjectName(QStringLiteral("txtExternalNumber"));
    txtExternalNumber->setFixedHeight(25);
    txtExternalNumber->setStyleSheet(QStringLiteral("padding-left:5px;"));
    const QFont segoe(QStringLiteral("Segoe UI"));
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(lblDestinationNumber),
                       static_cast<QWidget *>(lblExternalNumber), static_cast<QWidget *>(txtExternalNumber)})
        w->setFont(segoe);
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(cboDestinationType),
                       static_cast<QWidget *>(lblDestinationNumber), static_cast<QWidget *>(cboDestinationNumber),
                       static_cast<QWidget *>(lblExternalNumber), static_cast<QWidget *>(txtExternalNumber)})
        layout->addWidget(w);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setMinimumSize(80, 30);
    btnOK->setAutoDefault(false);
    btnOK->setStyleSheet(QLatin1String(kButtonStyle));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(80, 30);
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(true);
    btnCancel->setStyleSheet(QLatin1String(kCancelStyle));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    RetranslateUi();
    txtExternalNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{30}")), txtExternalNumber));
    LoadDestinations(0);

    connect(cboDestinationType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransferCallDialog::LoadDestinations);
    connect(btnOK, &QPushButton::clicked, this, &TransferCallDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TransferCallDialog::reject);
    adjustSize();
}

TransferCallDialog::~TransferCallDialog() = default;

void TransferCallDialog::RetranslateUi()
{
    setWindowTitle(tr("Transfer Call"));
    label->setText(tr("Please select the destination type:"));
    // Refilling passes the list through index -1 and back to 0 (the queues).
    cboDestinationType->clear();
    cboDestinationType->addItems({tr("Queue"), tr("Extension"), tr("External number")});
    lblDestinationNumber->setText(tr("Destination number:"));
    lblExternalNumber->setText(tr("Number:"));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
}

void TransferCallDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TransferCallDialog::LoadDestinations(int type)
{
    lblDestinationNumber->setVisible(type != 2);
    cboDestinationNumber->setVisible(type != 2);
    lblExternalNumber->setVisible(type == 2);
    txtExternalNumber->setVisible(type == 2);
    cboDestinationNumber->clear();
    if (type == 1 && g_pServer) {
        for (const User *user : g_pServer->GetUsersSortedByName())
            cboDestinationNumber->addItem(
                QStringLiteral("%1 (%2)").arg(user->GetName(false), user->GetExtension()), user->GetExtension());
    } else if (type == 0 && g_CallCenterManager) {
        for (const Queue *queue : g_CallCenterManager->getQueuesSortedByName())
            cboDestinationNumber->addItem(QStringLiteral("%1 (%2)").arg(queue->name, queue->number), queue->number);
    }
}

void TransferCallDialog::accept()
{
    const QString title = QString::fromLatin1(tavelo::kDisplayName);
    QString number;
    if (!txtExternalNumber->isHidden())
        number = txtExternalNumber->text();
    else if (cboDestinationNumber->count() > 0)
        number = cboDestinationNumber->currentData().toString();
    if (number.isEmpty()) {
        MsgBoxInformation(tr("Please specify a number to which the call should be redirected."), QMessageBox::Ok,
                          title);
        return;
    }
    if (!g_pServer)
        return;
    if (m_viewType == QueueCall) {
        g_pServer->transferNative(m_callId, number);
        QDialog::accept();
        return;
    }
    // The call is looked up again: it may have ended while the dialog was open.
    if (!g_pServer->FindCall(m_callId)) {
        MsgBoxInformation(tr("The call that you selected for transfer has been hung up."), QMessageBox::Ok, title);
        return;
    }
    g_pServer->transferCall(m_callId, number, m_viewType == InboundCall || m_viewType == OutboundCall);
    QDialog::accept();
}
