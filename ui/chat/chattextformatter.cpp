/*
 * Turns chat text into HTML by appending to one output string from left to right. MessageHtml
 * splits a message at blanks and line ends and passes each piece to AppendLine, which writes a web
 * link, a mail link or, through AppendTextWithImages, plain text with images. Names take a shorter
 * way and are only escaped. The lookups share one static set of tables, copied from ChatWindow and
 * BaseChatFrame and rebuilt in place without a lock when a source has changed, so calls belong on
 * one thread.
 */
#include "ui/chat/chattextformatter.h"

#include "core/base/texthelpers.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/chatwindow.h"

// Qt
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

// std
#include <algorithm>

namespace {

/// Longer lines are no e-mail address (RFC 5321 allows 254 characters).
constexpr int kLongestAddress = 254;

/// The emoji and emoticon tables and the domain list in the forms the pass
/// looks them up in, made again whenever one of the sources changed.
struct Tables {
    QHash<QString, QString> emojiSource;
    QHash<QString, QString> emoticonSource;
    QStringList tldSource;
    QSet<QString> tlds; // upper case
    /// Emoticons by their first character, the longest first. Emoticons
    /// holding a character that is escaped before the search (& < > ") never
    /// match, as the search runs over the escaped text.
    QHash<QChar, QVector<QPair<QString, QString>>> emoticons;
    int longestCode = 0;
    bool built = false;
};

// Tables holds copies of its sources, which share their data with the originals. Writing to an
// original detaches it from the copy, so isSharedWith turning false reveals a change without
// comparing contents. The returned reference always names the same object, whose content is
// replaced at the next rebuild.
const Tables &CurrentTables()
{
    static Tables tables;
    if (tables.built && tables.emojiSource.isSharedWith(ChatWindow::m_emoji)
        && tables.emoticonSource.isSharedWith(ChatWindow::m_emoticons)
        && tables.tldSource.isSharedWith(BaseChatFrame::m_tlds))
        return tables;
    // Starting from an empty object drops the old domains and emoticon lists, which would
    // otherwise mix with the new ones.
    tables = Tables();
    tables.built = true;
    tables.emojiSource = ChatWindow::m_emoji;
    tables.emoticonSource = ChatWindow::m_emoticons;
    tables.tldSource = BaseChatFrame::m_tlds;
    for (const QString &tld : qAsConst(tables.tldSource))
        tables.tlds.insert(tld.toUpper());
    for (auto it = tables.emojiSource.cbegin(); it != tables.emojiSource.cend(); ++it)
        tables.longestCode = std::max(tables.longestCode, int(it.key().size()));
    for (auto it = tables.emoticonSource.cbegin(); it != tables.emoticonSource.cend(); ++it) {
        const QString &emoticon = it.key();
        if (emoticon.isEmpty() || emoticon.contains(QLatin1Char('&')) || emoticon.contains(QLatin1Char('<'))
            || emoticon.contains(QLatin1Char('>')) || emoticon.contains(QLatin1Char('"')))
            continue;
        tables.emoticons[emoticon.at(0)].append({emoticon, it.value()});
    }
    for (auto &list : tables.emoticons) {
        // Longer ones come first, so that ":))" is tried before ":)" and is not cut short by it.
        // Equal lengths are ordered by text, which keeps the result independent of the hash's
        // order.
        std::sort(list.begin(), list.end(), [](const QPair<QString, QString> &a, const QPair<QString, QString> &b) {
            return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a.first < b.first;
        });
    }
    return tables;
}

bool StartsWithWebScheme(QStringView line)
{
    return line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

/// A character of an emoji code between its colons.
bool IsCodeCharacter(QChar c)
{
    return IsAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
           || c == QLatin1Char('-');
}

/// True when the letters ending at end (exclusive) follow a "." and form a
/// listed domain.
bool ListedDomainBefore(QStringView line, int end, const QSet<QString> &tlds)
{
    // For "example.com" with end 11 the walk stops at 8, finds the "." at 7 and looks up "COM". A
    // digit or hyphen also stops the walk, so "example.c0m" fails: only "m" is collected, and "0"
    // stands before it.
    int start = end;
    while (start > 0 && IsAsciiLetter(line.at(start - 1)))
        --start;
    return start < end && start > 0 && line.at(start - 1) == QLatin1Char('.')
           && tlds.contains(line.mid(start, end - start).toString().toUpper());
}

bool IsMailAddress(QStringView line)
{
    static const QRegularExpression address(QStringLiteral("^\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (line.size() > kLongestAddress)
        return false;
    // The pattern has room for exactly one "@", so counting first spares the conversion to a
    // string and the match for most pieces.
    const int at = int(line.indexOf(QLatin1Char('@')));
    return at >= 0 && line.indexOf(QLatin1Char('@'), at + 1) < 0 && address.match(line.toString()).hasMatch();
}

} // namespace

void ChatTextFormatter::AppendEscaped(QString &out, QStringView text)
{
    AppendPageEscaped(out, text);
}

void ChatTextFormatter::AppendImage(QString &out, const QString &path, bool forPage, bool forHistory)
{
    out += QLatin1String("<img class=\"emoji\" src=\"");
    // The path lands inside a double-quoted attribute and is therefore escaped like any other
    // text.
    AppendEscaped(out, forPage ? path : BaseChatFrame::GetPathToResourceFile(path));
    out += forHistory ? QLatin1String("\"  width=16 height=16 >") : QLatin1String("\" >");
}

// The listed domain may stand at the very end or directly before a slash. "example.com/a" fails
// the first test and passes at its slash. "example.com:8080" passes neither and stays text, and
// with an empty domain list nothing counts as a host name.
bool ChatTextFormatter::IsHostName(QStringView line)
{
    const QSet<QString> &tlds = CurrentTables().tlds;
    if (tlds.isEmpty())
        return false;
    if (ListedDomainBefore(line, int(line.size()), tlds))
        return true;
    for (int slash = int(line.indexOf(QLatin1Char('/'))); slash >= 0;
         slash = int(line.indexOf(QLatin1Char('/'), slash + 1))) {
        if (ListedDomainBefore(line, slash, tlds))
            return true;
    }
    return false;
}

void ChatTextFormatter::AppendTextWithImages(QString &out, QStringView line, bool forPage, bool forHistory)
{
    const Tables &tables = CurrentTables();
    const int size = int(line.size());
    int i = 0;
    while (i < size) {
        const QChar c = line.at(i);
        // An emoji code: ":name:" found in the table.
        if (c == QLatin1Char(':') && tables.longestCode > 0) {
            // The scan goes no further than the longest known code, so a long word after a colon
            // costs little. The test below also needs at least one character between the colons,
            // which rules out "::".
            int end = i + 1;
            while (end < size && end - i < tables.longestCode && IsCodeCharacter(line.at(end)))
                ++end;
            if (end < size && end > i + 1 && line.at(end) == QLatin1Char(':')) {
                // The key is looked up with both colons. An unknown code falls through to the
                // emoticon search, which may still match at the same colon.
                const QString image = tables.emojiSource.value(line.mid(i, end - i + 1).toString());
                if (!image.isEmpty()) {
                    AppendImage(out, image.toLower(), forPage, forHistory);
                    i = end + 1;
                    continue;
                }
            }
        }
        // An emoticon starting here, the longest that fits.
        bool matched = false;
        const auto candidates = tables.emoticons.constFind(c);
        if (candidates != tables.emoticons.cend()) {
            for (const QPair<QString, QString> &emoticon : *candidates) {
                if (line.mid(i).startsWith(emoticon.first)) {
                    AppendImage(out, emoticon.second, forPage, forHistory);
                    i += int(emoticon.first.size());
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        // Nothing begins here, so one character is copied and the search moves on by one. An
        // emoticon is thus also found directly after a word, as in "hi:)".
        AppendEscaped(out, line.mid(i, 1));
        ++i;
    }
}

void ChatTextFormatter::AppendLine(QString &out, QStringView line, bool forPage, bool forHistory)
{
    if (line.isEmpty())
        return;
    bool link = false;
    bool mail = false;
    if (StartsWithWebScheme(line)) {
        link = true;
    } else if (!line.contains(QLatin1String("http://"), Qt::CaseInsensitive)
               && !line.contains(QLatin1String("https://"), Qt::CaseInsensitive)) {
        if (IsMailAddress(line))
            mail = true;
        else if (!line.contains(QLatin1String("://")))
            link = IsHostName(line); // a host name without a scheme; any other scheme stays text
    }
    if (link) {
        out += QLatin1String("<a href=\"");
        if (!StartsWithWebScheme(line))
            out += QLatin1String("http://");
        QString address = line.toString();
        // Quotes are dropped from the link's target only; the visible text keeps them in escaped
        // form.
        address.remove(QLatin1Char('"'));
        AppendEscaped(out, address);
        out += QLatin1String("\">");
        AppendEscaped(out, line);
        out += QLatin1String("</a>");
    } else if (mail) {
        out += QLatin1String("<a href=\"mailto:");
        AppendEscaped(out, line);
        out += QLatin1String("\">");
        AppendEscaped(out, line);
        out += QLatin1String("</a>");
    } else {
        AppendTextWithImages(out, line, forPage, forHistory);
    }
}

QString ChatTextFormatter::MessageHtml(const QString &text, bool forPage, bool forHistory)
{
    // The formatted part ends at a blank when one is near the bound, and
    // never inside a character or a line end.
    int cut = int(text.size());
    if (cut > kFormattedLength) {
        // A blank at 8000 gives a cut at 8000. If the last blank lies before 4096, or there is
        // none, the cut is at 8192, or at 8193 when that would split a surrogate pair or a CR LF.
        cut = int(text.lastIndexOf(QLatin1Char(' '), kFormattedLength));
        if (cut < kFormattedLength / 2) {
            cut = kFormattedLength;
            if (text.at(cut - 1).isHighSurrogate() || (text.at(cut - 1) == QLatin1Char('\r') && text.at(cut) == QLatin1Char('\n')))
                ++cut;
        }
    }
    QString out;
    out.reserve(int(text.size() + text.size() / 4 + 16));
    const QStringView all(text);
    int start = 0;
    // Runs one step past the last character, so that a final piece with no blank or line end after
    // it is written too.
    for (int i = 0; i <= int(text.size()); ++i) {
        const bool end = i == int(text.size());
        const QChar c = end ? QChar() : all.at(i);
        const bool blank = c == QLatin1Char(' ');
        const bool lineEnd = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // Past the bound the text is only escaped, line by line.
        if (!end && !blank && !lineEnd)
            continue;
        const QStringView piece = all.mid(start, i - start);
        // A piece can lie across the cut. With the cut at 8192 and a piece from 8190 to 8200, two
        // characters are formatted here and the other eight are only escaped below.
        if (start < cut)
            AppendLine(out, piece.left(cut - start), forPage, forHistory);
        if (i > cut)
            AppendEscaped(out, piece.mid(std::max(0, cut - start)));
        if (end)
            break;
        if (blank) {
            out += QLatin1Char(' ');
        } else {
            out += QLatin1String("<br>");
            // A CR LF pair counts as one line end; without the extra step it would give two
            // breaks.
            if (c == QLatin1Char('\r') && i + 1 < int(text.size()) && all.at(i + 1) == QLatin1Char('\n'))
                ++i;
        }
        start = i + 1;
    }
    return out;
}

QString ChatTextFormatter::NameHtml(const QString &name)
{
    QString out;
    out.reserve(int(name.size() + 8));
    AppendEscaped(out, name);
    return out;
}

void ChatTextFormatter::FlattenForScript(QString &html)
{
    // Each character is replaced by exactly one blank, so the length stays the same.
    for (QChar &c : html) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
}
