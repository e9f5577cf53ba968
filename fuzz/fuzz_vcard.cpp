// The vCard reader of the address book: any bytes, as a text and as a file
// of the address-book folder, under limits taken from the first byte. What
// it keeps stays within the limits, and a file reads as its text does.
//
// Input: one byte for the limits, then the file's bytes.

#include "core/contacts/vcardaddressbook.h"
#include "core/base/settings.h"
#include "fuzz/fuzzsession.h"

// Qt
#include <QFile>

// std
#include <cstdint>
#include <cstdlib>

namespace {

/// The folder the file goes into, set as the address book's (made once).
const QString &Folder()
{
    static const QString folder = [] {
        const QString path = fuzzsession::ApplicationFolder();
        SetSettingsValue(QStringLiteral("address_book_folder"), path);
        return path;
    }();
    return folder;
}

bool Same(const QList<VCardAddressBook::Person> &a, const QList<VCardAddressBook::Person> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].firstName != b[i].firstName || a[i].lastName != b[i].lastName || a[i].numbers != b[i].numbers
            || a[i].emails != b[i].emails)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &folder = Folder();
    if (size == 0)
        return 0;
    // Small limits, so that inputs of a few kilobytes reach every one of them.
    VCardAddressBook::Limits limits;
    limits.peoplePerFile = 1 + (data[0] & 7);
    limits.entriesPerFile = 1 + ((data[0] >> 3) & 7);
    limits.propertyBytes = 16 << (data[0] >> 6);
    limits.fileBytes = 1024 << ((data[0] >> 6) & 1);
    VCardAddressBook::SetLimits(limits);
    const QByteArray text(reinterpret_cast<const char *>(data + 1), int(size - 1));

    const QList<VCardAddressBook::Person> people = VCardAddressBook::ParseVCards(text.left(int(limits.fileBytes)));
    if (people.size() > limits.peoplePerFile)
        std::abort();
    int entries = 0;
    for (const VCardAddressBook::Person &person : people) {
        entries += person.numbers.size() + person.emails.size();
        // A value comes from one property, which is no longer than the limit
        // (each of its bytes gives one character at most).
        for (const QString &value : {person.firstName, person.lastName})
            if (value.size() > limits.propertyBytes)
                std::abort();
        for (const auto &number : person.numbers)
            if (number.second.size() > limits.propertyBytes)
                std::abort();
        for (const QString &address : person.emails)
            if (address.isEmpty() || address.size() > limits.propertyBytes)
                std::abort();
    }
    if (entries > limits.entriesPerFile)
        std::abort();

    // The same bytes as a file of the folder; one past the size limit is skipped whole.
    {
        QFile file(folder + QStringLiteral("/card.vcf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            std::abort();
    }
    const QList<VCardAddressBook::Person> read = VCardAddressBook::People();
    if (text.size() > limits.fileBytes ? !read.isEmpty() : !Same(read, people))
        std::abort();
    return 0;
}
