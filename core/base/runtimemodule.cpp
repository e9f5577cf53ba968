#include "core/base/runtimemodule.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

// POSIX
#include <dlfcn.h>

QString RuntimeModule::Beside(const void *anchor, const char *fileName)
{
    Dl_info info{};
    if (dladdr(anchor, &info) && info.dli_fname && *info.dli_fname) {
        const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        return QDir(library).filePath(QLatin1String(fileName));
    }
    return QLatin1String(fileName);
}

void *RuntimeModule::EntryPoint(const QString &path, const char *entryPoint, const QString &what, QString *errorText)
{
    dlerror();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        *errorText = QStringLiteral("%1 %2 could not be loaded: %3")
                         .arg(what, path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
        return nullptr;
    }
    void *entry = dlsym(handle, entryPoint);
    if (!entry) {
        dlclose(handle);
        *errorText = QStringLiteral("%1 is not %2 (it has no %3)").arg(path, what, QLatin1String(entryPoint));
        return nullptr;
    }
    return entry;
}
