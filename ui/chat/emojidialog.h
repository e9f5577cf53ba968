#pragma once

// Qt
#include <QDialog>
#include <QStringList>

class EmojiView;
class WebView;

/// The emoji picker of the chat tabs: a pop-up window with the chat style's
/// page "emoji/emoji.html", which calls back through its channel object
/// "uEmojiView" (EmojiView). One exists for the whole program (g_pEmojiDialog).
class EmojiDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit EmojiDialog(QWidget *parent = nullptr);
    ~EmojiDialog() override;

    /// Shows the picker with its lower right corner one pixel left of and
    /// above the screen point, and hands the page the stored favourites, the
    /// tab labels and a reset.
    void OnStartup(const QPoint &point);
    /// The picker's web view; made with the first opening.
    WebView *webView() const { return m_webView; }
    /// The text as the content of a double-quoted script string.
    static QString EscapeForScript(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void RunScript(const QString &script);
    void EnsurePage();

    WebView *m_webView = nullptr;
    EmojiView *m_view = nullptr;
    /// Scripts sent before the page finished loading, run once it has.
    QStringList m_pending;
    bool m_loaded = false;
};

extern EmojiDialog *g_pEmojiDialog;
