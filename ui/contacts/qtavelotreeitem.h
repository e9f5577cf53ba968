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
    /// The key of a row just made, known already: the status group, the name
    /// it sorts by and that name case folded (as RefreshSortKey would make them).
    void SetSortKey(int group, const QString &sortName, const QString &folded);
    /// What a search of the users list matches in a user's row, case folded:
    /// the alias, the name (both as searched: accents folded) and the
    /// extension, one per line, as the last RefreshSortKey found them (made
    /// when first asked for). Empty for other rows.
    const QString &SearchKey() const;
    /// Orders two rows by their kept keys (the order of operator<).
    static bool LessByKey(const QTaveloTreeItem *first, const QTaveloTreeItem *second);

    bool operator<(const QTreeWidgetItem &other) const override;
    /// Column 0, role 256: the record.
    QVariant data(int column, int role) const override;

private:
    ItemType m_kind;
    // The record of role 256, kept at hand: the lists read it for every row they filter or sort.
    void *m_record = nullptr;
    int m_group = 0;
    QString m_name;
    // What m_name and m_searchKey were made from.
    QString m_sortSource;
    QString m_aliasSource;
    QString m_nameSource;
    QString m_extensionSource;
    mutable QString m_searchKey;
};
