#include "core/phone/phoneutils.h"

#include "core/settings.h"

QString PhoneUtils::internationalDialingCode;

void PhoneUtils::init()
{
    internationalDialingCode =
        GetSettingsValue(QStringLiteral("international_dialing_code"), QStringLiteral("00")).toString();
}
