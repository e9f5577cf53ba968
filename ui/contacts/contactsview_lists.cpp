// The users, favourites and departments lists and the contact lists of the
// contacts page, with their filters and the search.
//
// Every directory user has one row for the users list, made once and kept
// (shown or not) in the list's order, so that a search keystroke or a state
// change moves rows instead of rebuilding and re-sorting the whole list.

#include "ui/contacts/contactsview.h"
#include "ui/common/webview.h"
#include "ui/contacts/gridview.h"

#include "core/contacts/contact.h"
#include "core/contacts/contactmanager.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/settingsmanager.h"
#include "core/base/texthelpers.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

// std
#include <algorithm>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

namespace {

const QString kSearchStyle = QStringLiteral(
    "QLineEdit{color:#777;font-size:%2px;font-family:%1; font-style: italic;font-weight:100;padding-left:10px;}");

bool MeetsOnlineMode(const User *user, int mode)
{
    const bool chat = user->IsJabberOnline();
    const bool phone = user->IsExtensionOnline();
    switch (mode) {
    case 1:
        return chat && phone;
    case 2:
        return chat || phone;
    case 3:
        return chat;
    case 4:
        return phone;
    default:
        return true;
    }
}

/// Whether a list shows exactly these rows, in this order.
bool ShowsRows(const QTreeWidget *list, const QList<QTreeWidgetItem *> &rows)
{
    if (list->topLevelItemCount() != rows.size())
        return false;
    for (int i = 0; i < rows.size(); ++i) {
        if (list->topLevelItem(i) != rows.at(i))
            return false;
    }
    return true;
}

/// Replaces the rows of a list by the given ones (in that order), unless it already shows exactly them.
void ShowRows(QTreeWidget *list, const QList<QTreeWidgetItem *> &rows)
{
    if (ShowsRows(list, rows))
        return;
    list->invisibleRootItem()->takeChildren();
    list->addTopLevelItems(rows);
}

/// A contact list refilled in steps takes its rows in pieces of this many,
/// and a step stops taking pieces once it has run this long, so that the
/// event loop (painting, the keyboard) gets its turn within a frame.
constexpr int kFillPieceRows = 500;
constexpr qint64 kFillStepMs = 6;
/// A screenful and more: what the step that empties a list puts back.
constexpr int kFillFirstRows = 100;
/// A list of no more rows than this is emptied in one go, also out of view.
constexpr int kEmptiedAtOnceRows = 10000;
/// How long after a directory's first listing its rows' search keys are made.
constexpr int kSearchKeysDelayMs = 500;

} // namespace

// ---------------------------------------------------------------------------
// Filters

void ContactsView::HideOfflineUsers()
{
    const bool onlineOnly = GetSettingsValue(QStringLiteral("show_only_online_users"), 1).toInt() != 0;
    m_onlineFilterMode = onlineOnly ? GetSettingsValue(QStringLiteral("online_users_condition"), 1).toInt() + 1 : 0;
    if (IsLoggedIn()) {
        UpdateUsers();
        UpdateFavorites();
    }
}

QString ContactsView::SearchText() const
{
    if (ui->widgetSearch->isHidden())
        return QString();
    return NormalizeUnicode(ui->txtSearch->text());
}

bool ContactsView::IsSearchActive() const
{
    return !ui->widgetSearch->isHidden() && !ui->txtSearch->text().isEmpty();
}

bool ContactsView::MatchesSearch(const User *user, const QString &search) const
{
    return user->GetAlias(true).contains(search, Qt::CaseInsensitive) ||
           user->GetQuarnexName(true).contains(search, Qt::CaseInsensitive) ||
           user->GetExtension().contains(search, Qt::CaseInsensitive);
}

QString ContactsView::DepartmentSelection() const
{
    // Without departments there is nothing to choose from.
    if (m_departments.isEmpty())
        return QString();
    return GetProfileSettingsValue(QStringLiteral("department_selection_2")).toString();
}

bool ContactsView::IsExcluded(const User *user, bool usersList, const QString &departments) const
{
    if (user->hidden)
        return true;
    if (usersList && !departments.isEmpty() && !user->IsMemberOfDepartment(departments))
        return true;
    return !MeetsOnlineMode(user, m_onlineFilterMode);
}

bool ContactsView::PassesFilters(const User *user, bool usersList) const
{
    if (!user || user->IsOurUser())
        return false;
    const QString search = SearchText();
    if (!search.isEmpty())
        return MatchesSearch(user, search);
    return !IsExcluded(user, usersList, usersList ? DepartmentSelection() : QString());
}

// ---------------------------------------------------------------------------
// Rows

QTaveloTreeItem *ContactsView::NewUserRow(User *user) const
{
    // A user row shows no tooltip: a new row holds none (an empty text
    // set on it would be kept in every row and show the same nothing).
    auto *row = new QTaveloTreeItem(QTaveloTreeItem::UserItem, 0);
    row->SetRecord(user);
    row->RefreshSortKey();
    return row;
}

QTaveloTreeItem *ContactsView::UserRow(User *user)
{
    const QString extension = user->GetExtension();
    QTaveloTreeItem *row = m_userRowCache.value(extension);
    if (row && row->GetUser() == user)
        return row;
    if (row) {
        // A reload gave the extension a new record.
        row->SetRecord(user);
        if (row->RefreshSortKey())
            m_userOrderDirty = true;
        return row;
    }
    row = NewUserRow(user);
    m_userRowCache.insert(extension, row);
    if (m_userOrderDirty) {
        m_userOrder.append(row);
    } else {
        auto at = std::upper_bound(m_userOrder.begin(), m_userOrder.end(), row, QTaveloTreeItem::LessByKey);
        m_userOrder.insert(at, row);
    }
    return row;
}

