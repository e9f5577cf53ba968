#include "core/settings.h"

#include "core/globals.h"
#include "core/sharedconfig.h"

// Qt
#include <QSettings>

namespace {

// A settings object for one call: no fallbacks to other organisations or the
// system-wide scope.
struct Store final {
    explicit Store(const QString &group)
        : settings(QString::fromLatin1(tavelo::kOrganizationName), QString::fromLatin1(tavelo::kApplicationName))
    {
        settings.setFallbacksEnabled(false);
        if (!group.isEmpty())
            settings.beginGroup(group);
    }
    QSettings settings;
};

// Stores the value unless the key already holds an equal one. An unchanged
// value then costs a read of the cached file instead of a rewrite of it
// (lock, temporary file, two flushes to disk, rename).
void StoreIfChanged(QSettings &settings, const QString &key, const QVariant &value)
{
    if (settings.contains(key) && settings.value(key) == value)
        return;
    settings.setValue(key, value);
}

QString profileGroup(const QString &group)
{
    if (g_LoginProfile.isEmpty())
        return QString();
    return group.isEmpty() ? g_LoginProfile : g_LoginProfile + QLatin1Char('/') + group;
}

} // namespace

QString g_LoginProfile;

QVariant GetSettingsValue(const QString &key, const QVariant &defaultValue, const QString &group)
{
    Store store(group);
    return store.settings.value(key, defaultValue);
}

void SetSettingsValue(const QString &key, const QVariant &value, const QString &group)
{
    Store store(group);
    StoreIfChanged(store.settings, key, value);
}

void RemoveSettingsKey(const QString &key, const QString &group)
{
    Store store(group);
    store.settings.remove(key);
}

QVariant GetProfileSettingsValue(const QString &key, const QVariant &defaultValue, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return defaultValue;
    Store store(g);
    return store.settings.value(key, defaultValue);
}

void SetProfileSettingsValue(const QString &key, const QVariant &value, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return;
    Store store(g);
    StoreIfChanged(store.settings, key, value);
}

void RemoveProfileSettingsKey(const QString &key, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return;
    Store store(g);
    store.settings.remove(key);
}

bool IsSimpleLoginMode()
{
    return IsSimpleLoginModeForRole(gEdition);
}

bool IsSimpleLoginModeForRole(int edition)
{
    if (edition == EditionOffice)
        return true;
    if (GetSettingsValue(QStringLiteral("multiple_login_profiles"), 0).toInt() != 1)
        return true;
    return SharedConfig::IsEnabled();
}
