#include "ui/fax/faxdocumentsinfo.h"

#include "core/base/globals.h"

// Qt
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FaxDocumentsInfo::FaxDocumentsInfo(QWidget *parent)
    : QDialog(parent)
{
    const QString name = QString::fromLatin1(tavelo::kDisplayName);
    auto *layout = new QVBoxLayout(this);
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    lblPicture = new QLabel(this);
    lblPicture->setPixmap(QPixmap(QStringLiteral(":/images3/fax_documents_info_mac.png")));
    lblPicture->setFixedSize(752, 679);
    layout->addWidget(lblText);
    layout->addWidget(lblPicture);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(tr("Close"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    setWindowTitle(tr("Fax documents info - %1").arg(name));
    lblText->setText(tr("Please note that %1 allows you to send faxes from any other applications like MS Word, Excel "
                        "etc... For more information please contact your Administrator or consult Help. Only PDF "
                        "files are supported if you want to send faxes directly from %2.")
                         .arg(name, name));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    setMinimumHeight(816);

    lblOverlay = new QLabel(tr("%1 Fax").arg(name), lblPicture);
    lblOverlay->setGeometry(245, 613, 160, 14);
    lblOverlay->setStyleSheet(QStringLiteral("background:#F0F0F0; font-size:11px; color: #3B3B3F;"));
    lblOverlay->show();

    adjustSize();
    setFixedSize(size());
}
