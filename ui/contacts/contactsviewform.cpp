/*
 * Builds the widget tree of the contacts page in code: header, notification strip, module bar,
 * search strip, a stack of four pages and the navigation bar, from top to bottom. Small helpers
 * create named widgets and their layouts, and setupUi stores those that the page needs later in
 * the form's fields. Qt's parent and child relation owns the widgets, so the fields are plain
 * pointers that live as long as the page. The fixed texts are set by retranslateUi, which setupUi
 * calls last because it uses widgets made before. Several orders are shared with the page's logic:
 * tabs, stacked pages and texts are matched by index alone.
 */
#include "ui/contacts/contactsviewform.h"

#include "core/base/globals.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/qtavelotreewidget.h"

// Qt
#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

/// The icon of a resource; none for a resource the build does not hold.
QIcon ResourceIcon(const QString &path)
{
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// The object name is what selectors such as QWidget#widgetTop match, so changing a name here can
// silently drop a style. The parent takes ownership of the new widget.
template <typename T>
T *Make(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sets the hand cursor only; what a click does is connected by the code that uses the form.
QTaveloLabel *Clickable(QWidget *parent, const char *name)
{
    auto *label = Make<QTaveloLabel>(parent, name);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// A layout built with a widget is installed on it at once, and a widget takes only one. Call Row
// or Column once for each widget.
QHBoxLayout *Row(QWidget *widget, int spacing, const QMargins &margins)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

QVBoxLayout *Column(QWidget *widget, int spacing, const QMargins &margins)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// Word wrap lets a long translation break over several lines instead of demanding the width of the
// whole text.
QLabel *EmptyLabel(QWidget *parent, const char *name)
{
    auto *label = Make<QLabel>(parent, name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#808080;"));
    return label;
}

/// A page holding an empty-list label above its list.
QWidget *ListPage(QStackedWidget *stack, const char *name, QLabel **empty, const char *emptyName, QTreeWidget *list)
{
    // Both ways out are used: the page is returned, and the label is written to the caller's
    // pointer through empty. Label and list share the page, and the caller is expected to show one
    // of them at a time, as ShowRecentsListOrEmpty does.
    auto *page = Make<QWidget>(stack, name);
    QVBoxLayout *layout = Column(page, 0, QMargins());
    *empty = EmptyLabel(page, emptyName);
    layout->addWidget(*empty);
    // The lists come in without a parent; from here on the page owns them.
    list->setParent(page);
    layout->addWidget(list);
    // The page's index follows from the order of the ListPage calls, so that order must match the
    // tabs above the stack.
    stack->addWidget(page);
    return page;
}

// The tabs start with empty texts, which retranslateUi fills by index. Whoever changes count must
// change the texts there and the pages of the stack below as well.
QTabBar *Tabs(QWidget *parent, const char *name, int count, QTabBar::Shape shape)
{
    auto *tabs = Make<QTabBar>(parent, name);
    tabs->setShape(shape);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    for (int i = 0; i < count; ++i)
        tabs->addTab(QString());
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab{height:30px;font-size:11px;background:#F5F5F5;padding:0 8px;}"
                                       "QTabBar::tab:selected{background:#6A6767;color:white;}"));
    return tabs;
}

} // namespace

// To be called once for a page, before other code touches the form's fields. The order of the
// addWidget calls on main is the order of the strips on screen.
void ContactsViewForm::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("ContactsView"));
    QVBoxLayout *main = Column(page, 0, QMargins());

    // Header
    widgetTop = Make<QWidget>(page, "widgetTop");
    widgetTop->setFixedHeight(110);
    widgetTop->setAutoFillBackground(true);
    // The selector limits the white background to the strip itself; a rule without one would also
    // apply to the child widgets.
    widgetTop->setStyleSheet(QStringLiteral("QWidget#widgetTop{background:white;}"));
    QHBoxLayout *top = Row(widgetTop, 0, QMargins(12, 12, 0, 12));
    lblAvatar = Clickable(widgetTop, "lblAvatar");
    // The size must stay square: SetAvatar compares the label's width with both sides of the
    // picture.
    lblAvatar->setFixedSize(72, 72);
    lblAvatar->setAlignment(Qt::AlignCenter);
    top->addWidget(lblAvatar);
    // A child of the avatar without a layout, so it lies over the picture and takes no room in the
    // header. Its position is not set here.
    lblStatusImage = Clickable(lblAvatar, "lblStatusImage");
    lblStatusImage->setScaledContents(true);

    widgetNameAndOthers = Make<QWidget>(widgetTop, "widgetNameAndOthers");
    QVBoxLayout *names = Column(widgetNameAndOthers, 3, QMargins(10, 0, 0, 0));
    // This stretch and the one at the column's end share the spare height, which keeps the lines
    // centred however many of them are visible.
    names->addStretch();
    lblName = Clickable(widgetNameAndOthers, "lblName");
    lblName->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    names->addWidget(lblName);
    lblMissed = Clickable(widgetNameAndOthers, "lblMissed");
    lblMissed->setFixedHeight(18);
    // SetNotificationLabel looks for "color:#808080;" in exactly this spelling to turn the label
    // red and back.
    lblMissed->setStyleSheet(QStringLiteral("font-size:13px;color:#808080;"));
    names->addWidget(lblMissed);
    widgetPersonalMessage = Make<QWidget>(widgetNameAndOthers, "widgetPersonalMessage");
    QHBoxLayout *message = Row(widgetPersonalMessage, 4, QMargins(0, 4, 0, 0));
    auto *pencil = Make<QLabel>(widgetPersonalMessage, "lblPersonalMessageIcon");
    pencil->setFixedSize(14, 13);
    pencil->setScaledContents(true);
    pencil->setPixmap(QPixmap(QStringLiteral(":/images3/personal_message.png")));
    message->addWidget(pencil);
    lblPersonalMessage = Clickable(widgetPersonalMessage, "lblPersonalMessage");
    lblPersonalMessage->setStyleSheet(QStringLiteral("font-size:11px;font-style:italic;color:#1588C9;"));
    lblPersonalMessage->setMinimumWidth(10);
    // With Ignored the text's own length does not count in the layout, so a long message cannot
    // widen the window. The stretch of 1 gives the label the room that is left, and
    // UpdatePersonalMessage cuts the text to it.
    lblPersonalMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message->addWidget(lblPersonalMessage, 1);
    names->addWidget(widgetPersonalMessage);
    // The strip for the agent role. It has its own place for the personal message, and
    // UpdatePersonalMessage shows at most one of the two places.
    widgetAgentInfo = Make<QWidget>(widgetNameAndOthers, "widgetAgentInfo");
    QHBoxLayout *agent = Row(widgetAgentInfo, 5, QMargins(0, 1, 0, 0));
    lblAgentImage = Clickable(widgetAgentInfo, "lblAgentImage");
    lblAgentImage->setPixmap(QPixmap(QStringLiteral(":/images2/active.png")));
    agent->addWidget(lblAgentImage);
    lblAgentStatus = Clickable(widgetAgentInfo, "lblAgentStatus");
    lblAgentStatus->setStyleSheet(QStringLiteral("font-size:11px;color:#1588C9;"));
    agent->addWidget(lblAgentStatus);
    lblAgentPausedTime = Make<QLabel>(widgetAgentInfo, "lblAgentPausedTime");
    lblAgentPausedTime->setStyleSheet(QStringLiteral("font-size:11px;color:red;"));
    agent->addWidget(lblAgentPausedTime);
    agentSpacer = Make<QWidget>(widgetAgentInfo, "agentSpacer");
    // The same 7 that UpdatePersonalMessage sets while the agent's message is hidden; with the
    // message visible it sets 0. Change both together.
    agentSpacer->setFixedWidth(7);
    agent->addWidget(agentSpacer);
    widgetPersonalMessageAgent = Make<QWidget>(widgetAgentInfo, "widgetPersonalMessageAgent");
    QHBoxLayout *agentMessage = Row(widgetPersonalMessageAgent, 0, QMargins());
    lblPersonalMessageAgent = Clickable(widgetPersonalMessageAgent, "lblPersonalMessageAgent");
    lblPersonalMessageAgent->setMaximumHeight(15);
    // As with the other message label, the length of the text must not push the strip wider.
    lblPersonalMessageAgent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblPersonalMessageAgent->setStyleSheet(QStringLiteral(
        "font-size:11px;font-style:italic;color:grey;border-left:1px solid grey;padding-left:3px;"));
    agentMessage->addWidget(lblPersonalMessageAgent);
    agent->addWidget(widgetPersonalMessageAgent, 1);
    names->addWidget(widgetAgentInfo);
    names->addStretch();
    // The one stretched part of the header: avatar and logo keep their width, and the names take
    // what is left.
    top->addWidget(widgetNameAndOthers, 1);

    widgetLogo = Make<QWidget>(widgetTop, "widgetLogo");
    // The logo and the icons below it keep the same distance from the window's edge.
    QVBoxLayout *logo = Column(widgetLogo, 5, QMargins(35, 5, 10, 0));
    logo->addStretch();
    lblLogo = Clickable(widgetLogo, "lblLogo");
    lblLogo->setPixmap(QPixmap(QStringLiteral(":/app/logo2.png")));
    logo->addWidget(lblLogo, 0, Qt::AlignRight);
    // Created without a parent, since it is nested: logo->addLayout() below takes it over.
    auto *icons = new QHBoxLayout;
    icons->setSpacing(7);
    icons->setContentsMargins(0, 0, 0, 0);
    icons->addStretch();
    lblSettings = Clickable(widgetLogo, "lblSettings");
    lblSettings->setFixedSize(15, 15);
    lblSettings->setPixmap(QPixmap(QStringLiteral(":/images3/settings.png")));
    icons->addWidget(lblSettings);
    lblHelp = Clickable(widgetLogo, "lblHelp");
    lblHelp->setFixedSize(15, 15);
    lblHelp->setPixmap(QPixmap(QStringLiteral(":/images3/help.png")));
    icons->addWidget(lblHelp);
    logo->addLayout(icons);
    logo->addStretch();
    top->addWidget(widgetLogo);
    // In no layout, so the header's layout neither places nor resizes it. Besides its text it
    // carries the "status" property that GetOurJabberStatus reads.
    lblStatus = Clickable(widgetTop, "lblStatus");
    lblStatus->setStyleSheet(QStringLiteral("font-size:10px;"));
    main->addWidget(widgetTop);

    // Notification strip
    widgetNotification = Make<QWidget>(page, "widgetNotification");
    // Without a selector this background also reaches the icon and the text inside the strip.
    widgetNotification->setStyleSheet(QStringLiteral("background:#F1F1F1;"));
    // The -1 leaves the left margin to the widget style; the other three are fixed.
    QHBoxLayout *notification = Row(widgetNotification, 5, QMargins(-1, 4, 12, 4));
    notification->addStretch();
    lblNotificationIcon = Clickable(widgetNotification, "lblNotificationIcon");
    lblNotificationIcon->setPixmap(QPixmap(QStringLiteral(":/images3/updates-info.png")));
    notification->addWidget(lblNotificationIcon);
    lblNotification = Clickable(widgetNotification, "lblNotification");
    lblNotification->setStyleSheet(QStringLiteral("font-size:11px;"));
    notification->addWidget(lblNotification);
    // The strip starts hidden and takes no height until it is shown.
    widgetNotification->hide();
    main->addWidget(widgetNotification);

    // Module bar
    widgetModules_New = Make<QWidget>(page, "widgetModules_New");
    widgetModules_New->setFixedHeight(55);
    widgetModules_New->setAttribute(Qt::WA_StyledBackground, true);
    // The QLabel rule applies to the captions below the module icons, which therefore need no
    // style of their own.
    widgetModules_New->setStyleSheet(
        QStringLiteral("QWidget#widgetModules_New{background:#1588C9;} QLabel{color:white;font-size:10px;}"));
    QHBoxLayout *modules = Row(widgetModules_New, 9, QMargins(15, 8, 15, 6));
    // The position in this list is the module's index in lblModule and lblModuleText. The loop
    // below runs to 6, so the list must keep at least that many entries.
    static const char *const icons6[] = {":/images3/phone_2.svg",   ":/images3/conference2.svg",
                                         ":/images3/chat2.svg",     ":/images3/voicemail2.svg",
                                         ":/images3/selfcare2.svg", ":/images3/fax2.svg"};
    for (int i = 0; i < 6; ++i) {
        // Object names count from 1 while the arrays count from 0: index 0 gives widgetModule1,
        // lblModule1 and lblModule1Text.
        const QByteArray cell = "widgetModule" + QByteArray::number(i + 1);
        auto *module = Make<QWidget>(widgetModules_New, cell.constData());
        module->setMinimumWidth(35);
        QVBoxLayout *column = Column(module, 2, QMargins());
        const QByteArray button = "lblModule" + QByteArray::number(i + 1);
        lblModule[i] = Make<QPushButton>(module, button.constData());
        lblModule[i]->setFlat(true);
        lblModule[i]->setCursor(Qt::PointingHandCursor);
        lblModule[i]->setStyleSheet(QStringLiteral("border:none;"));
        lblModule[i]->setFixedSize(i == 0 ? QSize(21, 19) : QSize(19, 19));
        // If the icon's resource is absent the button stays empty but keeps its size, so the other
        // modules do not move.
        lblModule[i]->setIcon(ResourceIcon(QString::fromLatin1(icons6[i])));
        column->addWidget(lblModule[i], 0, Qt::AlignHCenter);
        // The joined name is a temporary that lives to the end of this statement; Make copies it
        // into a QString before then.
        lblModuleText[i] = Clickable(module, (button + "Text").constData());
        lblModuleText[i]->setMaximumHeight(15);
        lblModuleText[i]->setAlignment(Qt::AlignCenter);
        column->addWidget(lblModuleText[i]);
        modules->addWidget(module);
    }
    // Keeps the modules together on the left and pushes the narrow cell that follows to the right
    // edge.
    modules->addStretch();
    auto *more = Make<QWidget>(widgetModules_New, "widgetMoreModules");
    // Of the 40 pixels the left margin takes 20 and the button 6, which leaves 14 for the two
    // labels beside it.
    more->setFixedWidth(40);
    QHBoxLayout *moreRow = Row(more, 0, QMargins(20, 0, 0, 0));
    label_2 = Clickable(more, "label_2");
    moreRow->addWidget(label_2);
    lblMoreModules = Make<QPushButton>(more, "lblMoreModules");
    lblMoreModules->setFixedSize(6, 20);
    lblMoreModules->setFlat(true);
    lblMoreModules->setCursor(Qt::PointingHandCursor);
    lblMoreModules->setIcon(ResourceIcon(QStringLiteral(":/images3/dotsdpi.svg")));
    moreRow->addWidget(lblMoreModules);
    label_3 = Clickable(more, "label_3");
    moreRow->addWidget(label_3);
    modules->addWidget(more);
    main->addWidget(widgetModules_New);
    // Belongs to the page and is not put into a menu here; its text comes from retranslateUi.
    actionChannels = new QAction(page);
    actionChannels->setObjectName(QStringLiteral("actionChannels"));

    // Search strip
    widgetSearch = Make<QWidget>(page, "widgetSearch");
    widgetSearch->setAttribute(Qt::WA_StyledBackground, true);
    widgetSearch->setStyleSheet(QStringLiteral("QWidget#widgetSearch{background:white;border-bottom:1px solid #E6E6E6;}"));
    QHBoxLayout *search = Row(widgetSearch, 0, QMargins());
    widgetMenuShowDeparments = Make<QWidget>(widgetSearch, "widgetMenuShowDeparments");
    widgetMenuShowDeparments->setFixedWidth(52);
    QHBoxLayout *departments = Row(widgetMenuShowDeparments, 0, QMargins(10, 0, 0, 0));
    lblChooseDeparments = Clickable(widgetMenuShowDeparments, "lblChooseDeparments");
    lblChooseDeparments->setAlignment(Qt::AlignCenter);
    lblChooseDeparments->setFixedSize(20, 20);
    lblChooseDeparments->setScaledContents(true);
    lblChooseDeparments->setPixmap(QPixmap(QStringLiteral(":/images3/departments.png")));
    departments->addWidget(lblChooseDeparments);
    search->addWidget(widgetMenuShowDeparments);
    txtSearch = Make<QLineEdit>(widgetSearch, "txtSearch");
    txtSearch->setFrame(false);
    txtSearch->setFixedHeight(40);
    // Has an effect on macOS only, where the system would otherwise draw its focus ring around the
    // frameless field.
    txtSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field takes the spare width; the cells on either side stay narrow.
    search->addWidget(txtSearch, 1);
    auto *searchIconCell = Make<QWidget>(widgetSearch, "widgetSearchIcon");
    searchIconCell->setMinimumWidth(33);
    searchIconCell->setMaximumWidth(35);
    QHBoxLayout *searchIcon = Row(searchIconCell, 0, QMargins());
    lblSearchIcon = Clickable(searchIconCell, "lblSearchIcon");
    lblSearchIcon->setFixedSize(20, 20);
    lblSearchIcon->setScaledContents(true);
    lblSearchIcon->setPixmap(QPixmap(QStringLiteral(":/images3/search_big.png")));
    searchIcon->addWidget(lblSearchIcon);
    search->addWidget(searchIconCell);
    main->addWidget(widgetSearch);

    // Main area with its four pages
    widgetMainView = Make<QWidget>(page, "widgetMainView");
    // Lets the area take the focus by click as well as by Tab, so a click there can move it out of
    // the search field.
    widgetMainView->setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout *mainView = Column(widgetMainView, 1, QMargins(0, 0, 0, 3));
    // The order of the addWidget calls fixes the indexes: directory 0, contacts 1, favorites 2,
    // history 3. OnRecentsTabChanged tests for 3, so a new page belongs at the end or that number
    // must change too.
    stackedWidget = Make<QStackedWidget>(widgetMainView, "stackedWidget");
    mainView->addWidget(stackedWidget);

    auto *directory = Make<QWidget>(stackedWidget, "pageDirectory");
    QVBoxLayout *directoryLayout = Column(directory, 0, QMargins());
    // Added above the tree in the same column; both can be visible at once until other code hides
    // one.
    labelQuarnexUsersEmpty = EmptyLabel(directory, "labelQuarnexUsersEmpty");
    directoryLayout->addWidget(labelQuarnexUsersEmpty);
    tree = Make<QTaveloTreeWidget>(directory, "tree");
    directoryLayout->addWidget(tree);
    stackedWidget->addWidget(directory);

    auto *contacts = Make<QWidget>(stackedWidget, "pageContactsMain");
    QVBoxLayout *contactsLayout = Column(contacts, 0, QMargins());
    widgetContactsTop = Make<QWidget>(contacts, "widgetContactsTop");
    widgetContactsTop->setFixedHeight(30);
    QHBoxLayout *contactsTop = Row(widgetContactsTop, 0, QMargins());
    // Four tabs for the four pages added below, in the same order: all, address book, Google, CRM.
    tabContacts = Tabs(widgetContactsTop, "tabContacts", 4, QTabBar::RoundedSouth);
    contactsTop->addWidget(tabContacts);
    contactsTop->addStretch();
    lblSyncInfo = Clickable(widgetContactsTop, "lblSyncInfo");
    lblSyncInfo->setFixedSize(17, 17);
    contactsTop->addWidget(lblSyncInfo);
    contactsLayout->addWidget(widgetContactsTop);
    stackedWidgetContacts = Make<QStackedWidget>(contacts, "stackedWidgetContacts");
    // The four trees are made without a parent because ListPage puts each on its page. Until then
    // nothing owns them, so each one made here has to be passed on.
    treeAllContacts = new QTaveloTreeWidget;
    treeAllContacts->setObjectName(QStringLiteral("treeAllContacts"));
    treeContacts = new QTaveloTreeWidget;
    treeContacts->setObjectName(QStringLiteral("treeContacts"));
    treeGoogle = new QTaveloTreeWidget;
    treeGoogle->setObjectName(QStringLiteral("treeGoogle"));
    treeCRM = new QTaveloTreeWidget;
    treeCRM->setObjectName(QStringLiteral("treeCRM"));
    // The call also fills lblAllContactsEmpty. retranslateUi writes to that label and its three
    // siblings, so the ListPage calls must come before it.
    pageAllContacts =
        ListPage(stackedWidgetContacts, "pageAllContacts", &lblAllContactsEmpty, "lblAllContactsEmpty", treeAllContacts);
    pageContacts = ListPage(stackedWidgetContacts, "pageContacts", &lblContactsEmpty, "lblContactsEmpty", treeContacts);
    pageGoogleContacts =
        ListPage(stackedWidgetContacts, "pageGoogleContacts", &lblGoogleContactsEmpty, "lblGoogleContactsEmpty", treeGoogle);
    pageCRMContacts = ListPage(stackedWidgetContacts, "pageCRMContacts", &lblCRMContactsEmpty, "lblCRMContactsEmpty", treeCRM);
    contactsLayout->addWidget(stackedWidgetContacts);
    stackedWidget->addWidget(contacts);

    auto *favorites = Make<QWidget>(stackedWidget, "pageFavorites");
    QVBoxLayout *favoritesLayout = Column(favorites, 0, QMargins());
    // Favorites have a single list, so the label and the tree stand directly on the page, without
    // tabs or an inner stack.
    lblFavoritesEmpty = EmptyLabel(favorites, "lblFavoritesEmpty");
    favoritesLayout->addWidget(lblFavoritesEmpty);
    treeFavorites = Make<QTaveloTreeWidget>(favorites, "treeFavorites");
    treeFavorites->setColumnCount(1);
    favoritesLayout->addWidget(treeFavorites);
    stackedWidget->addWidget(favorites);

    auto *history = Make<QWidget>(stackedWidget, "pageHistory");
    QVBoxLayout *historyLayout = Column(history, 0, QMargins());
    widgetRecentsTop = Make<QWidget>(history, "widgetRecentsTop");
    widgetRecentsTop->setFixedHeight(30);
    QHBoxLayout *recentsTop = Row(widgetRecentsTop, 0, QMargins());
    // Three tabs in the order missed, received, dialed. ShowMissedCalls selects index 0, so the
    // missed calls must stay first.
    tabRecents = Tabs(widgetRecentsTop, "tabRecents", 3, QTabBar::RoundedNorth);
    recentsTop->addWidget(tabRecents);
    recentsTop->addStretch();
    historyLayout->addWidget(widgetRecentsTop);
    stackedWidgetRecents = Make<QStackedWidget>(history, "stackedWidgetRecents");
    // The call lists are plain QTreeWidgets, unlike the contact trees. Their rows must be
    // QTaveloTreeItem objects, because the history code casts them without a check.
    treeMissedCalls = new QTreeWidget;
    treeMissedCalls->setObjectName(QStringLiteral("treeMissedCalls"));
    treeReceivedCalls = new QTreeWidget;
    treeReceivedCalls->setObjectName(QStringLiteral("treeReceivedCalls"));
    treeDialedCalls = new QTreeWidget;
    treeDialedCalls->setObjectName(QStringLiteral("treeDialedCalls"));
    // The returned pages are not kept, as the history is switched by index. The order of these
    // three calls must match the tabs.
    ListPage(stackedWidgetRecents, "pageMissedCalls", &lblMissedCallsEmpty, "lblMissedCallsEmpty", treeMissedCalls);
    ListPage(stackedWidgetRecents, "pageReceivedCalls", &lblReceivedEmpty, "lblReceivedEmpty", treeReceivedCalls);
    ListPage(stackedWidgetRecents, "pageDialedCalls", &lblDialedEmpty, "lblDialedEmpty", treeDialedCalls);
    historyLayout->addWidget(stackedWidgetRecents);
    stackedWidget->addWidget(history);
    // The stretch gives the main area the spare height when the window grows.
    main->addWidget(widgetMainView, 1);

    // Navigation bar
    auto *navigation = Make<QWidget>(page, "widgetNavigation");
    navigation->setFixedHeight(46);
    navigation->setAttribute(Qt::WA_StyledBackground, true);
    navigation->setStyleSheet(QStringLiteral("QWidget#widgetNavigation{background:white;border-top:1px solid #E6E6E6;}"));
    QHBoxLayout *bar = Row(navigation, 0, QMargins());
    labelDirectory = Clickable(navigation, "labelDirectory");
    labelContacts = Clickable(navigation, "labelContacts");
    labelFavorites = Clickable(navigation, "labelFavorites");
    labelRecent = Clickable(navigation, "labelRecent");
    // An equal stretch gives each of the four labels a quarter of the bar's width, whatever the
    // length of its text.
    for (QTaveloLabel *label : {labelDirectory, labelContacts, labelFavorites, labelRecent}) {
        label->setAlignment(Qt::AlignCenter);
        bar->addWidget(label, 1);
    }
    main->addWidget(navigation);

    // These labels show names, reasons and messages from the PBX and the
    // users: shown as typed, never read as markup.
    for (QLabel *label : {static_cast<QLabel *>(lblName), static_cast<QLabel *>(lblMissed),
                          static_cast<QLabel *>(lblPersonalMessage), static_cast<QLabel *>(lblAgentStatus),
                          static_cast<QLabel *>(lblPersonalMessageAgent), static_cast<QLabel *>(lblStatus)})
        label->setTextFormat(Qt::PlainText);
    // Comes last because it writes to labels, tabs and the action that must exist by now.
    retranslateUi(page);
}