QTaveloTreeItem *ContactsView::ShownUserRow(const QString &extension) const
{
    QTaveloTreeItem *row = m_userRowCache.value(extension);
    return row && row->treeWidget() == ui->tree ? row : nullptr;
}

void ContactsView::SyncUserRows()
{
    if (!g_pServer)
        return;
    const QList<User *> users = g_pServer->GetUsers();
    QSet<QString> present;
    present.reserve(users.size());
    if (m_userRowCache.isEmpty()) {
        // A directory the list has not seen: its rows are made in the list's
        // order, one after the other, so that filling and searching the list
        // walk memory in order.
        struct Keyed {
            User *user;
            int group;
            QString name;
            QString folded;
        };
        std::vector<Keyed> sorted;
        sorted.reserve(size_t(users.size()));
        for (User *user : users) {
            const QString name = user->GetName(false);
            sorted.push_back({user, QTaveloTreeItem::StatusGroup(user), name, name.toCaseFolded()});
        }
        // The order of QTaveloTreeItem::LessByKey.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed &first, const Keyed &second) {
            if (SettingsManager::bSortContactsByStatus && first.group != second.group)
                return first.group < second.group;
            return first.folded < second.folded;
        });
        m_userOrder.reserve(users.size());
        m_userRowCache.reserve(users.size());
        bool twice = false;
        for (const Keyed &keyed : sorted) {
            const QString extension = keyed.user->GetExtension();
            if (m_userRowCache.contains(extension)) {
                twice = true; // a second record of the extension: UserRow below gives it the row
                continue;
            }
            auto *row = new QTaveloTreeItem(QTaveloTreeItem::UserItem, 0);
            row->SetRecord(keyed.user);
            // No tooltip, as NewUserRow.
            row->SetSortKey(keyed.group, keyed.name, keyed.folded);
            m_userRowCache.insert(extension, row);
            m_userOrder.append(row);
        }
        // Made in order: no pass over the directory is left.
        m_userOrderDirty = false;
        // The search keys are made a moment later, while the user looks at
        // the list, so that the first letter typed does not wait for them.
        QTimer::singleShot(kSearchKeysDelayMs, this, [this] {
            for (const QTaveloTreeItem *row : qAsConst(m_userOrder))
                row->SearchKey();
        });
        if (!twice)
            return;
    }
    for (User *user : users) {
        present.insert(user->GetExtension());
        UserRow(user);
    }
    // Rows of extensions the directory no longer has (their records are gone: never read them).
    for (auto it = m_userRowCache.begin(); it != m_userRowCache.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        QTaveloTreeItem *row = it.value();
        if (row->treeWidget())
            TakeRow(ui->tree, row);
        m_userOrder.removeOne(row);
        delete row;
        it = m_userRowCache.erase(it);
    }
}

void ContactsView::ResortUserOrder()
{
    for (QTaveloTreeItem *row : qAsConst(m_userOrder))
        row->RefreshSortKey();
    std::stable_sort(m_userOrder.begin(), m_userOrder.end(), QTaveloTreeItem::LessByKey);
    m_userOrderDirty = false;
}

void ContactsView::PlaceRow(QTreeWidget *list, QTaveloTreeItem *item)
{
    // Binary search over the list's rows, which are in order.
    int low = 0;
    int high = list->topLevelItemCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        auto *other = static_cast<QTaveloTreeItem *>(list->topLevelItem(middle));
        if (QTaveloTreeItem::LessByKey(item, other))
            high = middle;
        else
            low = middle + 1;
    }
    list->insertTopLevelItem(low, item);
}

void ContactsView::TakeRow(QTreeWidget *list, QTaveloTreeItem *item)
{
    const int index = list->indexOfTopLevelItem(item);
    if (index >= 0)
        list->takeTopLevelItem(index);
}

void ContactsView::ShowUsersOrEmpty()
{
    const bool empty = ui->tree->topLevelItemCount() == 0;
    ShowUsersView(!empty);
    // A search that finds nobody says so: the search ignores the online filter.
    ui->labelQuarnexUsersEmpty->setText(SearchText().isEmpty() ? tr("No online users") : tr("No results found"));
    ui->labelQuarnexUsersEmpty->setVisible(empty);
}

void ContactsView::ShowFavoritesOrEmpty()
{
    const bool empty = ui->treeFavorites->topLevelItemCount() == 0;
    ui->treeFavorites->setVisible(!empty);
    ui->lblFavoritesEmpty->setVisible(empty);
}

void ContactsView::ShowUsersView(bool show)
{
    // In grid mode the page shows the users in place of the list.
    const bool grid = IsGridViewActive();
    ui->tree->setVisible(show && !grid);
    if (m_gridWebView)
        m_gridWebView->setVisible(grid);
}

void ContactsView::UpdateUserTooltip(QTaveloTreeItem *item, User *user)
{
    Q_UNUSED(user)
    item->setToolTip(0, QString());
}

// ---------------------------------------------------------------------------
// Users list

