/*
 * Shows the granted roles as a wizard page and hands the chosen one to its caller. UpdateEditions
 * keeps the granted list in m_granted, because a language change has to build the entry texts
 * again from it; GetEdition reads the role from the current entry.
 */
#include "ui/wizard/editionpage.h"

#include "core/base/globals.h"
#include "ui/wizard/editionchoices.h"

// Qt
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

EditionPage::EditionPage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("EditionPage"));
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/images/editions.png")));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    cboEdition = new QComboBox(this);
    cboEdition->setObjectName(QStringLiteral("cboEdition"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(cboEdition);
    layout->addStretch(1);
    // For a combo box a wizard field holds the current index by default, not the item data; the
    // role value comes from GetEdition.
    registerField(QStringLiteral("edition"), cboEdition);
    RetranslateUi();
}

EditionPage::~EditionPage() = default;

void EditionPage::RetranslateUi()
{
    setTitle(tr("Select %1 edition").arg(QString::fromLatin1(tavelo::kDisplayName)));
    label->setText(tr("The following editions are available for your account. Please select one of them:"));
    if (!m_granted.isEmpty()) {
        // Fill jumps back to the first entry, so the user's selection is saved around it. The
        // index is enough, as the same list gives the same order.
        const int current = cboEdition->currentIndex();
        EditionChoices::Fill(cboEdition, m_granted);
        cboEdition->setCurrentIndex(current);
    }
}

void EditionPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWizardPage::changeEvent(event);
}

void EditionPage::UpdateEditions(const QList<int> &granted)
{
    m_granted = granted;
    EditionChoices::Fill(cboEdition, granted);
}

int EditionPage::GetEdition() const
{
    return cboEdition->currentData(Qt::UserRole).toInt();
}

// Counts entries, not granted values: {1, 6} gives one.
int EditionPage::GetEditionsCount() const
{
    return cboEdition->count();
}
