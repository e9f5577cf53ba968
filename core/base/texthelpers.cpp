/*
 * Turns text into the forms that pages, logs, searches and time displays need, mostly through
 * functions that keep no state. Time formatting goes through a small integer-only substitute for
 * printf, so the format text cannot make it read beyond the values passed. Accent folding is the
 * exception to statelessness: it fills a process-wide table as new characters turn up, and atomics
 * let several threads share that table without a lock.
 */
#include "core/base/texthelpers.h"

// Qt
#include <QCryptographicHash>
#include <QMimeData>
#include <QSysInfo>

// std
#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// The blanks are part of the separator: "user | 7 || user | 9" gives two items, while "a||b" stays
// one.
const QString kItemSeparator = QStringLiteral(" || ");

QStringList splitItems(const QString &text)
{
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
        // Flags may come in any order and may repeat. In "%02d" the 0 is taken as a flag here, and
        // the 2 is left for the width.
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
        // Stops once the width reaches 1000, so it can be at most 9999 and cannot overflow. In
        // "%12345d" the width ends at 1234, the 5 is then no conversion, and the whole sequence is
        // copied as text.
        for (; j < n && format.at(j).isDigit() && width < 1000; ++j)
            width = width * 10 + format.at(j).digitValue();
        const QChar conv = j < n ? format.at(j) : QChar();
        // Only the percent sign is written and i stays put, so the main loop copies the rest as
        // ordinary characters and no value is used up.
        if (conv != QLatin1Char('d') && conv != QLatin1Char('i') && conv != QLatin1Char('u')) {
            out += c;
            continue;
        }
        // Conversions beyond the last value print 0. The 64-bit type lets the smallest int be
        // negated below without overflow.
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
        // For -5 the sign and digit take two places, so width 4 leaves a pad of 2: "%04d" gives
        // "-005", "%4d" gives two blanks and "-5", and "%-4d" puts the blanks last. The left flag
        // wins over zero.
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
        // Leaves i on the conversion letter; the loop's own increment steps past it.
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
    // The plain text is used only when the HTML yields no item at all; the two are never merged.
    if (items.isEmpty())
        items = splitItems(mime->text());
    return items;
}

QString FormatTime(int seconds, bool withSeconds, const QString &format, bool shortBelowHour)
{
    // 3725 splits into 1, 2 and 5. Hours do not wrap at a day: 90000 gives "25:00:00".
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    if (withSeconds) {
        // 125 gives "02:05", while 3600 already takes the long form, "01:00:00". A caller's own
        // format takes precedence over the short form.
        if (format.isEmpty() && shortBelowHour && seconds > -3600 && seconds < 3600)
            return fillIntegerFormat(QStringLiteral("%02d:%02d"), {minutes, secs});
        const QString f = format.isEmpty() ? QStringLiteral("%02d:%02d:%02d") : format;
        return fillIntegerFormat(f, {hours, minutes, secs});
    }
    // Seconds are dropped, not rounded: 3599 gives "00:59". A caller's format receives just two
    // values here, so a third conversion prints 0.
    const QString f = format.isEmpty() ? QStringLiteral("%02d:%02d") : format;
    return fillIntegerFormat(f, {hours, minutes});
}

void AppendPageEscaped(QString &out, QStringView text)
{
    // One pass over the source means the ampersands of the references written here are not escaped
    // again. "<b>" appends "&#60;b&#62;" after whatever out already holds.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&#60;");
            break;
        case '>':
            out += QLatin1String("&#62;");
            break;
        case '"':
            out += QLatin1String("&#34;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            out += c;
            break;
        }
    }
}

