#pragma once

// Qt
#include <QPoint>
#include <QString>
#include <QTreeWidgetItem>

struct Contact;
class Recent;
class User;

/// One row of a people list: a directory user, a contact or a recent call.
/// Column 0, role 256 holds the record it shows as a plain pointer; the row
/// does not own it.
class QTaveloTreeItem final : public QTreeWidgetItem
{
public:
    enum ItemType : int { UserItem = 0, ContactItem = 1, RecentItem = 2, AgentItem = 3 };

    QTaveloTreeItem(ItemType kind, int type);

    ItemType GetItemType() const { return m_kind; }
    /// Tells the list that the row's data changed, so that it is repainted.
    void Update();
    /// True when the point (viewport coordinates) lies in the row's call icon.
    bool IsOverCallIcon(const QPoint &point) const;
    /// The same for the list's last left-press position.
    bool IsOverCallIcon() const;

    /// The record of the row (null when the kind differs or none is set).
    User *GetUser() const;
    Contact *GetContact() const;
    Recent *GetRecent() const;
    /// Sets the record (kept in column 0, role 256).
    void SetRecord(void *record);

    /// The sort key of the row as its record gives it now: the status group
    /// of a user (0 online in chat, 1 online only on the phone, 2 offline;
    /// 0 for other rows) and the display name.
    static int StatusGroup(const User *user);
    QString SortName() const;

    /// The key the panel keeps the row in order by; Refresh... returns true when it changed.
    bool RefreshSortKey();
    int CachedGroup() const { return m_group; }
    const QString &CachedName() const { return m_name; }
    /// Orders two rows by their kept keys (the order of operator<).
    static bool LessByKey(const QTaveloTreeItem *first, const QTaveloTreeItem *second);

    bool operator<(const QTreeWidgetItem &other) const override;

private:
    ItemType m_kind;
    // The record of role 256, kept at hand: the lists read it for every row they filter or sort.
    void *m_record = nullptr;
    int m_group = 0;
    QString m_name;
};
