/*
 * Paints the rows of the people lists. For each row paint() first refreshes the shared right
 * margin, then takes the record pointer from Qt::UserRole and lets the list's type choose which
 * helper casts and draws it. The static functions UserPhoneIcon, UserSecondLine and PresenceColour
 * turn a user's state into an icon, a text and a colour, so they can be called without a delegate.
 * Metrics and fonts are class-wide and shared by all delegates; init() has to set the fonts before
 * the first row is painted.
 */
#include "ui/contacts/treeitemdelegate.h"

#include "core/contacts/contact.h"
#include "core/qnproxy/recent.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "ui/calls/callwindow.h"
#include "ui/common/imageloader.h"
#include "ui/contacts/qtavelotreewidget.h"

// Qt
#include <QHash>
#include <QPainter>
#include <QPair>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeWidget>

// init() assigns these metrics again, so a changed value has to be changed there too or it is
// overwritten. They depend on each other: a 20 pixel icon in a 54 pixel row starts at (54 - 20) /
// 2 = 17, and BOTTOM_LINE is the row's last pixel line, HEIGHT - 1.
int TreeItemDelegate::AVATAR_SIZE = 34;
int TreeItemDelegate::AVATAR_TOP = 9;
int TreeItemDelegate::ICON_SIZE = 20;
int TreeItemDelegate::ICON_SPACING = 26;
int TreeItemDelegate::ICON_TOP = 17;
int TreeItemDelegate::ICON_TOP_MOBILE = 8;
int TreeItemDelegate::HEIGHT = 54;
int TreeItemDelegate::BOTTOM_LINE = 53;
int TreeItemDelegate::NAME_TOP_2 = 28;
int TreeItemDelegate::DESCRIPTION_TOP_USERS = 28;
int TreeItemDelegate::DESCRIPTION_TOP = 43;
int TreeItemDelegate::RIGHT_MARGIN = 30;
bool TreeItemDelegate::displayNumbers = false;
QFont TreeItemDelegate::fontMain;
QFont TreeItemDelegate::fontExtension;
QFont TreeItemDelegate::fontDescription;

namespace {

const QColor kNameColour(QStringLiteral("#504949"));
const QColor kSelectedColour(QStringLiteral("#F5F5F5"));
const QColor kLineColour(QStringLiteral("#E6E6E6"));
const QColor kDescriptionGrey(89, 89, 89);

// The size is in pixels, not points, because the rows are laid out with fixed pixel offsets and
// the text must keep its proportion to them.
QFont LightFont(int pixels)
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(pixels);
    font.setWeight(25);
    return font;
}

// Returns a reference to the shared picture without copying it. Busy leaves the switch for the
// last return, which also covers a value outside the enum. The picture may be null, so the caller
// checks it before drawing.
const QImage &PhoneImage(TreeItemDelegate::PhoneIcon icon)
{
    switch (icon) {
    case TreeItemDelegate::PhoneOnline:
        return ImageLoader::ImagePhoneOnline;
    case TreeItemDelegate::PhoneOffline:
        return ImageLoader::ImagePhoneOffline;
    case TreeItemDelegate::PhoneBusy:
        break;
    }
    return ImageLoader::ImagePhoneBusy;
}

