/*
 * Lets the user rearrange module icons on a private copy of the module order, m_order, from which
 * both icon lists are built. A drop on the upper list raises itemChanged, which reaches
 * onModulesListChanged() through the event loop; that slot folds the new arrangement into m_order
 * and rebuilds both lists. The upper list has to be rebuilt first, since the lower one shows what
 * the upper one lacks. Only accept() writes the setting and updates the module bar, so Cancel
 * leaves both untouched.
 */
#include "ui/modules/modulesdialog.h"

#include "core/base/modulebarmanager.h"
#include "core/base/settings.h"

// Qt
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Common set-up for both lists. The background is a style sheet colour in any notation Qt accepts,
// and the parent owns the returned list.
QListWidget *NewIconList(QWidget *parent, const char *name, const char *background)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setViewMode(QListView::IconMode);
    list->setMovement(QListView::Free);
    list->setIconSize(QSize(24, 24));
    list->setGridSize(QSize(84, 52));
    list->setWrapping(true);
    list->setFrameShape(QFrame::NoFrame);
    // A drag copies: the lists are rebuilt from the working order after each drop.
    list->setDefaultDropAction(Qt::CopyAction);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setStyleSheet(
        QStringLiteral("QListWidget { background-color: %1; color: white; font-size: 11px; }").arg(QLatin1String(background)));
    return list;
}

} // namespace

ModulesDialog::ModulesDialog(QWidget *parent)
    : QDialog(parent)
{
    BuildForm();
    // Without a module bar manager the order is empty and both lists come up empty.
    m_order = g_pModuleBarManager ? g_pModuleBarManager->getModules() : QList<int>();
    updatePrefModulesList();
    updateAllModulesList();
    connect(BtnOK, &QPushButton::clicked, this, &ModulesDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnDefault, &QPushButton::clicked, this, &ModulesDialog::onDefault);
    // The lower list is a drag source only. Free movement opens the viewport to drops, and the
    // viewport is what receives the drag events, so it is closed along with the list itself.
    listAll->setAcceptDrops(false);
    listAll->viewport()->setAcceptDrops(false);
}

ModulesDialog::~ModulesDialog() = default;

void ModulesDialog::BuildForm()
{
    setObjectName(QStringLiteral("ModulesDialog"));
    setStyleSheet(QStringLiteral("QDialog { background-color: white; }"));
    resize(578, 423);
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    layout->addWidget(label);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("color: #1588C9;"));
    layout->addWidget(label_2);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    listModules = NewIconList(this, "listModules", "#1588C9");
    listModules->setFixedHeight(55);
    // One row without scroll bars: six cells of 84 pixels take 504, and with the 30-pixel label
    // beside them 534 of the dialog's initial 578.
    listModules->setWrapping(false);
    listModules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listModules->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listModules->setDragDropMode(QAbstractItemView::DragDrop);
    bar->addWidget(listModules, 1);
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFixedSize(30, 55);
    label_3->setAlignment(Qt::AlignCenter);
    label_3->setAttribute(Qt::WA_StyledBackground, true);
    label_3->setStyleSheet(QStringLiteral("background-color: #1588C9;"));
    label_3->setPixmap(QPixmap(QStringLiteral(":/images3/more.png")));
    bar->addWidget(label_3);
    layout->addLayout(bar);

    listAll = NewIconList(this, "listAll", "rgb(171, 174, 174)");
    layout->addWidget(listAll, 1);

    auto *buttons = new QHBoxLayout;
    BtnDefault = new QPushButton(this);
    BtnDefault->setObjectName(QStringLiteral("BtnDefault"));
    // With auto-default off here and on Cancel, Enter goes to OK even while one of these two
    // buttons has the focus.
    BtnDefault->setAutoDefault(false);
    buttons->addWidget(BtnDefault);
    buttons->addStretch(1);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    buttons->addWidget(BtnCancel);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    layout->addLayout(buttons);
    RetranslateUi();
}

void ModulesDialog::RetranslateUi()
{
    setWindowTitle(tr("Organize module icons"));
    label->setText(tr("Use Drag & Drop to select up to 6 module icons to be displayed in the main application bar. "
                      "Other modules will be accessible through the menu on the right side."));
    label_2->setText(tr("Note: first icon cannot be changed."));
    label_3->setToolTip(tr("Side menu that opens additional modules"));
    BtnDefault->setText(tr("Reset to Default"));
    BtnCancel->setText(tr("Cancel"));
    BtnOK->setText(tr("OK"));
}

