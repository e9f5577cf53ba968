/*
 * Keeps one handler for the whole process, created on first use.
 */
#include "core/crashhandler.h"

CrashHandler *CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

void CrashHandler::Init(const QString &dumpFolder)
{
    Q_UNUSED(dumpFolder)
}
