#include "core/base/settings.h"

#include "core/base/globals.h"
#include "core/base/settingsstore.h"
#include "core/base/sharedconfig.h"

namespace {

QString FullKey(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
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
    return SettingsStore::Instance().Value(FullKey(group, key), defaultValue);
}

void SetSettingsValue(const QString &key, const QVariant &value, const QString &group)
{
    SettingsStore::Instance().SetValue(FullKey(group, key), value);
}

void RemoveSettingsKey(const QString &key, const QString &group)
{
    SettingsStore::Instance().Remove(FullKey(group, key));
}

QStringList SettingsChildGroups(const QString &group)
{
    return SettingsStore::Instance().ChildGroups(group);
}

QStringList SettingsKeys(const QString &group)
{
    return SettingsStore::Instance().AllKeys(group);
}

QString SettingsFileName()
{
    return SettingsStore::Instance().FileName();
}

QVariant GetProfileSettingsValue(const QString &key, const QVariant &defaultValue, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return defaultValue;
    return SettingsStore::Instance().Value(FullKey(g, key), defaultValue);
}

void SetProfileSettingsValue(const QString &key, const QVariant &value, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return;
    SettingsStore::Instance().SetValue(FullKey(g, key), value);
}

void RemoveProfileSettingsKey(const QString &key, const QString &group)
{
    const QString g = profileGroup(group);
    if (g.isEmpty())
        return;
    SettingsStore::Instance().Remove(FullKey(g, key));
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
