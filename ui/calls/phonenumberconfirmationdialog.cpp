#include "ui/calls/phonenumberconfirmationdialog.h"

#include "core/base/globals.h"
#include "core/phone/phoneutils.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "ui/calls/phonedialog.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PhoneNumberConfirmationDialog::PhoneNumberConfirmationDialog(const QString &number, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PhoneNumberConfirmationDialog"));
    setWindowTitle(QString::fromLatin1(tavelo::kDisplayName));
    setMinimumWidth(430);
    resize(430, 252);
    setStyleSheet(QStringLiteral("PhoneNumberConfirmationDialog { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Call this number:"), this));
    callNumber = new QLineEdit(this);
    callNumber->setObjectName(QStringLiteral("callNumber"));
    layout->addWidget(callNumber);
    layout->addWidget(new QLabel(tr("Call using:"), this));
    cboAccounts = new QComboBox(this);
    cboAccounts->setObjectName(QStringLiteral("cboAccounts"));
    cboAccounts->setIconSize(QSize(13, 13));
    layout->addWidget(cboAccounts);
    layout->addWidget(new QLabel(tr("Caller ID:"), this));
    cboCallerID = new QComboBox(this);
    cboCallerID->setObjectName(QStringLiteral("cboCallerID"));
    cboCallerID->setIconSize(QSize(13, 13));
    layout->addWidget(cboCallerID);
    chkConfirmNumber = new QCheckBox(tr("Confirm number when calling from web browser and other apps"), this);
    chkConfirmNumber->setObjectName(QStringLiteral("chkConfirmNumber"));
    layout->addWidget(chkConfirmNumber);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    callNumber->setText(number);
    chkConfirmNumber->setChecked(GetSettingsValue(QStringLiteral("confirm_number_from_browser"), 1).toInt() != 0);
    connect(btnOk, &QPushButton::clicked, this, &PhoneNumberConfirmationDialog::on_btnOk_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    loadDevicesAndCallerIDs();
    adjustSize();
}

PhoneNumberConfirmationDialog::~PhoneNumberConfirmationDialog() = default;

void PhoneNumberConfirmationDialog::loadDevicesAndCallerIDs()
{
    PhoneUtils::LoadDevices(cboAccounts, true);

    const QString saved = GetSettingsValue(QStringLiteral("outbound_callerid"), QString()).toString();
    const QIcon icon(QStringLiteral(":/images2/edit_user_new.png"));
    cboCallerID->clear();
    cboCallerID->addItem(icon, tr("Default Caller ID"));
    // The PBX's list as the session last delivered it to the phone window.
    const QVariantList numbers = g_pPhoneDialog ? g_pPhoneDialog->CallerIDs() : QVariantList();
    for (const QVariant &entry : numbers) {
        const QVariantMap map = entry.toMap();
        const QString callerID = map.isEmpty() ? entry.toString() : map.constBegin().key();
        const QString label = map.isEmpty() ? QString() : map.constBegin().value().toString();
        if (callerID.isEmpty())
            continue;
        cboCallerID->addItem(icon, QStringLiteral("%1 (%2)").arg(callerID, label), callerID);
        if (!saved.isEmpty() && saved == callerID)
            cboCallerID->setCurrentIndex(cboCallerID->count() - 1);
    }
}

void PhoneNumberConfirmationDialog::setNumber(const QString &number)
{
    callNumber->setText(number);
}

QString PhoneNumberConfirmationDialog::getNumber() const
{
    return callNumber->text().trimmed();
}

int PhoneNumberConfirmationDialog::getAccount() const
{
    // "No devices" carries no device: no call may go to the softphone for it.
    const QVariant device = cboAccounts->currentData();
    return device.isValid() ? device.toInt() : -1;
}

QString PhoneNumberConfirmationDialog::getCallerID() const
{
    return cboCallerID->currentData().toString();
}

void PhoneNumberConfirmationDialog::on_btnOk_clicked()
{
    SetSettingsValue(QStringLiteral("confirm_number_from_browser"), chkConfirmNumber->isChecked() ? 1 : 0);
    accept();
}