void ContactsView::UpdateUsers()
{
    if (m_userOrderDirty) {
        m_shownUserSearch.clear();
        SyncUserRows();
    }
    if (m_userOrderDirty)
        ResortUserOrder();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_userOrder.size());
    const QString search = SearchText();
    // A search that only narrows the one shown (another letter typed) tests the shown rows alone.
    // The rows keep their texts case folded: the search is folded once, then matched exactly.
    const QString folded = search.toCaseFolded();
    if (!search.isEmpty() && !m_shownUserSearch.isEmpty() && search.contains(m_shownUserSearch, Qt::CaseInsensitive)) {
        for (int i = 0; i < ui->tree->topLevelItemCount(); ++i) {
            auto *row = static_cast<QTaveloTreeItem *>(ui->tree->topLevelItem(i));
            if (row->SearchKey().contains(folded))
                rows.append(row);
        }
        ShowRows(ui->tree, rows);
        m_shownUserSearch = search;
        ShowUsersOrEmpty();
        SyncGridWithList();
        return;
    }
    ShowFilteredUsers(search);
}

bool ContactsView::ShouldShowUser(const QTaveloTreeItem *row, const UserFilter &filter) const
{
    // The own user never shows: its record is the one the session names as such.
    const User *user = row->GetUser();
    if (user == filter.own)
        return false;
    return filter.folded.isEmpty() ? !IsExcluded(user, true, filter.departments)
                                   : row->SearchKey().contains(filter.folded);
}

ContactsView::UserFilter ContactsView::CurrentUserFilter(const QString &search) const
{
    UserFilter filter;
    filter.folded = search.toCaseFolded();
    // The user's department choice, read once for the whole list.
    filter.departments = DepartmentSelection();
    filter.own = g_pServer ? g_pServer->FindTaveloUser() : nullptr;
    return filter;
}

void ContactsView::ShowFilteredUsers(const QString &search)
{
    m_shownUserSearch = search;
    const UserFilter filter = CurrentUserFilter(search);
    QList<QTreeWidgetItem *> rows;
    rows.reserve(m_userOrder.size());
    for (QTaveloTreeItem *row : qAsConst(m_userOrder)) {
        if (ShouldShowUser(row, filter))
            rows.append(row);
    }
    ShowRows(ui->tree, rows);
    ShowUsersOrEmpty();
    SyncGridWithList();
}

bool ContactsView::ApplyUserChanges(const QHash<QString, bool> &changes)
{
    if (m_userOrderDirty || !g_pServer)
        return false;
    // The rows shown were chosen by this search (the rows that do not change keep their place).
    const QString search = SearchText();
    if (search != m_shownUserSearch)
        return false;
    const UserFilter filter = CurrentUserFilter(search);
    QSet<const QTaveloTreeItem *> moved;
    // The changed rows, looked up only when the list is made again below.
    QVector<const QTaveloTreeItem *> changedRows;
    changedRows.reserve(changes.size());
    bool refilter = false;
    bool favorites = false;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        User *user = g_pServer->FindUser(it.key());
        QTaveloTreeItem *row = m_userRowCache.value(it.key());
        // A user who came or went, or got a new record: the list is made again.
        if (!user || !row || row->GetUser() != user)
            return false;
        if (row->RefreshSortKey())
            moved.insert(row);
        changedRows.append(row);
        const bool shown = row->treeWidget() == ui->tree;
        if (ShouldShowUser(row, filter) != shown)
            refilter = true;
        favorites = favorites || user->IsFavorite() || m_favoriteRows.contains(it.key());
        UpdateGridUser(it.key());
    }
    if (!moved.isEmpty()) {
        // The rows whose keys changed out, sorted among themselves, and merged
        // back into the order of the others.
        QVector<QTaveloTreeItem *> staying;
        QVector<QTaveloTreeItem *> moving;
        staying.reserve(m_userOrder.size());
        for (QTaveloTreeItem *row : qAsConst(m_userOrder))
            (moved.contains(row) ? moving : staying).append(row);
        std::stable_sort(moving.begin(), moving.end(), QTaveloTreeItem::LessByKey);
        m_userOrder.resize(0);
        std::merge(staying.cbegin(), staying.cend(), moving.cbegin(), moving.cend(), std::back_inserter(m_userOrder),
                   QTaveloTreeItem::LessByKey);
    }
    if (!moved.isEmpty() || refilter) {
        // Under the same search and filters a row that did not change keeps its place in the list or out of it.
        m_shownUserSearch = search;
        const QSet<const QTaveloTreeItem *> changed(changedRows.cbegin(), changedRows.cend());
        QList<QTreeWidgetItem *> rows;
        rows.reserve(ui->tree->topLevelItemCount() + changed.size());
        for (QTaveloTreeItem *row : qAsConst(m_userOrder)) {
            if (changed.contains(row) ? ShouldShowUser(row, filter) : row->treeWidget() == ui->tree)
                rows.append(row);
        }
        ShowRows(ui->tree, rows);
        ShowUsersOrEmpty();
        SyncGridWithList();
    }
    // The painter reads the users' states: the rows in view are painted
    // again as a whole, not told one by one.
    ui->tree->viewport()->update();
    if (favorites)
        UpdateFavorites();
    return true;
}

void ContactsView::SortUsers()
{
    ResortUserOrder();
    QList<QTreeWidgetItem *> rows;
    for (QTaveloTreeItem *row : qAsConst(m_userOrder)) {
        if (row->treeWidget() == ui->tree)
            rows.append(row);
    }
    ShowRows(ui->tree, rows);
    if (IsGridViewActive())
        m_grid->Sort();
}