/// Text on one line from the box's top-left corner, clipped to the box.
void DrawBoxText(QPainter *painter, const QRect &box, const QString &text)
{
    painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

// The list may be null: paint() then takes the row width from the option and assumes no scroll
// bar. The list and its scroll bar are only borrowed, so they must outlive the painting.
TreeItemDelegate::TreeItemDelegate(Type type, QObject *parent, QTreeWidget *list)
    : QAbstractItemDelegate(parent)
    , m_type(type)
    , m_list(list)
    , m_scrollBar(list ? list->verticalScrollBar() : nullptr)
{
    // The fonts need the application: a painter made before start-up set them sets them itself.
    if (fontMain.pixelSize() != 16)
        init();
}

// RIGHT_MARGIN is left out because paint() sets it for each row. The number setting is read only
// here, so a change to it shows after the next call of init().
void TreeItemDelegate::init()
{
    AVATAR_SIZE = 34;
    AVATAR_TOP = 9;
    ICON_SIZE = 20;
    ICON_SPACING = 26;
    ICON_TOP = 17;
    ICON_TOP_MOBILE = 8;
    HEIGHT = 54;
    BOTTOM_LINE = 53;
    NAME_TOP_2 = 28;
    DESCRIPTION_TOP_USERS = 28;
    DESCRIPTION_TOP = 43;
    // The constructor tests for this size to see whether init() has run. With another size here
    // and not there, each new delegate would run it again.
    fontMain = LightFont(16);
    fontExtension = LightFont(15);
    fontDescription = LightFont(12);
    displayNumbers = GetSettingsValue(QStringLiteral("display_user_numbers_in_listview"), 0).toInt() != 0;
}

// Without a bar the margin is 20 + 10 = 30; with a visible bar 15 pixels wide it is 20 + 4 + 15 =
// 39.
int TreeItemDelegate::RightMargin(bool scrollBarVisible, int scrollBarWidth)
{
    return scrollBarVisible ? ICON_SIZE + 4 + scrollBarWidth : ICON_SIZE + 10;
}

// The modulo folds a point of any row into the first one, which is right only while rows start at
// multiples of HEIGHT from the point's origin. For width 300 and margin 30 the icon covers x 270
// to 289 and y 17 to 36, so y = 130 hits, as 130 % 54 = 22. A negative y stays negative and
// misses.
bool TreeItemDelegate::IsInCallIcon(const QPoint &point, int width, int margin)
{
    const int x = point.x();
    const int y = HEIGHT > 0 ? point.y() % HEIGHT : point.y();
    return x >= width - margin && x <= width - margin + ICON_SIZE - 1 && y >= ICON_TOP && y <= ICON_TOP + ICON_SIZE - 1;
}

// Do Not Disturb matters only for hint 0, which it turns from online to busy. Hints 4 and -1 stay
// offline whatever its state, and all other values count as busy.
TreeItemDelegate::PhoneIcon TreeItemDelegate::UserPhoneIcon(int hint, bool phoneDnd)
{
    if (hint == 0)
        return phoneDnd ? PhoneBusy : PhoneOnline;
    if (hint == 4 || hint == -1)
        return PhoneOffline;
    return PhoneBusy;
}

TreeItemDelegate::SecondLine TreeItemDelegate::UserSecondLine(const User &user)
{
    SecondLine line;
    const bool onCall = user.IsOnCall();
    const bool dnd = user.IsPhoneDND();
    const int callback = user.GetCallBack();
    const QString status = user.GetStatusMessage();
    line.shown = onCall || dnd || callback != User::CallbackNone || !status.isEmpty();
    if (!line.shown)
        return line;
    // Presence alone can redden a plain status: "Lunch" is red with presence 2 and grey with
    // presence 0. A call, Do Not Disturb or a pending callback makes the line red at any presence.
    const int presence = user.GetJabberPresence();
    line.red = presence == 2 || presence == 3 || presence == 4 || onCall || dnd || callback != User::CallbackNone;
    // The order is the priority: Do Not Disturb hides a ringing or running call, and the user's
    // own status text appears only when none of these applies.
    if (dnd)
        line.text = tr("Do Not Disturb");
    else if (user.GetHint() == 8)
        line.text = tr("Ringing");
    else if (onCall)
        line.text = tr("On Call");
    else
        line.text = status;
    // The callback note is added to the text rather than replacing it, as in "On Call  (Call On
    // Available)". With no text before it, it stands alone without the two spaces.
    if (callback != User::CallbackNone) {
        if (!line.text.isEmpty())
            line.text += QStringLiteral("  ");
        line.text += callback == User::CallbackWhenAvailable ? tr("(Call On Available)") : tr("(Call On Login)");
    }
    return line;
}

// The height must be HEIGHT for each row, since paint() and the hit test in IsInCallIcon both
// count on it.
QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    return QSize(option.rect.width(), HEIGHT);
}

