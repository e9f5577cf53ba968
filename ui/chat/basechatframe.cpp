#include "ui/chat/basechatframe.h"

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/chat/chatwindow.h"

// Qt
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

QStringList BaseChatFrame::m_tlds;

namespace {

QString g_styleFolder;
QWebEngineProfile *g_pageProfile = nullptr;

QString ReadUpToNul(QFile &file)
{
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

/// The characters HTML gives a meaning, as character references.
QString EscapeHtmlText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&#60;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&#62;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&#34;"));
    return out;
}

bool StartsWithScheme(const QString &line)
{
    return line.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           line.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString EmojiImage(const QString &path, bool forPage, const QString &attributes)
{
    return QStringLiteral("<img class=\"emoji\" src=\"%1\" %2>")
        .arg(forPage ? path : BaseChatFrame::GetPathToResourceFile(path), attributes);
}

} // namespace

BaseChatFrame::BaseChatFrame(FrameType type, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_type(type)
{
    if (m_tlds.isEmpty()) {
        QFile file(QStringLiteral(":/tlds.txt"));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            const int nul = bytes.indexOf('\0');
            if (nul >= 0)
                bytes.truncate(nul);
            m_tlds = QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("(\\r\\n)|(\\n\\r)|\\r|\\n")),
                                                      Qt::SkipEmptyParts);
        }
    }
    QString *fragments[] = {&m_incomingContent, &m_incomingNextContent, &m_outgoingContent, &m_outgoingNextContent,
                            &m_statusContent};
    const char *const names[] = {"Incoming/Content_new.html", "Incoming/NextContent.html",
                                 "Outgoing/Content_new.html", "Outgoing/NextContent.html", "Status.html"};
    for (int i = 0; i < 5; ++i) {
        QFile file(GetPathToResourceFile(QLatin1String(names[i])));
        if (file.open(QIODevice::ReadOnly))
            *fragments[i] = ReadUpToNul(file);
    }
    m_lastDirection = -1;
    m_pageLoaded = false;
}

BaseChatFrame::~BaseChatFrame() = default;

QString BaseChatFrame::GetPathToResourceFile(const QString &name)
{
    if (!g_styleFolder.isEmpty())
        return g_styleFolder + QLatin1Char('/') + name;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/styles/chat/renkoo/") + name;
}

void BaseChatFrame::SetStyleFolder(const QString &folder)
{
    g_styleFolder = folder;
}

void BaseChatFrame::SetPageProfile(QWebEngineProfile *profile)
{
    g_pageProfile = profile;
}

QWebEngineProfile *BaseChatFrame::PageProfile()
{
    return g_pageProfile;
}

void BaseChatFrame::FormatHTML(QString &html)
{
    html.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString BaseChatFrame::FormatName(const QString &name)
{
    QString out = EscapeHtmlText(name);
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

// One line of a word (already HTML-escaped): a link, an e-mail link, or text
// with emoji and emoticon images. Only http, https and mailto links are made.
QString BaseChatFrame::LinkOrText(const QString &line, bool forPage, bool forHistory)
{
    static const QRegularExpression email(QStringLiteral("^\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b$"),
                                          QRegularExpression::CaseInsensitiveOption);
    bool link = false;
    bool mail = false;
    if (StartsWithScheme(line)) {
        link = true;
    } else if (!line.contains(QLatin1String("http://"), Qt::CaseInsensitive) &&
               !line.contains(QLatin1String("https://"), Qt::CaseInsensitive)) {
        if (email.match(line).hasMatch()) {
            mail = true;
        } else if (!line.contains(QLatin1String("://"))) {
            // A host name without a scheme; any other scheme stays text.
            for (const QString &tld : qAsConst(m_tlds)) {
                const QString dotted = QLatin1Char('.') + tld;
                if (line.endsWith(dotted, Qt::CaseInsensitive) ||
                    line.contains(dotted + QLatin1Char('/'), Qt::CaseInsensitive)) {
                    link = true;
                    break;
                }
            }
        }
    }

    QString out;
    if (link) {
        QString address = line;
        if (!StartsWithScheme(address))
            address.prepend(QStringLiteral("http://"));
        address.remove(QStringLiteral("&#34;"));
        address.remove(QLatin1Char('"'));
        out = QStringLiteral("<a href=\"%1\">%2</a>").arg(address, line);
    } else if (mail) {
        out = QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(line);
    } else {
        out = line;
        const QString attributes = forHistory ? QStringLiteral(" width=16 height=16 ") : QString();
        static const QRegularExpression code(QStringLiteral("(:[\\d\\w\\-_]+:)"));
        QStringList codes;
        auto it = code.globalMatch(line);
        while (it.hasNext())
            codes.append(it.next().captured(1));
        for (const QString &c : qAsConst(codes)) {
            const QString image = ChatWindow::m_emoji.value(c);
            if (!image.isEmpty())
                out.replace(c, EmojiImage(image.toLower(), forPage, attributes));
        }
        for (auto e = ChatWindow::m_emoticons.constBegin(); e != ChatWindow::m_emoticons.constEnd(); ++e)
            out.replace(e.key(), EmojiImage(e.value(), forPage, attributes));
    }
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return out;
}

void BaseChatFrame::FormatTextLinksAndEmoticons(QString &text, bool forPage, bool forHistory)
{
    const QStringList words = text.split(QLatin1Char(' '));
    QStringList outWords;
    outWords.reserve(words.size());
    for (const QString &word : words) {
        const QStringList lines = EscapeHtmlText(word).split(QLatin1Char('\n'));
        QStringList outLines;
        outLines.reserve(lines.size());
        for (const QString &line : lines)
            outLines.append(LinkOrText(line, forPage, forHistory));
        outWords.append(outLines.join(QLatin1Char('\n')));
    }
    text = outWords.join(QLatin1Char(' '));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    text.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QString BaseChatFrame::GetUserAvatar(const QString &ext)
{
    QString path;
    if (g_pServer) {
        User *user = ext.isEmpty() ? g_pServer->FindTaveloUser() : g_pServer->FindUser(ext);
        if (user)
            path = user->GetAvatarPath(true);
    }
    return path.isEmpty() ? QStringLiteral("images/DummyContact.png") : path;
}
