/*
 * Lets the user tick online chat users and collects their extensions for the caller to read.
 * m_selection is the one record of the choice: Search rebuilds the tree from the server's user
 * list and ticks the rows found in it, itemChanged writes the user's ticks back into it, and
 * updateNames turns it into the line under the list. A person ticked under one search text
 * therefore stays picked while another text hides the row. The constructor builds the widgets,
 * then runs the first Search with an empty text to fill the list.
 */
#include "ui/modules/addusersdialog.h"

#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"

// Qt
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

AddUsersDialog::AddUsersDialog(const QStringList &excluded, QWidget *parent)
    : QDialog(parent), m_excluded(excluded)
{
    setObjectName(QStringLiteral("AddUsersDialog"));
    setWindowIcon(QIcon());
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    txtSearch = new QLineEdit(this);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setMinimumHeight(30);
    txtSearch->setStyleSheet(QStringLiteral("font-style: italic;"));
    txtSearch->addAction(QIcon(QStringLiteral(":/images3/search_big.png")), QLineEdit::LeadingPosition);
    txtSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(txtSearch);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    layout->addWidget(label);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(1);
    tree->header()->setVisible(false);
    tree->setRootIsDecorated(false);
    tree->setAlternatingRowColors(true);
    tree->setStyleSheet(QStringLiteral("QTreeWidget { font-size: 14px; } QTreeWidget::item { height: 25px; }"));
    tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(tree, 1);
    lblSelectedUsers = new QLabel(this);
    lblSelectedUsers->setObjectName(QStringLiteral("lblSelectedUsers"));
    lblSelectedUsers->setWordWrap(true);
    lblSelectedUsers->setTextFormat(Qt::PlainText);
    lblSelectedUsers->setStyleSheet(QStringLiteral("color: #1588C9;"));
    lblSelectedUsers->hide();
    layout->addWidget(lblSelectedUsers);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setMinimumSize(80, 30);
    // With autoDefault off, Cancel does not become the default button when it gets the focus, so
    // Enter keeps meaning OK.
    BtnCancel->setAutoDefault(false);
    buttons->addWidget(BtnCancel);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setMinimumSize(80, 30);
    BtnOK->setDefault(true);
    BtnOK->setStyleSheet(QStringLiteral("QPushButton { background-color: #1588C9; color: white; }"));
    buttons->addWidget(BtnOK);
    layout->addLayout(buttons);
    setTabOrder(txtSearch, tree);
    retranslateUi();

    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtSearch, &QLineEdit::textChanged, this, &AddUsersDialog::Search);
    txtSearch->installEventFilter(this);
    Search(QString());
    txtSearch->setFocus();
}

AddUsersDialog::~AddUsersDialog() = default;

void AddUsersDialog::retranslateUi()
{
    setWindowTitle(tr("Add users"));
    txtSearch->setPlaceholderText(tr("Search by name or number"));
    label->setText(tr("Online users:"));
    BtnCancel->setText(tr("Cancel"));
    BtnOK->setText(tr("OK"));
}

// The constructor's call finds no itemChanged connection to drop and makes the first one at the
// end; each later call drops one and makes one, so a tick is not handled twice.
void AddUsersDialog::Search(QString text)
{
    // The list is rebuilt out of sight and in one insertion, so that a
    // large directory stays responsive while the user types; the row the
    // user was on stays current when it is still offered.
    disconnect(tree, &QTreeWidget::itemChanged, this, &AddUsersDialog::itemChanged);
    // Read before clear(), which deletes the items; the extension is kept because the row pointer
    // is dead by then.
    const QTreeWidgetItem *current = tree->currentItem();
    const QString currentExt = current ? current->data(0, Qt::UserRole).toString() : QString();
    tree->setUpdatesEnabled(false);
    tree->clear();
    const QList<User *> users = g_pServer ? g_pServer->GetUsers() : QList<User *>();
    const QSet<QString> excluded(m_excluded.cbegin(), m_excluded.cend());
    const QSet<QString> selected(m_selection.cbegin(), m_selection.cend());
    QList<QTreeWidgetItem *> rows;
    QTreeWidgetItem *keep = nullptr;
    for (User *user : users) {
        const QString ext = user->GetExtension();
        // g_pServer needs no check in the loop: without a server the user list is empty and the
        // body is not entered.
        if (!user->IsJabberOnline() || excluded.contains(ext) || g_pServer->IsOurUser(ext))
            continue;
        const QString name = user->GetName(false);
        const QString searched = name.isEmpty() ? ext : name;
        // Either the name or the extension may match, in any letter case. With Ann at 204, "an"
        // and "20" both keep the row; an empty text is contained in every string and so filters
        // nobody out.
        if (!searched.contains(text, Qt::CaseInsensitive) && !ext.contains(text, Qt::CaseInsensitive))
            continue;
        // The item has no tree yet, so setting its text and tick raises no itemChanged.
        auto *item = new QTreeWidgetItem;
        item->setText(0, name);
        item->setData(0, Qt::UserRole, ext);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, selected.contains(ext) ? Qt::Checked : Qt::Unchecked);
        if (!currentExt.isEmpty() && ext == currentExt)
            keep = item;
        rows.append(item);
    }
    tree->addTopLevelItems(rows);
    if (keep)
        tree->setCurrentItem(keep);
    tree->setUpdatesEnabled(true);
    connect(tree, &QTreeWidget::itemChanged, this, &AddUsersDialog::itemChanged);
    updateNames();
}

// Runs for a change to any item data, not just the tick, so a checked item already in the list is
// not appended again. Unticking and ticking again moves a person to the end: 201, 202 becomes 202,
// 201 when 201 is toggled twice.
void AddUsersDialog::itemChanged(QTreeWidgetItem *item, int column)
{
    if (!item)
        return;
    const QString ext = item->data(0, Qt::UserRole).toString();
    if (item->checkState(column) == Qt::Checked && !m_selection.contains(ext))
        m_selection.append(ext);
    else if (item->checkState(column) != Qt::Checked)
        m_selection.removeAll(ext);
    updateNames();
}

void AddUsersDialog::updateNames()
{
    if (m_selection.isEmpty()) {
        lblSelectedUsers->hide();
        return;
    }
    QStringList names;
    for (const QString &ext : qAsConst(m_selection))
        names.append(g_pServer ? g_pServer->GetName(ext) : ext);
    lblSelectedUsers->setText(tr("Selected users: %1").arg(names.join(QStringLiteral(", "))));
    lblSelectedUsers->show();
}

// Escape in the search field empties it, and the change of text runs Search again. Returning true
// keeps the key from going on to QDialog, where it would reject the dialog.
bool AddUsersDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSearch && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        txtSearch->clear();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AddUsersDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}
