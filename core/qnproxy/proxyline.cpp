#include "core/qnproxy/proxyline.h"

#include "core/base/jsonrepeatedkeys.h"

// Qt
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSemaphore>
#include <QThreadPool>

// std
#include <algorithm>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// Lines from this length on are parsed in slices when workers are free.
constexpr int kSlicedFrom = 512 * 1024;
/// The least length of one slice.
constexpr int kSliceBytes = 192 * 1024;
constexpr int kMaxSlices = 8;
/// Lines of another form are parsed whole: many top-level keys, or nesting
/// that comes near the parser's limit.
constexpr int kMaxMembers = 64;
constexpr int kMaxDepth = 256;

/// A member of the line's top-level object: its key and value as written.
struct Member final {
    int keyBegin = 0;
    int keyEnd = 0;
    int valueBegin = 0;
    int valueEnd = 0;
    /// For an array value: positions of commas between its elements, at
    /// least kSliceBytes / 2 apart.
    std::vector<int> cuts;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Byte classes for the scan: bytes that end a run outside strings (quotes
/// and structure); inside them the run ends at the closing quote or an
/// escape (NextQuoteOrBackslash).
struct ByteClasses final {
    ByteClasses()
    {
        for (unsigned char c : {'"', '{', '}', '[', ']', ','})
            outside[c] = true;
        for (unsigned char c : {'"', '{', '[', ',', ':'})
            counted[c] = true;
    }
    bool outside[256] = {};
    /// Bytes the value count looks at: quotes and the bytes that open or separate values.
    bool counted[256] = {};
};

const ByteClasses &Classes()
{
    static const ByteClasses classes;
    return classes;
}

/// The position of the first quote or backslash at or after `from` (at most
/// `size`, which it returns when there is none): the end of a string's run of
/// plain bytes. Sixteen bytes are looked at in one step where the machine
/// has the instructions for it; most strings end within the first step.
int NextQuoteOrBackslash(const char *text, int from, int size)
{
    int i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (found != 0)
            return i + __builtin_ctz(unsigned(found));
    }
#endif
    while (i < size && text[i] != '"' && text[i] != '\\')
        ++i;
    return i;
}

/// Reads the top level of an object as written: the members and, for array
/// values, places where they can be cut between elements. Only a plain form
/// is accepted (no escapes in keys); anything else is left to the parser.
/// The text is only delimited here, not checked: the parser of each part
/// checks it, and a cut in a wrong place makes a part fail to parse.
bool ScanObject(const char *text, int size, std::vector<Member> *members)
{
    const ByteClasses &classes = Classes();
    int i = 0;
    const auto skipSpace = [&] {
        while (i < size && IsSpace(text[i]))
            ++i;
    };
    // Moves past a string whose opening quote is at i; false when it does not end.
    const auto skipString = [&] {
        for (++i;;) {
            i = NextQuoteOrBackslash(text, i, size);
            if (i >= size)
                return false;
            if (text[i] == '"')
                break;
            i += 2;
        }
        ++i;
        return true;
    };
    skipSpace();
    if (i >= size || text[i] != '{')
        return false;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= size)
            return false;
        if (text[i] == '}')
            return true;
        if (text[i] == ',' && !members->empty()) {
            ++i;
            skipSpace();
        }
        if (i >= size || text[i] != '"')
            return false;
        Member member;
        member.keyBegin = i;
        if (!skipString())
            return false;
        member.keyEnd = i;
        for (int k = member.keyBegin; k < member.keyEnd; ++k) {
            if (text[k] == '\\')
                return false;
        }
        skipSpace();
        if (i >= size || text[i] != ':')
            return false;
        ++i;
        skipSpace();
        if (i >= size)
            return false;
        member.valueBegin = i;
        const char first = text[i];
        if (first == '"') {
            if (!skipString())
                return false;
        } else if (first == '{' || first == '[') {
            int depth = 0;
            int lastCut = i;
            const bool array = first == '[';
            while (i < size) {
                while (i < size && !classes.outside[static_cast<unsigned char>(text[i])])
                    ++i;
                if (i >= size)
                    break;
                const char c = text[i];
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                if (c == '{' || c == '[') {
                    if (++depth > kMaxDepth)
                        return false;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        ++i;
                        break;
                    }
                } else if (depth == 1 && array && i - lastCut >= kSliceBytes / 2) {
                    member.cuts.push_back(i);
                    lastCut = i;
                }
                ++i;
            }
            if (depth != 0)
                return false;
        } else {
            while (i < size && text[i] != ',' && text[i] != '}' && !IsSpace(text[i]))
                ++i;
        }
        member.valueEnd = i;
        members->push_back(std::move(member));
        if (members->size() > size_t(kMaxMembers))
            return false;
    }
}

} // namespace

