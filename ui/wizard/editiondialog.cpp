#include "ui/wizard/editiondialog.h"

#include "core/globals.h"
#include "core/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/settings.h"
#include "core/sharedconfig.h"

// Qt
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

EditionDialog::EditionDialog(bool firstRun, QWidget *parent)
    : QDialog(parent)
    , m_firstRun(firstRun)
{
    setWindowTitle(tr("Select edition"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select the edition you want to use:"), this));
    m_editions = new QComboBox(this);
    m_editions->setObjectName(QStringLiteral("editions"));
    const QList<int> editions = g_pServer ? g_pServer->GetAvailableEditions() : QList<int>();
    for (int edition : editions) {
        m_editions->addItem(GetEditionName(edition), edition);
        if (edition == gEdition)
            m_editions->setCurrentIndex(m_editions->count() - 1);
    }
    layout->addWidget(m_editions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditionDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

EditionDialog::~EditionDialog() = default;

void EditionDialog::OnOK()
{
    if (SharedConfig::IsEnabled()) {
        MsgBoxInformation(tr("You cannot change edition in Shared Configuration mode. For more information please "
                             "contact your Administrator."),
                          QMessageBox::Ok, QString::fromLatin1(tavelo::kDisplayName), this);
        return;
    }
    if (m_editions->currentIndex() < 0) {
        reject();
        return;
    }
    SetSettingsValue(QStringLiteral("edition"), m_editions->currentData().toInt());
    accept();
    if (MsgBoxQuestion(tr("Application needs to be restarted. Do you want to restart it now?")) == QMessageBox::Yes) {
        gRestartApp = true;
        QCoreApplication::quit();
    }
}
