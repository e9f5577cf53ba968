/*
 * Drives a file dialog through its name field and accepts it only after checking what it would
 * return.
 */
#include "tests/kit/filedialogchoice.h"

// Qt
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QtDebug>

namespace testkit {

bool ChooseFile(QFileDialog *dialog, const QString &path, Qt::ConnectionType accept)
{
    const QFileInfo file(path);
    // Null when the dialog has no such child, as with a native one; the dialog is then rejected
    // below.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (name && file.absoluteDir().exists()) {
        dialog->setDirectory(file.absolutePath());
        name->setText(file.fileName());
    } else if (name) {
        // A folder that does not exist is typed as part of the path.
        name->setText(file.absoluteFilePath());
    }
    // Asked before accepting and compared as absolute paths, so a relative `path` can match too.
    const QStringList chosen = dialog->selectedFiles();
    if (!name || chosen.size() != 1 || QFileInfo(chosen.first()).absoluteFilePath() != file.absoluteFilePath()) {
        qWarning().noquote() << "the file dialog would return" << chosen << "instead of" << file.absoluteFilePath();
        QMetaObject::invokeMethod(dialog, "reject", accept);
        return false;
    }
    QMetaObject::invokeMethod(dialog, "accept", accept);
    return true;
}

} // namespace testkit