void ContactsView::SortFavorites()
{
    QList<QTreeWidgetItem *> rows = ui->treeFavorites->invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem *row : qAsConst(rows))
        static_cast<QTaveloTreeItem *>(row)->RefreshSortKey();
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem *first, QTreeWidgetItem *second) {
        return QTaveloTreeItem::LessByKey(static_cast<QTaveloTreeItem *>(first), static_cast<QTaveloTreeItem *>(second));
    });
    ui->treeFavorites->addTopLevelItems(rows);
}

void ContactsView::UpdateUser(const QString &extension, bool resort)
{
    User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    const bool search = IsSearchActive();
    // A change of state or name moves the user's row to its place.
    bool moved = false;
    if (user && !m_userOrderDirty) {
        QTaveloTreeItem *cached = UserRow(user);
        if (cached->RefreshSortKey()) {
            m_userOrder.removeOne(cached);
            auto at = std::upper_bound(m_userOrder.begin(), m_userOrder.end(), cached, QTaveloTreeItem::LessByKey);
            m_userOrder.insert(at, cached);
            moved = true;
        }
    }

    // 1., 2. The users list.
    if (QTaveloTreeItem *row = ShownUserRow(extension)) {
        if (user && !search && (user->hidden || !MeetsOnlineMode(user, m_onlineFilterMode))) {
            TakeRow(ui->tree, row);
            ShowUsersOrEmpty();
        } else {
            row->Update();
            if (user)
                UpdateUserTooltip(row, user);
            if (resort && moved) {
                TakeRow(ui->tree, row);
                PlaceRow(ui->tree, row);
            }
        }
    } else if (!(user && !search && (user->hidden || !MeetsOnlineMode(user, m_onlineFilterMode)))) {
        InsertUser(extension, false);
    }
    UpdateGridUser(extension);

    // 3., 4. The favourites list.
    if (QTaveloTreeItem *row = m_favoriteRows.value(extension)) {
        if (user && !search && (user->hidden || !MeetsOnlineMode(user, m_onlineFilterMode))) {
            TakeRow(ui->treeFavorites, row);
            m_favoriteRows.remove(extension);
            delete row;
            ShowFavoritesOrEmpty();
        } else {
            row->Update();
            if (user)
                UpdateUserTooltip(row, user);
            if (resort && row->RefreshSortKey()) {
                TakeRow(ui->treeFavorites, row);
                PlaceRow(ui->treeFavorites, row);
            }
        }
    } else if (!(user && !search && (user->hidden || !MeetsOnlineMode(user, m_onlineFilterMode)))) {
        InsertUser(extension, true);
    }
}

void ContactsView::InsertUser(const QString &extension, bool favorites)
{
    User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    if (!user || user->IsOurUser())
        return;
    if (favorites && !user->IsFavorite())
        return;
    const QString search = SearchText();
    if (!search.isEmpty()) {
        if (!MatchesSearch(user, search))
            return;
    } else if (IsExcluded(user, !favorites, favorites ? QString() : DepartmentSelection())) {
        return;
    }
    if (!favorites) {
        if (ShownUserRow(extension))
            return;
        QTaveloTreeItem *row = UserRow(user);
        if (m_userOrderDirty)
            row->RefreshSortKey();
        PlaceRow(ui->tree, row);
        ShowUsersOrEmpty();
        return;
    }
    // Without the directory feature favourite users are not shown (and no row is made).
    if (m_favoriteRows.contains(extension) ||
        (g_pServer && g_pServer->isFeatureDisabled(Server::FeatureDirectory)))
        return;
    QTaveloTreeItem *row = NewUserRow(user);
    PlaceRow(ui->treeFavorites, row);
    m_favoriteRows.insert(extension, row);
    ShowFavoritesOrEmpty();
}

void ContactsView::RemoveUser(const QString &extension)
{
    if (QTaveloTreeItem *row = m_userRowCache.take(extension)) {
        if (row->treeWidget())
            TakeRow(ui->tree, row);
        m_userOrder.removeOne(row);
        if (QTaveloTreeWidget::m_pMouseOverUser == row->GetUser())
            QTaveloTreeWidget::m_pMouseOverUser = nullptr;
        delete row;
    }
    if (QTaveloTreeItem *row = m_favoriteRows.take(extension)) {
        TakeRow(ui->treeFavorites, row);
        delete row;
    }
    if (m_grid)
        m_grid->HideUser(extension);
    ShowUsersOrEmpty();
    ShowFavoritesOrEmpty();
}

// ---------------------------------------------------------------------------
// Favourites

void ContactsView::UpdateFavorites()
{
    ui->treeFavorites->clear();
    m_favoriteRows.clear();
    QList<QTreeWidgetItem *> rows;
    const bool directoryOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureDirectory);
    if (g_pServer && !directoryOff) {
        for (User *user : g_pServer->GetUsers()) {
            if (!user->IsFavorite() || !PassesFilters(user, false))
                continue;
            QTaveloTreeItem *row = NewUserRow(user);
            rows.append(row);
            m_favoriteRows.insert(user->GetExtension(), row);
        }
    }
    if (g_pContactManager) {
        const QString search = SearchText();
        const QStringList names = GetSettingsValue(QStringLiteral("favorite_contacts")).toStringList();
        for (const QString &name : names) {
            Contact *contact = g_pContactManager->FindContact(name);
            if (!contact)
                continue;
            if (!search.isEmpty() && !NormalizeUnicode(contact->name).contains(search, Qt::CaseInsensitive))
                continue;
            auto *row = new QTaveloTreeItem(QTaveloTreeItem::ContactItem, 0);
            row->setText(0, QStringLiteral("c"));
            row->SetRecord(contact);
            rows.append(row);
        }
    }
    ui->treeFavorites->addTopLevelItems(rows);
    SortFavorites();
    ShowFavoritesOrEmpty();
}