qint64 ProxyLine::CountValues(const QByteArray &bytes, qint64 stopAfter)
{
    const ByteClasses &classes = Classes();
    const char *text = bytes.constData();
    const int size = bytes.size();
    qint64 count = 0;
    int i = 0;
    while (i < size && count <= stopAfter) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!classes.counted[c]) {
            ++i;
            continue;
        }
        if (c != '"') {
            // A value begins at an opening bracket; a comma or colon separates the next one.
            ++count;
            ++i;
            continue;
        }
        // A string: its content holds nothing that counts.
        for (++i; i < size; ++i) {
            const char inner = text[i];
            if (inner == '"')
                break;
            if (inner == '\\')
                ++i;
        }
        ++i;
    }
    return count;
}

bool ProxyLine::ParseSliced(const QByteArray &bytes, QJsonObject *object)
{
    // The slices are parsed on the global thread pool as well as on this thread.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount() - pool->activeThreadCount();
    if (workers < 1)
        return false;
    const char *text = bytes.constData();
    std::vector<Member> members;
    if (!ScanObject(text, bytes.size(), &members))
        return false;

    // The largest array, and no key written twice (which one wins is the parser's business).
    const Member *largest = nullptr;
    for (const Member &member : members) {
        if (text[member.valueBegin] == '['
            && (!largest || member.valueEnd - member.valueBegin > largest->valueEnd - largest->valueBegin))
            largest = &member;
        for (const Member &other : members) {
            if (&other != &member && other.keyEnd - other.keyBegin == member.keyEnd - member.keyBegin
                && std::equal(text + member.keyBegin, text + member.keyEnd, text + other.keyBegin))
                return false;
        }
    }
    if (!largest || largest->cuts.empty())
        return false;

    // Slices of about equal length between element boundaries.
    const int length = largest->valueEnd - largest->valueBegin;
    const int slices = qMin(qMin(kMaxSlices, workers + 1), qMin(int(largest->cuts.size()) + 1, length / kSliceBytes));
    if (slices < 2)
        return false;
    std::vector<int> bounds{largest->valueBegin};
    for (int slice = 1; slice < slices; ++slice) {
        const int target = largest->valueBegin + int(qint64(length) * slice / slices);
        const auto cut = std::lower_bound(largest->cuts.begin(), largest->cuts.end(), target);
        const int at = cut == largest->cuts.end() ? largest->cuts.back() : *cut;
        if (at > bounds.back())
            bounds.push_back(at);
    }
    bounds.push_back(largest->valueEnd - 1);

    // Each slice is the text between two cuts, made an array of its own.
    // The slices are joined in order as they become ready.
    const int count = int(bounds.size()) - 1;
    std::vector<QJsonArray> parts(static_cast<size_t>(count));
    std::vector<char> parsed(static_cast<size_t>(count), 0);
    std::vector<QSemaphore> ready(static_cast<size_t>(count));
    const auto parseSlice = [&](int slice) {
        const int begin = bounds[size_t(slice)] + 1;
        const int end = bounds[size_t(slice) + 1];
        // A part without an element (a comma next to a bracket) is not one the whole would have.
        if (std::all_of(text + begin, text + end, IsSpace)) {
            ready[size_t(slice)].release();
            return;
        }
        QByteArray part;
        part.reserve(end - begin + 2);
        part.append('[');
        part.append(text + begin, end - begin);
        part.append(']');
        // A part that repeats a key of a list or object is refused as the
        // whole line would be (see json_parse).
        if (HasRepeatedContainerKey(part)) {
            ready[size_t(slice)].release();
            return;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(part, &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            parts[size_t(slice)] = document.array();
            parsed[size_t(slice)] = 1;
        }
        ready[size_t(slice)].release();
    };
    for (int slice = 1; slice < count; ++slice) {
        if (!pool->tryStart([&parseSlice, slice] { parseSlice(slice); }))
            parseSlice(slice);
    }
    parseSlice(0);

    // The rest of the line, with the array left empty, and the array's key.
    QByteArray rest;
    rest.reserve(bytes.size() - length + 2);
    rest.append(text, largest->valueBegin + 1);
    rest.append(text + largest->valueEnd - 1, bytes.size() - largest->valueEnd + 1);
    QJsonParseError error;
    QJsonDocument outer;
    if (!HasRepeatedContainerKey(rest))
        outer = QJsonDocument::fromJson(rest, &error);
    else
        error.error = QJsonParseError::DeepNesting;
    const QByteArray keyObject =
        QByteArray("{") + QByteArray(text + largest->keyBegin, largest->keyEnd - largest->keyBegin) + ":0}";
    const QJsonObject keyHolder = QJsonDocument::fromJson(keyObject).object();

    bool ok = error.error == QJsonParseError::NoError && outer.isObject() && keyHolder.size() == 1;
    ready[0].acquire();
    ok = ok && parsed[0];
    QJsonArray whole = std::move(parts[0]);
    for (int slice = 1; slice < count; ++slice) {
        // Every slice is waited for: the workers use this frame.
        ready[size_t(slice)].acquire();
        ok = ok && parsed[size_t(slice)];
        if (ok) {
            // A number would pass through a double on its way into the whole
            // list (large integers lose digits): such lists are parsed whole.
            for (const QJsonValue &element : qAsConst(parts[size_t(slice)])) {
                if (element.isDouble()) {
                    ok = false;
                    break;
                }
                whole.append(element);
            }
        }
        parts[size_t(slice)] = QJsonArray();
    }
    if (!ok)
        return false;
    *object = outer.object();
    object->insert(keyHolder.constBegin().key(), whole);
    return true;
}

namespace {

/// Whether the text holds a second "{" or "[" byte anywhere: without one it
/// has at most one object or array, the outermost, which is no member's
/// value, so no key of it can be repeated with such a value.
bool MayNestContainers(const QByteArray &bytes)
{
    const char *text = bytes.constData();
    const char *const end = text + bytes.size();
    int seen = 0;
    for (const char *p = text; p < end; ++p) {
        if ((*p == '{' || *p == '[') && ++seen > 1)
            return true;
    }
    return false;
}

} // namespace

bool ProxyLine::Parse(const QByteArray &bytes)
{
    m_object = QJsonObject();
    m_objectMade = false;
    m_flatRead = bytes.size() <= FlatJsonLine::kMaxBytes && m_flat.Read(bytes);
    if (m_flatRead) {
        isObject = true;
        ReadHeader();
        return true;
    }
    QJsonDocument document;
    bool sliced = false;
    if (bytes.size() >= kSlicedFrom)
        sliced = ParseSliced(bytes, &m_object);
    if (!sliced) {
        // Refused before Qt's parser sees it, as json_parse refuses it: the
        // parser would never free the object or array of such a key that it drops.
        if (MayNestContainers(bytes) && HasRepeatedContainerKey(bytes))
            return false;
        QJsonParseError error;
        document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::IllegalUTF8String)
            document = QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || document.isNull())
            return false;
        m_object = document.object();
    }
    m_objectMade = true;
    isObject = sliced || document.isObject();
    ReadHeader();
    return true;
}

