#include "core/base/jsonrepeatedkeys.h"

// Qt
#include <QString>
#include <QVarLengthArray>

// std
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxDepth = 1100;

/// A key as written: the bytes between its quotes.
struct Key
{
    const char *begin = nullptr;
    int size = 0;
    bool escaped = false;
};

/// The key's text with its escapes resolved (UTF-16, as the parser compares keys).
QString Unescaped(const Key &key)
{
    QString text;
    const char *p = key.begin;
    const char *const end = key.begin + key.size;
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\\')
            ++p;
        text += QString::fromUtf8(run, int(p - run));
        if (p >= end)
            break;
        if (++p >= end)
            break;
        const char c = *p++;
        switch (c) {
        case 'b': text += QLatin1Char('\b'); break;
        case 'f': text += QLatin1Char('\f'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'u':
            if (end - p >= 4) {
                bool ok = false;
                const ushort unit = QByteArray(p, 4).toUShort(&ok, 16);
                text += ok ? QChar(unit) : QChar::ReplacementCharacter;
                p += 4;
            } else {
                p = end;
            }
            break;
        default: text += QLatin1Char(c); break;
        }
    }
    return text;
}

/// The part of a key the parser compares: it stops at a zero byte written
/// as such (an invalid text, which the parser still takes), so "a<NUL>x" and
/// "a<NUL>y" are one key to it. Cut there, keys compare as they do for it or
/// more often.
Key Compared(Key key)
{
    if (const void *zero = std::memchr(key.begin, 0, size_t(key.size)))
        key.size = int(static_cast<const char *>(zero) - key.begin);
    return key;
}

bool SameKey(const Key &first, const Key &second)
{
    const Key a = Compared(first);
    const Key b = Compared(second);
    if (!a.escaped && !b.escaped)
        return a.size == b.size && std::equal(a.begin, a.begin + a.size, b.begin);
    return Unescaped(a) == Unescaped(b);
}

struct Frame
{
    bool object = false;
    /// The keys of this object so far, the last one the key whose value comes next.
    QVarLengthArray<Key, 16> keys;
    /// Keys of this object whose value is an object or an array.
    QVarLengthArray<Key, 4> containerKeys;
    bool haveKey = false;
};

} // namespace

bool HasRepeatedContainerKey(const QByteArray &json)
{
    std::vector<Frame> frames;
    const char *p = json.constData();
    const char *const end = p + json.size();
    while (p < end) {
        const char c = *p++;
        switch (c) {
        case '"': {
            Key key;
            key.begin = p;
            // Most strings hold no escape: their end is the next quote.
            const char *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
            if (!quote)
                quote = end;
            if (std::memchr(p, '\\', size_t(quote - p))) {
                key.escaped = true;
                while (p < end && *p != '"')
                    p += *p == '\\' ? 2 : 1;
                if (p > end)
                    p = end;
            } else {
                p = quote;
            }
            key.size = int(p - key.begin);
            if (p < end)
                ++p;
            if (frames.empty() || !frames.back().object || frames.back().haveKey)
                break; // a value
            Frame &frame = frames.back();
            for (const Key &earlier : frame.containerKeys) {
                if (SameKey(earlier, key))
                    return true;
            }
            frame.keys.append(key);
            frame.haveKey = true;
            break;
        }
        case '{':
        case '[':
            // Deeper texts are refused by the parser, which then frees what it built.
            if (frames.size() >= kMaxDepth)
                return false;
            if (!frames.empty() && frames.back().object && frames.back().haveKey) {
                Frame &frame = frames.back();
                const Key &key = frame.keys.last();
                for (int i = 0; i + 1 < frame.keys.size(); ++i) {
                    if (SameKey(frame.keys.at(i), key))
                        return true;
                }
                frame.containerKeys.append(key);
            }
            frames.emplace_back();
            frames.back().object = c == '{';
            break;
        case '}':
        case ']':
            if (!frames.empty())
                frames.pop_back();
            break;
        case ',':
            if (!frames.empty())
                frames.back().haveKey = false;
            break;
        default:
            break;
        }
    }
    return false;
}
