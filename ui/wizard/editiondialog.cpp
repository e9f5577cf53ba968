/*
 * Offers the roles granted by the running server connection, preselects the stored one and writes
 * the choice back to the settings. The constructor builds the widgets, fills the combo through
 * EditionChoices and selects the entry; OnOK later reads the role from the item data. A role
 * change takes effect by restarting, so OnOK compares the choice with gEdition, the running role,
 * and on consent raises gRestartApp and ends the event loop.
 */
#include "ui/wizard/editiondialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/base/sharedconfig.h"
#include "ui/wizard/editionchoices.h"

// Qt
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

} // namespace

EditionDialog::EditionDialog(bool firstRun, QWidget *parent)
    : QDialog(parent)
{
    // Every opener passes false; the flag changes nothing.
    Q_UNUSED(firstRun)
    setObjectName(QStringLiteral("EditionDialog"));
    setStyleSheet(QStringLiteral("QDialog{background-color:white;}"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    label->setWordWrap(true);
    cboEdition = new QComboBox(this);
    cboEdition->setObjectName(QStringLiteral("cboEdition"));
    cboEdition->setStyleSheet(QStringLiteral("font-size: 13px;"));
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(cboEdition);
    layout->addStretch(1);
    layout->addWidget(buttonBox);
    resize(400, 124);
    setFixedSize(400, 144);
    RetranslateUi();
    setWindowTitle(tr("Choose %1 edition").arg(displayName()));
    // The box accepts and rejects as usual, so both buttons close the dialog.
    connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &EditionDialog::OnOK);
    connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // 3-4.
    EditionChoices::Fill(cboEdition, g_pServer ? g_pServer->GetAvailableEditions() : QList<int>());
    // The stored role may be missing from the list: 3 is stored but {6, 2} is granted, or 6 is the
    // default and the standard user's entry carries 1. IndexOf then gives -1 and the first entry
    // is taken, which in the second case is the standard user itself.
    const int stored = EditionChoices::IndexOf(cboEdition, GetSettingsValue(QStringLiteral("edition"), 6).toInt());
    cboEdition->setCurrentIndex(stored >= 0 ? stored : 0);
}

EditionDialog::~EditionDialog() = default;

void EditionDialog::RetranslateUi()
{
    setWindowTitle(tr("Choose edition"));
    label->setText(tr("The following editions are available for your account. Please select one of them:"));
}

void EditionDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Runs on the same click that accepts the dialog, so the early returns skip the storing or the
// question but do not keep the dialog open.
void EditionDialog::OnOK()
{
    if (SharedConfig::IsEnabled()) {
        MsgBoxInformation(tr("You cannot change edition in Shared Configuration mode. For more information please "
                             "contact your Administrator."),
                          QMessageBox::Ok, displayName());
        return;
    }
    // Without a server or granted roles the combo is empty; its data would read as role 0, which
    // must not overwrite the stored one.
    if (cboEdition->currentIndex() < 0)
        return;
    // 2-3.
    const int role = cboEdition->currentData(Qt::UserRole).toInt();
    // Stored before the comparison, so going back to the running role also replaces a different
    // role chosen earlier without a restart.
    SetSettingsValue(QStringLiteral("edition"), role);
    if (role == gEdition)
        return;
    if (MsgBoxQuestion(tr("Application needs to be restarted. Do you want to restart it now?"),
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes) {
        // Set before quit(), so the flag is already up when the event loop ends.
        gRestartApp = true;
        QCoreApplication::quit();
    }
}
