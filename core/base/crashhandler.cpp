#include "core/base/crashhandler.h"

#include "core/base/crashexceptionhandler.h"
#include "core/base/crashhandlerprivate.h"
#include "core/base/globals.h"

// POSIX
#include <csignal>
#include <unistd.h>

bool CrashHandlerPrivate::bReportCrashesToSystem = false;

bool CrashHandlerPrivate::DumpCallback(const char *dumpFolder, const char *dumpId, void *context, bool succeeded)
{
    Q_UNUSED(dumpFolder)
    Q_UNUSED(context)
    // Runs inside the signal handler: no allocation, only async-signal-safe calls.
    if (g_DumploaderClientPath && g_DumploaderClientPath[0] != '\0') {
        char programName[] = "QtDumploaderClient";
        char *argv[] = {programName, const_cast<char *>(dumpId), nullptr};
        // The signal mask survives exec: start the uploader with nothing blocked,
        // and block again should the exec fail.
        sigset_t none;
        sigset_t blocked;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, &blocked);
        ::execv(g_DumploaderClientPath, argv);
        pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    }
    // The uploader could not be started.
    return succeeded || !bReportCrashesToSystem;
}

CrashHandler::CrashHandler()
    : d(std::make_unique<CrashHandlerPrivate>())
{
}

CrashHandler::~CrashHandler()
{
    delete d->pHandler;
    d->pHandler = nullptr;
}

CrashHandler *CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

void CrashHandler::Init(const QString &dumpFolder)
{
    if (d->pHandler)
        return;
    d->pHandler = new CrashExceptionHandler(dumpFolder, &CrashHandlerPrivate::DumpCallback, nullptr);
}

QString CrashHandler::dumpFolder() const
{
    return d->pHandler ? d->pHandler->dumpFolder() : QString();
}

QString CrashHandler::dumpId() const
{
    return d->pHandler ? d->pHandler->dumpId() : QString();
}
