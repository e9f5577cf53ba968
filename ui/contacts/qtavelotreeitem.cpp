#include "ui/contacts/qtavelotreeitem.h"

#include "core/contacts/contact.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/user.h"
#include "core/settingsmanager.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/contacts/treeitemdelegate.h"

namespace {

constexpr int kRecordRole = Qt::UserRole;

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
    if (!list)
        return false;
    const int width = list->viewport()->width();
    return TreeItemDelegate::IsInCallIcon(point, width, TreeItemDelegate::RIGHT_MARGIN);
}

bool QTaveloTreeItem::IsOverCallIcon() const
{
    const auto *list = qobject_cast<const QTaveloTreeWidget *>(treeWidget());
    return list && IsOverCallIcon(list->GetMouseClickPosition());
}

User *QTaveloTreeItem::GetUser() const
{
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
    m_record = record;
    setData(0, kRecordRole, QVariant::fromValue(record));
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
    return QString();
}

bool QTaveloTreeItem::RefreshSortKey()
{
    const int group = m_kind == UserItem ? StatusGroup(GetUser()) : 0;
    const QString name = SortName().toCaseFolded();
    if (group == m_group && name == m_name)
        return false;
    m_group = group;
    m_name = name;
    return true;
}

bool QTaveloTreeItem::LessByKey(const QTaveloTreeItem *first, const QTaveloTreeItem *second)
{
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