void ContactsView::StoreFavorites()
{
    QStringList extensions;
    if (g_pServer) {
        for (const User *user : g_pServer->GetUsers()) {
            if (user->IsFavorite())
                extensions.append(user->GetExtension());
        }
    }
    SetProfileSettingsValue(QStringLiteral("favorites"), extensions);
    QStringList names;
    if (g_pContactManager) {
        for (const Contact *contact : g_pContactManager->GetContacts()) {
            if (contact->isFavorite)
                names.append(contact->name);
        }
    }
    SetSettingsValue(QStringLiteral("favorite_contacts"), names);
}

void ContactsView::OnAddRemoveFavorite()
{
    QTaveloTreeItem *item = FindSelectedTreeItem(false);
    if (!item && !IsGridViewActive())
        return;
    if (IsGridViewActive() || item->GetItemType() == QTaveloTreeItem::UserItem) {
        User *user = FindSelectedUser();
        if (!user)
            return;
        const QString extension = user->GetExtension();
        user->SetFavorite(!user->IsFavorite());
        if (user->IsFavorite()) {
            if (!m_favoriteRows.contains(extension)) {
                QTaveloTreeItem *row = NewUserRow(user);
                PlaceRow(ui->treeFavorites, row);
                m_favoriteRows.insert(extension, row);
            }
        } else if (QTaveloTreeItem *row = m_favoriteRows.take(extension)) {
            TakeRow(ui->treeFavorites, row);
            delete row;
        }
        // The users list shows the favourite mark.
        UpdateUser(extension, false);
    } else if (Contact *contact = item->GetContact()) {
        contact->isFavorite = !contact->isFavorite;
        item->Update();
        if (contact->isFavorite) {
            auto *row = new QTaveloTreeItem(QTaveloTreeItem::ContactItem, 0);
            row->setText(0, QStringLiteral("c"));
            row->SetRecord(contact);
            row->RefreshSortKey();
            PlaceRow(ui->treeFavorites, row);
        } else {
            for (int i = 0; i < ui->treeFavorites->topLevelItemCount(); ++i) {
                auto *row = static_cast<QTaveloTreeItem *>(ui->treeFavorites->topLevelItem(i));
                if (row->GetContact() == contact) {
                    delete ui->treeFavorites->takeTopLevelItem(i);
                    break;
                }
            }
        }
    } else {
        return;
    }
    ShowFavoritesOrEmpty();
    SortFavorites();
    ui->treeFavorites->viewport()->update();
    StoreFavorites();
}

// ---------------------------------------------------------------------------
// Departments

void ContactsView::SetDepartmentIcon(const QString &selection)
{
    ui->lblChooseDeparments->setPixmap(QPixmap(selection.isEmpty() ? QStringLiteral(":/images3/departments.png")
                                                                   : QStringLiteral(":/images3/departments_orange.png")));
    ui->lblChooseDeparments->setProperty("department_selection", selection);
}

void ContactsView::UpdateDepartments(bool reload)
{
    const QStringList departments = g_pServer ? g_pServer->GetDepartments() : QStringList();
    if (reload && departments == m_departments)
        return;
    m_departments = departments;
    QString selection = GetProfileSettingsValue(QStringLiteral("department_selection_2")).toString();
    if (!selection.isEmpty() && selection != QLatin1String("my_departments") && !departments.contains(selection)) {
        selection.clear();
        SetProfileSettingsValue(QStringLiteral("department_selection_2"), selection);
    }
    delete m_departmentsGroup;
    m_departmentsGroup = new QActionGroup(this);
    m_departmentsGroup->setExclusive(true);
    m_departmentsMenu.clear();
    auto add = [this, &selection](const QString &text, const QString &data) {
        QAction *action = m_departmentsMenu.addAction(text);
        action->setCheckable(true);
        action->setData(data);
        action->setChecked(selection == data);
        m_departmentsGroup->addAction(action);
        connect(action, &QAction::triggered, this, &ContactsView::onDepartmentSelected);
    };
    add(tr("All Departments"), QString());
    add(tr("My Departments"), QStringLiteral("my_departments"));
    m_departmentsMenu.addSeparator();
    for (const QString &department : departments)
        add(department, department);
    SetDepartmentIcon(selection);
}

void ContactsView::onDepartmentSelected()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QString selection = action->data().toString();
    SetProfileSettingsValue(QStringLiteral("department_selection_2"), selection);
    SetDepartmentIcon(selection);
    UpdateUsers();
}

void ContactsView::onDepartmentIconClicked()
{
    QWidget *icon = ui->lblChooseDeparments;
    const QPoint corner(icon->x() + 2, icon->y() + icon->height() + 2);
    m_departmentsMenu.popup(icon->parentWidget()->mapToGlobal(corner));
}

// ---------------------------------------------------------------------------
// Search

