#pragma once

// Qt
#include <QString>

/// Number formatting and dialling rules shared by the phone and the session.
class PhoneUtils final
{
public:
    /// Loads the international dialling code (setting "international_dialing_code", default "00").
    static void init();

    /// Removes every space, "(", ")" and "-" from the number.
    static void preparePhoneNumber(QString &number);
    /// Whether preparePhoneNumber removes this character: space, "(", ")" or "-".
    static bool isNumberSeparator(QChar c)
    {
        constexpr quint64 kSeparators = (1ull << ' ') | (1ull << '(') | (1ull << ')') | (1ull << '-');
        const ushort unit = c.unicode();
        return unit <= '-' && ((kSeparators >> unit) & 1u);
    }
    /// Swaps a leading "+" for the international dialling code or the code for
    /// "+"; true when the number was rewritten.
    static bool changePrefix(QString &number);

    static QString internationalDialingCode;
};
