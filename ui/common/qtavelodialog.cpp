#include "ui/common/qtavelodialog.h"

#include "core/base/settings.h"
#include "ui/common/modulewindowmanager.h"

// Qt
#include <QApplication>
#include <QMoveEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace {

// Delay between the first show of a module window and its docking pass.
constexpr int kFirstShowDockDelayMs = 50;

// Changes the stay-on-top hint of a shown window in place: the widget keeps
// its native window, so it is neither hidden nor re-created.
void SetStaysOnTopInPlace(QWidget *widget, bool onTop)
{
    Qt::WindowFlags flags = widget->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    widget->overrideWindowFlags(flags);
    if (QWindow *window = widget->windowHandle())
        window->setFlags(flags);
}

} // namespace

QTaveloDialog::QTaveloDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    Qt::WindowFlags adjusted = windowFlags();
    adjusted &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint);
    adjusted |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(adjusted);
}

QTaveloDialog::~QTaveloDialog() = default;

void QTaveloDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // Only a drag by the user makes the position manual: the move comes from
    // the window system while this window is the active, visible one. Moves
    // made with move() are not spontaneous, but a window manager answers them
    // with moves of its own: those report the docked place, or come at once.
    if (!event->spontaneous() || !isVisible() || QApplication::activeWindow() != this)
        return;
    const bool answer = m_sinceDocked.isValid() &&
                        (event->pos() == m_dockedAt || event->pos() == m_dockedClientAt ||
                         m_sinceDocked.elapsed() < kDockSettleMs);
    if (!answer)
        m_manualPosition = true;
}

void QTaveloDialog::DockTo(const QPoint &frameTopLeft)
{
    m_dockedAt = frameTopLeft;
    m_sinceDocked.start();
    move(frameTopLeft);
    // Where the client area went (the frame's margins, as far as known).
    m_dockedClientAt = geometry().topLeft();
}

void QTaveloDialog::showEvent(QShowEvent *event)
{
    // The dialog base's own show handling (centring over the parent) is left
    // out: the module-window manager alone decides where a module window goes.
    event->accept();
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(kFirstShowDockDelayMs, this, &QTaveloDialog::OnShowTimer);
    }
    UpdateAlwaysOnTop();
}

void QTaveloDialog::OnShowTimer()
{
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
}

void QTaveloDialog::OnAttachDialogClicked()
{
    SetManualPosition(false);
    if (gModuleWindowManager)
        gModuleWindowManager->PositionCallDialogs(false);
    // The docking moves may have been reported back as moves of the window.
    SetManualPosition(false);
}

bool QTaveloDialog::FloatsOnTop(bool callWindow, int alwaysOnTop)
{
    if (callWindow)
        return alwaysOnTop != 0;
    return alwaysOnTop == 2;
}

void QTaveloDialog::UpdateAlwaysOnTop()
{
    // Joining all workspaces has no counterpart here: desktop environments
    // leave that to the user.
    const int value = GetSettingsValue(QStringLiteral("always_on_top"), 0).toInt();
    SetStaysOnTopInPlace(this, FloatsOnTop(inherits("CallWindow"), value) || FloatsAboveAll());
}

void QTaveloDialog::SetAlwaysOnTop(QWidget *widget, bool onTop)
{
    if (!widget)
        return;
    if (widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = widget->isVisible();
    Qt::WindowFlags flags = widget->windowFlags();
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
    else
        flags = (flags & ~Qt::WindowStaysOnTopHint) | Qt::CustomizeWindowHint;
    widget->setWindowFlags(flags);
    if (wasVisible)
        widget->show();
}

void QTaveloDialog::BringWindowToForeground(QWidget *widget)
{
    if (!widget)
        return;
    widget->show();
    widget->activateWindow();
    widget->raise();
}
