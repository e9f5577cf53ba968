#include "core/envvars.h"

#include "core/log.h"
#include "core/diagnosticlog.h"

// Qt
#include <QByteArray>
#include <QtGlobal>

bool EnvVars::DevMode = false;

void EnvVars::init()
{
    // Unset, empty and every other value ("true", "01", ...) leave it off.
    DevMode = qgetenv("TAVELO_DEVELOPER") == QByteArray("1");
    if (DevMode && DiagnosticLog::instance())
        LogGeneral(QStringLiteral("Running in developer mode"), LogInfo);
}
