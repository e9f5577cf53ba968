/*
 * Supplies the runtime object the integration works with: the installed one, or else a built-in
 * one without a session manager.
 */
#include "core/devices/plantronics/spokesruntime.h"

// Qt
#include <QAtomicPointer>

namespace {

/// No Spokes runtime on this system: it has no session manager.
class AbsentSpokesRuntime final : public SpokesRuntime
{
public:
    void InitSpokesRuntime() override {}
    void ShutDownSpokesRuntime() override {}
    int getSessionManager(ISessionManager **manager) override
    {
        *manager = nullptr;
        // Non-zero means failure, so PlantronicsIntegration::Start gives up at its first request.
        return 1;
    }
};

// The acquire and release pair shows a reader the finished runtime along with its pointer.
QAtomicPointer<SpokesRuntime> g_installed;

} // namespace

SpokesRuntime::~SpokesRuntime() = default;

SpokesRuntime *SpokesRuntime::instance()
{
    if (SpokesRuntime *runtime = g_installed.loadAcquire())
        return runtime;
    static AbsentSpokesRuntime absent;
    return &absent;
}

void SpokesRuntime::setInstance(SpokesRuntime *runtime)
{
    g_installed.storeRelease(runtime);
}
