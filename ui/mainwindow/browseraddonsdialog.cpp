/*
 * Offers three browsers and opens the link stored with the chosen one. The constructor puts each
 * link into its combo box item as user data, retranslateUi supplies the item texts by position,
 * and accept, reached from the OK button, reads the link back and checks it before handing it on.
 * The items must therefore exist, in that order, before retranslateUi runs.
 */
#include "ui/mainwindow/browseraddonsdialog.h"

#include "core/base/desktophelpers.h"
#include "core/base/diagnosticlog.h"
#include "core/base/globals.h"
#include "ui/common/webview.h"

// Qt
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

BrowserAddonsDialog::BrowserAddonsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BrowserAddonsDialog"));
    resize(450, 194);
    setMinimumWidth(450);
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));

    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setWordWrap(true);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setStyleSheet(QStringLiteral("font-size:13px;"));
    cboBrowser = new QComboBox(this);
    cboBrowser->setObjectName(QStringLiteral("cboBrowser"));
    cboBrowser->setMinimumHeight(23);
    cboBrowser->setStyleSheet(QStringLiteral("font-size:13px;"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &BrowserAddonsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &BrowserAddonsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label2);
    layout->addWidget(m_label);
    layout->addWidget(cboBrowser);
    layout->addStretch(1);
    layout->addWidget(buttonBox);

    // The links are read when the dialog is built, so later changes to them do not reach an open
    // dialog. The first item added becomes the selection.
    cboBrowser->addItem(QIcon(QStringLiteral(":/images/safari.png")), QString(), URL_SAFARI);
    cboBrowser->addItem(QIcon(QStringLiteral(":/images/chrome.png")), QString(), URL_CHROME);
    cboBrowser->addItem(QIcon(QStringLiteral(":/images/firefox.png")), QString(), URL_FIREFOX);
    retranslateUi();
}

BrowserAddonsDialog::~BrowserAddonsDialog() = default;

void BrowserAddonsDialog::retranslateUi()
{
    setWindowTitle(tr("%1 - Browser addons").arg(QString::fromLatin1(tavelo::kDisplayName)));
    m_label2->setText(tr("Browser extension allows users to dial any telephone number on a web page by clicking on "
                         "the number. For some browsers you will need to manually install extension once it is "
                         "downloaded."));
    m_label->setText(tr("Please choose your browser:"));
    // Positions match the addItem calls in the constructor; a text at another position would stand
    // beside a foreign icon and link.
    cboBrowser->setItemText(0, tr("Safari"));
    cboBrowser->setItemText(1, tr("Google Chrome"));
    cboBrowser->setItemText(2, tr("Firefox"));
}

void BrowserAddonsDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

// Closes the dialog in each case: an empty link opens nothing, and a refused one leaves a log
// entry but shows the user no message.
void BrowserAddonsDialog::accept()
{
    const QString link = cboBrowser->currentData().toString();
    if (!link.isEmpty()) {
        // The links come from the download server: only web pages are opened.
        const QUrl url(link, QUrl::StrictMode);
        // StrictMode reports malformed text as invalid where the tolerant mode would repair it, so
        // the check applies to the string as it is passed on.
        if (url.isValid() && WebView::IsExternalScheme(url))
            OpenLinkInDefaultApplication(link, true);
        else
            LogGeneral(QStringLiteral("Browser add-on link refused: not a web address."), LogWarning);
    }
    QDialog::accept();
}
