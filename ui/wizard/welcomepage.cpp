#include "ui/wizard/welcomepage.h"

#include "core/base/globals.h"

// Qt
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

WelcomePage::WelcomePage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("WelcomePage"));
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setStyleSheet(QStringLiteral("font-size: 25px; font-weight: bold;"));
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setStyleSheet(QStringLiteral("font-size: 12px;"));
    lblNotes->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(label_3);
    layout->addSpacing(12);
    layout->addWidget(lblNotes);
    layout->addStretch(2);
    RetranslateUi();
}

WelcomePage::~WelcomePage() = default;

void WelcomePage::RetranslateUi()
{
    label_3->setText(tr("Welcome to profile wizard"));
    lblNotes->setText(tr("You will be guided through the process of creating your %1 profile by this Wizard.")
                          .arg(QString::fromLatin1(tavelo::kDisplayName)));
}

void WelcomePage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizardPage::changeEvent(event);
}
