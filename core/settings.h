#pragma once

// The one way into the settings store: QSettings ("Drevo Systems", "Tavelo"),
// opened afresh for every call so nothing is cached between calls.

// Qt
#include <QString>
#include <QVariant>

/// Value of a global key (group empty = root), or the default when absent.
QVariant GetSettingsValue(const QString &key, const QVariant &defaultValue = QVariant(),
                          const QString &group = QString());
void SetSettingsValue(const QString &key, const QVariant &value, const QString &group = QString());
/// Removes a global key and its sub-keys.
void RemoveSettingsKey(const QString &key, const QString &group = QString());

/// Settings group of the login under way or logged in ("profiles/<name>" or
/// "profiles2/<server>/<email>"); empty while logged out. The login page sets it.
extern QString g_LoginProfile;

/// Value in the current login profile's group; the default while no login is under way.
QVariant GetProfileSettingsValue(const QString &key, const QVariant &defaultValue = QVariant(),
                                 const QString &group = QString());
/// Stores in the current login profile's group; does nothing while no login is under way.
void SetProfileSettingsValue(const QString &key, const QVariant &value, const QString &group = QString());
/// Removes a key (and its sub-keys) from the current profile's group; no-op without a profile.
void RemoveProfileSettingsKey(const QString &key, const QString &group = QString());

/// Whether the login page is the single-account form rather than named profiles.
bool IsSimpleLoginMode();
/// The same for the given role instead of the current one (gEdition).
bool IsSimpleLoginModeForRole(int edition);
