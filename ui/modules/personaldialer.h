#pragma once

#include "ui/common/qtavelodialog.h"

// Qt
#include <QStringList>
#include <QtGlobal>

/// The personal-dialer module window.
class PersonalDialer final : public QTaveloDialog
{
    Q_OBJECT

public:
    explicit PersonalDialer(QWidget *parent = nullptr);
    ~PersonalDialer() override;

    /// Restores the dialer's state from the setting "personal_dialer_state".
    void OnLoginFinished();
    /// Stops the dialer's run (every log-out request).
    void OnLogout();
    /// A call the dialer may have placed failed; offers retry or next for its current call.
    void CallFailed(const QString &number);
    /// A call ended: its number, whether it was answered, its start (Unix seconds) and talk seconds.
    void CallEnded(const QString &number, bool answered, uint startTime, uint talkSeconds);

    /// Connects the window to the engines it follows (start-up calls it once they all exist).
    void ConnectSignals();

    int State() const { return m_state; }
    /// Whether a call's number is the one the dialer dialled for its current
    /// entry (also when it was dialled with the caller-ID-list code); never
    /// while the dialer is idle or finished. The call window labels such a call.
    bool IsPersonalDialerCall(const QString &number) const;

private:
    int m_state = 0;
    /// The number the dialer dialled last, as it dialled it.
    QString m_dialledNumber;
};

extern PersonalDialer *g_pPersonalDialer;