void TreeItemDelegate::drawCirclePixmap(QPainter *painter, const QRect &rect, const QImage &image)
{
    if (image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addEllipse(rect);
    painter->setClipPath(clip);
    // Rows repaint on every hover and state change: each picture is scaled once per size.
    static QHash<QPair<qint64, int>, QPixmap> scaled;
    // The cache key of a QImage changes with its content, so a new avatar gets its own entry and
    // no stale picture is drawn. The size is packed into one int: 34 x 34 gives 34 * 65536 + 34 =
    // 2228258, unique while the height stays below 65536.
    const QPair<qint64, int> key(image.cacheKey(), rect.width() * 65536 + rect.height());
    auto it = scaled.find(key);
    if (it == scaled.end()) {
        // Entries of replaced avatars are not removed one by one; the whole cache is emptied once
        // it passes 4096. This must come before the insert, which gives a fresh iterator for the
        // drawing below.
        if (scaled.size() > 4096)
            scaled.clear();
        it = scaled.insert(key, QPixmap::fromImage(image.scaled(rect.size(), Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation)));
    }
    painter->drawPixmap(rect.topLeft(), *it);
    painter->setClipping(false);
    painter->restore();
}

QColor TreeItemDelegate::PresenceColour(int presence)
{
    switch (presence) {
    case 0:
    case 1:
        return QColor(0x3F, 0xB5, 0x4E);
    case 2:
    case 4:
        return QColor(0xF5, 0xB4, 0x1E);
    case 3:
        return QColor(0xE5, 0x48, 0x3F);
    default:
        return QColor(0xB5, 0xB5, 0xB5);
    }
}

void TreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool scrollBarVisible = m_scrollBar && m_scrollBar->isVisible();
    // The margin is shared by all delegates, so it holds the value of the row painted last in any
    // list. It has to be set before the helpers below, which read it.
    RIGHT_MARGIN = RightMargin(scrollBarVisible, m_scrollBar ? m_scrollBar->width() : 0);

    // A row without a record is left unpainted, separator included. Returning before save() keeps
    // the painter's state stack balanced.
    void *record = index.data(Qt::UserRole).value<void *>();
    if (!record)
        return;
    // The row is laid out from x = 0 over the whole viewport, not from the item's own rectangle,
    // so the tree's indentation does not shift it.
    const int width = m_list ? m_list->viewport()->width() : option.rect.width();
    const QRect row(0, option.rect.top(), width, HEIGHT);
    const bool selected = option.state & QStyle::State_Selected;

    painter->save();
    if (selected)
        painter->fillRect(QRect(0, row.top(), width, BOTTOM_LINE), kSelectedColour);
    // The record is an untyped pointer, so a list must store exactly the type that its case casts
    // to; nothing can check it here.
    switch (m_type) {
    case Users:
        PaintUser(painter, row, width, selected, *static_cast<const User *>(record));
        break;
    case Contacts:
        PaintContact(painter, row, width, selected, index);
        break;
    case Favorites:
        // Favourites mix two record types, and the display text "c" is what marks a contact. That
        // text is never drawn, but changing it would make a contact be read as a User.
        if (index.data(Qt::DisplayRole).toString() == QLatin1String("c"))
            PaintContact(painter, row, width, selected, index);
        else
            PaintUser(painter, row, width, selected, *static_cast<const User *>(record));
        break;
    case Recents:
        PaintRecent(painter, row, width, index);
        break;
    case Agents:
        break;
    }
    painter->fillRect(QRect(0, row.top() + BOTTOM_LINE, width, 1), kLineColour);
    painter->restore();
}

