#include "ui/sms/smsscene.h"

#include "core/base/runtimemodule.h"

// Qt
#include <QString>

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
    return RuntimeModule::Beside(reinterpret_cast<const void *>(&Make), kModuleFile);
}
#endif

EntryPoint Load(QString *errorText)
{
#ifdef TAVELO_SMSSCENE_BUILTIN
    Q_UNUSED(errorText)
    return &tavelo_make_sms_scene;
#else
    return reinterpret_cast<EntryPoint>(
        RuntimeModule::EntryPoint(ModulePath(), kEntryPoint, QStringLiteral("the SMS scene module"), errorText));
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
