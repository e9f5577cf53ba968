/*
 * Offers the known languages in a list and places a translation file for the selected one in the
 * user's languages folder. The constructor turns the table lines into items that show the name and
 * carry the code as user data. OnOK checks the selection, the code, the chosen file and the folder
 * in that order before it calls CopyReplacing. Every early return leaves the dialog open for
 * another try; only a completed copy reaches accept(). The new file is not loaded here.
 */
#include "ui/preferences/addlanguagedialog.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"

// Qt
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

QString DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

/// A translation file is far smaller than this.
constexpr qint64 kMaxLanguageFileSize = 64 * 1024 * 1024;

/// Copies `from` over `to` through a temporary file beside it, so that a
/// failed copy leaves the earlier file as it was.
bool CopyReplacing(const QString &from, const QString &to)
{
    QFile source(from);
    // Checked before the target is opened, so a refused source creates no temporary file. A file
    // of exactly 67108864 bytes still passes.
    if (!source.open(QIODevice::ReadOnly) || source.size() > kMaxLanguageFileSize)
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    // Copying in blocks keeps memory use small. A file of 150000 bytes is read as 65536, 65536 and
    // 18928 bytes, and a fourth read returns 0 and ends the loop.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 read = source.read(buffer, sizeof(buffer));
        if (read < 0) {
            target.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        // A short write, for example on a full disk, counts as a failure, so a truncated file
        // never replaces the earlier one.
        if (target.write(buffer, read) != read) {
            target.cancelWriting();
            return false;
        }
    }
    // The target changes only here, when the temporary file is renamed over it; a failure is
    // passed on to the caller.
    return target.commit();
}

} // namespace

AddLanguageDialog::AddLanguageDialog(const QStringList &lines, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddLanguageDialog"));
    resize(374, 420);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidgetLanguage"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget"));
    auto *row = new QHBoxLayout(buttons);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addStretch(1);
    m_ok = new QPushButton(buttons);
    m_ok->setObjectName(QStringLiteral("BtnOK"));
    m_cancel = new QPushButton(buttons);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    layout->addWidget(m_label);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    // Has to follow the creation of the label and both buttons, since it uses their pointers
    // unchecked.
    RetranslateUi();

    chooseFile = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(owner, tr("Open Language File"), QCoreApplication::applicationDirPath(),
                                            tr("Language Files (*.lang)"));
    };
    connect(m_ok, &QPushButton::clicked, this, &AddLanguageDialog::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    for (const QString &line : lines) {
        // Splits at the first space only: "pt_BR Portuguese (Brazil)" gives the code "pt_BR" and
        // the name "Portuguese (Brazil)". Lines without a space are skipped, and a leading space
        // gives an empty code, which OnOK refuses.
        const int space = line.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        auto *item = new QListWidgetItem(line.mid(space + 1), m_list);
        item->setData(Qt::UserRole, line.left(space));
    }
}

AddLanguageDialog::~AddLanguageDialog() = default;

void AddLanguageDialog::RetranslateUi()
{
    setWindowTitle(tr("Add new language"));
    m_label->setText(tr("Please select language to add:"));
    m_ok->setText(tr("ADD LANGUAGE"));
    m_cancel->setText(tr("CANCEL"));
}

void AddLanguageDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed. The list items keep their
    // text, as their names come from the table and not from tr().
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void AddLanguageDialog::OnOK()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        MsgBoxInformation(tr("Please select language to add first."), QMessageBox::Ok, DisplayName());
        return;
    }
    // The list allows a single selection, so the first item is the whole selection.
    const QString code = selected.first()->data(Qt::UserRole).toString();
    // The code comes from the table: it may name a file, never a path.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')) ||
        code.startsWith(QLatin1Char('.'))) {
        MsgBoxError(tr("Could not copy language file into languages folder. Perhaps you should try running "
                       "application with administrative privileges."),
                    QMessageBox::Ok, DisplayName());
        return;
    }
    const QString chosen = chooseFile(this);
    // Cancelling the file choice is no error, so no message appears.
    if (chosen.isEmpty())
        return;
    // Into the user's own languages folder: the program's folder is not
    // writable once the program is installed.
    if (g_UserLanguagesPath.isEmpty() || !QDir().mkpath(g_UserLanguagesPath)) {
        // mkpath() also succeeds for a folder that exists, so this message means that the path is
        // unset or the folder could not be created.
        MsgBoxError(tr("Could not copy language file into languages folder. Perhaps you should try running "
                       "application with administrative privileges."),
                    QMessageBox::Ok, DisplayName());
        return;
    }
    // The name is built from the code alone: for "de" the file becomes "de.lang", whatever the
    // chosen file was called.
    const QString target = g_UserLanguagesPath + QLatin1Char('/') + code + QStringLiteral(".lang");
    // The folder is tested rather than the old file, because replacing it means creating a file
    // beside it and renaming that. Testing first gives the user the more exact message.
    if (QFile::exists(target) && !QFileInfo(g_UserLanguagesPath).isWritable()) {
        MsgBoxError(tr("Same language file already exists in the languages folder. It could not be removed. Perhaps "
                       "you should try running application with administrative privileges."),
                    QMessageBox::Ok, DisplayName());
        return;
    }
    if (!CopyReplacing(chosen, target)) {
        MsgBoxError(tr("Could not copy language file into languages folder. Perhaps you should try running "
                       "application with administrative privileges."),
                    QMessageBox::Ok, DisplayName());
        return;
    }
    MsgBoxInformation(tr("Language file was added successfully."), QMessageBox::Ok, DisplayName());
    accept();
}
