#pragma once

// Qt
#include <QByteArray>
#include <QDialog>
#include <QString>

/// The voicemail window.
class VoicemailDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit VoicemailDialog(QWidget *parent = nullptr);
    ~VoicemailDialog() override;

    /// Reloads the voicemail list from the PBX and updates the counts.
    void ReloadMessages();
    int ReloadCount() const { return m_reloadCount; }

public slots:
    /// A voicemail file the PBX sent.
    void voicemailReceived(QString file, QString folder, QByteArray b64Data, int success, QString message);

private:
    int m_reloadCount = 0;
};

extern VoicemailDialog *g_pVoicemailDialog;
