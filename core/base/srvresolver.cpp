/*
 * Serves the installed resolver, else a shared system one built on first use; the acquire load
 * pairs with setInstance's release store across threads.
 */
#include "core/base/srvresolver.h"

#include "core/base/dnssrvresolver.h"

// Qt
#include <QAtomicPointer>

namespace {
QAtomicPointer<SrvResolver> g_installed;
} // namespace

SrvResolver::~SrvResolver() = default;

SrvResolver *SrvResolver::instance()
{
    if (SrvResolver *resolver = g_installed.loadAcquire())
        return resolver;
    static DnsSrvResolver system;
    return &system;
}

void SrvResolver::setInstance(SrvResolver *resolver)
{
    g_installed.storeRelease(resolver);
}
