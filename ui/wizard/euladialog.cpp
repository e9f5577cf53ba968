#include "ui/wizard/euladialog.h"

#include "core/globals.h"

// Qt
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

EULADialog::EULADialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("End User License Agreement"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(tr("Please read and accept the license agreement of %1 to continue.")
                                .arg(QString::fromLatin1(tavelo::kDisplayName)),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Agree"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Disagree"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

EULADialog::~EULADialog() = default;
