/*
 * Maps phone numbers to users through hash slots that point by index into a dense list of entries.
 * An entry holds the user entered for its number and the user reached through the other prefix
 * form; adding or removing a number updates both entries, and one left with neither user is
 * erased. Calls that depend on the other forms first check the dialling code and refill the table
 * when it changed. Insertions and erasures can move entries, so references and slot indexes must
 * not be kept across them.
 */
#include "core/qnproxy/mobilenumberindex.h"

// Qt
#include <QHash>
#include <QList>
#include <QPair>

// std
#include <algorithm>
#include <cstring>

namespace {

constexpr int kMinimumCapacity = 64;

} // namespace

uint MobileNumberIndex::Hash(QStringView key)
{
    // Qt's string hash; with a seed it uses the processor's CRC32 instruction where there is one.
    return qHash(key, 0x9e3779b9u) | 0x80000000u;
}

void MobileNumberIndex::Entry::SetKey(QStringView key)
{
    size = int(key.size());
    if (size <= kInline) {
        std::copy(key.begin(), key.end(), units);
        longKey.clear();
    } else {
        longKey = key.toString();
    }
}

// Ends at the key or at the first free slot, which the half-full limit in Insert guarantees. The
// mask works because the slot count is a power of two.
int MobileNumberIndex::Locate(QStringView key, uint hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    const auto size = key.size();
    for (size_t i = hash & mask; m_slots[i].hash != 0; i = (i + 1) & mask) {
        if (m_slots[i].hash != hash)
            continue;
        const QStringView stored = m_entries[size_t(m_slots[i].entry)].Key();
        if (stored.size() == size
            && (size == 0 || std::memcmp(stored.data(), key.data(), size_t(size) * sizeof(QChar)) == 0))
            return int(i);
    }
    return -1;
}

// Only slots move: the stored hashes give the new positions, and the entries keep their indexes.
// The capacity must be a power of two.
void MobileNumberIndex::Rehash(int capacity)
{
    std::vector<Slot> old(static_cast<size_t>(capacity));
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.hash == 0)
            continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].hash != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void MobileNumberIndex::Reserve(int numbers)
{
    // A change of the code refills the table: it comes first, so that the room stays.
    FollowDialingCode();
    // A number and its other form take two entries; the table stays at most half full.
    const size_t entries = size_t(qMax(0, numbers)) * 2;
    m_entries.reserve(entries);
    size_t capacity = qMax<size_t>(kMinimumCapacity, m_slots.size());
    // For 100 numbers this is 200 entries and at least 400 slots, so 64 doubles to 512.
    while (capacity < entries * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        Rehash(int(capacity));
}

MobileNumberIndex::Entry &MobileNumberIndex::Insert(QStringView key)
{
    const uint hash = Hash(key);
    const int found = Locate(key, hash);
    if (found >= 0)
        return m_entries[size_t(m_slots[size_t(found)].entry)];
    // The 33rd entry would make 64 slots more than half full, so they become 128 before a free
    // slot is sought; an empty table starts at 64.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        Rehash(qMax(kMinimumCapacity, int(m_slots.size()) * 2));
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].hash != 0)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, int(m_entries.size())};
    m_entries.emplace_back();
    m_entries.back().SetKey(key);
    return m_entries.back();
}

void MobileNumberIndex::Erase(int slot)
{
    const size_t mask = m_slots.size() - 1;
    const int entry = m_slots[size_t(slot)].entry;
    size_t gap = size_t(slot);
    m_slots[gap] = Slot();
    // Linear probing without tombstones: a later slot of the run moves into
    // the gap when its home position does not lie between the gap and itself.
    for (size_t i = (gap + 1) & mask; m_slots[i].hash != 0; i = (i + 1) & mask) {
        const size_t home = m_slots[i].hash & mask;
        // The range can wrap round the table's end. With gap 62 and i 1 of 64 slots, home 63
        // stays, as its probe starts after the gap; home 60 would be cut off by the gap and moves.
        const bool homeInRange = gap <= i ? (gap < home && home <= i) : (gap < home || home <= i);
        if (homeInRange)
            continue;
        m_slots[gap] = m_slots[i];
        m_slots[i] = Slot();
        gap = i;
    }
    // The last entry takes the freed place; its slot is told.
    const int last = int(m_entries.size()) - 1;
    if (entry != last) {
        // The slot is searched anew, as closing the gap may have moved it, and before the entry
        // moves, as its key is still needed. Free slots hold entry -1 and never match.
        const uint lastHash = Hash(m_entries[size_t(last)].Key());
        size_t i = lastHash & mask;
        while (m_slots[i].entry != last)
            i = (i + 1) & mask;
        m_slots[i].entry = entry;
        m_entries[size_t(entry)] = std::move(m_entries[size_t(last)]);
    }
    m_entries.pop_back();
}

