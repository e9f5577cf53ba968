/*
 * Lists the agents' requests for help, latest arrival on top, and lets a supervisor mark one as
 * completed. InsertRequest builds a row and leaves its completion state to UpdateRequest, which
 * finds rows through m_rows, the index from request id to tree item. That index holds bare
 * pointers into the tree, so a row and its entry have to go together. The context menu acts on the
 * current row, and OnCompleteRequestClicked sends a command to the server without altering that
 * row.
 */
#include "ui/supervisor/arview.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"

// Qt
#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

ARView *g_pARView = nullptr;

ARView::ARView(QWidget *parent)
    : QWidget(parent)
{
    g_pARView = this;
    setObjectName(QStringLiteral("ARView"));
    auto *layout = new QVBoxLayout(this);
    lblAR = new QLabel(this);
    lblAR->setObjectName(QStringLiteral("lblAR"));
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setRootIsDecorated(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setHeaderLabels(
        {tr("Agent Name"), tr("Agent ID"), tr("Date/Time"), tr("Agent Notes"), tr("Complete"), tr("Completed By")});
    for (int i = 0; i < 6; ++i)
        tree->setColumnWidth(i, 200);
    layout->addWidget(lblAR);
    layout->addWidget(tree);
    m_menu = new QMenu(this);
    m_complete = m_menu->addAction(tr("Set as Completed"));
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &ARView::OnCustomContextMenuRequested);
    connect(m_complete, &QAction::triggered, this, &ARView::OnCompleteRequestClicked);
    UpdateARLabel();
    resizeList();
}

ARView::~ARView()
{
    if (g_pARView == this)
        g_pARView = nullptr;
}

void ARView::InsertRequest(const QString &id, const QString &agentName, const QString &agentId, quint32 time,
                           const QString &notes, const QString &completedBy)
{
    if (!IsSupervisorEdition())
        return;
    // Notes end at the first zero byte: the decoded bytes 'H', 'i', 0, 'x' show as "Hi".
    QByteArray decoded = QByteArray::fromBase64(notes.toLatin1());
    const int zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    auto *row = new QTreeWidgetItem;
    row->setText(0, agentName);
    row->setData(0, Qt::UserRole, id);
    row->setText(1, agentId);
    row->setText(2, QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("dd MMM yyyy  hh:mm")));
    row->setData(2, Qt::UserRole, time);
    row->setText(3, QString::fromLatin1(decoded));
    tree->insertTopLevelItem(0, row);
    // A repeated id replaces its earlier row.
    delete m_rows.value(id, nullptr);
    // Has to precede UpdateRequest, which looks the row up by id. The earlier row of the same id
    // is already gone, so a replacement does not count towards the limit.
    m_rows.insert(id, row);
    UpdateRequest(id, completedBy);
    // The smallest request time decides, not the order of arrival, so an old request that arrives
    // late can itself be the one removed. Its id is read before the row is deleted.
    if (tree->topLevelItemCount() > kMaxRequests) {
        QTreeWidgetItem *oldest = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = tree->topLevelItem(i);
            if (!oldest || item->data(2, Qt::UserRole).toUInt() < oldest->data(2, Qt::UserRole).toUInt())
                oldest = item;
        }
        m_rows.remove(oldest->data(0, Qt::UserRole).toString());
        delete oldest;
    }
    UpdateARLabel();
}

// An empty name means the request is still open. Other methods test the flag in column 4's
// Qt::UserRole, 1 or 0, since the visible YES or NO depends on the language.
void ARView::ApplyCompletion(QTreeWidgetItem *row, const QString &completedBy)
{
    const bool done = !completedBy.isEmpty();
    const QColor colour = done ? QColor(0, 128, 0) : QColor(Qt::red);
    row->setText(4, done ? tr("YES") : tr("NO"));
    row->setText(5, done ? completedBy : tr("Nobody"));
    row->setData(4, Qt::UserRole, done ? 1 : 0);
    row->setForeground(4, colour);
    row->setForeground(5, colour);
}

void ARView::UpdateRequest(const QString &id, const QString &completedBy)
{
    if (!IsSupervisorEdition())
        return;
    if (QTreeWidgetItem *row = m_rows.value(id, nullptr))
        ApplyCompletion(row, completedBy);
}

void ARView::ClearList()
{
    // Deletes the rows, which leaves m_rows with dangling pointers until the next line empties it.
    tree->clear();
    m_rows.clear();
    UpdateARLabel();
}

void ARView::UpdateARLabel()
{
    lblAR->setText(tr("<b>Assistance requests: %1</b>").arg(tree->topLevelItemCount()));
    m_complete->setText(tr("Set as Completed"));
    // An open row gets all its completion texts again. A completed one gets only its YES, because
    // column 5 holds the name of whoever completed it.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        if (row->data(4, Qt::UserRole).toInt() == 1)
            row->setText(4, tr("YES"));
        else
            ApplyCompletion(row, QString());
    }
}

void ARView::PrepareMenu()
{
    QTreeWidgetItem *row = tree->currentItem();
    m_complete->setEnabled(row && row->data(4, Qt::UserRole).toInt() == 0);
}

void ARView::OnCustomContextMenuRequested(const QPoint &pos)
{
    Q_UNUSED(pos)
    PrepareMenu();
    m_menu->popup(QCursor::pos());
}

void ARView::OnCompleteRequestClicked()
{
    QTreeWidgetItem *row = tree->currentItem();
    if (!row || !g_pServer)
        return;
    // The id is copied before the question, so the row pointer is not needed after the wait.
    // g_pServer is tested again because it may have changed meanwhile.
    const QString id = row->data(0, Qt::UserRole).toString();
    const auto answer = MsgBoxInformation(tr("Are you sure you want to mark this task to completed? All other "
                                             "supervisors will receive this notification."),
                                          QMessageBox::Yes | QMessageBox::No, QString::fromLatin1(tavelo::kDisplayName));
    if (answer != QMessageBox::Yes || !g_pServer)
        return;
    // The row changes when the PBX reports the completion back.
    QVariantMap command{{QStringLiteral("uid"), id},
                        {QStringLiteral("completed_by"), g_pServer->GetName(g_pServer->GetUsername(false))}};
    g_pServer->SendCommand(command);
}

void ARView::resizeList()
{
    tree->setColumnWidth(0, 150);
    // Column 0 keeps 150 pixels and the other five share the rest, less 4: a tree 1154 wide gives
    // (1154 - 154) / 5 = 200 each.
    const int share = (tree->width() - 150 - 4) / 5;
    for (int i = 1; i < 6; ++i)
        tree->setColumnWidth(i, share);
}

void ARView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Deferred to the event loop, so the widths are worked out after the current resize has been
    // handled.
    QTimer::singleShot(0, this, &ARView::resizeList);
}
