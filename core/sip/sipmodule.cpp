#include "core/sip/sipmodule.h"

#include "core/base/runtimemodule.h"
#include "core/sip/sipstackfactory.h"

#ifdef TAVELO_SIPSTACK_BUILTIN
// A build without shared libraries has the stack built in.
extern "C" SipStackFactory *tavelo_sipstack_factory(int interfaceVersion);
#endif

namespace {

/// The module's file name.
constexpr const char *kModuleFile = "libtavelo_sipstack.so";

} // namespace

SipModule &SipModule::instance()
{
    static SipModule module;
    return module;
}

SipModule::~SipModule()
{
    // A load still under way at exit ends first (the module is never unloaded).
    if (m_thread.joinable())
        m_thread.join();
}

QString SipModule::Path() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_path.isEmpty())
            return m_path;
    }
    return RuntimeModule::Beside(reinterpret_cast<const void *>(&SipModule::instance), kModuleFile);
}

void SipModule::SetPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Loaded || m_state == State::Loading)
        return;
    m_path = path;
    m_state = State::Idle;
    m_error.clear();
}

void SipModule::PrepareInBackground()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state != State::Idle)
        return;
    m_state = State::Loading;
    const int logLevel = m_logLevel;
    lock.unlock();
    const QString path = Path();
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this, path, logLevel] {
        QString error;
        SipStackFactory *factory = Load(path, logLevel, &error);
        Finish(factory, error);
    });
}

SipStackFactory *SipModule::Factory(QString *errorText)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == State::Idle) {
        m_state = State::Loading;
        const int logLevel = m_logLevel;
        lock.unlock();
        QString error;
        SipStackFactory *factory = Load(Path(), logLevel, &error);
        Finish(factory, error);
        lock.lock();
    }
    m_done.wait(lock, [this] { return m_state == State::Loaded || m_state == State::Failed; });
    if (!m_factory && errorText)
        *errorText = m_error;
    return m_factory;
}

bool SipModule::IsLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Loaded;
}

void SipModule::SetLogLevel(int level)
{
    SipStackFactory *factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logLevel = level;
        if (m_state == State::Loaded)
            factory = m_factory;
    }
    // A module that is being loaded takes the level when it is prepared,
    // and once more here when it is loaded by then.
    if (factory)
        factory->SetLogLevel(level);
}

SipStackFactory *SipModule::Load(const QString &path, int logLevel, QString *errorText)
{
    SipStackFactory::EntryPoint entry = nullptr;
#ifdef TAVELO_SIPSTACK_BUILTIN
    Q_UNUSED(path)
    entry = &tavelo_sipstack_factory;
#else
    entry = reinterpret_cast<SipStackFactory::EntryPoint>(
        RuntimeModule::EntryPoint(path, SipStackFactory::kEntryPoint, QStringLiteral("the SIP module"), errorText));
    if (!entry)
        return nullptr;
#endif
    SipStackFactory *factory = entry(SipStackFactory::kInterfaceVersion);
    if (!factory) {
        // A module of another build: it stays loaded (its code may have run), unused.
        *errorText = QStringLiteral("the SIP module %1 belongs to another version of the program").arg(path);
        return nullptr;
    }
    factory->SetLogLevel(logLevel);
    factory->Prepare();
    return factory;
}

void SipModule::Finish(SipStackFactory *factory, const QString &error)
{
    SipStackFactory *late = nullptr;
    int level = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factory = factory;
        m_error = error;
        m_state = factory ? State::Loaded : State::Failed;
        late = factory;
        level = m_logLevel;
    }
    // A level given while the module loaded.
    if (late)
        late->SetLogLevel(level);
    m_done.notify_all();
}
