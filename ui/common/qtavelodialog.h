#pragma once

// Qt
#include <QDialog>
#include <QElapsedTimer>
#include <QPoint>

class QMoveEvent;
class QShowEvent;

/// Base of every module window (phone window, call windows, conference,
/// group chat, department channels, parking, personal dialer): fixed
/// title-bar hints, the manual-position flag that the module-window manager
/// honours when it docks, docking 50 ms after the first show and from the
/// attach button, and the always-on-top rule of the setting "always_on_top".
class QTaveloDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QTaveloDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QTaveloDialog() override;

    /// Sets the flag that the user placed the window himself.
    void SetManualPosition(bool manual) { m_manualPosition = manual; }
    /// True once the user has moved the window by hand; the manager then leaves it where it is.
    bool IsManualPosition() const { return m_manualPosition; }
    /// The module-window manager's move of the window's frame to its docked
    /// place. The window system's answer to it (a move reported while the
    /// window is active: to that place, or within kDockSettleMs of it) is no
    /// move by the user.
    void DockTo(const QPoint &frameTopLeft);
    static constexpr int kDockSettleMs = 500;

    /// Applies the always-on-top rule of "always_on_top" to this window.
    void UpdateAlwaysOnTop();
    /// Whether the window floats on top whatever the user's setting (a
    /// ringing call's window); UpdateAlwaysOnTop applies it.
    virtual bool FloatsAboveAll() const { return false; }
    /// Whether a module window floats for a value of "always_on_top": call
    /// windows for 1 and 2, every other module window only for 2.
    static bool FloatsOnTop(bool callWindow, int alwaysOnTop);

    /// Sets or clears the stay-on-top hint of any top-level widget, showing it again when it was visible.
    static void SetAlwaysOnTop(QWidget *widget, bool onTop);
    /// Shows, activates and raises the widget; null does nothing.
    static void BringWindowToForeground(QWidget *widget);

public slots:
    /// The attach button: puts the window back under docking and docks it at once.
    void OnAttachDialogClicked();

protected:
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void OnShowTimer();

private:
    bool m_manualPosition = false;
    bool m_shownOnce = false;
    QPoint m_dockedAt;
    QPoint m_dockedClientAt;
    QElapsedTimer m_sinceDocked;
};
