#pragma once

#include "core/phone/phoneutils.h"

// Qt
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// std
#include <vector>

class User;

/// The session's mobile-number index: prepared mobile number to the
/// directory user who gave it.
///
/// A look-up is one probe for both forms of the international prefix: each
/// number is also entered under the form that PhoneUtils::changePrefix turns
/// into it ("+385..." also under "00385..." with the dialling code "00", and
/// the other way round). A number entered as given wins over such a form, as
/// the first pass of the number search wins over the second. The other forms
/// follow the current dialling code.
///
/// An open-addressing table of its own: look-ups take a view of the number
/// (prepared without allocating) and hash it once.
class MobileNumberIndex final
{
public:
    /// Enters a number for a user, replacing the user an earlier entry gave it.
    void Add(const QString &number, User *user);
    /// Makes room for this many numbers (with their other forms) at once.
    void Reserve(int numbers);
    /// Takes a number out while it still belongs to this user.
    void Remove(const QString &number, const User *user);
    /// The user of a prepared number as given, else of its other prefix form; null when neither.
    User *Find(QStringView number) const;
    /// The same for a number as written: its separators (PhoneUtils::preparePhoneNumber)
    /// are dropped while it is hashed, without a copy on the heap.
    User *FindWritten(QStringView number) const;
    /// The user the number itself was entered for, or null.
    User *Owner(QStringView number) const;
    /// How many numbers are entered.
    int Size() const { return m_numbers; }
    /// The table's slots (the room for entries, twice as many as it takes).
    int Slots() const { return int(m_slots.size()); }
    void Clear();

private:
    struct Entry final {
        /// Numbers up to this length are kept in the entry itself (one cache line).
        static constexpr int kInline = 16;

        void SetKey(QStringView key);
        QStringView Key() const { return size <= kInline ? QStringView(units, size) : QStringView(longKey); }

        /// The number when it is longer than kInline.
        QString longKey;
        int size = 0;
        QChar units[kInline];
        /// The user who gave this number.
        User *own = nullptr;
        /// The user of the number that PhoneUtils::changePrefix makes of this one.
        User *other = nullptr;
    };

    static uint Hash(QStringView key);
    struct Slot final {
        /// The key's hash with the top bit set; 0 marks a free slot.
        uint hash = 0;
        /// Index into m_entries.
        int entry = -1;
    };

    /// The slot holding the key, or -1.
    int Locate(QStringView key, uint hash) const;
    /// The entry of the key, made when missing.
    Entry &Insert(QStringView key);
    /// Removes the entry of a slot: the slot's run closes the gap, and the
    /// last entry moves into the entry's place.
    void Erase(int slot);
    void Rehash(int capacity);
    /// Writes the number that PhoneUtils::changePrefix turns into this one;
    /// false when there is none.
    bool OtherForm(QStringView number, QVarLengthArray<QChar, 64> *other) const;
    void SetOther(QStringView number, User *user);
    /// Enters the other forms again when the dialling code changed since they were made.
    void FollowDialingCode()
    {
        // Most calls see the very string the forms were made with.
        const QString &code = PhoneUtils::internationalDialingCode;
        if (m_dialingCode.constData() != code.constData() || m_dialingCode.size() != code.size())
            FollowChangedDialingCode();
    }
    void FollowChangedDialingCode();

    /// Open addressing with linear probing, at most half full. A probe reads
    /// the compact slots; an entry is read only when its hash matches.
    std::vector<Slot> m_slots;
    /// The entries, dense, in the order they were made.
    std::vector<Entry> m_entries;
    int m_numbers = 0;
    /// The dialling code the other forms were made with.
    QString m_dialingCode;
};
