/*
 * Keeps secrets in a hash that is reached only under one mutex, so they are gone once the object
 * is.
 */
#include "core/base/memorysecretstore.h"

// Qt
#include <QMutexLocker>

QString MemorySecretStore::Read(const QString &key, bool *ok)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_values.constFind(key);
    const bool found = it != m_values.constEnd();
    if (ok)
        *ok = found;
    // An empty stored value and a missing key look alike here; only ok tells them apart.
    return found ? it.value() : QString();
}

bool MemorySecretStore::Write(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_values.insert(key, value);
    return true;
}

bool MemorySecretStore::Remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_values.remove(key);
    return true;
}

bool MemorySecretStore::IsAvailable()
{
    return true;
}
