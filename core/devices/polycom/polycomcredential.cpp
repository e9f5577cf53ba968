/*
 * Looks up the phone credential in order: the old settings entry, the keyring, the built-in
 * default. A non-empty old entry wins over the keyring and stays in the settings while the keyring
 * cannot take it, so a failed move loses nothing and is tried again at the next call.
 */
#include "core/devices/polycom/polycomcredential.h"

#include "core/base/secretstore.h"
#include "core/base/settings.h"

namespace {

const QString kKey = QStringLiteral("polycom_api_credential");
const QString kDefault = QStringLiteral("wendel");

} // namespace

QString PolycomApiCredential()
{
    SecretStore *store = SecretStore::instance();
    const QString secretKey = SecretKeyForProfile(QStringLiteral("global"), kKey);
    const QVariant legacy = GetSettingsValue(kKey, QVariant());
    if (legacy.isValid()) {
        const QString value = legacy.toString();
        // Only once it is safely in the keyring does the settings value go.
        if (store->IsAvailable() && store->Write(secretKey, value))
            RemoveSettingsKey(kKey);
        if (!value.isEmpty())
            return value;
    }
    if (store->IsAvailable()) {
        bool found = false;
        const QString value = store->Read(secretKey, &found);
        if (found && !value.isEmpty())
            return value;
    }
    return kDefault;
}