void ProxyLine::Adopt(QJsonObject object)
{
    m_object = std::move(object);
    m_objectMade = true;
    m_flatRead = false;
    isObject = true;
    ReadHeader();
}

void ProxyLine::ReadHeader()
{
    const QLatin1String type("type");
    const QLatin1String response("response");
    if (m_flatRead && m_flat.KindOf(type) != FlatJsonLine::Kind::Integer)
        event = m_flat.TextOf(type) != response;
    else
        event = Text(type) != response;
    if (event) {
        name = Text(QLatin1String("event"));
        actionId.clear();
    } else {
        name = Text(QLatin1String("action"));
        actionId = Text(QLatin1String("actionid"));
    }
}

const QJsonObject &ProxyLine::Object() const
{
    if (!m_objectMade) {
        // A line of the flat form is one the general parser takes as it is.
        if (m_flatRead)
            m_object = QJsonDocument::fromJson(m_flat.Bytes()).object();
        m_objectMade = true;
    }
    return m_object;
}

QString ProxyLine::Text(QLatin1String key) const
{
    if (m_flatRead) {
        switch (m_flat.KindOf(key)) {
        case FlatJsonLine::Kind::Missing:
            return QString();
        case FlatJsonLine::Kind::Text:
            return m_flat.TextOf(key);
        case FlatJsonLine::Kind::Integer:
            break;
        }
    }
    return json_text(Object(), key);
}

int ProxyLine::Integer(QLatin1String key, int defaultValue) const
{
    if (m_flatRead) {
        switch (m_flat.KindOf(key)) {
        case FlatJsonLine::Kind::Missing:
            return defaultValue;
        case FlatJsonLine::Kind::Integer:
            return m_flat.IntegerOf(key, defaultValue);
        case FlatJsonLine::Kind::Text:
            break;
        }
    }
    return json_int(Object(), key, defaultValue);
}
