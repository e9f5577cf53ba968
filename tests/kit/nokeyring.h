#pragma once

#include "core/base/secretstore.h"

namespace testkit {

/// The secret store of a desktop without a keyring service: it is not
/// available, reads nothing and keeps nothing.
class NoKeyring final : public SecretStore
{
public:
    QString Read(const QString &key, bool *ok) override;
    bool Write(const QString &key, const QString &value) override;
    bool Remove(const QString &key) override;
    bool IsAvailable() override;
};

} // namespace testkit
