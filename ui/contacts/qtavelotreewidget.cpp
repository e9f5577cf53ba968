/*
 * Handles a list of users and contacts in three ways: it tracks the mouse over call icons, drags
 * the selected rows out as text, and transfers a call dropped on a row. The hovered user and the
 * transfer icon's rectangle are static, so all lists of this class share them. For an incoming
 * drag the selection carries the target: dragMoveEvent selects the row under the pointer,
 * dropEvent stores text and position as properties, and OnDropTimer reads all three 100 ms later.
 * The selection must therefore survive from the last move until that timer fires.
 */
#include "ui/contacts/qtavelotreewidget.h"

#include "core/contacts/contact.h"
#include "core/base/msgbox.h"
#include "core/phone/call.h"
#include "core/phone/phone.h"
#include "core/qnproxy/user.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/contacts/qtavelotreeitem.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

User *QTaveloTreeWidget::m_pMouseOverUser = nullptr;
QRect QTaveloTreeWidget::m_SupervisedTransferIconRect;

QTaveloTreeWidget::QTaveloTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    // With one selected row at most, selectedItems().first() in OnDropTimer is the drop target
    // without ambiguity.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    // Moves without a pressed button arrive only with tracking on; Hover depends on them.
    setMouseTracking(true);
    // Every row has the painter's height: the view lays out large lists without asking each row.
    setUniformRowHeights(true);
    // Each move over a user row restarts this timer, so it fires once, 500 ms after the last such
    // move.
    m_resetTimer.setSingleShot(true);
    m_resetTimer.setInterval(500);
    connect(&m_resetTimer, &QTimer::timeout, this, &QTaveloTreeWidget::OnResetPhoneIconTimeout);
}

// Rows of another item class, or with neither user nor contact, are left out, and a user takes
// precedence over a contact. A user with extension 101 followed by a contact named Ann gives "user
// | 101 || contact | Ann"; no usable row gives an empty string.
QString QTaveloTreeWidget::DragPayload(const QList<QTreeWidgetItem *> &rows)
{
    QStringList items;
    for (QTreeWidgetItem *row : rows) {
        auto *item = dynamic_cast<QTaveloTreeItem *>(row);
        if (!item)
            continue;
        if (const User *user = item->GetUser())
            items.append(QStringLiteral("user | ") + user->GetExtension());
        else if (const Contact *contact = item->GetContact())
            items.append(QStringLiteral("contact | ") + contact->name);
    }
    return items.join(QStringLiteral(" || "));
}

bool QTaveloTreeWidget::IsDragDistance(const QPoint &press, const QPoint &pos, int startDragDistance)
{
    // The distance is |dx| + |dy|: from (10, 10) to (16, 14) it is 6 + 4 = 10, which starts a drag
    // at a threshold of 10 but not at 11.
    return (pos - press).manhattanLength() >= startDragDistance;
}

void QTaveloTreeWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_mouseClickPosition = event->pos();
    // The base class selects the pressed row, and StartDrag later takes its rows from that
    // selection.
    QTreeWidget::mousePressEvent(event);
}

void QTaveloTreeWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The base class never sees moves, so its own drag and selection by moving do not compete with
    // StartDrag.
    if (event->buttons() & Qt::LeftButton) {
        if (IsDragDistance(m_mouseClickPosition, event->pos(), QApplication::startDragDistance()))
            StartDrag();
        return;
    }
    Hover(event->pos());
}

