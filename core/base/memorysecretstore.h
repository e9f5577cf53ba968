#pragma once

#include "core/base/secretstore.h"

// Qt
#include <QHash>
#include <QMutex>

/// Secrets kept in the process's memory only; safe to use from any thread.
class MemorySecretStore final : public SecretStore
{
public:
    QString Read(const QString &key, bool *ok = nullptr) override;
    bool Write(const QString &key, const QString &value) override;
    bool Remove(const QString &key) override;
    bool IsAvailable() override;

private:
    QMutex m_mutex;
    QHash<QString, QString> m_values;
};
