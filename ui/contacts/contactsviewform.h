/*
 * Gathers the widget pointers of one page in a plain struct, so a widget is reached through a
 * named field rather than by a search through the widget tree. Every pointer starts null, which
 * makes setupUi the call that has to come first: before it there is no widget to use, nor one for
 * retranslateUi to put a text on. The struct declares no destructor, so destroying it deletes none
 * of the widgets.
 */
#pragma once

// Qt
#include <QCoreApplication>

// Forward declarations are enough here because the struct holds just pointers. A source file that
// calls into one of these widgets has to include that widget's own header.
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTaveloLabel;
class QTaveloTreeWidget;
class QTreeWidget;
class QWidget;

/// The widgets of the contacts page, built in code with the object names
/// the page's parts address them by.
struct ContactsViewForm final {
    // Gives the struct a tr() whose context is "ContactsView", not the struct's own name;
    // translations are looked up under that context, so changing it would lose them. The macro
    // ends in a private section, which is why "public:" has to follow it.
    Q_DECLARE_TR_FUNCTIONS(ContactsView)

public:
    /// Builds the form on the page.
    void setupUi(QWidget *page);
    /// Applies the translatable texts again.
    void retranslateUi(QWidget *page);

    // Header
    QWidget *widgetTop = nullptr;
    QTaveloLabel *lblAvatar = nullptr;
    QTaveloLabel *lblStatusImage = nullptr;
    QWidget *widgetNameAndOthers = nullptr;
    QTaveloLabel *lblName = nullptr;
    QTaveloLabel *lblMissed = nullptr;
    QWidget *widgetPersonalMessage = nullptr;
    QTaveloLabel *lblPersonalMessage = nullptr;
    QWidget *widgetAgentInfo = nullptr;
    QTaveloLabel *lblAgentImage = nullptr;
    QTaveloLabel *lblAgentStatus = nullptr;
    QLabel *lblAgentPausedTime = nullptr;
    QWidget *widgetPersonalMessageAgent = nullptr;
    QTaveloLabel *lblPersonalMessageAgent = nullptr;
    QWidget *agentSpacer = nullptr;
    QWidget *widgetLogo = nullptr;
    QTaveloLabel *lblLogo = nullptr;
    QTaveloLabel *lblSettings = nullptr;
    QTaveloLabel *lblHelp = nullptr;
    QTaveloLabel *lblStatus = nullptr;

    // Notification strip and module bar
    QWidget *widgetNotification = nullptr;
    QTaveloLabel *lblNotificationIcon = nullptr;
    QTaveloLabel *lblNotification = nullptr;
    QWidget *widgetModules_New = nullptr;
    // The empty braces null all six elements. Valid indexes are 0 to 5, here and in lblModuleText;
    // keep both arrays the same size if one index is used for both.
    QPushButton *lblModule[6] = {};
    QTaveloLabel *lblModuleText[6] = {};
    QPushButton *lblMoreModules = nullptr;
    QTaveloLabel *label_2 = nullptr;
    QTaveloLabel *label_3 = nullptr;
    /// The department channels module, among the further modules of the View menu.
    QAction *actionChannels = nullptr;

    // Search strip
    QWidget *widgetSearch = nullptr;
    QWidget *widgetMenuShowDeparments = nullptr;
    QTaveloLabel *lblChooseDeparments = nullptr;
    QLineEdit *txtSearch = nullptr;
    QTaveloLabel *lblSearchIcon = nullptr;

    // Pages
    QWidget *widgetMainView = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QLabel *labelQuarnexUsersEmpty = nullptr;
    QTaveloTreeWidget *tree = nullptr;
    QWidget *widgetContactsTop = nullptr;
    QTabBar *tabContacts = nullptr;
    QTaveloLabel *lblSyncInfo = nullptr;
    QStackedWidget *stackedWidgetContacts = nullptr;
    QWidget *pageAllContacts = nullptr;
    QWidget *pageContacts = nullptr;
    QWidget *pageGoogleContacts = nullptr;
    QWidget *pageCRMContacts = nullptr;
    QLabel *lblAllContactsEmpty = nullptr;
    QLabel *lblContactsEmpty = nullptr;
    QLabel *lblGoogleContactsEmpty = nullptr;
    QLabel *lblCRMContactsEmpty = nullptr;
    QTaveloTreeWidget *treeAllContacts = nullptr;
    QTaveloTreeWidget *treeContacts = nullptr;
    QTaveloTreeWidget *treeGoogle = nullptr;
    QTaveloTreeWidget *treeCRM = nullptr;
    QLabel *lblFavoritesEmpty = nullptr;
    QTaveloTreeWidget *treeFavorites = nullptr;
    QWidget *widgetRecentsTop = nullptr;
    QTabBar *tabRecents = nullptr;
    QStackedWidget *stackedWidgetRecents = nullptr;
    QLabel *lblMissedCallsEmpty = nullptr;
    QLabel *lblReceivedEmpty = nullptr;
    QLabel *lblDialedEmpty = nullptr;
    // The three call lists are declared as plain QTreeWidget, unlike the people lists above, so
    // these pointers offer no QTaveloTreeWidget members such as GetMouseClickPosition.
    QTreeWidget *treeMissedCalls = nullptr;
    QTreeWidget *treeReceivedCalls = nullptr;
    QTreeWidget *treeDialedCalls = nullptr;

    // Navigation bar
    QTaveloLabel *labelDirectory = nullptr;
    QTaveloLabel *labelContacts = nullptr;
    QTaveloLabel *labelFavorites = nullptr;
    QTaveloLabel *labelRecent = nullptr;
};
