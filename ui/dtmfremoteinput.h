#pragma once

// Qt
#include <QString>
#include <QWidget>

/// The remote-DTMF banner window.
class DTMFRemoteInput final : public QWidget
{
    Q_OBJECT

public:
    explicit DTMFRemoteInput(QWidget *parent = nullptr);
    ~DTMFRemoteInput() override;

    /// Switches remote DTMF input on for the PBX call id.
    void startRemoteDTMFInput(const QString &callId) { m_callId = callId; }
    /// Switches remote DTMF input off.
    void stopRemoteDTMFInput() { m_callId.clear(); }
    /// The PBX call id for which remote DTMF input is on; empty while it is off.
    QString GetCallId() const { return m_callId; }
    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

public slots:
    /// A call ended: remote DTMF input for its PBX call id stops.
    void OnCallEnded(const QString &astUid);

private:
    /// Types a remote digit while remote DTMF input is on for that call.
    void OnRemoteDtmfReceived(const QString &callUid, const QString &digit);

    QString m_callId;
};

extern DTMFRemoteInput *g_pDTMFRemoteInput;
