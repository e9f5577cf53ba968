#pragma once

// Qt
#include <QString>

// C++
#include <memory>

struct CrashHandlerPrivate;

/// Writes a crash report into the dump folder and hands it to the uploader.
class CrashHandler final
{
public:
    /// The one instance, created on first use and destroyed at process exit.
    static CrashHandler *instance();
    /// Installs the handler once; later calls do nothing.
    void Init(const QString &dumpFolder);
    /// Folder of the reports; empty until Init.
    QString dumpFolder() const;
    /// Id of this process's report (its file is "<id>.dmp"); empty until Init.
    QString dumpId() const;

    ~CrashHandler();
    CrashHandler(const CrashHandler &) = delete;
    CrashHandler &operator=(const CrashHandler &) = delete;

private:
    CrashHandler();
    std::unique_ptr<CrashHandlerPrivate> d;
};