QString JSEscapeString(const QString &text)
{
    QString out = text;
    // Backslashes must go first. Done later, this step would double the ones added for quotes and
    // line breaks, and an escaped quote would end the literal again.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

namespace {

/// Latin letters Unicode gives no canonical decomposition (a stroke, a bar,
/// a hook), each with the plain letter it is searched as. Only one-to-one
/// folds: letters such as ß or æ that would need two are kept, so that the
/// folded text keeps its length.
constexpr std::pair<ushort, char> kLatinFolds[] = {
    {0x00D8, 'O'}, {0x00F8, 'o'}, {0x0110, 'D'}, {0x0111, 'd'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0131, 'i'},
    {0x013F, 'L'}, {0x0140, 'l'}, {0x0141, 'L'}, {0x0142, 'l'}, {0x0166, 'T'}, {0x0167, 't'}, {0x0180, 'b'},
    {0x0181, 'B'}, {0x0187, 'C'}, {0x0188, 'c'}, {0x018A, 'D'}, {0x018B, 'D'}, {0x018C, 'd'}, {0x0191, 'F'},
    {0x0192, 'f'}, {0x0193, 'G'}, {0x0197, 'I'}, {0x0198, 'K'}, {0x0199, 'k'}, {0x019A, 'l'}, {0x019D, 'N'},
    {0x019E, 'n'}, {0x019F, 'O'}, {0x01A4, 'P'}, {0x01A5, 'p'}, {0x01AB, 't'}, {0x01AC, 'T'}, {0x01AD, 't'},
    {0x01AE, 'T'}, {0x01B3, 'Y'}, {0x01B4, 'y'}, {0x01B5, 'Z'}, {0x01B6, 'z'}, {0x01E4, 'G'}, {0x01E5, 'g'},
    {0x0220, 'N'}, {0x0221, 'd'}, {0x0224, 'Z'}, {0x0225, 'z'}, {0x0234, 'l'}, {0x0235, 'n'}, {0x0236, 't'},
    {0x023A, 'A'}, {0x023B, 'C'}, {0x023C, 'c'}, {0x023D, 'L'}, {0x023E, 'T'}, {0x023F, 's'}, {0x0240, 'z'},
    {0x0243, 'B'}, {0x0244, 'U'}, {0x0246, 'E'}, {0x0247, 'e'}, {0x0248, 'J'}, {0x0249, 'j'}, {0x024A, 'Q'},
    {0x024B, 'q'}, {0x024C, 'R'}, {0x024D, 'r'}, {0x024E, 'Y'}, {0x024F, 'y'}, {0x0253, 'b'}, {0x0257, 'd'},
    {0x0260, 'g'}, {0x0266, 'h'}, {0x0268, 'i'}, {0x026B, 'l'}, {0x026C, 'l'}, {0x026D, 'l'}, {0x0271, 'm'},
    {0x0272, 'n'}, {0x0273, 'n'}, {0x027D, 'r'}, {0x0282, 's'}, {0x0288, 't'}, {0x0289, 'u'}, {0x0290, 'z'},
    {0x0291, 'z'}, {0x02A0, 'q'}, {0x2C65, 'a'}, {0x2C66, 't'}};

/// The folded form of one UTF-16 unit: its first unit after canonical
/// decomposition, with the Latin letters Unicode does not decompose mapped by hand.
ushort FoldUnit(ushort unit)
{
    // The scan is linear, which is affordable because NormalizeUnicode remembers each result.
    for (const auto &[letter, plain] : kLatinFolds) {
        if (letter == unit)
            return ushort(plain);
    }
    const QChar c(unit);
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    // Keeping just the first unit preserves the length: U+00E9 decomposes into "e" and U+0301, and
    // "e" is returned. A combining mark that stands as its own unit in the text is therefore kept.
    return decomposed.isEmpty() ? unit : decomposed.at(0).unicode();
}

/// Folded units, computed once each on first use (0: not computed yet).
std::atomic<ushort> g_foldedUnits[0x10000];

} // namespace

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

    // The buffer starts uninitialised, so the copy and the loop must together write every
    // position: the ASCII prefix first, then each unit from there on.
    QString out(size, Qt::Uninitialized);
    QChar *target = out.data();
    std::copy(units, units + first, target);
    for (int i = first; i < size; ++i) {
        const ushort unit = units[i].unicode();
        if (unit < 0x80) {
            target[i] = units[i];
            continue;
        }
        // Relaxed order is enough because entries are independent and FoldUnit gives the same
        // result for the same unit; two threads that both find 0 simply store the same value.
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
    // Each entry includes its colon, so "tel:5" matches and "telephone" does not.
    static const char *const schemes[] = {"tavelo:", "callto:", "tel:", "sip:", "vantory:"};
    for (const char *scheme : schemes) {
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
    // Only the first colon counts, so "sip:bob@host:5060" keeps its port.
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
    // Text that needs no change is returned without building a new string. Backslashes are tested
    // too, since they must be doubled even where there is no control character.
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c) || c == QLatin1Char('\\'); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        // Doubling keeps the output unambiguous: a real line feed becomes \n, while a typed
        // backslash followed by n becomes \\n. The named escapes are tested before the general
        // case because isControl holds for them as well. Other controls get fixed-width
        // hexadecimal, two digits up to 0xff and four above.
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
