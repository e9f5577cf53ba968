/*
 * Shows an emoji page in a pop-up window and steers it with scripts. OnStartup is the entry: it
 * has EnsurePage build the web view on the first call, places the window, then sends favourites,
 * tab labels and a reset through RunScript. Until the page has loaded, RunScript only queues, and
 * the loadFinished handler later runs the queue in order.
 */
#include "ui/chat/emojidialog.h"

#include "core/base/settings.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/emojiview.h"
#include "ui/common/webview.h"

// Qt
#include <QCloseEvent>
#include <QUrl>
#include <QVBoxLayout>

// std
#include <utility>

EmojiDialog *g_pEmojiDialog = nullptr;

EmojiDialog::EmojiDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EmojiDialog"));
    // A pop-up: no frame, closed by a click outside it.
    setWindowFlags(Qt::Popup);
    setFixedSize(405, 274);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    g_pEmojiDialog = this;
}

EmojiDialog::~EmojiDialog()
{
    // The global is cleared only if it still points to this dialog, so one created later stays
    // registered.
    if (g_pEmojiDialog == this)
        g_pEmojiDialog = nullptr;
}

void EmojiDialog::EnsurePage()
{
    // The web view and its page are made at the first opening rather than at
    // start-up, so that starting the program does not start the page engine;
    // the page then stays loaded for good.
    if (m_webView)
        return;
    m_webView = new WebView(this, WebView::Kind::Program, BaseChatFrame::PageProfile());
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(m_webView);
    m_view = new EmojiView(this);
    connect(m_webView, &WebView::loadFinished, this, [this](bool) {
        m_loaded = true;
        // The queue is emptied before its scripts run, so another loadFinished does not run them
        // again.
        const QStringList scripts = std::exchange(m_pending, {});
        for (const QString &script : scripts)
            m_webView->runJavaScript(script);
    });
    m_webView->LoadWithObject(
        QUrl::fromLocalFile(BaseChatFrame::GetPathToResourceFile(QStringLiteral("emoji/emoji.html"))).toString(),
        QStringLiteral("uEmojiView"), m_view);
}

// Works through the text once, character by character, so a backslash added here is not escaped
// again: a"b becomes a\"b.
QString EmojiDialog::EscapeForScript(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '"': escaped += QStringLiteral("\\\""); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        // U+2028 and U+2029 count as line ends in older JavaScript and would break a string
        // literal there.
        case 0x2028: escaped += QStringLiteral("\\u2028"); break;
        case 0x2029: escaped += QStringLiteral("\\u2029"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

void EmojiDialog::RunScript(const QString &script)
{
    if (m_loaded)
        m_webView->runJavaScript(script);
    else
        m_pending.append(script);
}

void EmojiDialog::OnStartup(const QPoint &point)
{
    EnsurePage();
    // With the point (1000, 700) and the fixed size of 405 by 274, the window starts at (595, 426)
    // and ends at (999, 699).
    setGeometry(QRect(point.x() - width(), point.y() - height(), width(), height()));
    show();
    raise();
    const QString favs = GetSettingsValue(QStringLiteral("emoji_favs"), QString()).toString();
    if (!favs.isEmpty())
        RunScript(QStringLiteral("setFavs(\"%1\");").arg(EscapeForScript(favs)));
    const QStringList labels{tr("People"), tr("Nature"), tr("Objects"), tr("Places"), tr("Symbols")};
    RunScript(QStringLiteral("setTabLabels(\"%1\");").arg(EscapeForScript(labels.join(QLatin1Char(';')))));
    RunScript(QStringLiteral("reset();"));
}

void EmojiDialog::closeEvent(QCloseEvent *event)
{
    // Closing hides the picker; it lives until the program ends.
    QDialog::closeEvent(event);
}

void EmojiDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
}
