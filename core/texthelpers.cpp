/*
 * Turns text into the forms its callers need: dragged items as a list, seconds as clock text,
 * strings with accents folded or special characters escaped, addresses without their scheme. The
 * functions are independent and need no order of calls. The only state that changes between calls
 * is the table of folded units, which fills as new characters are met. Clock text goes through a
 * small formatter of its own, so a format passed in by a caller never reaches the C library's
 * printf.
 */
#include "core/texthelpers.h"

// Qt
#include <QCryptographicHash>
#include <QMimeData>
#include <QSysInfo>

// std
#include <algorithm>
#include <atomic>

namespace {

const QString kItemSeparator = QStringLiteral(" || ");

QStringList splitItems(const QString &text)
{
    // Empty pieces are dropped, so an empty text gives an empty list, which is what
    // GetDraggedUsers tests before it falls back. The spaces belong to the separator: "100 || 101"
    // gives two items, "100||101" stays one.
    return text.split(kItemSeparator, Qt::SkipEmptyParts, Qt::CaseSensitive);
}

// Fills a printf-style format with integer arguments. Only the integer
// conversions (%d, %i, %u with flags and width) and "%%" are understood; any
// other conversion is copied as it stands, so a format can never read an
// argument of another type.
QString fillIntegerFormat(const QString &format, const QList<int> &values)
{
    QString out;
    int next = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        bool zero = false, left = false, plus = false, space = false;
        for (; j < n; ++j) {
            const QChar f = format.at(j);
            if (f == QLatin1Char('0'))
                zero = true;
            else if (f == QLatin1Char('-'))
                left = true;
            else if (f == QLatin1Char('+'))
                plus = true;
            else if (f == QLatin1Char(' '))
                space = true;
            else
                break;
        }
        int width = 0;
        // The bound is tested before each digit, so the width ends at 9999 at most and cannot
        // overflow; a fifth significant digit is then taken as the conversion and refused.
        for (; j < n && format.at(j).isDigit() && width < 1000; ++j)
            width = width * 10 + format.at(j).digitValue();
        const QChar conv = j < n ? format.at(j) : QChar();
        if (conv != QLatin1Char('d') && conv != QLatin1Char('i') && conv != QLatin1Char('u')) {
            // Only the percent sign is copied and i stays on it, so the loop goes on to copy the
            // flags, width and letter as ordinary text.
            out += c;
            continue;
        }
        // Values are used up in order, one per conversion; a format with more conversions than
        // values gets 0 for the rest.
        const qint64 value = next < values.size() ? values.at(next) : 0;
        ++next;
        QString digits = QString::number(value < 0 ? -value : value);
        QString sign;
        if (value < 0)
            sign = QStringLiteral("-");
        else if (plus)
            sign = QStringLiteral("+");
        else if (space)
            sign = QStringLiteral(" ");
        // The sign counts towards the width. With "%03d", -5 has one digit and one sign, so pad is
        // 1 and the result is "-05": zeros go between sign and digits, spaces before the sign.
        // Left alignment wins over zero filling.
        const int pad = width - sign.size() - digits.size();
        if (pad > 0) {
            if (left)
                digits = sign + digits + QString(pad, QLatin1Char(' '));
            else if (zero)
                digits = sign + QString(pad, QLatin1Char('0')) + digits;
            else
                digits = QString(pad, QLatin1Char(' ')) + sign + digits;
        } else {
            digits = sign + digits;
        }
        out += digits;
        // Moves to the conversion letter; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

} // namespace

QStringList GetDraggedUsers(const QMimeData *mime)
{
    if (!mime)
        return QStringList();
    // The HTML is read as UTF-8 up to its first zero byte.
    const QByteArray html = mime->data(QStringLiteral("text/html"));
    QStringList items = splitItems(QString::fromUtf8(html.constData()));
    if (items.isEmpty())
        items = splitItems(mime->text());
    return items;
}

// Splits the seconds into hours, minutes and seconds and fills them into the format in that order:
// 3725 gives "01:02:05", or "01:02" without seconds. The short form applies only when no format is
// given and seconds are wanted: 125 then gives "02:05".
QString FormatTime(int seconds, bool withSeconds, const QString &format, bool shortBelowHour)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    if (withSeconds) {
        if (format.isEmpty() && shortBelowHour && seconds > -3600 && seconds < 3600)
            return fillIntegerFormat(QStringLiteral("%02d:%02d"), {minutes, secs});
        const QString f = format.isEmpty() ? QStringLiteral("%02d:%02d:%02d") : format;
        return fillIntegerFormat(f, {hours, minutes, secs});
    }
    const QString f = format.isEmpty() ? QStringLiteral("%02d:%02d") : format;
    return fillIntegerFormat(f, {hours, minutes});
}

