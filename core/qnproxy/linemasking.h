#pragma once

// What the logs show of a line received from the PBX: the values of the
// secret keys ("password", "new_password", "secret", "pin", "agent_pin", at
// any depth and whatever their type) never reach a log.

// Qt
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

/// Cheap test on the text: false when the line holds no backslash and none of
/// the names "pin", "password" and "secret", so it cannot hold a secret key,
/// not even one written with escapes, and can be logged as it is.
bool MayHoldSecretKey(const QString &line);
/// The same test on the line's UTF-8 bytes, with the same answer as on its
/// text: the names are ASCII, and no byte of a multi-byte sequence (nor the
/// replacement of a byte that is not UTF-8) reads as ASCII.
bool MayHoldSecretKey(const QByteArray &line);

/// Whether a map anywhere in the value holds a secret key.
bool HoldsSecretKey(const QVariant &value);

/// Replaces the value of every secret key, at any depth, with "*****";
/// returns whether there was one.
bool MaskSecretValues(QVariant &value);

/// The line as a log shows it. `parsed` is the line's parsed value, or null
/// when the line did not parse. A line that cannot hold a secret key is
/// returned as it is (nothing is parsed or searched); a parsed one whose
/// secret values were masked is written out again; one that did not parse
/// is replaced by its length and the secret key names seen in it.
QString LoggableLine(const QString &line, const QVariant *parsed);

/// What a pass over the text of a line finds of the secret key names.
enum class SecretKeyScan {
    /// No secret key can be in the line (MayHoldSecretKey is false).
    None,
    /// The text may hold one, but no string of it names one.
    NoKeyNamed,
    /// A string of the text names a secret key.
    KeyNamed,
};

/// The text pass of LoggableLine, apart, so that it can run while the line is
/// parsed elsewhere.
SecretKeyScan ScanForSecretKeys(const QString &line);

/// Whether an object anywhere in the value holds a secret key.
bool HoldsSecretKey(const QJsonValue &value);

/// LoggableLine for a line parsed into a JSON object (`parsed` null when it did
/// not parse), with the line's text pass done already. The parsed object is
/// converted and written out again only when a secret value is masked.
QString LoggableLine(const QString &line, SecretKeyScan scan, const QJsonObject *parsed);
