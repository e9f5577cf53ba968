#include "core/contacts/contact.h"

void Contact::AddNumber(const QString &label, const QString &number)
{
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        if (it.value() == number)
            return;
    }
    numbers.insert(label, number);
    if (label.contains(QLatin1String("fax"), Qt::CaseInsensitive))
        faxNumbers.insert(label, number);
}
