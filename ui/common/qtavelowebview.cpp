#include "ui/common/qtavelowebview.h"

#include "core/base/desktoplauncher.h"
#include "ui/common/qtavelowebpage.h"
#include "ui/common/webenginegraphics.h"

// Qt
#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineContextMenuData>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

QTaveloWebView::QTaveloWebView(QWidget *parent, QWebEngineProfile *profile)
    // The engine's graphics exist before the view and its page.
    : QWebEngineView((WebEngineGraphics::Ensure(parent), parent))
{
    m_page = profile ? new QTaveloWebPage(profile, this) : new QTaveloWebPage(this);
    m_channel = new QWebChannel(m_page);
    m_page->setWebChannel(m_channel);
    // The channel's publisher (its one child of that class) is watched for its ticks.
    for (QObject *child : m_channel->children()) {
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0) {
            m_publisher = child;
            child->installEventFilter(this);
        }
    }
    // Addresses of schemes the engine does not know are not handed to the
    // desktop behind the page's back (also not in the portal).
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    setPage(m_page);
}

QTaveloWebView::~QTaveloWebView() = default;

void QTaveloWebView::LoadWithObject(const QString &address, const QString &name, QObject *object)
{
    // Registered first, so the object is there when the page's script starts.
    m_channel->registerObject(name, object);
    m_page->load(QUrl(address, QUrl::TolerantMode));
}

void QTaveloWebView::loadUrl(const QString &address)
{
    m_page->load(QUrl(address, QUrl::TolerantMode));
}

void QTaveloWebView::setOSCFlag()
{
    m_page->SetPortalMode();
}

bool QTaveloWebView::BuildContextMenu(const QUrl &linkUrl, const QString &selectedText)
{
    m_menu.clear();
    if (m_page->IsPortalMode())
        return false;
    if (linkUrl.isValid()) {
        m_menu.addAction(m_page->action(QWebEnginePage::CopyLinkToClipboard));
        QAction *open = m_menu.addAction(tr("Open Link"));
        // Only web links go to the desktop.
        open->setEnabled(QTaveloWebPage::IsExternalScheme(linkUrl));
        connect(open, &QAction::triggered, this, [linkUrl] {
            if (QTaveloWebPage::IsExternalScheme(linkUrl))
                DesktopLauncher::instance()->OpenUrl(linkUrl);
        });
        return true;
    }
    if (!selectedText.isEmpty()) {
        m_menu.addAction(m_page->action(QWebEnginePage::Copy));
        return true;
    }
    return false;
}

bool QTaveloWebView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt 5's channel starts a 50 ms timer when the page's script says it is
    // idle and, with nothing to send, keeps it running for as long as the
    // page lives: 20 wake-ups a second of an idle program. At its first
    // tick the updates are blocked, which stops the timer, and let through
    // again, which sends what changed meanwhile as the tick would have; a
    // property that changes later starts the timer again for one tick.
    if (watched == m_publisher && event->type() == QEvent::Timer) {
        m_channel->setBlockUpdates(true);
        m_channel->setBlockUpdates(false);
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void QTaveloWebView::contextMenuEvent(QContextMenuEvent *event)
{
    // The engine's own menu (reload, inspect, save...) never shows.
    event->accept();
    const QWebEngineContextMenuData data = m_page->contextMenuData();
    const QUrl link = data.isValid() ? data.linkUrl() : QUrl();
    const QString selection = data.isValid() ? data.selectedText() : QString();
    if (BuildContextMenu(link, selection))
        m_menu.popup(event->globalPos());
}
