/*
 * Asks what to do with a voicemail through one combo box and an OK button. The caller runs the
 * dialog and, once it is accepted, reads the choice by its position in the box.
 */
#include "ui/voicemail/vmactiondialog.h"

// Qt
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VMActionDialog::VMActionDialog(QWidget *parent, const QString &list)
    : QDialog(parent)
{
    setWindowTitle(tr("Voicemail options"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("Please select an option:"), this);
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(label);
    comboBox = new QComboBox(this);
    // The order is the result code of GetSelectedOption, from 0 for closing to 5 for calling back,
    // so entries cannot be reordered alone. Entry 3 moves the message either way, depending on the
    // list it is in.
    comboBox->addItems({tr("Close this window"), tr("Play again"), tr("Delete message"),
                        list == QLatin1String("new") ? tr("Move to 'Old messages'") : tr("Move to 'New messages'"),
                        tr("Save to disk"), tr("Call the person who left this voicemail")});
    comboBox->setCurrentIndex(0);
    auto *row = new QHBoxLayout;
    row->addWidget(comboBox, 1);
    btnOk = new QPushButton(tr("OK"), this);
    row->addWidget(btnOk);
    layout->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Dismissing the dialog does not reset the index, so check that it was accepted first.
int VMActionDialog::GetSelectedOption() const
{
    return comboBox->currentIndex();
}