void TreeItemDelegate::PaintUser(QPainter *painter, const QRect &row, int width, bool selected, const User &user) const
{
    const int t = row.top();
    const int r = RIGHT_MARGIN;
    drawCirclePixmap(painter, QRect(15, t + AVATAR_TOP, AVATAR_SIZE, AVATAR_SIZE), user.GetListViewAvatar());
    // The presence dot on the avatar's lower right, ringed in the row's colour.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(selected ? kSelectedColour : QColor(Qt::white), 2));
    painter->setBrush(PresenceColour(user.GetJabberPresence()));
    // With the 34 pixel avatar the dot covers x 38 to 50, reaching one pixel past the avatar's
    // edge at 49.
    painter->drawEllipse(QRectF(15 + AVATAR_SIZE - 11, t + AVATAR_TOP + AVATAR_SIZE - 11, 12, 12));
    painter->restore();

    const QImage &phone = PhoneImage(UserPhoneIcon(user.GetHint(), user.IsPhoneDND()));
    if (!phone.isNull())
        painter->drawImage(QRect(width - r, t + ICON_TOP, ICON_SIZE, ICON_SIZE), phone);

    // In the favourites list the mark would say nothing new, so it is drawn in the other lists
    // only.
    const bool favouriteMark = user.IsFavorite() && m_type != Favorites;
    if (favouriteMark && !ImageLoader::ImageFavorite.isNull())
        painter->drawImage(QRect(width - r - 26, t + 21, 15, 15), ImageLoader::ImageFavorite);

    if (CallWindow::m_bSupervisedTransferDragOperationActive && selected) {
        // The transfer icon sits left of the mark when there is one. For width 300 and margin 30
        // the mark is at x 244 and the icon at 218, or at 246 without a mark. The rectangle is
        // then published for the tree widget.
        const QRect icon(favouriteMark ? width - r - 52 : width - r - 24, t + ICON_TOP, ICON_SIZE, ICON_SIZE);
        painter->drawImage(icon, ImageLoader::ImageAttendedTransfer);
        QTaveloTreeWidget::m_SupervisedTransferIconRect = icon;
    }

    const QString name = user.GetName(false);
    // For width 300 and margin 30 this gives 158, or 144 for a favourite. The box is then 10
    // narrower for a mobile user, leaving room for the handset picture, and 10 wider otherwise.
    const int available = width - r - (user.IsFavorite() ? 126 : 112);
    const bool mobileOnly = user.IsMobilePresence();
    const int boxWidth = mobileOnly ? available - 10 : available + 10;
    const QFontMetrics mainMetrics(fontMain);
    const int nameWidth = mainMetrics.horizontalAdvance(name);
    const SecondLine second = UserSecondLine(user);
    const int nameTop = second.shown ? t + 6 : t + AVATAR_SIZE / 2;

    painter->setPen(kNameColour);
    painter->setFont(fontMain);
    DrawBoxText(painter, QRect(66, nameTop, boxWidth, mainMetrics.height()), name);
    if (displayNumbers) {
        const QString number = QStringLiteral(" (%1)").arg(user.GetExtension());
        const QFontMetrics metrics(fontExtension);
        painter->setFont(fontExtension);
        DrawBoxText(painter, QRect(70 + nameWidth, nameTop, metrics.horizontalAdvance(number) + 10, metrics.height()),
                    number);
    }
    if (mobileOnly && !ImageLoader::ImageMobilePhone.isNull()) {
        // The handset picture moves up 6 pixels when the status has more characters than the name;
        // it is a comparison of lengths, not of measured widths.
        int y = t + 8;
        if (second.shown && user.GetStatusMessage().size() > name.size())
            y = t + 2;
        painter->drawImage(QRect(71 + qMin(available - 10, nameWidth), y, 16, 16), ImageLoader::ImageMobilePhone);
    }
    if (second.shown) {
        painter->setFont(fontDescription);
        painter->setPen(second.red ? QColor(Qt::red) : kDescriptionGrey);
        DrawBoxText(painter, QRect(66, t + DESCRIPTION_TOP_USERS + 2, boxWidth, QFontMetrics(fontDescription).height()),
                    second.text);
    }
}

