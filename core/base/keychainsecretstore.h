#pragma once

#include "core/base/secretstore.h"

/// Secrets in the desktop's keyring (Secret Service or KWallet through
/// QtKeychain), under the service name "Tavelo". Requests run one at a time
/// on one keyring thread of the process, each bounded by a time-out. Once
/// no keyring can be reached, the process says so once in the log and keeps
/// nothing from then on.
class KeychainSecretStore final : public SecretStore
{
public:
    /// How long one keyring request may take.
    static constexpr int kJobTimeoutMs = 5000;

    QString Read(const QString &key, bool *ok = nullptr) override;
    bool Write(const QString &key, const QString &value) override;
    bool Remove(const QString &key) override;
    bool IsAvailable() override;

private:
    enum class JobKind { Read, Write, Remove };
    struct JobResult {
        bool finished = false;
        int error = 0;
        QString errorString;
        QString text;
    };

    JobResult RunJob(JobKind kind, const QString &key, const QString &value);
};
