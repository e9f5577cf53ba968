#pragma once

// JSON text to and from variant maps and lists.

// Qt
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>

/// Parses UTF-8 JSON: a QVariantMap for an object, a QVariantList for an array.
/// Integral numbers come back as integers (int when they fit, else qlonglong).
/// On a syntax error the result is invalid and *ok is false; so it is for an
/// object that repeats a key with an object or an array among its values.
QVariant json_parse(const QByteArray &json, bool *ok = nullptr);

/// The variant json_parse gives for an already parsed value, for readers that
/// parse a line once and convert only the parts their consumers take as variants.
QVariant json_variant(const QJsonValue &value);
/// The variant map json_parse gives for an already parsed object.
QVariantMap json_map(const QJsonObject &object);
/// What json_parse's variant of the value gives as text (QVariant::toString).
QString json_text(const QJsonValue &value);
/// What json_parse's variant of the value gives as an integer (QVariant::toInt).
int json_int(const QJsonValue &value);
/// What json_parse's map would give for the key as text (QVariant::toString):
/// empty when the key is missing. Reads the object without converting it.
QString json_text(const QJsonObject &object, QLatin1String key);
/// What json_parse's map would give for the key as an integer (QVariant::toInt),
/// or defaultValue when the key is missing.
int json_int(const QJsonObject &object, QLatin1String key, int defaultValue = 0);

/// One line of pure ASCII JSON: keys in ascending order, every character outside
/// printable ASCII written as a \uXXXX escape (surrogate pairs above U+FFFF).
QByteArray json_serialize(const QVariant &value);
