/*
 * Converts JSON text to variants and back. On the way in, json_parse turns away texts that
 * HasRepeatedContainerKey flags, lets Qt parse the rest, and walks the result through fromJson and
 * fromObject, which call each other for nested values. json_variant, json_map, json_text and
 * json_int rest on the same conversion rules, so a value read directly agrees with one taken from
 * json_parse's result. On the way out, json_serialize has writeValue append to one buffer,
 * recursing into containers. No state is kept between calls.
 */
#include "core/base/json.h"

#include "core/base/jsonrepeatedkeys.h"

// Qt
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

QVariant fromJson(const QJsonValue &v);
QVariantMap fromObject(const QJsonObject &o);

QVariant fromNumber(double d)
{
    double whole = 0;
    // The bound is 2^53: below it a double holds every whole number exactly, and the cast to
    // qlonglong cannot overflow. So 3.0 becomes int 3, 3000000000 a qlonglong, while 2.5 and 1e16
    // stay doubles.
    if (std::isfinite(d) && std::modf(d, &whole) == 0.0 && std::fabs(d) < 9.007199254740992e15) {
        const qlonglong n = static_cast<qlonglong>(d);
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(static_cast<int>(n));
        return QVariant(n);
    }
    return QVariant(d);
}

QVariant fromJson(const QJsonValue &v)
{
    switch (v.type()) {
    // Null becomes an invalid variant, which writeValue writes as null again.
    case QJsonValue::Null: return QVariant();
    case QJsonValue::Bool: return QVariant(v.toBool());
    case QJsonValue::Double: return fromNumber(v.toDouble());
    case QJsonValue::String: return QVariant(v.toString());
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        QVariantList list;
        list.reserve(a.size());
        for (auto it = a.constBegin(); it != a.constEnd(); ++it)
            list.append(fromJson(*it));
        return list;
    }
    case QJsonValue::Object: return fromObject(v.toObject());
    case QJsonValue::Undefined: break;
    }
    return QVariant();
}

QVariantMap fromObject(const QJsonObject &o)
{
    QVariantMap map;
    // Keys arrive sorted, so each insertion goes to the end of the map.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        map.insert(map.cend(), it.key(), fromJson(it.value()));
    return map;
}

void appendHex(QByteArray &out, ushort unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(unit >> 12) & 0xF];
    out += digits[(unit >> 8) & 0xF];
    out += digits[(unit >> 4) & 0xF];
    out += digits[unit & 0xF];
}

void writeString(QByteArray &out, const QString &s)
{
    out += '"';
    for (const QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // QString holds UTF-16, so characters above U+FFFF are already the
            // surrogate pairs that JSON escapes expect.
            if (u < 0x20 || u > 0x7E)
                appendHex(out, u);
            else
                out += static_cast<char>(u);
        }
    }
    out += '"';
}

void writeValue(QByteArray &out, const QVariant &v)
{
    // The cast allows matching on types that QVariant::Type does not name, such as Long, Short and
    // Float.
    switch (static_cast<QMetaType::Type>(v.type())) {
    case QMetaType::UnknownType:
        out += "null";
        return;
    case QMetaType::Bool:
        out += v.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        out += QByteArray::number(v.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(d)) {
            out += "null";
            return;
        }
        // 17 significant digits bring the same double back when read: 0.1 is written as
        // 0.10000000000000001. A whole double such as 2.0 is written as 2 and so returns as an
        // int.
        out += QByteArray::number(d, 'g', 17);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        out += '{';
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            writeString(out, it.key());
            out += ": ";
            writeValue(out, it.value());
        }
        out += '}';
        return;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = v.toHash();
        // A QHash has no fixed order; going through a map gives the ascending keys the header
        // promises.
        QVariantMap sorted;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            sorted.insert(it.key(), it.value());
        writeValue(out, sorted);
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // toList() also turns a QStringList into a list of variants, so both types share this
        // loop.
        const QVariantList list = v.toList();
        out += '[';
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += ", ";
            writeValue(out, list.at(i));
        }
        out += ']';
        return;
    }
    case QMetaType::QByteArray:
        // The bytes are taken as UTF-8 text; invalid sequences turn into replacement characters,
        // so arbitrary binary data does not survive.
        writeString(out, QString::fromUtf8(v.toByteArray()));
        return;
    default:
        // Types without a case of their own, such as QDateTime, are written as the string QVariant
        // makes of them.
        if (v.canConvert<QString>())
            writeString(out, v.toString());
        else
            out += "null";
        return;
    }
}

} // namespace

QVariant json_parse(const QByteArray &json, bool *ok)
{
    // Refused before Qt's parser sees it: the parser would never free the
    // object or array of such a key that it drops.
    if (HasRepeatedContainerKey(json)) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Qt 5's parser accepts only an object or an array at the top level, so a text such as 5 ends
    // here too.
    if (error.error != QJsonParseError::NoError || doc.isNull()) {
        if (ok)
            *ok = false;
        return QVariant();
    }
    if (ok)
        *ok = true;
    if (doc.isArray())
        return fromJson(QJsonValue(doc.array()));
    return fromObject(doc.object());
}

QVariant json_variant(const QJsonValue &value)
{
    return fromJson(value);
}

QVariantMap json_map(const QJsonObject &object)
{
    return fromObject(object);
}

QString json_text(const QJsonValue &value)
{
    // A string is returned without building a variant. Others take QVariant's text: true gives
    // "true", 3.0 gives "3", and null, an array or an object gives an empty string.
    return value.isString() ? value.toString() : fromJson(value).toString();
}

int json_int(const QJsonValue &value)
{
    // The string "12" gives 12, "abc" gives 0, and 2.5 is rounded to 3.
    return fromJson(value).toInt();
}

QString json_text(const QJsonObject &object, QLatin1String key)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? QString() : json_text(it.value());
}

int json_int(const QJsonObject &object, QLatin1String key, int defaultValue)
{
    const auto it = object.constFind(key);
    // The default stands in for a missing key only: a key that is present with null gives 0,
    // whatever defaultValue is.
    return it == object.constEnd() ? defaultValue : json_int(it.value());
}

QByteArray json_serialize(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}
