#include "core/plantronics/plantronicsintegration.h"

PlantronicsIntegration *g_pPlantronics = nullptr;

PlantronicsIntegration::PlantronicsIntegration(QObject *parent)
    : QObject(parent)
{
    g_pPlantronics = this;
}

PlantronicsIntegration::~PlantronicsIntegration() = default;

void PlantronicsIntegration::Start()
{
    m_started = true;
}
