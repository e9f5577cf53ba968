#include "core/qnproxy/linemasking.h"

#include "core/base/json.h"

// Qt
#include <QJsonArray>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace {

const char *const kSecretKeys[] = {"password", "new_password", "secret", "pin", "agent_pin"};

const QString kMask = QStringLiteral("*****");

/// Whether the ASCII word starts at `text` (of `left` characters).
bool StartsWith(const QChar *text, qsizetype left, const char *word)
{
    for (qsizetype i = 0; word[i]; ++i) {
        if (i >= left || text[i].unicode() != ushort(word[i]))
            return false;
    }
    return true;
}

const QVariantMap *AsMap(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantMap ? static_cast<const QVariantMap *>(value.constData())
                                                       : nullptr;
}

const QVariantList *AsList(const QVariant &value)
{
    return value.userType() == QMetaType::QVariantList ? static_cast<const QVariantList *>(value.constData())
                                                        : nullptr;
}

/// The secret key names with their lengths, made once: the search asks for
/// every key-like string of a line, and most have none of these lengths.
template <int Size>
constexpr QLatin1String Name(const char (&text)[Size])
{
    return QLatin1String(text, Size - 1);
}
constexpr QLatin1String kSecretKeyNames[] = {Name("password"), Name("new_password"), Name("secret"), Name("pin"),
                                             Name("agent_pin")};
static_assert(sizeof(kSecretKeyNames) / sizeof(kSecretKeyNames[0]) == sizeof(kSecretKeys) / sizeof(kSecretKeys[0]),
              "the same names");

bool IsSecretKey(QStringView key)
{
    for (const QLatin1String &secret : kSecretKeyNames) {
        if (key.size() == secret.size() && key == secret)
            return true;
    }
    return false;
}

/// The text of a JSON string's content (between its quotes) with its escapes resolved.
QString Unescaped(QStringView raw)
{
    QString text;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            text += c;
            continue;
        }
        c = raw.at(++i);
        if (c == QLatin1Char('u') && i + 4 < raw.size()) {
            bool ok = false;
            const ushort unit = raw.mid(i + 1, 4).toString().toUShort(&ok, 16);
            text += ok ? QChar(unit) : QChar::ReplacementCharacter;
            i += 4;
        } else {
            text += c;
        }
    }
    return text;
}

/// Whether a string of the JSON text, key or value, is one of the secret key
/// names once its escapes are resolved. Exact for text that parses: every
/// key is such a string.
bool NamesSecretKey(const QString &line)
{
    const QChar *text = line.constData();
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != QLatin1Char('"'))
            continue;
        const qsizetype begin = ++i;
        // Only a string of 3 to 12 characters from a-z and "_" (as written,
        // or as escapes) can name a secret key.
        qsizetype characters = 0;
        bool keyLike = true;
        bool escaped = false;
        for (; i < size; ++i) {
            const ushort c = text[i].unicode();
            if (c == '"')
                break;
            ++characters;
            if (c == '\\') {
                escaped = true;
                i += i + 1 < size && text[i + 1] == QLatin1Char('u') ? 5 : 1;
            } else if (!((c >= 'a' && c <= 'z') || c == '_')) {
                keyLike = false;
            }
        }
        if (!keyLike || characters < 3 || characters > 12)
            continue;
        const QStringView raw(text + begin, qMin(i, size) - begin);
        if (escaped ? IsSecretKey(Unescaped(raw)) : IsSecretKey(raw))
            return true;
    }
    return false;
}

} // namespace

bool MayHoldSecretKey(const QString &line)
{
    // One pass: every secret key name contains "pin", "password" or "secret",
    // and a key written with escapes contains a backslash.
    const QChar *text = line.constData();
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        switch (text[i].unicode()) {
        case '\\':
            return true;
        case 'p':
            if (StartsWith(text + i, size - i, "pin") || StartsWith(text + i, size - i, "password"))
                return true;
            break;
        case 's':
            if (StartsWith(text + i, size - i, "secret"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool MayHoldSecretKey(const QByteArray &line)
{
    const char *text = line.constData();
    const int size = line.size();
    const auto startsWith = [text, size](int at, const char *word) {
        for (int i = 0; word[i]; ++i) {
            if (at + i >= size || text[at + i] != word[i])
                return false;
        }
        return true;
    };
    for (int i = 0; i < size; ++i) {
        switch (text[i]) {
        case '\\':
            return true;
        case 'p':
            if (startsWith(i, "pin") || startsWith(i, "password"))
                return true;
            break;
        case 's':
            if (startsWith(i, "secret"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool HoldsSecretKey(const QVariant &value)
{
    if (const QVariantMap *map = AsMap(value)) {
        for (const char *secret : kSecretKeys) {
            if (map->contains(QLatin1String(secret)))
                return true;
        }
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (HoldsSecretKey(it.value()))
                return true;
        }
        return false;
    }
    if (const QVariantList *list = AsList(value)) {
        for (const QVariant &element : *list) {
            if (HoldsSecretKey(element))
                return true;
        }
    }
    return false;
}

bool MaskSecretValues(QVariant &value)
{
    if (!HoldsSecretKey(value))
        return false;
    if (AsMap(value)) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (IsSecretKey(QStringView(it.key())))
                it.value() = kMask;
            else
                MaskSecretValues(it.value());
        }
        value = map;
    } else if (AsList(value)) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            MaskSecretValues(element);
        value = list;
    }
    return true;
}

namespace {

/// The text a log shows of a line that did not parse but may hold a secret:
/// with no keys to go by, only its length and the secret key names seen in it.
QString UnparsedLineText(const QString &line)
{
    QStringList names;
    for (const char *secret : kSecretKeys) {
        if (line.contains(QLatin1String(secret)))
            names << QLatin1Char('"') + QLatin1String(secret) + QLatin1Char('"');
    }
    if (names.isEmpty())
        return QStringLiteral("<%1 characters not shown; they contain escapes>").arg(line.size());
    return QStringLiteral("<%1 characters not shown; they contain %2>")
        .arg(line.size())
        .arg(names.join(QStringLiteral(", ")));
}

QString MaskedText(QVariant value)
{
    MaskSecretValues(value);
    return QString::fromLatin1(json_serialize(value));
}

} // namespace

QString LoggableLine(const QString &line, const QVariant *parsed)
{
    if (!MayHoldSecretKey(line))
        return line;
    if (parsed) {
        // A pass over the text rules most lines out before the parsed value is walked.
        if (!NamesSecretKey(line) || !HoldsSecretKey(*parsed))
            return line;
        return MaskedText(*parsed);
    }
    return UnparsedLineText(line);
}

SecretKeyScan ScanForSecretKeys(const QString &line)
{
    if (!MayHoldSecretKey(line))
        return SecretKeyScan::None;
    return NamesSecretKey(line) ? SecretKeyScan::KeyNamed : SecretKeyScan::NoKeyNamed;
}

bool HoldsSecretKey(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (const char *secret : kSecretKeys) {
            if (object.contains(QLatin1String(secret)))
                return true;
        }
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (HoldsSecretKey(it.value()))
                return true;
        }
        return false;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            if (HoldsSecretKey(element))
                return true;
        }
    }
    return false;
}

QString LoggableLine(const QString &line, SecretKeyScan scan, const QJsonObject *parsed)
{
    if (scan == SecretKeyScan::None)
        return line;
    if (parsed) {
        if (scan != SecretKeyScan::KeyNamed || !HoldsSecretKey(QJsonValue(*parsed)))
            return line;
        return MaskedText(QVariant(json_map(*parsed)));
    }
    return UnparsedLineText(line);
}
