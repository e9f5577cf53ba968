/*
 * Answers that no machine-wide account is configured.
 */
#include "core/sharedconfig.h"

void SharedConfig::LoadSharedConfig()
{
}

bool SharedConfig::IsEnabled()
{
    return false;
}
