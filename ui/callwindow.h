#pragma once

#include "ui/qtavelodialog.h"

// Qt
#include <QString>

/// The window of one call. It keeps the call id it was created for; the
/// module-window manager creates, docks and deletes it.
class CallWindow final : public QTaveloDialog
{
    Q_OBJECT

public:
    CallWindow(const QString &callId, QWidget *parent = nullptr);
    ~CallWindow() override;

    /// The call id the window was created for.
    QString GetCallId() const { return m_callId; }

    /// Rejects the window's open child dialogs, disconnects its signals and deletes it later.
    void deleteDialog();
    /// Rebuilds the park menu from the PBX parking lots while the window is visible.
    void RefreshParkingLotsPopup();
    /// Switches the remote-DTMF toggle off.
    void DisableRemoteDTMF();
    /// The drop highlight of a people drag; call windows show none.
    void UpdateDropIndication(bool show);

    /// Times the park menu was rebuilt.
    int ParkingRefreshCount() const { return m_parkingRefreshCount; }
    /// Whether remote DTMF input is switched on for this call.
    bool IsRemoteDTMFEnabled() const { return m_remoteDTMF; }
    void SetRemoteDTMFEnabled(bool enabled) { m_remoteDTMF = enabled; }

    /// Whether the window shows the hidden-caller-ID mark (outgoing call with the caller ID hidden).
    bool IsCallerIDHiddenMarkShown() const { return m_callerIDHidden; }

    /// True while a call is being dragged out of its call window.
    static bool m_bSupervisedTransferDragOperationActive;

private:
    QString m_callId;
    int m_parkingRefreshCount = 0;
    bool m_remoteDTMF = false;
    bool m_callerIDHidden = false;
};