// The caller owns the item until it adds it to a list. The id under kIdRole is what the other
// methods read back; icon and text only serve the display.
QListWidgetItem *ModulesDialog::NewItem(int id)
{
    auto *item = new QListWidgetItem;
    if (g_pModuleBarManager) {
        item->setIcon(QIcon(g_pModuleBarManager->moduleImage(id)));
        item->setText(g_pModuleBarManager->moduleName(id));
    }
    item->setData(kIdRole, id);
    return item;
}

void ModulesDialog::updatePrefModulesList()
{
    // Each rebuild connects the signal again at its end, so without this the connections would
    // pile up and one drop would run the slot several times.
    disconnect(listModules, &QListWidget::itemChanged, this, &ModulesDialog::onModulesListChanged);
    listModules->clear();
    for (int i = 0; i < qMin(kPreferred, m_order.size()); ++i) {
        QListWidgetItem *item = NewItem(m_order.at(i));
        // Phone can be neither dragged nor dropped on, which pins it in place. The others need the
        // drop flag added, because list items do not accept drops by default.
        if (m_order.at(i) == ModuleBarManager::ModulePhone)
            item->setFlags(item->flags() & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
        else
            item->setFlags(item->flags() | Qt::ItemIsDropEnabled);
        listModules->addItem(item);
    }
    // Queued because the slot clears the list: a direct call would delete the items while the view
    // is still handling the drop.
    connect(listModules, &QListWidget::itemChanged, this, &ModulesDialog::onModulesListChanged, Qt::QueuedConnection);
}

void ModulesDialog::updateAllModulesList()
{
    QList<int> rest = m_order;
    // Reads the items of the upper list, not the first six of m_order, so that list must be up to
    // date. With eight modules and six shown above, two remain.
    for (int i = 0; i < listModules->count(); ++i)
        rest.removeAll(listModules->item(i)->data(kIdRole).toInt());
    listAll->clear();
    for (int id : qAsConst(rest))
        listAll->addItem(NewItem(id));
}

void ModulesDialog::onModulesListChanged(QListWidgetItem *item)
{
    // The queued change may come after a rebuild that freed its item.
    int row = -1;
    // Compares addresses only and does not read through the pointer until it is found in the list.
    for (int i = 0; i < listModules->count(); ++i) {
        if (listModules->item(i) == item)
            row = i;
    }
    if (row < 0)
        return;
    // The setData() call below would raise itemChanged and queue another run.
    // updatePrefModulesList() connects the signal again.
    disconnect(listModules, &QListWidget::itemChanged, this, &ModulesDialog::onModulesListChanged);
    // The dragged module takes the place of the one it was dropped on.
    const QList<QListWidgetItem *> selected = listModules->selectedItems();
    if (!selected.isEmpty()) {
        QListWidgetItem *dragged = selected.first();
        // A copy within the upper list leaves two items with the same id. With the order P A B C,
        // dropping C on A shows P C B C; m_order still has A at row 1, so the dragged item takes A
        // and the result is the swap P C B A. The row check keeps at() in range.
        if (dragged->data(kIdRole).toInt() == item->data(kIdRole).toInt() && row < m_order.size()) {
            const int replaced = m_order.at(row);
            dragged->setData(kIdRole, replaced);
        }
    }
    // Moves the shown ids to the front of m_order in list order. If F is dropped on A in P A B C D
    // E F G, the list reads P F B C D E and the order becomes P F B C D E A G, so the displaced
    // module heads the remaining ones. qMin keeps the insert position valid after the removal.
    for (int i = 0; i < listModules->count(); ++i) {
        const int id = listModules->item(i)->data(kIdRole).toInt();
        m_order.removeAll(id);
        m_order.insert(qMin(i, m_order.size()), id);
    }
    // Removing and prepending puts Phone first whatever the loop produced, and leaves it in the
    // order exactly once.
    m_order.removeAll(ModuleBarManager::ModulePhone);
    m_order.prepend(ModuleBarManager::ModulePhone);
    updatePrefModulesList();
    updateAllModulesList();
}

void ModulesDialog::onDefault()
{
    m_order = g_pModuleBarManager ? g_pModuleBarManager->getDefaultOrder() : QList<int>();
    updatePrefModulesList();
    updateAllModulesList();
}

void ModulesDialog::accept()
{
    QVariantList preferred;
    for (int i = 0; i < qMin(kPreferred, listModules->count()); ++i)
        preferred.append(listModules->item(i)->data(kIdRole).toInt());
    // Stored before the bar is told to update, so that a rebuild reading the setting finds the new
    // choice.
    SetSettingsValue(QStringLiteral("pref_modules"), preferred);
    if (g_pModuleBarManager)
        g_pModuleBarManager->updateModules();
    QDialog::accept();
}

void ModulesDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}