void TreeItemDelegate::PaintContact(QPainter *painter, const QRect &row, int width, bool selected,
                                    const QModelIndex &index) const
{
    const auto *contact = static_cast<const Contact *>(index.data(Qt::UserRole).value<void *>());
    const int t = row.top();
    const int r = RIGHT_MARGIN;
    const bool favourites = m_type == Favorites;
    if (favourites) {
        drawCirclePixmap(painter, QRect(15, t + AVATAR_TOP, AVATAR_SIZE, AVATAR_SIZE),
                         ImageLoader::ImageAvatarUnknownOffline64);
        if (!ImageLoader::ImagePhoneOnline.isNull())
            painter->drawImage(QRect(width - r, t + ICON_TOP, ICON_SIZE, ICON_SIZE), ImageLoader::ImagePhoneOnline);
    } else if (contact->isFavorite && !ImageLoader::ImageFavorite.isNull()) {
        painter->drawImage(QRect(width - r, t + 19, 15, 15), ImageLoader::ImageFavorite);
    }
    if (CallWindow::m_bSupervisedTransferDragOperationActive && selected) {
        // With width 300 and margin 30 the icon is at x 272, or at 244 in the contacts list when
        // the favourite mark occupies x 270.
        const QRect icon(!contact->isFavorite || favourites ? width - r + 2 : width - r - 26, t + ICON_TOP, ICON_SIZE,
                         ICON_SIZE);
        painter->drawImage(icon, ImageLoader::ImageAttendedTransfer);
        QTaveloTreeWidget::m_SupervisedTransferIconRect = icon;
    }
    // Only favourites have an avatar, which ends at x 49, so plain contacts start further left.
    // The y values below are text baselines, unlike the box tops used in PaintUser.
    const int x = favourites ? 66 : 20;
    painter->setPen(kNameColour);
    painter->setFont(fontMain);
    painter->drawText(x, t + NAME_TOP_2 - 5, contact->name);
    painter->setPen(Qt::gray);
    painter->setFont(fontDescription);
    painter->drawText(x, t + DESCRIPTION_TOP - 1, contact->summary);
}

void TreeItemDelegate::PaintRecent(QPainter *painter, const QRect &row, int width, const QModelIndex &index) const
{
    const auto *recent = static_cast<const Recent *>(index.data(Qt::UserRole).value<void *>());
    const int t = row.top();
    // The row shows the other party: the called side of an outgoing call, otherwise the caller.
    // Without a session or a directory entry the user is null, and the recorded caption and the
    // unknown avatar are used.
    const User *user = g_pServer ? g_pServer->FindUser(recent->type == Recent::Outgoing ? recent->to : recent->from) : nullptr;
    const QRect avatar(15, t + AVATAR_TOP, AVATAR_SIZE, AVATAR_SIZE);
    if (recent->isConference)
        painter->drawImage(avatar, ImageLoader::ImageConference26.scaled(avatar.size(), Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation));
    else
        drawCirclePixmap(painter, avatar, user ? user->GetAvatar() : ImageLoader::ImageAvatarUnknownOffline64);
    painter->setPen(kNameColour);
    painter->setFont(fontMain);
    painter->drawText(66, t + NAME_TOP_2 - 6, user ? user->GetName(false) : recent->caption);
    painter->setPen(Qt::gray);
    painter->setFont(fontDescription);
    painter->drawText(66, t + 42, recent->description);
    if (!recent->durationText.isEmpty()) {
        const bool scrollBarVisible = m_scrollBar && m_scrollBar->isVisible();
        // The duration is right-aligned by subtracting its measured width. In a 300 pixel row it
        // ends at x 285, or at 278 beside a 15 pixel scroll bar.
        const int right = scrollBarVisible ? width - 7 - m_scrollBar->width() : width - 15;
        const int textWidth = QFontMetrics(fontDescription).horizontalAdvance(recent->durationText);
        painter->drawText(right - textWidth, t + 30, recent->durationText);
    }
}
