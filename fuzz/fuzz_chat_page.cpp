// A colleague's name and message text to the conversation page: the message
// block as a chat tab builds it (the style's fragment, the name through
// BaseChatFrame::FormatName, the text through FormatTextLinksAndEmoticons,
// the whole through FormatHTML) and the page-script call that carries it,
// with the chat window's emoji and emoticon tables and the domain list; the
// history form of the text as well.
//
// Input: the name as UTF-8, a zero byte, then the text as UTF-8.
//
// The call is one single-quoted literal with no raw control character and
// no line end of script in it; the formatted text is text (every & < > "
// escaped) with only the markup the formatting makes: http, https and
// mailto links that hold no further markup, emoji images and line breaks.

#include "ui/chat/basechatframe.h"
#include "ui/chat/chatwindow.h"

// Qt
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(text.left(400)));
    std::abort();
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the process ends
    ChatWindow::SetupEmoticons();
    QFile tlds(QStringLiteral(":/tlds.txt"));
    if (!tlds.open(QIODevice::ReadOnly) || ChatWindow::m_emoji.isEmpty() || ChatWindow::m_emoticons.isEmpty())
        Fail("tables", QStringLiteral("the emoji tables or the domain list are missing"));
    BaseChatFrame::m_tlds = QString::fromLatin1(tlds.readAll())
                                .split(QRegularExpression(QStringLiteral("(\\r\\n)|(\\n\\r)|\\r|\\n")),
                                       Qt::SkipEmptyParts);
}

bool IsControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029;
}

/// A character reference or one of the entities the formatting writes:
/// its length, 0 when there is none at "at".
int EntityLength(const QString &html, int at)
{
    if (html.midRef(at, 5) == QLatin1String("&amp;"))
        return 5;
    if (html.midRef(at, 2) != QLatin1String("&#"))
        return 0;
    int digits = 0;
    while (digits < 3 && at + 2 + digits < html.size() && html.at(at + 2 + digits).isDigit())
        ++digits;
    return digits >= 2 && at + 2 + digits < html.size() && html.at(at + 2 + digits) == QLatin1Char(';') ? digits + 3
                                                                                                         : 0;
}

/// A quoted attribute value at "at" (the opening quote): its length with
/// both quotes; 0 when it holds markup or does not end.
int QuotedLength(const QString &html, int at)
{
    if (at >= html.size() || html.at(at) != QLatin1Char('"'))
        return 0;
    for (int i = at + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('"'))
            return i - at + 1;
        if (c == QLatin1Char('<') || c == QLatin1Char('>'))
            return 0;
        if (c == QLatin1Char('&') && !EntityLength(html, i))
            return 0;
    }
    return 0;
}

/// The formatted text as the page reads it: text and the formatting's markup only.
void CheckMessageHtml(const QString &html)
{
    bool inLink = false;
    for (int i = 0; i < html.size();) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('>') || c == QLatin1Char('"'))
            Fail("unescaped character in the text", html.mid(i, 80));
        if (c == QLatin1Char('&')) {
            const int length = EntityLength(html, i);
            if (!length)
                Fail("bare ampersand", html.mid(i, 80));
            i += length;
            continue;
        }
        if (c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const QStringRef rest = html.midRef(i);
        if (rest.startsWith(QLatin1String("<br>"))) {
            i += 4;
        } else if (rest.startsWith(QLatin1String("</a>"))) {
            if (!inLink)
                Fail("link end without a link", html.mid(i, 80));
            inLink = false;
            i += 4;
        } else if (rest.startsWith(QLatin1String("<a href="))) {
            const int start = i + 8;
            const int length = QuotedLength(html, start);
            if (inLink || !length || html.midRef(start + length, 1) != QLatin1String(">"))
                Fail("broken link", html.mid(i, 80));
            const QString address = html.mid(start + 1, length - 2);
            if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                && !address.startsWith(QLatin1String("mailto:")))
                Fail("link to another scheme", address);
            inLink = true;
            i = start + length + 1;
        } else if (rest.startsWith(QLatin1String("<img class=\"emoji\" src="))) {
            const int start = i + 23;
            const int length = QuotedLength(html, start);
            if (inLink || !length)
                Fail("broken image", html.mid(i, 80));
            const QStringRef attributes = html.midRef(start + length);
            int end = 0;
            if (attributes.startsWith(QLatin1String(" >")))
                end = 2;
            else if (attributes.startsWith(QLatin1String("  width=16 height=16 >")))
                end = 22;
            else
                Fail("broken image end", html.mid(i, 120));
            i = start + length + end;
        } else {
            Fail("markup the formatting does not make", html.mid(i, 80));
        }
    }
    if (inLink)
        Fail("link not ended", html.right(80));
}

/// One single-quoted literal: no quote, only doubled backslashes, no control
/// character or line end of script.
void CheckScript(const QString &script, const QString &function)
{
    const QString head = function + QStringLiteral("('");
    if (!script.startsWith(head) || !script.endsWith(QStringLiteral("');")))
        Fail("not one call", script.left(80));
    for (const QChar c : script) {
        if (IsControl(c))
            Fail("control character in script source", script.left(200));
    }
    const int end = int(script.size()) - 3;
    for (int i = int(head.size()); i < end; ++i) {
        const QChar c = script.at(i);
        if (c == QLatin1Char('\''))
            Fail("the literal ends early", script.mid(i, 80));
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= end || script.at(i + 1) != QLatin1Char('\\'))
                Fail("lone backslash", script.mid(i, 80));
            ++i;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Setup();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int zero = input.indexOf('\0');
    const QString name = QString::fromUtf8(zero < 0 ? input : input.left(zero));
    const QString text = zero < 0 ? QString() : QString::fromUtf8(input.mid(zero + 1));

    QString message = text;
    BaseChatFrame::FormatTextLinksAndEmoticons(message, true, false);
    CheckMessageHtml(message);
    QString history = text;
    BaseChatFrame::FormatTextLinksAndEmoticons(history, false, true);
    CheckMessageHtml(history);

    // As the tab builds its block (the style's fragment, shortened).
    QString block = QStringLiteral("<div class=\"incomingMsg\">\n<img src=\"images/DummyContact.png\">\n"
                                   "<span class=\"groupChatName\">%sender%</span> <span>%time%</span>\n"
                                   "<p>%message%</p></div>");
    const QString sender = BaseChatFrame::FormatName(name);
    for (const QChar c : sender) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            Fail("unescaped character in a name", sender);
    }
    block.replace(QStringLiteral("%sender%"), sender);
    block.replace(QStringLiteral("%time%"), QStringLiteral("10:30"));
    block.replace(QStringLiteral("%message%"), message);
    BaseChatFrame::FormatHTML(block);
    CheckScript(QStringLiteral("appendMessage('%1');").arg(block), QStringLiteral("appendMessage"));
    return 0;
}