void ContactsView::SearchTextChanged(const QString &text)
{
    if (!ui->widgetSearch->isHidden()) {
        switch (ui->stackedWidget->currentIndex()) {
        case 0:
            UpdateUsers();
            break;
        case 1:
            // A big store is searched once the typing pauses: moving tens of
            // thousands of rows on every keystroke would hold each one up.
            if (!m_contactRowsDirty && m_contactRows.size() > kContactRowsFilledAtOnce)
                m_contactSearchTimer.start();
            else
                UpdateContacts();
            break;
        case 2:
            UpdateFavorites();
            break;
        default:
            UpdateRecentsTree();
            break;
        }
    }
    const bool clear = !text.isEmpty();
    // The icon and the style change with the first letter and with the last one deleted.
    const QVariant shown = ui->lblSearchIcon->property("clearText");
    if (shown.isValid() && shown.toBool() == clear)
        return;
    ui->lblSearchIcon->setPixmap(
        QPixmap(clear ? QStringLiteral(":/images3/clear_big.png") : QStringLiteral(":/images3/search_big.png")));
    ui->lblSearchIcon->setProperty("clearText", clear);
    ui->txtSearch->setStyleSheet(kSearchStyle.arg(QStringLiteral("Helvetica Neue"), clear ? QStringLiteral("17")
                                                                                           : QStringLiteral("16")));
}

// ---------------------------------------------------------------------------
// Selection

bool ContactsView::IsGridViewActive() const
{
    return m_grid && m_grid->GetGridMode();
}

QTreeWidget *ContactsView::FindSelectedTree() const
{
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        return ui->tree;
    case 1:
        switch (ui->stackedWidgetContacts->currentIndex()) {
        case 0:
            return ui->treeAllContacts;
        case 1:
            return ui->treeContacts;
        case 2:
            return ui->treeGoogle;
        default:
            return ui->treeCRM;
        }
    case 2:
        return ui->treeFavorites;
    case 3:
        switch (ui->tabRecents->currentIndex()) {
        case 0:
            return ui->treeMissedCalls;
        case 1:
            return ui->treeReceivedCalls;
        default:
            return ui->treeDialedCalls;
        }
    default:
        return nullptr;
    }
}

QTaveloTreeItem *ContactsView::FindSelectedTreeItem(bool first) const
{
    QTreeWidget *list = FindSelectedTree();
    if (!list || list->topLevelItemCount() == 0)
        return nullptr;
    if (first)
        return dynamic_cast<QTaveloTreeItem *>(list->topLevelItem(0));
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : dynamic_cast<QTaveloTreeItem *>(selected.first());
}

User *ContactsView::FindSelectedUser() const
{
    if (IsGridViewActive())
        return g_pServer && !m_selection.isEmpty() ? g_pServer->FindUser(m_selection.first()) : nullptr;
    QTaveloTreeItem *item = FindSelectedTreeItem(false);
    return item ? item->GetUser() : nullptr;
}

// ---------------------------------------------------------------------------
// Contact lists

void ContactsView::RebuildContactRows()
{
    for (QTreeWidget *list : {ui->treeAllContacts, ui->treeContacts, ui->treeGoogle, ui->treeCRM})
        list->invisibleRootItem()->takeChildren();
    // The old rows go once the new ones are made, so that the new ones are
    // not scattered over the places the old ones leave.
    const QVector<ContactRows> old = std::exchange(m_contactRows, {});
    const QList<Contact *> contacts = g_pContactManager ? g_pContactManager->GetContacts() : QList<Contact *>();
    // The contacts in the lists' order first (a row's key: its name, case
    // folded), so that the rows, their search names and what the lists keep
    // of them are made one after the other in that order: a search and a
    // refill then walk memory in order instead of all over it.
    struct Keyed {
        Contact *contact;
        QString key;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(size_t(contacts.size()));
    for (Contact *contact : contacts)
        sorted.push_back({contact, contact->name.toCaseFolded()});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Keyed &first, const Keyed &second) { return first.key < second.key; });
    m_contactRows.resize(int(sorted.size()));
    // The rows of the All list, which is in view most often, last: the heap's
    // free places are filled by the rows made first, the later ones lie one
    // after the other.
    for (int i = 0; i < m_contactRows.size(); ++i)
        m_contactRows[i].source = new QTaveloTreeItem(QTaveloTreeItem::ContactItem, 0);
    for (int i = 0; i < m_contactRows.size(); ++i)
        m_contactRows[i].all = new QTaveloTreeItem(QTaveloTreeItem::ContactItem, 0);
    for (int i = 0; i < m_contactRows.size(); ++i)
        m_contactRows[i].searchName = NormalizeUnicode(sorted[size_t(i)].contact->name).toCaseFolded();
    for (int i = 0; i < m_contactRows.size(); ++i) {
        ContactRows &rows = m_contactRows[i];
        Contact *contact = sorted[size_t(i)].contact;
        rows.contact = contact;
        rows.all->SetRecord(contact);
        rows.all->RefreshSortKey();
        rows.source->SetRecord(contact);
        rows.source->RefreshSortKey();
        // Google wins over CRM.
        rows.sourceList = contact->isGoogle ? ui->treeGoogle : contact->isCRM ? ui->treeCRM : ui->treeContacts;
    }
    for (const ContactRows &rows : old) {
        delete rows.all;
        delete rows.source;
    }
    m_contactRowsDirty = false;
    m_contactFilter = QStringLiteral("\n"); // no search shows this
    m_shownContacts.clear();
    m_contactListTimer.stop();
    m_contactFillTimer.stop();
    m_favoritesPending = false;
    for (PendingContactList &pending : m_pendingContactLists)
        pending = {};
}

