#include "core/phone/phoneutils.h"

#include "core/settings.h"

QString PhoneUtils::internationalDialingCode;

void PhoneUtils::init()
{
    internationalDialingCode =
        GetSettingsValue(QStringLiteral("international_dialing_code"), QStringLiteral("00")).toString();
}

void PhoneUtils::preparePhoneNumber(QString &number)
{
    number.remove(QLatin1Char(' '));
    number.remove(QLatin1Char('('));
    number.remove(QLatin1Char(')'));
    number.remove(QLatin1Char('-'));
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
