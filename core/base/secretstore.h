#pragma once

// Qt
#include <QString>

/// Where the program keeps its secrets (login passwords, agent PINs, CRM
/// passwords, refresh tokens). The settings store never holds one. Values are
/// never written to a log.
class SecretStore
{
public:
    virtual ~SecretStore();

    /// The secret stored under the key; ok tells whether one was found.
    virtual QString Read(const QString &key, bool *ok = nullptr) = 0;
    /// Stores the secret under the key; false when it could not be kept.
    virtual bool Write(const QString &key, const QString &value) = 0;
    /// Forgets the secret under the key; true when none is left.
    virtual bool Remove(const QString &key) = 0;
    /// Whether secrets can be kept at all.
    virtual bool IsAvailable() = 0;

    /// The store in use: the installed one, else the in-memory store when
    /// TAVELO_SECRET_STORE is "memory", else the system keyring.
    static SecretStore *instance();
    /// Installs a store (not owned); nullptr restores the default.
    static void setInstance(SecretStore *store);
};

/// The key of a profile's secret: "<profile group>/<name>".
QString SecretKeyForProfile(const QString &profileGroup, const QString &name);
