#include "ui/voicemaildialog.h"

VoicemailDialog *g_pVoicemailDialog = nullptr;

VoicemailDialog::VoicemailDialog(QWidget *parent)
    : QDialog(parent)
{
    g_pVoicemailDialog = this;
}

VoicemailDialog::~VoicemailDialog() = default;
