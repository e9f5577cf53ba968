#pragma once

// Qt
#include <QString>

/// Writes a crash report into the dump folder and hands it to the uploader.
class CrashHandler final
{
public:
    static CrashHandler *instance();
    /// Installs the handler once; later calls do nothing.
    void Init(const QString &dumpFolder);

private:
    CrashHandler() = default;
};
