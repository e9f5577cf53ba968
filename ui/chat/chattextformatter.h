#pragma once

// Qt
#include <QString>
#include <QStringView>

/// Chat text to the HTML the conversation pages and the history files get,
/// in one pass over the text: every character that HTML or a single-quoted
/// script literal gives a meaning escaped, web and e-mail addresses as http,
/// https or mailto links, emoji codes and emoticons as images. The pass emits
/// markup and text side by side, so nothing is ever matched inside markup it
/// made. Only the first kFormattedLength characters of a message are
/// formatted; the rest is shown as escaped text.
class ChatTextFormatter final
{
public:
    static constexpr int kFormattedLength = 8192;

    /// The message as HTML (BaseChatFrame::FormatTextLinksAndEmoticons):
    /// image paths relative to the style folder for the page, absolute with
    /// a 16 x 16 size for the history; backslashes doubled, "'" as "&#39;",
    /// line ends as "<br>".
    static QString MessageHtml(const QString &text, bool forPage, bool forHistory);
    /// A name or status text for HTML and a single-quoted script literal:
    /// & < > " as character references, backslashes doubled, "'" as "&#39;".
    static QString NameHtml(const QString &name);
    /// A page fragment made ready for a single-quoted script literal: every
    /// line end of script or HTML (LF, CR, U+2028, U+2029) and every other
    /// control character becomes a blank, in place.
    static void FlattenForScript(QString &html);

private:
    static void AppendEscaped(QString &out, QStringView text);
    static void AppendLine(QString &out, QStringView line, bool forPage, bool forHistory);
    static void AppendTextWithImages(QString &out, QStringView line, bool forPage, bool forHistory);
    static void AppendImage(QString &out, const QString &path, bool forPage, bool forHistory);
    static bool IsHostName(QStringView line);
};
