#include "core/qnproxy/flatjsonline.h"

// std
#include <cstring>

namespace {

/// Most digits of an integer taken: nine always fit an int.
constexpr int kMaxDigits = 9;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool FlatJsonLine::Read(const QByteArray &bytes)
{
    m_count = 0;
    const int size = bytes.size();
    if (size > kMaxBytes)
        return false;
    const char *const text = bytes.constData();
    int i = 0;
    const auto skipBlanks = [&] {
        while (i < size && IsBlank(text[i]))
            ++i;
    };
    // A text of printable ASCII without escapes; i is at its opening quote.
    // Its content's bounds, or false.
    const auto readText = [&](int *begin, int *length) {
        const int start = ++i;
        while (i < size) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"')
                break;
            if (c < 0x20 || c > 0x7e || c == '\\')
                return false;
            ++i;
        }
        if (i >= size)
            return false;
        *begin = start;
        *length = i - start;
        ++i;
        return true;
    };
    // An integer: "0", or an optional minus and one to nine digits, the first not 0.
    const auto readInteger = [&](int *value) {
        const int start = i;
        const bool negative = text[i] == '-';
        if (negative)
            ++i;
        if (i >= size || text[i] < '0' || text[i] > '9' || (text[i] == '0' && negative))
            return false;
        int digits = 0;
        int number = 0;
        if (text[i] == '0') {
            ++i;
        } else {
            while (i < size && text[i] >= '0' && text[i] <= '9') {
                if (++digits > kMaxDigits)
                    return false;
                number = number * 10 + (text[i] - '0');
                ++i;
            }
        }
        // A fraction or an exponent is no integer of this form.
        if (i < size && (text[i] == '.' || text[i] == 'e' || text[i] == 'E'))
            return false;
        *value = negative ? -number : number;
        return i > start;
    };

    skipBlanks();
    if (i >= size || text[i] != '{')
        return false;
    ++i;
    skipBlanks();
    int count = 0;
    if (i < size && text[i] == '}') {
        ++i;
    } else {
        for (;;) {
            if (count == kMaxMembers || i >= size || text[i] != '"')
                return false;
            Member &member = m_members[count];
            if (!readText(&member.keyBegin, &member.keyLength))
                return false;
            skipBlanks();
            if (i >= size || text[i] != ':')
                return false;
            ++i;
            skipBlanks();
            if (i >= size)
                return false;
            if (text[i] == '"') {
                if (!readText(&member.valueBegin, &member.valueLength))
                    return false;
                member.kind = Kind::Text;
                member.integer = 0;
            } else {
                member.valueBegin = i;
                if (!readInteger(&member.integer))
                    return false;
                member.valueLength = i - member.valueBegin;
                member.kind = Kind::Integer;
            }
            // Which of a repeated key's values counts is the general parser's business.
            for (int other = 0; other < count; ++other) {
                const Member &seen = m_members[other];
                if (seen.keyLength == member.keyLength
                    && std::memcmp(text + seen.keyBegin, text + member.keyBegin, size_t(member.keyLength)) == 0)
                    return false;
            }
            ++count;
            skipBlanks();
            if (i >= size)
                return false;
            if (text[i] == '}') {
                ++i;
                break;
            }
            if (text[i] != ',')
                return false;
            ++i;
            skipBlanks();
        }
    }
    skipBlanks();
    if (i != size)
        return false;
    m_bytes = bytes;
    m_count = count;
    return true;
}

const FlatJsonLine::Member *FlatJsonLine::Find(QLatin1String key) const
{
    const char *const text = m_bytes.constData();
    for (int at = 0; at < m_count; ++at) {
        const Member &member = m_members[at];
        if (member.keyLength == key.size()
            && std::memcmp(text + member.keyBegin, key.data(), size_t(member.keyLength)) == 0)
            return &member;
    }
    return nullptr;
}

FlatJsonLine::Kind FlatJsonLine::KindOf(QLatin1String key) const
{
    const Member *member = Find(key);
    return member ? member->kind : Kind::Missing;
}

QLatin1String FlatJsonLine::TextOf(QLatin1String key) const
{
    const Member *member = Find(key);
    if (!member || member->kind != Kind::Text)
        return QLatin1String();
    return QLatin1String(m_bytes.constData() + member->valueBegin, member->valueLength);
}

int FlatJsonLine::IntegerOf(QLatin1String key, int defaultValue) const
{
    const Member *member = Find(key);
    return member && member->kind == Kind::Integer ? member->integer : defaultValue;
}
