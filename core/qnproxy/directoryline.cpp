#include "core/qnproxy/directoryline.h"

#include "core/qnproxy/slicedwork.h"

// Qt
#include <QChar>
#include <QVariantMap>

// std
#include <cstring>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Whether the bytes are well-formed UTF-8 without noncharacters: text the
/// JSON parser decodes as QString::fromUtf8 does (it refuses overlong forms,
/// surrogates and values past U+10FFFF as well).
bool IsPlainUtf8(const unsigned char *text, int size)
{
    int i = 0;
    while (i < size) {
        const unsigned lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int following = 0;
        unsigned code = 0;
        unsigned least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (size - i - 1 < following)
            return false;
        for (int k = 1; k <= following; ++k) {
            const unsigned next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        i += following + 1;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The fields an entry holds at most once.
enum EntryField : unsigned {
    FieldExtension = 1u << 0,
    FieldName = 1u << 1,
    FieldProtocol = 1u << 2,
    FieldEmail = 1u << 3,
    FieldVideoSupport = 1u << 4,
    FieldAvatar = 1u << 5,
    FieldDepartment = 1u << 6,
    FieldDepartments = 1u << 7,
    FieldMobilePhones = 1u << 8,
    FieldShowInApp = 1u << 9,
    FieldSuspend = 1u << 10,
    FieldDnd = 1u << 11,
};

/// A cursor over the line's bytes. Every reading step is false for a form
/// it does not take, and the whole reading then stops.
class Cursor final
{
public:
    Cursor(const char *text, int size)
        : m_at(text)
        , m_end(text + size)
    {
    }

    void SkipSpace()
    {
        while (m_at < m_end && IsSpace(*m_at))
            ++m_at;
    }

    /// Takes the byte (after blanks) when it comes next.
    bool Take(char c)
    {
        SkipSpace();
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool AtEnd()
    {
        SkipSpace();
        return m_at == m_end;
    }

    /// A member's key written without escapes, and the colon after it.
    bool Key(const char **key, int *length)
    {
        SkipSpace();
        if (m_at >= m_end || *m_at != '"')
            return false;
        const char *begin = ++m_at;
        bool ascii = true;
        while (m_at < m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '\\' || c < 0x20)
                return false;
            if (c >= 0x80)
                ascii = false;
            ++m_at;
        }
        if (m_at >= m_end)
            return false;
        *key = begin;
        *length = int(m_at - begin);
        ++m_at;
        if (!ascii && !IsPlainUtf8(reinterpret_cast<const unsigned char *>(begin), *length))
            return false;
        return Take(':');
    }

    /// A text value, its escapes decoded.
    bool Text(QString *out)
    {
        SkipSpace();
        if (m_at >= m_end || *m_at != '"')
            return false;
        ++m_at;
        QString text;
        bool escaped = false;
        for (;;) {
            const char *begin = m_at;
            bool ascii = true;
            while (m_at < m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c >= 0x80)
                    ascii = false;
                ++m_at;
            }
            if (m_at >= m_end || static_cast<unsigned char>(*m_at) < 0x20)
                return false;
            const int length = int(m_at - begin);
            if (!ascii && !IsPlainUtf8(reinterpret_cast<const unsigned char *>(begin), length))
                return false;
            if (*m_at == '"' && !escaped) {
                // The usual text: one run without escapes.
                *out = ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);
                ++m_at;
                return true;
            }
            if (length > 0)
                text += ascii ? QString::fromLatin1(begin, length) : QString::fromUtf8(begin, length);
            if (*m_at == '"') {
                ++m_at;
                *out = text;
                return true;
            }
            escaped = true;
            ++m_at;
            if (!Escape(&text))
                return false;
        }
    }

    /// A non-negative integer of at most nine digits, as written in JSON.
    bool Integer(int *out)
    {
        SkipSpace();
        const char *begin = m_at;
        int value = 0;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
            // Past nine digits the number is refused below; it is not summed.
            if (m_at - begin < 9)
                value = value * 10 + (*m_at - '0');
            ++m_at;
        }
        const int digits = int(m_at - begin);
        if (digits == 0 || digits > 9 || (digits > 1 && *begin == '0'))
            return false;
        if (m_at < m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E'))
            return false;
        *out = value;
        return true;
    }

    /// A plain value passed over: a text, true, false, null, or a number
    /// without exponent of at most fifteen digits.
    bool SkipScalar()
    {
        SkipSpace();
        if (m_at >= m_end)
            return false;
        switch (*m_at) {
        case '"': {
            QString ignored;
            return Text(&ignored);
        }
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            break;
        }
        if (*m_at == '-')
            ++m_at;
        const char *begin = m_at;
        const auto digitsFrom = [this](const char *from) {
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            return int(m_at - from);
        };
        const int whole = digitsFrom(begin);
        if (whole == 0 || (whole > 1 && *begin == '0'))
            return false;
        int fraction = 0;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            fraction = digitsFrom(m_at);
            if (fraction == 0)
                return false;
        }
        if (whole + fraction > 15)
            return false;
        return m_at < m_end && *m_at != 'e' && *m_at != 'E';
    }

    /// A list of texts.
    bool TextList(QStringList *out)
    {
        if (!Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            QString text;
            if (!Text(&text))
                return false;
            out->append(text);
        } while (Take(','));
        return Take(']');
    }

    /// A list of objects whose values are texts, as variant maps.
    bool MapList(QVariantList *out)
    {
        if (!Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            if (!Take('{'))
                return false;
            QVariantMap map;
            if (!Take('}')) {
                do {
                    QString key;
                    QString value;
                    if (!Text(&key) || !Take(':') || !Text(&value) || map.contains(key))
                        return false;
                    map.insert(key, value);
                } while (Take(','));
                if (!Take('}'))
                    return false;
            }
            out->append(map);
        } while (Take(','));
        return Take(']');
    }

private:
    bool Word(const char *word)
    {
        const auto length = std::strlen(word);
        if (size_t(m_end - m_at) < length || std::memcmp(m_at, word, length) != 0)
            return false;
        m_at += length;
        return true;
    }

    /// The escape after a backslash; a \u escape of a surrogate must be one
    /// of a pair.
    bool Escape(QString *text)
    {
        if (m_at >= m_end)
            return false;
        const char c = *m_at++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            text->append(QLatin1Char(c));
            return true;
        case 'b':
            text->append(QChar(0x08));
            return true;
        case 'f':
            text->append(QChar(0x0C));
            return true;
        case 'n':
            text->append(QChar(0x0A));
            return true;
        case 'r':
            text->append(QChar(0x0D));
            return true;
        case 't':
            text->append(QChar(0x09));
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        int unit = 0;
        if (!Unit(&unit))
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            int low = 0;
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return false;
            m_at += 2;
            if (!Unit(&low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            text->append(QChar(ushort(unit)));
            text->append(QChar(ushort(low)));
            return true;
        }
        text->append(QChar(ushort(unit)));
        return true;
    }

    /// Four hex digits.
    bool Unit(int *unit)
    {
        if (m_end - m_at < 4)
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(m_at[i]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        m_at += 4;
        *unit = value;
        return true;
    }

    const char *m_at;
    const char *const m_end;
};

bool KeyIs(const char *key, int length, const char *name)
{
    return std::strlen(name) == size_t(length) && std::memcmp(key, name, size_t(length)) == 0;
}

/// One entry of the list, its fields as DirectoryEntry::Read takes them.
bool ReadEntry(Cursor &cursor, DirectoryEntry *entry)
{
    if (!cursor.Take('{'))
        return false;
    unsigned seen = 0;
    QString department;
    QStringList departmentList;
    QVariantList mobilePhones;
    if (!cursor.Take('}')) {
        do {
            const char *key = nullptr;
            int length = 0;
            if (!cursor.Key(&key, &length))
                return false;
            unsigned field = 0;
            bool ok = false;
            if (KeyIs(key, length, "extension")) {
                field = FieldExtension;
                ok = cursor.Text(&entry->extension);
            } else if (KeyIs(key, length, "name")) {
                field = FieldName;
                ok = cursor.Text(&entry->name);
            } else if (KeyIs(key, length, "protocol")) {
                field = FieldProtocol;
                ok = cursor.Text(&entry->protocol);
            } else if (KeyIs(key, length, "email")) {
                field = FieldEmail;
                ok = cursor.Text(&entry->email);
            } else if (KeyIs(key, length, "videosupport")) {
                field = FieldVideoSupport;
                ok = cursor.Text(&entry->videoSupport);
            } else if (KeyIs(key, length, "avatar")) {
                field = FieldAvatar;
                ok = cursor.Text(&entry->avatar);
            } else if (KeyIs(key, length, "department")) {
                field = FieldDepartment;
                ok = cursor.Text(&department);
            } else if (KeyIs(key, length, "departments")) {
                field = FieldDepartments;
                ok = cursor.TextList(&departmentList);
            } else if (KeyIs(key, length, "mobile_phones")) {
                field = FieldMobilePhones;
                ok = cursor.MapList(&mobilePhones);
            } else if (KeyIs(key, length, "show_in_app")) {
                field = FieldShowInApp;
                ok = cursor.Integer(&entry->showInApp);
            } else if (KeyIs(key, length, "suspend")) {
                field = FieldSuspend;
                ok = cursor.Integer(&entry->suspend);
            } else if (KeyIs(key, length, "dnd")) {
                field = FieldDnd;
                ok = cursor.Integer(&entry->dnd);
            } else {
                ok = cursor.SkipScalar();
            }
            if (!ok || (seen & field) != 0)
                return false;
            seen |= field;
        } while (cursor.Take(','));
        if (!cursor.Take('}'))
            return false;
    }
    entry->protocol = entry->protocol.toUpper();
    if (!entry->Listed())
        return true;
    entry->departments = (seen & FieldDepartment) != 0 ? QStringList{department} : departmentList;
    entry->mobileNumbers = mobilePhones;
    return true;
}

} // namespace

bool DirectoryLine::Read(const QByteArray &bytes)
{
    enum : unsigned { SeenType = 1, SeenAction = 2, SeenActionId = 4, SeenSuccess = 8, SeenList = 16 };
    Cursor cursor(bytes.constData(), bytes.size());
    std::vector<DirectoryEntry> read;
    unsigned seen = 0;
    const auto refuse = [this] {
        entries.clear();
        return false;
    };
    if (!cursor.Take('{') || cursor.Take('}'))
        return refuse();
    do {
        const char *key = nullptr;
        int length = 0;
        if (!cursor.Key(&key, &length))
            return refuse();
        unsigned member = 0;
        bool ok = false;
        if (KeyIs(key, length, "type")) {
            member = SeenType;
            QString type;
            ok = cursor.Text(&type) && type == QLatin1String("response");
        } else if (KeyIs(key, length, "action")) {
            member = SeenAction;
            ok = cursor.Text(&action) && action == QLatin1String("extensions");
        } else if (KeyIs(key, length, "actionid")) {
            member = SeenActionId;
            ok = cursor.Text(&actionId);
        } else if (KeyIs(key, length, "success")) {
            member = SeenSuccess;
            ok = cursor.Integer(&success);
        } else if (KeyIs(key, length, "extensions")) {
            member = SeenList;
            ok = cursor.Take('[');
            if (ok && !cursor.Take(']')) {
                // A rough guess of the count, well within what the line holds.
                read.reserve(size_t(bytes.size() / 256));
                do {
                    read.emplace_back();
                    ok = ReadEntry(cursor, &read.back());
                } while (ok && cursor.Take(','));
                ok = ok && cursor.Take(']');
            }
        }
        if (!ok || (seen & member) != 0)
            return refuse();
        seen |= member;
    } while (cursor.Take(','));
    if (!cursor.Take('}') || !cursor.AtEnd())
        return refuse();
    if ((seen & (SeenType | SeenAction | SeenList)) != (SeenType | SeenAction | SeenList))
        return refuse();
    hasActionId = (seen & SeenActionId) != 0;
    hasSuccess = (seen & SeenSuccess) != 0;
    entries = std::move(read);
    return true;
}

DirectoryLine::~DirectoryLine()
{
    WaitForRecords();
}

void DirectoryLine::StartRecords()
{
    if (m_recordsStarted)
        return;
    m_recordsStarted = true;
    const int count = int(entries.size());
    m_slicesOnWorkers = SlicedWork::Start(
        count, SlicedWork::Slices(count), 0,
        [this](int begin, int end) {
            for (int i = begin; i < end; ++i)
                entries[size_t(i)].Complete(nullptr, true);
        },
        &m_slicesDone);
}

void DirectoryLine::WaitForRecords()
{
    m_slicesDone.acquire(m_slicesOnWorkers);
    m_slicesOnWorkers = 0;
}

QJsonObject DirectoryLine::Header() const
{
    QJsonObject header{{QStringLiteral("type"), QStringLiteral("response")}, {QStringLiteral("action"), action}};
    if (hasActionId)
        header.insert(QStringLiteral("actionid"), actionId);
    if (hasSuccess)
        header.insert(QStringLiteral("success"), success);
    return header;
}
