#pragma once

// The one way into the settings store: QSettings ("Drevo Systems", "Tavelo"),
// kept open for the whole program (SettingsStore). A read costs a hash
// look-up; a write is in the file when the call returns; a change made to
// the file elsewhere (another copy of the program, an editor) is seen once
// the event loop has run.

// Qt
#include <QString>
#include <QStringList>
#include <QVariant>

/// Value of a global key (group empty = root), or the default when absent.
QVariant GetSettingsValue(const QString &key, const QVariant &defaultValue = QVariant(),
                          const QString &group = QString());
void SetSettingsValue(const QString &key, const QVariant &value, const QString &group = QString());
/// Removes a global key and its sub-keys (an empty key: every key of the group).
void RemoveSettingsKey(const QString &key, const QString &group = QString());
/// The groups directly below a global group (empty = the root).
QStringList SettingsChildGroups(const QString &group);
/// Every key below a global group, relative to it.
QStringList SettingsKeys(const QString &group);
/// The path of the settings file.
QString SettingsFileName();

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
