#pragma once

// Qt
#include <QObject>

/// Jabra headsets through the vendor's SDK.
class JabraIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit JabraIntegration(QObject *parent = nullptr);
    ~JabraIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};

extern JabraIntegration *g_pJabra;
