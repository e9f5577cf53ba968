/*
 * Loads the web module on the first request for its factory and keeps the outcome. Factory() takes
 * the file from Path(), passes it to Load() and records either the factory or the reason for the
 * failure; later calls answer from that record without another attempt. SetPath() is the only way
 * back from a failure to a new attempt.
 */
#include "ui/common/webmodule.h"

#include "core/base/log.h"
#include "core/base/runtimemodule.h"
#include "ui/common/webmodulefactory.h"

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
    // The address of a function in this code identifies the library or program whose folder is
    // searched.
    return RuntimeModule::Beside(reinterpret_cast<const void *>(&WebModule::instance), kModuleFile);
}

void WebModule::SetPath(const QString &path)
{
    if (m_state == State::Loaded)
        return;
    // Back to Idle, the next Factory() call loads again, even if the path given is the one that
    // failed.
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
    entry = reinterpret_cast<WebModuleFactory::EntryPoint>(
        RuntimeModule::EntryPoint(path, WebModuleFactory::kEntryPoint, QStringLiteral("the web module"), errorText));
    if (!entry)
        return nullptr;
#endif
    // The version is checked through the plain exported function, before any virtual call that
    // depends on a matching class layout.
    WebModuleFactory *factory = entry(WebModuleFactory::kInterfaceVersion);
    if (!factory) {
        // A module of another build: it stays loaded (its code may have run), unused.
        *errorText = QStringLiteral("the web module %1 belongs to another version of the program").arg(path);
        return nullptr;
    }
    return factory;
}
