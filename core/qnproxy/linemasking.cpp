#include "core/qnproxy/linemasking.h"

#include "core/json.h"

// Qt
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

bool IsSecretKey(const QString &key)
{
    for (const char *secret : kSecretKeys) {
        if (key == QLatin1String(secret))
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
            if (IsSecretKey(it.key()))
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

QString LoggableLine(const QString &line, const QVariant *parsed)
{
    if (!MayHoldSecretKey(line))
        return line;
    if (parsed) {
        if (!HoldsSecretKey(*parsed))
            return line;
        QVariant masked = *parsed;
        MaskSecretValues(masked);
        return QString::fromLatin1(json_serialize(masked));
    }
    // Text that is no JSON has no keys to go by: only its length and the
    // secret key names seen in it are shown.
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
