#pragma once

// Qt
#include <QDialog>
#include <QtGlobal>

/// The personal-dialer module window.
class PersonalDialer final : public QDialog
{
    Q_OBJECT

public:
    explicit PersonalDialer(QWidget *parent = nullptr);
    ~PersonalDialer() override;

    /// Restores the dialer's state from the setting "personal_dialer_state".
    void OnLoginFinished();

    int State() const { return m_state; }
    int LoginFinishedCount() const { return m_loginFinishedCount; }

private:
    int m_state = 0;
    int m_loginFinishedCount = 0;
};

extern PersonalDialer *g_pPersonalDialer;