QTreeWidget *ContactsView::ContactList(int index) const
{
    QTreeWidget *const lists[kContactListCount] = {ui->treeAllContacts, ui->treeContacts, ui->treeGoogle,
                                                   ui->treeCRM};
    return lists[index];
}

bool ContactsView::IsContactListInView(int index) const
{
    return ui->stackedWidget->currentIndex() == 1 && ui->stackedWidgetContacts->currentIndex() == index;
}

bool ContactsView::FillContactList(int index, const QElapsedTimer *step)
{
    PendingContactList &pending = m_pendingContactLists[index];
    QTreeWidget *list = ContactList(index);
    if (pending.shown < 0) {
        if (ShowsRows(list, pending.rows)) {
            pending = {};
            return true;
        }
        QTreeWidgetItem *root = list->invisibleRootItem();
        // A big list out of view is emptied from its end over several steps
        // (its rows are taken one by one, which costs more in all but keeps
        // each step short); the list in view and smaller lists at once.
        if (step && !IsContactListInView(index) && root->childCount() > kEmptiedAtOnceRows) {
            while (root->childCount() > 0) {
                if (step->elapsed() >= kFillStepMs)
                    return false;
                for (int i = 0; i < kFillPieceRows / 5 && root->childCount() > 0; ++i)
                    root->takeChild(root->childCount() - 1);
            }
        } else {
            root->takeChildren();
        }
        pending.shown = 0;
    }
    // The rows are in the list's order: the top of the list, which is in
    // view, comes first. The step that emptied the list puts in no more than
    // a screenful: emptying a big list takes that step's time.
    const bool emptied = pending.shown == 0;
    while (pending.shown < pending.rows.size()) {
        if (step && (step->elapsed() >= kFillStepMs || (emptied && pending.shown >= kFillFirstRows)))
            return false;
        const int count = step ? qMin(emptied ? kFillFirstRows : kFillPieceRows, pending.rows.size() - pending.shown)
                               : pending.rows.size() - pending.shown;
        list->addTopLevelItems(pending.rows.mid(pending.shown, count));
        pending.shown += count;
    }
    pending = {};
    return true;
}

void ContactsView::ApplyPendingContactLists(bool all, bool stepped)
{
    QElapsedTimer step;
    step.start();
    bool waiting = false;
    bool unfinished = false;
    // The list in view first.
    int order[kContactListCount];
    int next = 0;
    for (int index = 0; index < kContactListCount; ++index) {
        if (IsContactListInView(index))
            order[next++] = index;
    }
    for (int index = 0; index < kContactListCount; ++index) {
        if (!IsContactListInView(index))
            order[next++] = index;
    }
    for (int index : order) {
        PendingContactList &pending = m_pendingContactLists[index];
        if (!pending.stale)
            continue;
        const bool started = pending.shown >= 0;
        if (!(all || IsContactListInView(index) || (stepped && started))) {
            waiting = true;
            continue;
        }
        if (!stepped) {
            FillContactList(index, nullptr);
            continue;
        }
        if (!FillContactList(index, &step))
            unfinished = true;
    }
    if (!waiting)
        m_contactListTimer.stop();
    if (unfinished || m_favoritesPending)
        m_contactFillTimer.start();
    else if (!std::any_of(std::begin(m_pendingContactLists), std::end(m_pendingContactLists),
                          [](const PendingContactList &pending) { return pending.shown >= 0; }))
        m_contactFillTimer.stop();
}

void ContactsView::FillContactLists(const QString &search)
{
    if (search == m_contactFilter)
        return;
    // A search that narrows the last one tests the contacts it showed alone.
    const bool narrowing = !search.isEmpty() && !m_contactFilter.isEmpty() && m_contactFilter != QLatin1String("\n") &&
                           search.contains(m_contactFilter, Qt::CaseInsensitive);
    QVector<int> candidates;
    if (narrowing) {
        candidates = m_shownContacts;
    } else {
        candidates.resize(m_contactRows.size());
        std::iota(candidates.begin(), candidates.end(), 0);
    }
    m_contactFilter = search;
    m_shownContacts.clear();
    // The names are kept case-folded: the search is folded once, then matched exactly.
    const QString folded = search.toCaseFolded();
    QList<QTreeWidgetItem *> lists[kContactListCount];
    for (int index : qAsConst(candidates)) {
        const ContactRows &rows = m_contactRows.at(index);
        if (!folded.isEmpty() && !rows.searchName.contains(folded))
            continue;
        m_shownContacts.append(index);
        lists[0].append(rows.all);
        lists[rows.sourceList == ui->treeGoogle ? 2 : rows.sourceList == ui->treeCRM ? 3 : 1].append(rows.source);
    }
    // A search in a big store refills the list in view at once and the other
    // lists a moment later (or when their page comes into view), so that the
    // answer to the typing shows after the rows of one list, not of two.
    // Such a search also refills in steps (see FillContactList).
    const bool deferHidden = m_deferContactListsOutOfView && m_contactRows.size() > kContactRowsFilledAtOnce;
    for (int index = 0; index < kContactListCount; ++index)
        m_pendingContactLists[index] = {true, lists[index], -1};
    if (deferHidden) {
        // The filtering was this pass's work: the list in view is refilled in the next.
        m_contactFillTimer.start();
        m_contactListTimer.start();
    } else {
        ApplyPendingContactLists(true, false);
    }
}

