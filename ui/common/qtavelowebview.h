#pragma once

// Qt
#include <QMenu>
#include <QWebEngineView>

class QContextMenuEvent;
class QUrl;
class QWebChannel;
class QWebEngineProfile;
class QTaveloWebPage;

/// The web view every embedded page of the program runs in. It carries its
/// own page (QTaveloWebPage) with a web channel, so that the page's script
/// can reach one native object by name, and replaces the engine's context
/// menu with a short one: copy link and "Open Link", or copy.
class QTaveloWebView : public QWebEngineView
{
    Q_OBJECT

public:
    /// profile null = the default profile.
    explicit QTaveloWebView(QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr);
    ~QTaveloWebView() override;

    /// Registers the object on the channel under the name, then loads the address.
    void LoadWithObject(const QString &address, const QString &name, QObject *object);
    /// Loads the address, no object.
    void loadUrl(const QString &address);
    /// Portal mode: every navigation stays in the view and no context menu shows.
    void setOSCFlag();

    QTaveloWebPage *taveloPage() const { return m_page; }
    QWebChannel *channel() const { return m_channel; }

    /// Rebuilds the context menu for a click on linkUrl (invalid: none) with
    /// selectedText; false when no menu is to be shown.
    bool BuildContextMenu(const QUrl &linkUrl, const QString &selectedText);
    /// The context menu as last built.
    QMenu *ContextMenu() { return &m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu m_menu;
    QTaveloWebPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    // The channel's publisher, whose idle ticks the view stops (null when
    // this Qt has no such object).
    QObject *m_publisher = nullptr;
};
