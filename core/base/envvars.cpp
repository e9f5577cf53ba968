#include "core/base/envvars.h"

#include "core/base/log.h"
#include "core/base/diagnosticlog.h"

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
