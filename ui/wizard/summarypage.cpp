#include "ui/wizard/summarypage.h"

#include "core/base/globals.h"
#include "core/base/settings.h"
#include "ui/wizard/editionchoices.h"
#include "ui/wizard/editionpage.h"
#include "ui/wizard/phonemodewidget.h"
#include "ui/wizard/phoneselectionpage.h"
#include "ui/wizard/profilewizard.h"

// Qt
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char *const kValueNames[] = {"valueProfileName", "valueEmail",    "valuePassword", "valueServer",
                                   "valuePhones",      "valueSipProxy", "valueEdition"};

} // namespace

SummaryPage::SummaryPage(QWidget *parent)
    : QWizardPage(parent)
{
    setObjectName(QStringLiteral("SummaryPage"));
    setPixmap(QWizard::LogoPixmap, QPixmap(QStringLiteral(":/images2/directory_new.png")));
    auto *layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setColumnStretch(1, 1);
    m_grid->setHorizontalSpacing(16);
    for (int row = 0; row < RowCount; ++row) {
        m_labels[row] = new QLabel(this);
        m_labels[row]->setStyleSheet(QStringLiteral("font-weight: bold;"));
        m_values[row] = new QLabel(this);
        m_values[row]->setObjectName(QString::fromLatin1(kValueNames[row]));
        m_values[row]->setTextFormat(Qt::PlainText);
        m_values[row]->setWordWrap(true);
        m_grid->addWidget(m_labels[row], row, 0, Qt::AlignTop);
        m_grid->addWidget(m_values[row], row, 1, Qt::AlignTop);
    }
    layout->addLayout(m_grid);
    layout->addStretch(1);
    RetranslateUi();
}

SummaryPage::~SummaryPage() = default;

void SummaryPage::RetranslateUi()
{
    setTitle(tr("Summary"));
    m_labels[RowProfile]->setText(tr("Profile name:"));
    m_labels[RowEmail]->setText(tr("E-mail:"));
    m_labels[RowPassword]->setText(tr("Password:"));
    m_labels[RowServer]->setText(tr("Login server:"));
    m_labels[RowPhones]->setText(tr("Phones:"));
    m_labels[RowSipProxy]->setText(tr("SIP proxy:"));
    m_labels[RowEdition]->setText(tr("Edition:"));
}

void SummaryPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        if (wizard())
            initializePage();
    }
    QWizardPage::changeEvent(event);
}

void SummaryPage::SetRow(Row row, const QString &value, bool shown)
{
    m_values[row]->setText(value);
    m_labels[row]->setVisible(shown);
    m_values[row]->setVisible(shown);
}

void SummaryPage::initializePage()
{
    const QString profile = field(QStringLiteral("profileName")).toString().trimmed();
    SetRow(RowProfile, profile, !profile.isEmpty());
    SetRow(RowEmail, field(QStringLiteral("extension")).toString(), true);
    SetRow(RowPassword, QString(field(QStringLiteral("secret")).toString().size(), QLatin1Char('*')), true);
    const QString server = field(QStringLiteral("server")).toString().trimmed();
    SetRow(RowServer, server.isEmpty() ? tr("Automatic") : server, true);

    auto *profileWizard = qobject_cast<ProfileWizard *>(wizard());
    QStringList phones;
    if (profileWizard) {
        const PhoneModeWidget *editor = profileWizard->phonePage()->getPhonesWidget();
        if (editor->IsSoftphoneEnabled())
            phones.append(QStringLiteral("Softphone"));
        if (editor->IsDeskphoneEnabled())
            phones.append(QStringLiteral("Deskphone"));
    }
    SetRow(RowPhones, phones.join(QStringLiteral(", ")), true);
    const QString proxy = field(QStringLiteral("sipProxy")).toString();
    SetRow(RowSipProxy, proxy.isEmpty() ? tr("(not set)") : proxy, true);
    const bool choosingRole = GetSettingsValue(QStringLiteral("edition"), -1).toInt() == -1;
    const int role = profileWizard ? profileWizard->editionPage()->GetEdition() : 0;
    SetRow(RowEdition, EditionChoices::Name(role), choosingRole);
}

QList<QPair<QString, QString>> SummaryPage::Rows() const
{
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < RowCount; ++row) {
        if (!m_values[row]->isHidden())
            rows.append({m_labels[row]->text(), m_values[row]->text()});
    }
    return rows;
}
