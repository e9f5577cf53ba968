#include "core/base/placedmessagebox.h"

// Qt
#include <QApplication>
#include <QScreen>
#include <QShowEvent>

PlacedMessageBox::PlacedMessageBox(QWidget *parent)
    : QMessageBox(parent)
{
}

PlacedMessageBox::PlacedMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                                   QWidget *parent)
    : QMessageBox(icon, title, text, buttons, parent)
{
}

PlacedMessageBox::~PlacedMessageBox() = default;

void PlacedMessageBox::showEvent(QShowEvent *event)
{
    // The base sizes the box for its text, then centres it (on the parent,
    // else on the screen); the window is mapped after this returns.
    QMessageBox::showEvent(event);
    if (!event->spontaneous())
        PlaceOverActiveWindow();
}

void PlacedMessageBox::PlaceOverActiveWindow()
{
    if (parentWidget())
        return;
    const QWidget *active = QApplication::activeWindow();
    if (!active || active == this || !active->isVisible())
        return;
    const QRect frame = active->frameGeometry();
    // The window manager frames the box as it framed that window.
    const QRect inner = active->geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    QRect placed(QPoint(), size().grownBy(margins));
    placed.moveCenter(frame.center());
    // Within the screen of that window.
    if (const QScreen *screen = active->screen()) {
        const QRect area = screen->availableGeometry();
        placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
        placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
    }
    // move() places the frame's top-left corner.
    move(placed.topLeft());
}
