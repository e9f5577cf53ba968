/*
 * Places the phone-mode editor in a scroll area on a wizard page, above a red message label.
 * Reaching the page with Next loads the editor, and leaving it with Next runs the editor's own
 * checks, whose text goes to the label. The page registers no wizard field: the edits stay in the
 * editor, which the wizard saves through the getter once it is accepted.
 */
#include "ui/wizard/phoneselectionpage.h"

#include "ui/wizard/phonemodewidget.h"

// Qt
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PhoneSelectionPage::PhoneSelectionPage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("PhoneSelectionPage"));
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/images2/phone_selection_new.png")));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    widgetPhones = new PhoneModeWidget(scroll);
    widgetPhones->setObjectName(QStringLiteral("widgetPhones"));
    widgetPhones->displayDefaultDeviceLabels(true);
    scroll->setWidget(widgetPhones);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red;"));
    lblError->setWordWrap(true);
    lblError->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(lblError);
    RetranslateUi();
}

PhoneSelectionPage::~PhoneSelectionPage() = default;

void PhoneSelectionPage::RetranslateUi()
{
    setTitle(tr("Phones"));
    setSubTitle(tr("Setup your Office and Mobile phones."));
}

void PhoneSelectionPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizardPage::changeEvent(event);
}

// QWizard calls this when Next reaches the page but not when Back returns to it from the summary,
// so edits survive that way back.
void PhoneSelectionPage::initializePage()
{
    // Every mode of the wizard starts from a new profile's phones; the save
    // writes them into the account's group.
    widgetPhones->LoadSettings(QString());
    lblError->hide();
}

bool PhoneSelectionPage::validatePage()
{
    lblError->hide();
    QString text;
    if (widgetPhones->ValidateSettings(&text))
        return true;
    // A refusal without a text still keeps the user on the page, with the label hidden.
    if (!text.isEmpty()) {
        lblError->setText(text);
        lblError->show();
    }
    return false;
}
