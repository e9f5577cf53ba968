#pragma once

// Qt
#include <QFont>
#include <QList>
#include <QMainWindow>

class QAction;
class QMenu;
class QTaveloLabel;
class SupervisorMainView;

/// The supervisor console: a top-level window with a blue header band, a row
/// of tab labels that choose the page, and the view container below. It owns
/// the console font of every native list (zoom in, zoom out, default size),
/// full screen, the wallboard slide show and the entry to the preferences.
class SupervisorWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit SupervisorWindow(QWidget *parent = nullptr);
    ~SupervisorWindow() override;

    /// Empties the call-centre views at log-out (alerts, agents page and wallboard stay).
    void ClearUI();
    /// Applies the current font to every list view.
    void UpdateUIFont();
    /// The font of the four "supervisor/font_*" keys.
    QFont GetCurrentFont() const;
    static QFont GetDefaultFont();
    /// "alerts" or "wallboard": that label is clicked; other keys nothing.
    void selectAlertsOrWallboardLbl(const QString &key);

    /// The list style and the header style for a font.
    static QString ListStyle(const QFont &font);
    static QString HeaderStyle(const QFont &font);

    /// Connects the console's views to the engines (start-up calls it once they all exist).
    void ConnectSignals();

    SupervisorMainView *mainView() const { return m_mainView; }
    const QList<QTaveloLabel *> &tabLabels() const { return m_labels; }
    QMenu *moreOptionsMenu() const { return m_menu; }
    QAction *fullScreenAction() const { return m_actFullScreen; }
    QAction *slideShowAction() const { return m_actSlideShow; }

public slots:
    void onSlideShow();
    void onFullScreen();
    void onPreferences();
    void onShowDirectory();
    void onZoomIn();
    void onZoomOut();
    void onDefaultSize();
    void onLabelsClicked();
    void onMoreOptionsLblClicked();
    void onSendMessage();
    /// Shows, activates and raises the window (the supervisor module label, a login that asks for it).
    void ShowWindow();

protected:
    void changeEvent(QEvent *event) override;

private:
    void Zoom(bool in);
    void RetranslateUi();
    void StyleLabel(QTaveloLabel *label, bool selected);

    SupervisorMainView *m_mainView = nullptr;
    QList<QTaveloLabel *> m_labels;
    QMenu *m_menu = nullptr;
    QAction *m_actShowDirectory = nullptr;
    QAction *m_actFullScreen = nullptr;
    QAction *m_actPreferences = nullptr;
    QAction *m_actSlideShow = nullptr;
    QAction *m_actZoomIn = nullptr;
    QAction *m_actZoomOut = nullptr;
    QAction *m_actDefaultSize = nullptr;
    QAction *m_actSendMessage = nullptr;
    QTaveloLabel *m_lblAlerts = nullptr;
    QTaveloLabel *m_lblWallboard = nullptr;
    QTaveloLabel *m_lblQueues = nullptr;
    class QLabel *m_title = nullptr;
    bool m_wasMaximized = false;
};

extern SupervisorWindow *g_pSupervisorWindow;
