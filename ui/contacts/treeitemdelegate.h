#pragma once

// Qt
#include <QAbstractItemDelegate>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>

class QScrollBar;
class QTreeWidget;
class User;

/// Row painter of every people list: users, contacts, favourites and recent
/// calls, all rows of one fixed height with a round avatar, a name, a second
/// line and status icons on the right.
class TreeItemDelegate final : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    enum Type : int { Users = 0, Contacts = 1, Favorites = 2, Recents = 3, Agents = 4 };

    /// The phone icon of a user row.
    enum PhoneIcon : int { PhoneOnline = 0, PhoneBusy = 1, PhoneOffline = 2 };

    /// The second line of a user row: shown or not, its text and whether it is red.
    struct SecondLine {
        bool shown = false;
        QString text;
        bool red = false;
    };

    TreeItemDelegate(Type type, QObject *parent, QTreeWidget *list);

    /// Sets the class-wide metrics and fonts and reads "display_user_numbers_in_listview".
    static void init();
    /// Nothing to do: the margin is recomputed at every paint.
    static void setupMargin() {}
    /// Draws the image as a disc filling the rectangle.
    static void drawCirclePixmap(QPainter *painter, const QRect &rect, const QImage &image);

    /// The right margin: ICON_SIZE + 10 without a visible scroll bar, ICON_SIZE + 4 + its width with one.
    static int RightMargin(bool scrollBarVisible, int scrollBarWidth);
    /// The call-icon hit test: the icon square at x = width - margin, y = ICON_TOP of the row.
    static bool IsInCallIcon(const QPoint &point, int width, int margin);
    static PhoneIcon UserPhoneIcon(int hint, bool phoneDnd);
    /// The colour of the presence dot on a user's avatar for a chat presence
    /// (0, 1 online, 2 and 4 away, 3 do not disturb, anything else offline).
    static QColor PresenceColour(int presence);
    static SecondLine UserSecondLine(const User &user);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static int AVATAR_SIZE;
    static int AVATAR_TOP;
    static int ICON_SIZE;
    static int ICON_SPACING;
    static int ICON_TOP;
    static int ICON_TOP_MOBILE;
    static int HEIGHT;
    static int BOTTOM_LINE;
    static int NAME_TOP_2;
    static int DESCRIPTION_TOP_USERS;
    static int DESCRIPTION_TOP;
    static int RIGHT_MARGIN;
    static bool displayNumbers;
    static QFont fontMain;
    static QFont fontExtension;
    static QFont fontDescription;

private:
    void PaintUser(QPainter *painter, const QRect &row, int width, bool selected, const User &user) const;
    void PaintContact(QPainter *painter, const QRect &row, int width, bool selected, const QModelIndex &index) const;
    void PaintRecent(QPainter *painter, const QRect &row, int width, const QModelIndex &index) const;

    Type m_type;
    QTreeWidget *m_list;
    QScrollBar *m_scrollBar;
};
