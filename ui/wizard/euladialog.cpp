/*
 * Shows the agreement text read-only and maps the two buttons to the dialog's accept and reject.
 * The text is loaded once in the constructor; a language change renews the title, heading and
 * button captions but leaves the agreement as it is.
 */
#include "ui/wizard/euladialog.h"

// Qt
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCodec>
#include <QVBoxLayout>

namespace {

// The agreement is a short text; anything larger is not it.
constexpr qint64 kAgreementLimit = 1024 * 1024;

} // namespace

EULADialog::EULADialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EULADialog"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-weight: bold"));
    plainTextEdit = new QPlainTextEdit(this);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setReadOnly(true);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(plainTextEdit, 1);
    layout->addWidget(buttonBox);
    resize(543, 506);
    plainTextEdit->setPlainText(ReadAgreement(QStringLiteral(":/eula_vantory.txt")));
    RetranslateUi();
}

EULADialog::~EULADialog() = default;

QString EULADialog::ReadAgreement(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextCodec *codec = QTextCodec::codecForName("Windows-1252");
    // Reads at most 1048576 bytes; a longer file is cut there and not refused.
    const QByteArray bytes = file.read(kAgreementLimit);
    // codecForName returns null when Qt has no such codec. Latin-1 then decodes the text alike
    // except for bytes 0x80 to 0x9F: 0x93, a curly opening quote in Windows-1252, becomes a
    // control character.
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

void EULADialog::RetranslateUi()
{
    setWindowTitle(tr("License Agreement"));
    label->setText(tr("License Agreement:"));
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("I accept"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Decline"));
}

void EULADialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}
