#pragma once

// Qt
#include <QObject>

/// Sennheiser headsets through the local Sennheiser service.
class SennheiserIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit SennheiserIntegration(QObject *parent = nullptr);
    ~SennheiserIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }
    /// Tells the headset service that the softphone is logged in / out.
    void SoftphoneLogin();
    void SoftphoneLogout();

private:
    bool m_started = false;
};

extern SennheiserIntegration *g_pSennheiser;
