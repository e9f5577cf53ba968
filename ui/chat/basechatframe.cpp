/*
 * Loads the chat style's message fragments when a tab is made and gives the tabs shared helpers
 * for text and avatars. The style folder and the page profile are kept for the whole process; a
 * tab reads its fragments in the constructor, so a folder set later does not change a tab that
 * exists. The text work itself is handed to ChatTextFormatter.
 */
#include "ui/chat/basechatframe.h"

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "ui/chat/chattextformatter.h"

// Qt
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

QStringList BaseChatFrame::m_tlds;

namespace {

QString g_styleFolder;
QObject *g_pageProfile = nullptr;

// Whatever follows the first NUL byte is dropped, so "<div>", a NUL and "xyz" give "<div>"; a file
// without a NUL is taken whole.
QString ReadUpToNul(QFile &file)
{
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

} // namespace

BaseChatFrame::BaseChatFrame(FrameType type, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_type(type)
{
    // Read only while the shared list is empty: later tabs reuse it, and if the resource could not
    // be opened the next tab tries again.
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
    // The order must match fragments above, since the index alone ties a file to its member. A
    // file that cannot be opened leaves its fragment empty.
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

void BaseChatFrame::SetPageProfile(QObject *profile)
{
    g_pageProfile = profile;
}

QObject *BaseChatFrame::PageProfile()
{
    return g_pageProfile;
}

void BaseChatFrame::FormatHTML(QString &html)
{
    ChatTextFormatter::FlattenForScript(html);
}

QString BaseChatFrame::FormatName(const QString &name)
{
    return ChatTextFormatter::NameHtml(name);
}

void BaseChatFrame::FormatTextLinksAndEmoticons(QString &text, bool forPage, bool forHistory)
{
    text = ChatTextFormatter::MessageHtml(text, forPage, forHistory);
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
