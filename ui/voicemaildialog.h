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
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    /// A voicemail file the PBX sent.
    void voicemailReceived(QString file, QString folder, QByteArray b64Data, int success, QString message);

private:
    void OnVoicemailCountChanged(int newCount, int oldCount, bool live);
};

extern VoicemailDialog *g_pVoicemailDialog;
