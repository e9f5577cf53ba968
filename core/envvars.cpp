#include "core/envvars.h"

// Qt
#include <QByteArray>
#include <QtGlobal>

bool EnvVars::DevMode = false;

void EnvVars::init()
{
    DevMode = qgetenv("TAVELO_DEVELOPER") == "1";
}
