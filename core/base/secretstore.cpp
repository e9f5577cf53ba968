#include "core/base/secretstore.h"

#include "core/base/keychainsecretstore.h"
#include "core/base/memorysecretstore.h"

// Qt
#include <QAtomicPointer>

namespace {
QAtomicPointer<SecretStore> g_installed;
} // namespace

SecretStore::~SecretStore() = default;

SecretStore *SecretStore::instance()
{
    if (SecretStore *store = g_installed.loadAcquire())
        return store;
    if (qEnvironmentVariable("TAVELO_SECRET_STORE") == QLatin1String("memory")) {
        static MemorySecretStore memory;
        return &memory;
    }
    static KeychainSecretStore keychain;
    return &keychain;
}

void SecretStore::setInstance(SecretStore *store)
{
    g_installed.storeRelease(store);
}

QString SecretKeyForProfile(const QString &profileGroup, const QString &name)
{
    return profileGroup + QLatin1Char('/') + name;
}
