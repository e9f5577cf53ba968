/*
 * Builds a small prompt dialog in code: a label, a combo box and an OK/Cancel row stacked in one
 * layout. The buttons end the dialog through accept() and reject(), and the choice is read
 * straight from the combo box.
 */
#include "ui/common/selectboxdialog.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

SelectBoxDialog::SelectBoxDialog(const QStringList &items, const QString &title, const QString &text,
                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectBoxDialog"));
    resize(376, 107);
    setStyleSheet(QStringLiteral("QDialog {\nbackground-color:white;\n}\n"));

    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    layout->addWidget(label);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    layout->addWidget(comboBox);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setWindowTitle(title);
    label->setText(text);
    // Filling an empty combo box makes entry 0 current, so OK without touching the list yields the
    // first item.
    comboBox->addItems(items);
}

SelectBoxDialog::~SelectBoxDialog() = default;

QString SelectBoxDialog::GetSelectedItem() const
{
    // Doesn't look at how the dialog ended: after Cancel it still returns the current entry, so
    // the caller checks the result first.
    return comboBox->currentText();
}