// Sets the texts that do not depend on data, so it can run again after a change of language. Name,
// status and personal message are not written here; the page's own methods fill them.
void ContactsViewForm::retranslateUi(QWidget *page)
{
    page->setWindowTitle(tr("Contacts"));
    lblAvatar->setToolTip(tr("Personal Information"));
    // Holds until UpdatePersonalMessage replaces the tool tip with the message itself. Running
    // this method again brings the hint back, so UpdatePersonalMessage should follow it.
    lblPersonalMessage->setToolTip(tr("Change personal message"));
    lblPersonalMessageAgent->setToolTip(tr("Change personal message"));
    lblLogo->setToolTip(tr("%1 Home Page").arg(QString::fromLatin1(tavelo::kDisplayName)));
    lblSettings->setToolTip(tr("Preferences"));
    lblHelp->setToolTip(tr("Help"));
    lblNotificationIcon->setToolTip(tr("Click for more information"));
    lblNotification->setToolTip(tr("Click for more information"));
    lblChooseDeparments->setToolTip(tr("Click to select department"));
    actionChannels->setText(tr("Channels (send message to all members of a department)"));
    txtSearch->setPlaceholderText(tr("Search contact"));
    labelQuarnexUsersEmpty->setText(tr("No online users"));
    // QT_TR_NOOP only marks the words for the translation tools; the translation itself happens in
    // the loop, where tr() gets them from the arrays.
    const char *contactTabs[] = {QT_TR_NOOP("ALL"), QT_TR_NOOP("OUTLOOK"), QT_TR_NOOP("GOOGLE"), QT_TR_NOOP("CRM")};
    const char *contactTips[] = {QT_TR_NOOP("All contacts"), QT_TR_NOOP("Address Book contacts"),
                                 QT_TR_NOOP("Google contacts"), QT_TR_NOOP("CRM contacts")};
    // The limit of 4 is the number of tabs made in setupUi and the length of both arrays; the
    // three must change together.
    for (int i = 0; i < 4; ++i) {
        tabContacts->setTabText(i, tr(contactTabs[i]));
        tabContacts->setTabToolTip(i, tr(contactTips[i]));
    }
    // The form's "OUTLOOK" is the Address Book here.
    tabContacts->setTabText(1, QStringLiteral("ADDRESS BOOK"));
    for (QLabel *label : {lblAllContactsEmpty, lblContactsEmpty, lblGoogleContactsEmpty, lblCRMContactsEmpty})
        label->setText(tr("No Contacts"));
    lblFavoritesEmpty->setText(tr("No favorite contacts"));
    // The indexes follow the order of the history pages added in setupUi; a text at the wrong
    // index would name another list.
    tabRecents->setTabText(0, tr("MISSED"));
    tabRecents->setTabText(1, tr("RECEIVED"));
    tabRecents->setTabText(2, tr("DIALED"));
    lblMissedCallsEmpty->setText(tr("No missed calls"));
    lblReceivedEmpty->setText(tr("No received calls"));
    lblDialedEmpty->setText(tr("No dialed calls"));
    // The comparison ignores case, so "tavelo" also gives the fixed, untranslated caption. Under
    // another display name the translated word for the directory is used.
    labelDirectory->setText(QString::fromLatin1(tavelo::kDisplayName).compare(QLatin1String("Tavelo"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("TAVELO")
                                : tr("DIRECTORY"));
    labelContacts->setText(tr("CONTACTS"));
    labelFavorites->setText(tr("FAVORITES"));
    labelRecent->setText(tr("HISTORY"));
}
