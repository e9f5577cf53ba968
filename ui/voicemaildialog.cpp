#include "ui/voicemaildialog.h"

VoicemailDialog *g_pVoicemailDialog = nullptr;

VoicemailDialog::VoicemailDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVoicemailDialog = this;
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
