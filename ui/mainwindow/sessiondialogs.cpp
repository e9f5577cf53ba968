/*
 * Runs each question as a modal dialog over the main window; a cancelled password change is
 * reported to the caller as an empty string.
 */
#include "ui/mainwindow/sessiondialogs.h"

#include "ui/mainwindow/changepassworddialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/wizard/editiondialog.h"

QString SessionDialogs::AskNewPassword(const QString &currentPassword)
{
    ChangePasswordDialog dialog(currentPassword, g_pMainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.GetPassword();
}

void SessionDialogs::ChooseEdition()
{
    EditionDialog dialog(false, g_pMainWindow);
    dialog.exec();
}
