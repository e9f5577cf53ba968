#include "ui/common/webmodule.h"

#include "core/base/log.h"
#include "ui/common/webmodulefactory.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

// POSIX
#include <dlfcn.h>

#ifdef TAVELO_WEB_BUILTIN
// A build without shared libraries has the web engine built in.
extern "C" WebModuleFactory *tavelo_web_factory(int interfaceVersion);
#endif

namespace {

/// The module's file name.
constexpr const char *kModuleFile = "libtavelo_web.so";

} // namespace

WebModule &WebModule::instance()
{
    static WebModule module;
    return module;
}

QString WebModule::Path() const
{
    if (!m_path.isEmpty())
        return m_path;
    // The module is installed and built beside the library holding this code.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&WebModule::instance), &info) && info.dli_fname && *info.dli_fname) {
        const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        return QDir(library).filePath(QLatin1String(kModuleFile));
    }
    return QLatin1String(kModuleFile);
}

void WebModule::SetPath(const QString &path)
{
    if (m_state == State::Loaded)
        return;
    m_path = path;
    m_state = State::Idle;
    m_error.clear();
}

WebModuleFactory *WebModule::Factory(QString *errorText)
{
    if (m_state == State::Idle) {
        const QString path = Path();
        m_factory = Load(path, &m_error);
        m_state = m_factory ? State::Loaded : State::Failed;
        if (!m_factory)
            Log(QStringLiteral("Web pages: %1.").arg(m_error), LogError);
    }
    if (!m_factory && errorText)
        *errorText = m_error;
    return m_factory;
}

WebModuleFactory *WebModule::Load(const QString &path, QString *errorText)
{
    WebModuleFactory::EntryPoint entry = nullptr;
#ifdef TAVELO_WEB_BUILTIN
    Q_UNUSED(path)
    entry = &tavelo_web_factory;
#else
    // Its own scope: the web engine's libraries are not searched for the
    // program's symbols, and the module's symbols stay its own.
    dlerror();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        *errorText = QStringLiteral("the web module %1 could not be loaded: %2")
                         .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
        return nullptr;
    }
    entry = reinterpret_cast<WebModuleFactory::EntryPoint>(dlsym(handle, WebModuleFactory::kEntryPoint));
    if (!entry) {
        dlclose(handle);
        *errorText = QStringLiteral("%1 is not the web module (it has no %2)")
                         .arg(path, QLatin1String(WebModuleFactory::kEntryPoint));
        return nullptr;
    }
#endif
    WebModuleFactory *factory = entry(WebModuleFactory::kInterfaceVersion);
    if (!factory) {
        // A module of another build: it stays loaded (its code may have run), unused.
        *errorText = QStringLiteral("the web module %1 belongs to another version of the program").arg(path);
        return nullptr;
    }
    return factory;
}
