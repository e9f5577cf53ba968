#pragma once

// Qt
#include <QDialog>

/// The voicemail window.
class VoicemailDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit VoicemailDialog(QWidget *parent = nullptr);
    ~VoicemailDialog() override;
};

extern VoicemailDialog *g_pVoicemailDialog;
