#pragma once

// JSON text to and from variant maps and lists.

// Qt
#include <QByteArray>
#include <QVariant>

/// Parses UTF-8 JSON: a QVariantMap for an object, a QVariantList for an array.
/// Integral numbers come back as integers (int when they fit, else qlonglong).
/// On a syntax error the result is invalid and *ok is false; so it is for an
/// object that repeats a key with an object or an array among its values.
QVariant json_parse(const QByteArray &json, bool *ok = nullptr);

/// One line of pure ASCII JSON: keys in ascending order, every character outside
/// printable ASCII written as a \uXXXX escape (surrogate pairs above U+FFFF).
QByteArray json_serialize(const QVariant &value);
