#pragma once

// Qt
#include <QString>

/// Number formatting and dialling rules shared by the phone and the session.
class PhoneUtils final
{
public:
    /// Loads the international dialling code (setting "international_dialing_code", default "00").
    static void init();

    static QString internationalDialingCode;
};