QString JSEscapeString(const QString &text)
{
    QString out = text;
    // Backslashes must go first: done later, this would double the ones the following replacements
    // add, and an escaped quote would end the string again.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

namespace {

/// The folded form of one UTF-16 unit: its first unit after canonical
/// decomposition, with a few letters Unicode does not decompose mapped by hand.
ushort FoldUnit(ushort unit)
{
    switch (unit) {
    case 0x00F8: return 'o'; // ø
    case 0x00D8: return 'O'; // Ø
    case 0x0111: return 'd'; // đ
    case 0x0110: return 'D'; // Đ
    case 0x0131: return 'i'; // ı
    default: break;
    }
    const QChar c(unit);
    // Canonical decomposition puts the base letter first and its marks after it: é becomes e and
    // U+0301, and only the e is kept.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    return decomposed.isEmpty() ? unit : decomposed.at(0).unicode();
}

/// Folded units, computed once each on first use (0: not computed yet).
std::atomic<ushort> g_foldedUnits[0x10000];

} // namespace

// Folds unit by unit, so the result has the same length as the text and a position in one is valid
// in the other.
QString NormalizeUnicode(const QString &text)
{
    // ASCII letters have no decomposition: a text of ASCII alone is its own
    // folded form, and only units beyond ASCII are looked up.
    const QChar *units = text.constData();
    const int size = text.size();
    int first = 0;
    while (first < size && units[first].unicode() < 0x80)
        ++first;
    if (first == size)
        return text;

    QString out(size, Qt::Uninitialized);
    QChar *target = out.data();
    std::copy(units, units + first, target);
    for (int i = first; i < size; ++i) {
        const ushort unit = units[i].unicode();
        if (unit < 0x80) {
            target[i] = units[i];
            continue;
        }
        // Relaxed order is enough: each entry stands alone, and threads that meet the same unit at
        // once compute and store the same value.
        ushort folded = g_foldedUnits[unit].load(std::memory_order_relaxed);
        if (folded == 0) {
            folded = FoldUnit(unit);
            g_foldedUnits[unit].store(folded, std::memory_order_relaxed);
        }
        target[i] = QChar(folded);
    }
    return out;
}

QByteArray SHA1Hash(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
}

int GetOSVersion()
{
#ifdef Q_OS_MACOS
    return QSysInfo::MacintoshVersion;
#else
    return 0;
#endif
}

QString GetOSVersionName()
{
    return QSysInfo::prettyProductName();
}

bool HasSupportedURLProtocol(const QString &text)
{
    static const char *const schemes[] = {"tavelo:", "callto:", "tel:", "sip:", "vantory:"};
    for (const char *scheme : schemes) {
        // The colon is part of the prefix, so "TEL:100" matches but "telephone" does not.
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString StripURLProtocol(const QString &text)
{
    const int slashes = text.indexOf(QLatin1String("://"));
    if (slashes >= 0)
        return text.mid(slashes + 3);
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        return text.mid(colon + 1);
    return text;
}

QString EscapeControlCharacters(const QString &text)
{
    const auto isControl = [](QChar c) {
        const ushort u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c) || c == QLatin1Char('\\'); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Doubling the backslash keeps the result unambiguous: a typed \n comes out as \\n, a real
        // line feed as \n.
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (!isControl(c))
            escaped += c;
        else if (c.unicode() <= 0xff)
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}
