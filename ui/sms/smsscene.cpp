#include "ui/sms/smsscene.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// POSIX
#include <dlfcn.h>

#ifdef TAVELO_SMSSCENE_BUILTIN
// A build without shared libraries has the scene built in.
extern "C" QWidget *tavelo_make_sms_scene(int interfaceVersion, QWidget *parent, QObject *conversations,
                                          QObject *messages);
#endif

namespace smsscene {

namespace {

#ifndef TAVELO_SMSSCENE_BUILTIN
constexpr const char *kModuleFile = "libtavelo_smsscene.so";

// The module is built and installed beside the library holding this code.
QString ModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Make), &info) && info.dli_fname && *info.dli_fname)
        return QDir(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath())
            .filePath(QLatin1String(kModuleFile));
    return QLatin1String(kModuleFile);
}
#endif

EntryPoint Load(QString *errorText)
{
#ifdef TAVELO_SMSSCENE_BUILTIN
    Q_UNUSED(errorText)
    return &tavelo_make_sms_scene;
#else
    const QString path = ModulePath();
    dlerror();
    // Its own scope: Qt Quick's libraries are not searched for the program's symbols.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        *errorText = QStringLiteral("the SMS scene module %1 could not be loaded: %2")
                         .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryPoint));
    if (!entry) {
        dlclose(handle);
        *errorText = QStringLiteral("%1 is not the SMS scene module (it has no %2)")
                         .arg(path, QLatin1String(kEntryPoint));
    }
    return entry;
#endif
}

} // namespace

QWidget *Make(QWidget *parent, QObject *conversations, QObject *messages, QString *errorText)
{
    // Loaded once; a failure is kept (the file does not appear meanwhile).
    static QString error;
    static const EntryPoint entry = Load(&error);
    QWidget *scene = entry ? entry(kInterfaceVersion, parent, conversations, messages) : nullptr;
    if (!scene && entry && error.isEmpty())
        error = QStringLiteral("the SMS scene module belongs to another version of the program");
    if (!scene && errorText)
        *errorText = error;
    return scene;
}

} // namespace smsscene
