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
    store.settings.setValue(key, value);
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
    store.settings.setValue(key, value);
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
