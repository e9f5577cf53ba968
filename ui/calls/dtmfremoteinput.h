#pragma once

// Qt
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

/// The remote-DTMF banner: while it is on for one PBX call, the digits the
/// remote party presses arrive as key presses in whichever field has the
/// keyboard focus. It stays on top with a STOP button while it is on.
class DTMFRemoteInput final : public QWidget
{
    Q_OBJECT

public:
    explicit DTMFRemoteInput(QWidget *parent = nullptr);
    ~DTMFRemoteInput() override;

    /// Switches remote DTMF input on for the PBX call id; party is the remote name or number.
    void startRemoteDTMFInput(const QString &callId, const QString &party = QString());
    /// Switches remote DTMF input off, hides the banner and resets every call window's toggle.
    void stopRemoteDTMFInput();
    /// The PBX call id for which remote DTMF input is on; empty while it is off.
    QString GetCallId() const { return m_callId; }
    /// The banner's message.
    QString MessageText() const;
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    /// A call ended: remote DTMF input for its PBX call id stops.
    void OnCallEnded(const QString &astUid);
    void onStopDTMFClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// Types a remote digit while remote DTMF input is on for that call.
    void OnRemoteDtmfReceived(const QString &callUid, const QString &digit);

    QString m_callId;
    QLabel *lblRemoteInput = nullptr;
    QPushButton *btnRemoteInput = nullptr;
};

extern DTMFRemoteInput *g_pDTMFRemoteInput;
