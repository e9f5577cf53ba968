#pragma once

// Qt
#include <QByteArray>
#include <QLatin1String>

/// A short line of the proxy connection read straight from its bytes, for
/// the common form of an event: one JSON object whose values are all plain
/// texts or small integers, e.g.
///   {"type":"event","event":"extension_hint","extension":"101","hint":1}
///
/// Only a narrow form is taken, one that QJsonDocument::fromJson reads to
/// the same object: printable ASCII texts without escapes, integers of at
/// most nine digits, JSON blanks between the tokens, every key once, at most
/// kMaxMembers members in at most kMaxBytes bytes. Anything else (an escape,
/// a byte that is not printable ASCII, a fraction, true/false/null, a nested
/// value, a repeated key, garbage, a line cut short) is declined, and the
/// line is left to the general parser.
class FlatJsonLine final
{
public:
    static constexpr int kMaxBytes = 1024;
    static constexpr int kMaxMembers = 16;

    /// What a member's value is.
    enum class Kind { Missing, Text, Integer };

    /// Reads the line; false (and nothing read) when it is not of the form
    /// above. The reader keeps a reference to the bytes (they are shared, not copied).
    bool Read(const QByteArray &bytes);

    /// The kind of the value of `key` (Missing when there is no such member).
    Kind KindOf(QLatin1String key) const;
    /// The text of `key`; empty when it is missing or no text. It points into the line's bytes.
    QLatin1String TextOf(QLatin1String key) const;
    /// The integer of `key`; `defaultValue` when it is missing or no integer.
    int IntegerOf(QLatin1String key, int defaultValue = 0) const;
    /// The line that was read.
    const QByteArray &Bytes() const { return m_bytes; }

private:
    /// Positions in the line; only the first m_count are set.
    struct Member final {
        int keyBegin;
        int keyLength;
        int valueBegin;
        int valueLength;
        Kind kind;
        int integer;
    };

    const Member *Find(QLatin1String key) const;

    QByteArray m_bytes;
    Member m_members[kMaxMembers];
    int m_count = 0;
};
