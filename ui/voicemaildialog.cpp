/*
 * Keeps the global window pointer in step with the window's life and, once ConnectSignals has run,
 * receives the server's voicemail signals, with live count changes leading to ReloadMessages.
 */
#include "ui/voicemaildialog.h"

#include "core/qnproxy/server.h"

VoicemailDialog *g_pVoicemailDialog = nullptr;

VoicemailDialog::VoicemailDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVoicemailDialog = this;
}

VoicemailDialog::~VoicemailDialog()
{
    // A window made later may own the pointer by now, so it is cleared only when it still names
    // this one.
    if (g_pVoicemailDialog == this)
        g_pVoicemailDialog = nullptr;
}

void VoicemailDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    // Qt::UniqueConnection keeps a repeated call from delivering each signal twice.
    connect(g_pServer, &Server::voicemailReceived, this, &VoicemailDialog::voicemailReceived, Qt::UniqueConnection);
    connect(g_pServer, &Server::voicemailCountChanged, this, &VoicemailDialog::OnVoicemailCountChanged,
            Qt::UniqueConnection);
}

void VoicemailDialog::OnVoicemailCountChanged(int newCount, int oldCount, bool live)
{
    Q_UNUSED(newCount)
    Q_UNUSED(oldCount)
    // A message that arrived meanwhile: the list is fetched again.
    if (live)
        ReloadMessages();
}

void VoicemailDialog::ReloadMessages()
{
    // The voicemail list comes with the voicemail window.
}

void VoicemailDialog::voicemailReceived(QString file, QString folder, QByteArray b64Data, int success,
                                        QString message)
{
    Q_UNUSED(file)
    Q_UNUSED(folder)
    Q_UNUSED(b64Data)
    Q_UNUSED(success)
    Q_UNUSED(message)
}
