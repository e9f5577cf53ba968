#include "ui/voicemaildialog.h"

#include "core/qnproxy/server.h"

VoicemailDialog *g_pVoicemailDialog = nullptr;

VoicemailDialog::VoicemailDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVoicemailDialog = this;
    // The session exists before this window (start-up order).
    if (g_pServer)
        connect(g_pServer, &Server::voicemailReceived, this, &VoicemailDialog::voicemailReceived);
}

VoicemailDialog::~VoicemailDialog()
{
    if (g_pVoicemailDialog == this)
        g_pVoicemailDialog = nullptr;
}

void VoicemailDialog::ReloadMessages()
{
    ++m_reloadCount;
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
