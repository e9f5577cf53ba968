#pragma once

class CrashExceptionHandler;

/// The installed exception handler of CrashHandler and how a crash is reported.
struct CrashHandlerPrivate final {
    /// Writes the reports; none until CrashHandler::Init.
    CrashExceptionHandler *pHandler = nullptr;
    /// Whether a crash whose report could not be written still goes to the
    /// system's own crash handling (the handler chained before ours).
    static bool bReportCrashesToSystem;

    /// Called on the crashing thread after the report was written (or not):
    /// replaces the process by the uploader; returns only when that fails.
    static bool DumpCallback(const char *dumpFolder, const char *dumpId, void *context, bool succeeded);
};