void QTaveloTreeWidget::Hover(const QPoint &pos)
{
    if (m_type == Contacts)
        return;
    auto *item = dynamic_cast<QTaveloTreeItem *>(itemAt(pos));
    if (!item) {
        m_pMouseOverUser = nullptr;
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    const bool overIcon = item->IsOverCallIcon(pos);
    if (item->GetItemType() == QTaveloTreeItem::UserItem) {
        // Restarted on the whole row, not only on the icon.
        m_resetTimer.start();
        User *hovered = overIcon ? item->GetUser() : nullptr;
        // Only a change of the hovered user repaints, so moving within one icon or one row costs
        // no painting.
        if (hovered != m_pMouseOverUser) {
            m_pMouseOverUser = hovered;
            viewport()->update();
        }
        viewport()->setCursor(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (item->GetItemType() == QTaveloTreeItem::ContactItem) {
        // No hover change is tracked for contact rows, so each move over one repaints.
        viewport()->update();
        viewport()->setCursor(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        m_pMouseOverUser = nullptr;
        viewport()->setCursor(Qt::ArrowCursor);
    }
}

void QTaveloTreeWidget::StartDrag()
{
    const QList<QTreeWidgetItem *> rows = selectedItems();
    if (rows.isEmpty())
        return;
    auto *mime = new QMimeData;
    mime->setText(DragPayload(rows));
    mime->setUrls({});
    // exec() runs an event loop in which the drag object may be destroyed. The QPointer then
    // becomes null and the delete at the end does nothing.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap(QStringLiteral(":/images2/edit_user_new.png")));
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(true, nullptr);
    // Returns only when the drag has ended, dropped or cancelled, so the indication switched on
    // before is switched off in both cases.
    drag->exec(Qt::MoveAction);
    if (gModuleWindowManager)
        gModuleWindowManager->UpdateDropIndication(false, nullptr);
    delete drag;
}

void QTaveloTreeWidget::OnResetPhoneIconTimeout()
{
    // A pointer that is still over the list keeps its hovered user; the repaint happens either
    // way.
    if (!underMouse())
        m_pMouseOverUser = nullptr;
    viewport()->update();
}

void QTaveloTreeWidget::leaveEvent(QEvent *event)
{
    m_pMouseOverUser = nullptr;
    viewport()->update();
    QTreeWidget::leaveEvent(event);
}

void QTaveloTreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/plain")))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QTaveloTreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // A drag that began in this list keeps its selection, since those rows are what is being
    // dragged. For others the selection follows the pointer, and over empty space it is cleared,
    // so that a drop there finds no target.
    if (event->source() != this) {
        clearSelection();
        if (QTreeWidgetItem *row = itemAt(event->pos()))
            row->setSelected(true);
    }
    event->acceptProposedAction();
}

void QTaveloTreeWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    // The selection made while dragging stays.
    Q_UNUSED(event)
}

void QTaveloTreeWidget::dropEvent(QDropEvent *event)
{
    // The event does not outlive this call, so the timer slot gets its input from these
    // properties. OnDropTimer can open a menu or a message box, which thus runs after the drop
    // event has returned.
    setProperty("drag_info", event->mimeData()->text());
    setProperty("drop_position", event->pos());
    event->acceptProposedAction();
    QTimer::singleShot(100, this, &QTaveloTreeWidget::OnDropTimer);
}

void QTaveloTreeWidget::OnDropTimer()
{
    // "transfer_call | 4711" splits into the marker and the call id 4711. Text dragged out of this
    // list starts with "user" or "contact" and ends here.
    const QStringList parts = property("drag_info").toString().split(QStringLiteral(" | "));
    if (parts.size() < 2 || parts.at(0) != QLatin1String("transfer_call") || parts.at(1).isEmpty())
        return;
    const QList<QTreeWidgetItem *> rows = selectedItems();
    auto *item = rows.isEmpty() ? nullptr : dynamic_cast<QTaveloTreeItem *>(rows.first());
    if (!item)
        return;
    const QString callId = parts.at(1);
    if (!gPhone || !gPhone->FindCall(callId)) {
        MsgBoxInformation(tr("Transfer failed, call was not found."));
        return;
    }
    const QPoint dropPosition = property("drop_position").toPoint();
    const QRect icon = m_SupervisedTransferIconRect;
    // QRect's right and bottom are the last pixels inside, hence <=: with left 100 and width 16, x
    // = 115 hits and 116 misses. An icon rectangle that was never set is invalid and gives an
    // unattended transfer.
    const bool attended = icon.isValid() && dropPosition.x() >= icon.left() && dropPosition.x() <= icon.right() &&
                          dropPosition.y() >= icon.top() && dropPosition.y() <= icon.bottom();

    QString target;
    if (const User *user = item->GetUser()) {
        target = user->GetExtension();
    } else if (const Contact *contact = item->GetContact()) {
        const QMultiMap<QString, QString> numbers = contact->numbers;
        if (numbers.isEmpty()) {
            MsgBoxInformation(tr("This contact does not have phone numbers."));
            return;
        }
        if (numbers.size() == 1) {
            target = numbers.first();
        } else {
            // The number travels in the entry's data: "+49 30 1234567" stays whole.
            QMenu menu(this);
            for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
                menu.addAction(QStringLiteral("%1 (%2)").arg(it.value(), it.key()))->setData(it.value());
            // The menu runs its own event loop, so the code after it uses local values and no
            // longer touches item or contact. Dismissing the menu cancels the transfer without a
            // message.
            QAction *chosen = menu.exec(viewport()->mapToGlobal(dropPosition));
            if (!chosen)
                return;
            target = chosen->data().toString();
        }
    } else {
        return;
    }
    // The call may have ended while the menu was open: look it up again.
    if (Call *call = gPhone ? gPhone->FindCall(callId) : nullptr)
        call->transfer(target, attended);
    else
        MsgBoxInformation(tr("Transfer failed, call was not found."));
}
