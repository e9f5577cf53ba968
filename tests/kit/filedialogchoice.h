#pragma once

// Qt
#include <QString>
#include <Qt>

class QFileDialog;

namespace testkit {

/// Chooses a file in an open or save dialog as a user does, from inside the
/// dialog's modal loop (an OnNextModal action): the dialog goes to the
/// file's folder, its file-name field gets the name as if typed (the whole
/// path when the folder does not exist), and the
/// dialog is accepted (through `accept`, at once or queued) once it returns
/// exactly that file. QFileDialog::selectFile alone is no such choice: it
/// leaves the name field alone while that field has the keyboard focus, as
/// it has once the dialog became the active window, so that the choice would
/// depend on how soon the window system activated the dialog.
///
/// When the dialog would return anything else it is rejected and false is
/// returned: the modal loop always ends.
bool ChooseFile(QFileDialog *dialog, const QString &path, Qt::ConnectionType accept = Qt::DirectConnection);

} // namespace testkit
