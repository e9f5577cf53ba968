/*
 * Ties a tree row to the record it shows and decides where the row sorts. The record is an untyped
 * pointer, and the row's kind, fixed at construction, tells which getter may cast it. There are
 * two ways to order rows: operator< reads the records afresh, while LessByKey uses the key kept in
 * the row, which is as current as the last RefreshSortKey or SetSortKey. The search key is built
 * from texts stored by those same two calls, so a changed record has to be followed by
 * RefreshSortKey.
 */
#include "ui/contacts/qtavelotreeitem.h"

#include "core/contacts/contact.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/user.h"
#include "core/base/settingsmanager.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/contacts/treeitemdelegate.h"

namespace {

// Qt::UserRole is 256, the role number the header speaks of.
constexpr int kRecordRole = Qt::UserRole;

/// Equal texts; the same shared text (the common case: the record's own) without comparing.
bool Same(const QString &first, const QString &second)
{
    return first.isSharedWith(second) || first == second;
}

} // namespace

QTaveloTreeItem::QTaveloTreeItem(ItemType kind, int type)
    : QTreeWidgetItem(type)
    , m_kind(kind)
{
}

void QTaveloTreeItem::Update()
{
    // Changing the data tells the model, which repaints the row.
    emitDataChanged();
}

bool QTaveloTreeItem::IsOverCallIcon(const QPoint &point) const
{
    const QTreeWidget *list = treeWidget();
    // A row that is not in a list has no width to measure the icon against.
    if (!list)
        return false;
    const int width = list->viewport()->width();
    return TreeItemDelegate::IsInCallIcon(point, width, TreeItemDelegate::RIGHT_MARGIN);
}

bool QTaveloTreeItem::IsOverCallIcon() const
{
    const auto *list = qobject_cast<const QTaveloTreeWidget *>(treeWidget());
    // In a list that is not a QTaveloTreeWidget the cast gives null and the answer is false.
    return list && IsOverCallIcon(list->GetMouseClickPosition());
}

User *QTaveloTreeItem::GetUser() const
{
    // The cast from void* checks nothing: SetRecord must have been given a User pointer for a
    // UserItem, and likewise the matching type for the other kinds. An AgentItem gets null from
    // all three getters.
    return m_kind == UserItem ? static_cast<User *>(m_record) : nullptr;
}

Contact *QTaveloTreeItem::GetContact() const
{
    return m_kind == ContactItem ? static_cast<Contact *>(m_record) : nullptr;
}

Recent *QTaveloTreeItem::GetRecent() const
{
    return m_kind == RecentItem ? static_cast<Recent *>(m_record) : nullptr;
}

void QTaveloTreeItem::SetRecord(void *record)
{
    // Role 256 answers from the record kept here (data): a row of a big list
    // costs no stored value for it.
    m_record = record;
    if (treeWidget())
        emitDataChanged();
}

QVariant QTaveloTreeItem::data(int column, int role) const
{
    // The value is stored as void*, so a reader has to ask the QVariant for void* and cast the
    // result. Setting this role through setData would have no visible effect, as this branch
    // answers first.
    if (column == 0 && role == kRecordRole)
        return m_record ? QVariant::fromValue(m_record) : QVariant();
    return QTreeWidgetItem::data(column, role);
}

int QTaveloTreeItem::StatusGroup(const User *user)
{
    if (!user)
        return 2;
    if (user->IsJabberOnline())
        return 0;
    return user->IsExtensionOnline() ? 1 : 2;
}

QString QTaveloTreeItem::SortName() const
{
    if (const User *user = GetUser())
        return user->GetName(false);
    if (const Contact *contact = GetContact())
        return contact->name;
    // Recent and agent rows, and rows without a record, sort under an empty name.
    return QString();
}

// Compares the record with what the row remembers and updates the kept key. True means that the
// row's place may have changed: a user going from offline to phone only moves from group 2 to 1.
bool QTaveloTreeItem::RefreshSortKey()
{
    const User *user = GetUser();
    if (user) {
        // A state change, the common case, leaves the texts alone: the
        // search key is made again (when next asked for) only when they changed.
        const QString alias = user->GetAlias(true);
        const QString name = user->GetQuarnexName(true);
        const QString extension = user->GetExtension();
        if (!Same(alias, m_aliasSource) || !Same(name, m_nameSource) || !Same(extension, m_extensionSource)) {
            m_aliasSource = alias;
            m_nameSource = name;
            m_extensionSource = extension;
            m_searchKey.clear();
        }
    }
    // A user row without a record lands in group 2 with the offline users; other kinds stay in 0.
    const int group = m_kind == UserItem ? StatusGroup(user) : 0;
    const QString sortName = SortName();
    bool nameChanged = false;
    // Folding is skipped while the name is unchanged. The second test makes the folded name if it
    // is still empty although there is a name to fold.
    if (!Same(sortName, m_sortSource) || (m_name.isEmpty() && !sortName.isEmpty())) {
        m_sortSource = sortName;
        const QString folded = sortName.toCaseFolded();
        // A change of case alone does not count: "Anna" to "ANNA" updates the source, but both
        // fold to "anna", so the order stands.
        nameChanged = folded != m_name;
        m_name = folded;
    }
    if (group == m_group && !nameChanged)
        return false;
    m_group = group;
    return true;
}

void QTaveloTreeItem::SetSortKey(int group, const QString &sortName, const QString &folded)
{
    // The values are taken as given, so a wrong folded name would misplace the row until its sort
    // name next changes.
    m_group = group;
    m_sortSource = sortName;
    m_name = folded;
    if (const User *user = GetUser()) {
        m_aliasSource = user->GetAlias(true);
        m_nameSource = user->GetQuarnexName(true);
        m_extensionSource = user->GetExtension();
    }
    m_searchKey.clear();
}

const QString &QTaveloTreeItem::SearchKey() const
{
    // The line breaks keep a search from matching across fields: alias "Jan" and name "Nadia" do
    // not match "janna". They also make a built key non-empty, even from three empty texts, so
    // empty reliably means not built yet.
    if (m_searchKey.isEmpty() && m_kind == UserItem)
        m_searchKey = (m_aliasSource + QLatin1Char('\n') + m_nameSource + QLatin1Char('\n') + m_extensionSource)
                          .toCaseFolded();
    return m_searchKey;
}

bool QTaveloTreeItem::LessByKey(const QTaveloTreeItem *first, const QTaveloTreeItem *second)
{
    // Status counts just between two user rows in different groups; otherwise the folded names
    // decide.
    if (SettingsManager::bSortContactsByStatus && first->m_kind == UserItem && second->m_kind == UserItem &&
        first->m_group != second->m_group)
        return first->m_group < second->m_group;
    return first->m_name < second->m_name;
}

bool QTaveloTreeItem::operator<(const QTreeWidgetItem &other) const
{
    const auto *row = dynamic_cast<const QTaveloTreeItem *>(&other);
    if (!row)
        return QTreeWidgetItem::operator<(other);
    // Answering false both ways makes recent rows equal, so a stable sort leaves them in the order
    // they were added.
    if (m_kind == RecentItem || row->m_kind == RecentItem)
        return false;
    if (m_kind == UserItem && row->m_kind == UserItem && SettingsManager::bSortContactsByStatus) {
        // Chat online first; only when neither is, the phone decides.
        const int mine = StatusGroup(GetUser());
        const int theirs = StatusGroup(row->GetUser());
        if (mine != theirs)
            return mine < theirs;
    }
    return QString::compare(SortName(), row->SortName(), Qt::CaseInsensitive) < 0;
}
