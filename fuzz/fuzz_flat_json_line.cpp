// The flat event reader against the general parse: a line FlatJsonLine takes
// is one json_parse reads to an object with the same members, each a text or
// an integer of the same value, and one Qt's parser (which the session then
// uses for the line's object) reads without an error. A quoted text of the
// line that is no member's key is no member for the reader either. Any
// difference stops the run.

#include "core/base/json.h"
#include "core/qnproxy/flatjsonline.h"

// Qt
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

// std
#include <cstdint>
#include <cstdlib>

namespace {

void Expect(bool same)
{
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), int(size));
    FlatJsonLine flat;
    if (!flat.Read(line))
        return 0;
    Expect(line.size() <= FlatJsonLine::kMaxBytes);

    bool ok = false;
    const QVariant parsed = json_parse(line, &ok);
    Expect(ok && parsed.type() == QVariant::Map);
    const QVariantMap members = parsed.toMap();
    Expect(members.size() <= FlatJsonLine::kMaxMembers);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    Expect(error.error == QJsonParseError::NoError && document.isObject());
    Expect(json_map(document.object()) == members);

    QSet<QByteArray> keys;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        const QByteArray key = it.key().toLatin1();
        Expect(QString::fromLatin1(key) == it.key());
        keys.insert(key);
        const QLatin1String name(key);
        switch (static_cast<QMetaType::Type>(it.value().type())) {
        case QMetaType::QString:
            Expect(flat.KindOf(name) == FlatJsonLine::Kind::Text);
            Expect(QString(flat.TextOf(name)) == it.value().toString());
            Expect(flat.IntegerOf(name, -7) == -7);
            break;
        case QMetaType::Int:
            Expect(flat.KindOf(name) == FlatJsonLine::Kind::Integer);
            Expect(flat.IntegerOf(name, it.value().toInt() + 1) == it.value().toInt());
            Expect(flat.TextOf(name).size() == 0);
            break;
        default:
            // The reader takes texts and integers only.
            std::abort();
        }
    }

    // Every quoted text of the line (the reader takes none with an escape).
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) != '"')
            continue;
        const int end = line.indexOf('"', i + 1);
        if (end < 0)
            break;
        const QByteArray text = line.mid(i + 1, end - i - 1);
        if (!keys.contains(text))
            Expect(flat.KindOf(QLatin1String(text)) == FlatJsonLine::Kind::Missing);
        i = end;
    }
    return 0;
}
