#pragma once

// Qt
#include <QObject>

/// Plantronics headsets through the vendor's runtime.
class PlantronicsIntegration final : public QObject
{
    Q_OBJECT

public:
    explicit PlantronicsIntegration(QObject *parent = nullptr);
    ~PlantronicsIntegration() override;

    /// Starts the integration; started once per run when its setting is on.
    void Start();
    bool IsStarted() const { return m_started; }

private:
    bool m_started = false;
};

extern PlantronicsIntegration *g_pPlantronics;
