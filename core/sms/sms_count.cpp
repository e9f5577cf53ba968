// The length counting of an SMS text (GSM 03.38, 3GPP TS 23.038): the
// default alphabet as 7-bit characters, its extension table at two positions
// per character, anything else as UCS-2.

#include "core/sms/sms.h"

// Qt
#include <QRegularExpression>

namespace {

/// The 127 characters of the GSM 03.38 default alphabet (position 0x09 is "Ç").
QString Gsm7BitChars()
{
    static const ushort ranges[][2] = {
        {0x000A, 0x000A}, {0x000D, 0x000D}, {0x0020, 0x005A}, {0x005F, 0x005F}, {0x0061, 0x007A}, {0x00A1, 0x00A1},
        {0x00A3, 0x00A5}, {0x00A7, 0x00A7}, {0x00BF, 0x00BF}, {0x00C4, 0x00C7}, {0x00C9, 0x00C9}, {0x00D1, 0x00D1},
        {0x00D6, 0x00D6}, {0x00D8, 0x00D8}, {0x00DC, 0x00DC}, {0x00DF, 0x00E0}, {0x00E4, 0x00E6}, {0x00E8, 0x00E9},
        {0x00EC, 0x00EC}, {0x00F1, 0x00F2}, {0x00F6, 0x00F6}, {0x00F8, 0x00F9}, {0x00FC, 0x00FC}, {0x0393, 0x0394},
        {0x0398, 0x0398}, {0x039B, 0x039B}, {0x039E, 0x039E}, {0x03A0, 0x03A0}, {0x03A3, 0x03A3}, {0x03A6, 0x03A6},
        {0x03A8, 0x03A9},
    };
    QString chars;
    for (const auto &range : ranges) {
        for (ushort code = range[0]; code <= range[1]; ++code)
            chars.append(QChar(code));
    }
    return chars;
}

/// The nine printable characters of the extension table (the form feed is not one).
const QString &Gsm7BitExChar()
{
    static const QString chars = QStringLiteral("^{}\\[~]|\u20AC");
    return chars;
}

/// A whole-text pattern of the characters (every one escaped inside the class).
QRegularExpression WholeTextOf(const QString &chars)
{
    QString pattern = QStringLiteral("\\A[");
    for (const QChar c : chars) {
        if (c == QLatin1Char('\n'))
            pattern += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            pattern += QStringLiteral("\\r");
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    pattern += QStringLiteral("]*\\z");
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

const QRegularExpression &Gsm7BitRegExp()
{
    static const QRegularExpression expression = WholeTextOf(Gsm7BitChars());
    return expression;
}

const QRegularExpression &Gsm7BitExRegExp()
{
    static const QRegularExpression expression = WholeTextOf(Gsm7BitChars() + Gsm7BitExChar());
    return expression;
}

/// One part's limit and the size of each part of several, per encoding.
constexpr int kLengthPerMessage[3][2] = {{160, 153}, {160, 153}, {70, 67}};

// Built at program start, so that the first keystroke pays nothing.
const bool kPatternsReady = (Gsm7BitRegExp(), Gsm7BitExRegExp(), true);

} // namespace

void SMS::getCount(const QString &text, int &parts, int &remaining)
{
    Q_UNUSED(kPatternsReady)
    const int length = text.size();
    int encoding = 2;
    int count = length;
    if (text.isEmpty() || Gsm7BitRegExp().match(text).hasMatch()) {
        encoding = 0;
    } else if (Gsm7BitExRegExp().match(text).hasMatch()) {
        encoding = 1;
        for (const QChar c : text) {
            if (Gsm7BitExChar().contains(c))
                ++count;
        }
    }
    const int size = count > kLengthPerMessage[encoding][0] ? kLengthPerMessage[encoding][1]
                                                            : kLengthPerMessage[encoding][0];
    parts = count / size;
    const int rest = count % size;
    if (rest != 0) {
        ++parts;
        remaining = size - rest;
    } else {
        remaining = count != 0 ? 0 : size;
    }
}