void ContactsView::FlushContactSearch()
{
    if (m_contactSearchTimer.isActive())
        UpdateContacts();
}

void ContactsView::UpdateContacts()
{
    UpdateContactLists();
    // The favourites, which the search narrows too, follow in a pass of
    // their own when the lists are refilled in steps.
    if (m_contactFillTimer.isActive() || m_contactListTimer.isActive()) {
        m_favoritesPending = true;
        m_contactFillTimer.start();
    } else {
        UpdateFavorites();
    }
}

void ContactsView::UpdateContactLists()
{
    m_contactSearchTimer.stop();
    if (m_contactRowsDirty)
        RebuildContactRows();
    FillContactLists(SearchText());
    // A list whose rows wait is shown by the rows it will get.
    auto empty = [this](int index) {
        const PendingContactList &pending = m_pendingContactLists[index];
        return pending.stale ? pending.rows.isEmpty() : ContactList(index)->topLevelItemCount() == 0;
    };
    QLabel *const labels[] = {ui->lblAllContactsEmpty, ui->lblContactsEmpty, ui->lblGoogleContactsEmpty};
    for (int index = 0; index < 3; ++index) {
        ContactList(index)->setVisible(!empty(index));
        labels[index]->setVisible(empty(index));
    }
    const bool crmEmpty = empty(3);
    ui->treeCRM->setVisible(!crmEmpty);
    ui->lblCRMContactsEmpty->setStyleSheet(QString());
    ui->lblCRMContactsEmpty->setText(tr("No Contacts"));
    ui->lblCRMContactsEmpty->setVisible(crmEmpty);
    for (QTreeWidget *list : {ui->treeAllContacts, ui->treeContacts, ui->treeGoogle, ui->treeCRM})
        list->viewport()->update();
}

void ContactsView::ContinueContactRefill()
{
    // The list in view before the favourites.
    bool inViewWaits = false;
    for (int index = 0; index < kContactListCount; ++index)
        inViewWaits = inViewWaits || (m_pendingContactLists[index].stale && IsContactListInView(index));
    if (m_favoritesPending && !inViewWaits) {
        m_favoritesPending = false;
        UpdateFavorites();
        m_contactFillTimer.start();
        return;
    }
    ApplyPendingContactLists(false, true);
}

void ContactsView::OnContactsTabChanged(int index)
{
    ui->stackedWidgetContacts->setCurrentIndex(index);
    ApplyPendingContactLists(false, false);
}

void ContactsView::updateContactSyncInfoLabel(bool syncing)
{
    ui->lblSyncInfo->setProperty("syncing", syncing ? 1 : 0);
    // The View menu's command stops a running synchronisation.
    if (QAction *refresh = g_pMainWindow ? g_pMainWindow->form().actionRefreshContacts_4 : nullptr)
        refresh->setText(syncing ? tr("Stop syncing contacts") : tr("Refresh contacts"));
    if (syncing) {
        ui->lblSyncInfo->setStyleSheet(QStringLiteral("font-size: 12px; color: #000000"));
        ui->lblSyncInfo->setToolTip(tr("Syncing in progress. Please wait...\nClick to stop syncing."));
        ui->lblSyncInfo->setVisible(true);
        ui->lblSyncInfo->setMovie(m_syncingMovie);
        m_syncingMovie->start();
        return;
    }
    switch (GetSettingsValue(QStringLiteral("LastContactSync2"), 2).toInt()) {
    case 1:
        m_syncingMovie->stop();
        ui->lblSyncInfo->setVisible(false);
        break;
    case 2:
        ui->lblSyncInfo->setToolTip(tr("Contacts are not synced."));
        ui->lblSyncInfo->setStyleSheet(QStringLiteral("font-size: 12px; color: #FF0000"));
        ui->lblSyncInfo->setVisible(true);
        break;
    default:
        m_syncingMovie->stop();
        ui->lblSyncInfo->setPixmap(QPixmap(QStringLiteral(":/images3/sync alert-8.png")));
        ui->lblSyncInfo->setToolTip(GetSettingsValue(QStringLiteral("LastContactSyncInfo")).toString() +
                                    QStringLiteral("\n") + tr("Click to retry."));
        ui->lblSyncInfo->setStyleSheet(QStringLiteral("font-size: 12px; color: #FF0000"));
        ui->lblSyncInfo->setVisible(true);
        break;
    }
}

bool ContactsView::AskToStopSyncing()
{
    if (ui->lblSyncInfo->property("syncing").toInt() != 1)
        return false;
    if (MsgBoxInformation(tr("Do you really want to stop syncing of contacts?"), QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes &&
        g_pContactManager)
        g_pContactManager->StopSyncing();
    return true;
}

void ContactsView::OnSyncInfoClicked()
{
    if (!g_pContactManager || AskToStopSyncing())
        return;
    if (MsgBoxInformation(tr("Are you sure you want to retry contacts refresh?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        g_pContactManager->RefreshContacts(false);
    }
}

void ContactsView::OnSyncContactsClicked()
{
    if (!g_pContactManager || AskToStopSyncing())
        return;
    g_pContactManager->RefreshContacts(false);
    SelectNavigationLabel(ui->labelContacts);
}
