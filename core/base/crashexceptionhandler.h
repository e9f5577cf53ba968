#pragma once

// Qt
#include <QByteArray>
#include <QString>

// POSIX
#include <csignal>

/// Catches the crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on an
/// alternate signal stack and writes "<id>.dmp" into the dump folder: a line
/// with the signal, the build, the process id and a raw backtrace. Everything
/// the handler needs is prepared at construction, so the handler itself
/// allocates nothing and makes only async-signal-safe calls.
class CrashExceptionHandler final
{
public:
    /// Called after the report was written (succeeded) or not, with the dump
    /// folder and the report id; true = the crash was handled (the default
    /// action ends the process), false = the handlers installed before ours
    /// get the signal.
    using DumpCallback = bool (*)(const char *dumpFolder, const char *dumpId, void *context, bool succeeded);

    /// Creates the dump folder, picks the report id and installs the handler.
    CrashExceptionHandler(const QString &dumpFolder, DumpCallback callback, void *context);
    /// Restores the signal actions that were in place before.
    ~CrashExceptionHandler();
    CrashExceptionHandler(const CrashExceptionHandler &) = delete;
    CrashExceptionHandler &operator=(const CrashExceptionHandler &) = delete;

    QString dumpFolder() const;
    QString dumpId() const;
    /// "<dump folder>/<id>.dmp".
    QString dumpPath() const;

private:
    static void SignalHandler(int sig, siginfo_t *info, void *ucontext);
    bool HandleSignal(int sig, siginfo_t *info);
    bool WriteReport(int sig, const siginfo_t *info) const;
    void RestorePreviousHandlers();

    static constexpr int kSignalCount = 5;
    static const int kSignals[kSignalCount];

    QByteArray m_folder;
    QByteArray m_id;
    QByteArray m_path;
    QByteArray m_buildLine;
    DumpCallback m_callback;
    void *m_context;
    struct sigaction m_previous[kSignalCount];
    bool m_installed[kSignalCount] = {};
};
