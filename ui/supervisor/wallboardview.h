#pragma once

#include "ui/supervisor/pendingpagescripts.h"

// Qt
#include <QStringList>
#include <QTimer>
#include <QWidget>

class Queue;
class WebView;

/// The supervisor's "Wallboard" page: a web page that shows one queue at a
/// time as a grid of big statistic boxes, coloured by their thresholds, with
/// a slide show through the queues. The native side decides what to show and
/// drives the page through script calls; the page never calls back.
class WallboardView final : public QWidget
{
    Q_OBJECT

public:
    explicit WallboardView(QWidget *parent = nullptr);
    ~WallboardView() override;

    void updateQueues();
    void updateQueue(Queue *queue);
    void setFieldValue(const QString &queueName, const QString &key, int value, const QString &text);
    void UpdateLabels();
    void StartSlideshowTimer(bool on);

    /// A text escaped for a back-quoted script literal.
    static QString EscapeForBackquotes(const QString &text);

    WebView *webView() const { return m_webView; }
    QTimer *slideshowTimer() { return &m_slideshowTimer; }
    /// Whether the page's first load has finished (scripts wait for it).
    bool IsPageLoaded() const { return m_loaded; }
    /// How many scripts wait for the page's first load.
    int pendingScripts() const { return m_pending.size(); }

signals:
    /// A script call was handed to the page (in the order issued). No window
    /// listens: it is a trace of what the page was told, read by the tests.
    void scriptRun(const QString &script);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

public slots:
    void resizeTimerTimeout();
    void OnSlideShowTimer();

private:
    /// Hands the script to the page once it has loaded; false (nothing run) before.
    bool Issue(const QString &script);
    /// A page option, and a script for one queue's table (the page's own
    /// under an empty name): before the load only the latest of each is kept.
    void RunSetting(const QString &name, const QString &script);
    void RunRowScript(const QString &queueName, const QString &kind, const QString &script);
    void OnLoadFinished(bool ok);

    WebView *m_webView = nullptr;
    QTimer m_slideshowTimer;
    bool m_loaded = false;
    /// The state the scripts issued before the page had loaded leave, run once it has.
    PendingPageScripts m_pending;
};

extern WallboardView *g_pWallboardView;
