#include "core/mac/keyinjection.h"

namespace {
QString g_lastKey;
} // namespace

void processKeyEventMac(const QString &key)
{
    // The desktop's key injection is not wired in yet; the key is only remembered.
    g_lastKey = key;
}

QString LastInjectedKey()
{
    return g_lastKey;
}
