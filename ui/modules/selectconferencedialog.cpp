/*
 * Lets the user pick a conference room and a phone in two combo boxes, then hands both choices to
 * the caller through getters. The constructor builds the widgets, fills the lists once from the
 * server and the phone helper, and wires the buttons. OK ends the dialog as accepted; the getters
 * read the live combo boxes, so the dialog must still exist when they are called.
 */
#include "ui/modules/selectconferencedialog.h"

#include "core/phone/phoneutils.h"
#include "core/qnproxy/astconf.h"
#include "core/qnproxy/server.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SelectConferenceDialog::SelectConferenceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectConferenceDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);
    cboConference = new QComboBox(this);
    cboConference->setObjectName(QStringLiteral("cboConference"));
    layout->addWidget(cboConference);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    layout->addWidget(label_2);
    cboAccounts = new QComboBox(this);
    cboAccounts->setObjectName(QStringLiteral("cboAccounts"));
    layout->addWidget(cboAccounts);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->addWidget(btnOK);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Must follow the creation of the labels and buttons, whose pointers it dereferences.
    retranslateUi();

    // 1.1 to 1.3
    cboConference->addItem(QIcon(QStringLiteral(":/images2/conference_call_new.png")), tr("Instant conference"));
    // Without a server the list of rooms is empty and only the instant conference is offered.
    const QList<AstConf *> rooms = g_pServer ? g_pServer->GetConferences(false) : QList<AstConf *>();
    for (const AstConf *room : rooms) {
        const bool occupied = !room->participants.isEmpty();
        // The two-argument arg() substitutes both values in one pass, so a room name that contains
        // "%2" is kept as it is.
        const QString text = occupied ? QStringLiteral("%1 (%2) - occupied").arg(room->name, room->number)
                                      : QStringLiteral("%1 (%2)").arg(room->name, room->number);
        // Occupied rooms differ in icon and text only and can still be chosen. The number travels
        // as item data, so GetConfNumber need not parse the label.
        cboConference->addItem(QIcon(occupied ? QStringLiteral(":/images2/cancel-gray_new.png")
                                              : QStringLiteral(":/images2/ok_new.png")),
                               text, room->number);
    }
    cboConference->setCurrentIndex(0);
    connect(btnOK, &QPushButton::clicked, this, &SelectConferenceDialog::OnOK);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    PhoneUtils::LoadDevices(cboAccounts, true);
}

SelectConferenceDialog::~SelectConferenceDialog() = default;

void SelectConferenceDialog::retranslateUi()
{
    setWindowTitle(tr("Select conference"));
    label->setText(tr("Please select conference:"));
    label_2->setText(tr("Please select phone:"));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
}

QString SelectConferenceDialog::GetConfNumber() const
{
    // The first entry was added without data, and an invalid QVariant converts to an empty string.
    return cboConference->currentData().toString();
}

int SelectConferenceDialog::getDeviceID() const
{
    // An empty combo box has index -1; data that does not convert to a number also gives 0.
    return cboAccounts->currentIndex() < 0 ? 0 : cboAccounts->currentData().toInt();
}

void SelectConferenceDialog::OnOK()
{
    accept();
}

void SelectConferenceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}
