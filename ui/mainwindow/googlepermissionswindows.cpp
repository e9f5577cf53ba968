#include "ui/mainwindow/googlepermissionswindows.h"

#include "ui/mainwindow/googlepermissionsdialog.h"
#include "ui/mainwindow/mainwindow.h"

void GooglePermissionsWindows::Exec(const QUrl &url)
{
    auto *dialog = new GooglePermissionsDialog(url, g_pMainWindow);
    m_dialog = dialog;
    dialog->exec();
    m_dialog = nullptr;
    dialog->deleteLater();
}

void GooglePermissionsWindows::Close()
{
    if (m_dialog)
        m_dialog->close();
}