bool MobileNumberIndex::OtherForm(QStringView number, QVarLengthArray<QChar, 64> *other) const
{
    // changePrefix makes "<code>rest" of "+rest", and "+rest" of "<code>rest"
    // when the code is not empty and the number does not start with "+".
    const QStringView code(m_dialingCode);
    other->clear();
    // With the code "00", "0038591" gives "+38591". An empty code starts every number, so "38591"
    // gives "+38591" too.
    if (number.startsWith(code)) {
        other->append(QLatin1Char('+'));
        other->append(number.data() + code.size(), int(number.size() - code.size()));
        return true;
    }
    if (!code.isEmpty() && !code.startsWith(QLatin1Char('+')) && number.startsWith(QLatin1Char('+'))) {
        other->append(code.data(), int(code.size()));
        other->append(number.data() + 1, int(number.size() - 1));
        return true;
    }
    return false;
}

void MobileNumberIndex::SetOther(QStringView number, User *user)
{
    QVarLengthArray<QChar, 64> buffer;
    if (!OtherForm(number, &buffer))
        return;
    const QStringView other(buffer.constData(), buffer.size());
    if (user) {
        Insert(other).other = user;
        return;
    }
    const int index = Locate(other, Hash(other));
    if (index < 0)
        return;
    Entry &entry = m_entries[size_t(m_slots[size_t(index)].entry)];
    entry.other = nullptr;
    if (!entry.own)
        Erase(index);
}

void MobileNumberIndex::FollowChangedDialingCode()
{
    const QString &code = PhoneUtils::internationalDialingCode;
    if (m_dialingCode == code) {
        // Same text in another string: taking it over shares its data, so that the pointer check
        // in FollowDialingCode matches again.
        m_dialingCode = code;
        return;
    }
    // Only numbers entered as such are carried over; Add makes their other forms anew and counts
    // them.
    QList<QPair<QString, User *>> numbers;
    numbers.reserve(m_numbers);
    for (const Entry &entry : m_entries) {
        if (entry.own)
            numbers.append({entry.Key().toString(), entry.own});
    }
    // Emptied without giving the room back.
    std::fill(m_slots.begin(), m_slots.end(), Slot());
    m_entries.clear();
    m_numbers = 0;
    // Set before the loop: each Add checks the code again and would otherwise start another
    // refill.
    m_dialingCode = code;
    for (const auto &number : qAsConst(numbers))
        Add(number.first, number.second);
}

void MobileNumberIndex::Add(const QString &number, User *user)
{
    FollowDialingCode();
    Entry &entry = Insert(number);
    if (!entry.own)
        ++m_numbers;
    // Set before SetOther, whose Insert may reallocate the entries and leave this reference
    // dangling.
    entry.own = user;
    SetOther(number, user);
}

void MobileNumberIndex::Remove(const QString &number, const User *user)
{
    FollowDialingCode();
    const int index = Locate(number, Hash(number));
    if (index < 0)
        return;
    Entry &entry = m_entries[size_t(m_slots[size_t(index)].entry)];
    if (!entry.own || entry.own != user)
        return;
    --m_numbers;
    entry.own = nullptr;
    // The entry stays while it still serves as another number's other form. After Erase the
    // reference and index no longer hold; SetOther looks its key up afresh.
    if (!entry.other)
        Erase(index);
    SetOther(number, nullptr);
}

User *MobileNumberIndex::Find(QStringView number) const
{
    // A look-up refills the table when the code changed, hence the cast.
    const_cast<MobileNumberIndex *>(this)->FollowDialingCode();
    const int index = Locate(number, Hash(number));
    if (index < 0)
        return nullptr;
    const Entry &entry = m_entries[size_t(m_slots[size_t(index)].entry)];
    return entry.own ? entry.own : entry.other;
}

User *MobileNumberIndex::FindWritten(QStringView number) const
{
    constexpr int kShortNumber = 64;
    if (number.size() > kShortNumber) {
        QString prepared = number.toString();
        PhoneUtils::preparePhoneNumber(prepared);
        return Find(prepared);
    }
    // Separators are dropped into a buffer on the stack; a number without
    // them is looked up as it is.
    ushort buffer[kShortNumber];
    auto *units = reinterpret_cast<QChar *>(buffer);
    QStringView prepared = number;
    const QChar *written = number.data();
    const int length = int(number.size());
    for (int i = 0; i < length; ++i) {
        if (!PhoneUtils::isNumberSeparator(written[i]))
            continue;
        // At the first separator the units before it are copied whole, the rest one by one. The
        // result is shorter than the number, so it fits the buffer.
        std::copy(written, written + i, units);
        int size = i;
        for (++i; i < length; ++i) {
            if (!PhoneUtils::isNumberSeparator(written[i]))
                units[size++] = written[i];
        }
        prepared = QStringView(units, size);
        break;
    }
    const_cast<MobileNumberIndex *>(this)->FollowDialingCode();
    const int index = Locate(prepared, Hash(prepared));
    if (index < 0)
        return nullptr;
    const Entry &entry = m_entries[size_t(m_slots[size_t(index)].entry)];
    return entry.own ? entry.own : entry.other;
}

User *MobileNumberIndex::Owner(QStringView number) const
{
    // The dialling code is not checked, as own users do not depend on it.
    const int index = Locate(number, Hash(number));
    return index < 0 ? nullptr : m_entries[size_t(m_slots[size_t(index)].entry)].own;
}

void MobileNumberIndex::Clear()
{
    // Without slots Locate answers -1, and the next Insert starts again at 64.
    m_slots.clear();
    m_entries.clear();
    m_numbers = 0;
}
