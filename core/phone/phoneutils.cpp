#include "core/phone/phoneutils.h"

#include "core/settings.h"


QString PhoneUtils::internationalDialingCode;

void PhoneUtils::init()
{
    internationalDialingCode =
        GetSettingsValue(QStringLiteral("international_dialing_code"), QStringLiteral("00")).toString();
}

namespace {

/// The position of the first separator, or the size when there is none.
int FirstSeparator(const QChar *units, int size)
{
    int first = 0;
    while (first < size && !PhoneUtils::isNumberSeparator(units[first]))
        ++first;
    return first;
}

} // namespace

void PhoneUtils::preparePhoneNumber(QString &number)
{
    // One pass; a number without separators is neither copied nor changed.
    const int size = number.size();
    const int first = FirstSeparator(number.constData(), size);
    if (first == size)
        return;
    QChar *data = number.data();
    int kept = first;
    for (int i = first + 1; i < size; ++i) {
        if (!isNumberSeparator(data[i]))
            data[kept++] = data[i];
    }
    number.truncate(kept);
}

bool PhoneUtils::changePrefix(QString &number)
{
    if (number.startsWith(QLatin1Char('+'))) {
        number.replace(0, 1, internationalDialingCode);
        return true;
    }
    if (!internationalDialingCode.isEmpty() && number.startsWith(internationalDialingCode)) {
        number.replace(0, internationalDialingCode.length(), QStringLiteral("+"));
        return true;
    }
    return false;
}
