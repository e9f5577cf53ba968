/*
 * Runs the contacts panel: it builds the lists, menus and timers, then keeps the rows in step with
 * the phone, the contact manager and the session. The constructor works without those services;
 * ConnectSignals links the ones that exist when it is called. User changes are gathered and
 * applied together, while contact refills can be put off until their list is in view. Rows are
 * cached outside the lists, so the panel must free the detached ones itself and drop user rows
 * before the users go. The grid is a second view, filled from the rows of the user list.
 */
#include "ui/contacts/contactsview.h"
#include "ui/common/webview.h"
#include "ui/contacts/avatarmanager.h"
#include "ui/contacts/gridview.h"
#include "ui/contacts/sendcontactdialog.h"

#include "core/base/application.h"
#include "core/contacts/contactmanager.h"
#include "core/base/globals.h"
#include "core/base/modulebarmanager.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/jabberclient.h"
#include "ui/agent/agentmoduledialog.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/imageloader.h"
#include "ui/common/modulewindowmanager.h"
#include "ui/common/qtavelolabel.h"
#include "ui/contacts/contactmenurules.h"
#include "ui/contacts/qtavelotreeitem.h"
#include "ui/contacts/qtavelotreewidget.h"
#include "ui/contacts/treeitemdelegate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/oscdialog.h"
#include "ui/modules/parkingdialog.h"
#include "ui/modules/videophonedialog.h"
#include "ui/sms/smsmodulewidget.h"
#include "ui/supervisor/supervisorwindow.h"
#include "ui/voicemail/voicemaildialog.h"

// Qt
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>

// std
#include <utility>

ContactsView *g_pContactsView = nullptr;

namespace {

const QString kSearchStyle = QStringLiteral(
    "QLineEdit{color:#777;font-size:%2px;font-family:%1; font-style: italic;font-weight:100;padding-left:10px;}");

} // namespace

ContactsView::ContactsView(QWidget *parent)
    : QWidget(parent)
{
    // The global is set before the building starts, so code reached from the calls below already
    // finds the panel.
    g_pContactsView = this;
    ui = new ContactsViewForm;
    ui->setupUi(this);
    if (gApp)
        gApp->AddBadgeCounter(this);
    HideOfflineUsers();
    m_syncingMovie = new QMovie(QStringLiteral(":/images3/syncing.gif"));

    // Lists, navigation, departments.
    for (QTreeWidget *list : AllLists()) {
        connect(list, &QTreeWidget::itemDoubleClicked, this, &ContactsView::treeItemDoubleClicked);
        connect(list, &QWidget::customContextMenuRequested, this, &ContactsView::userTreeContextMenuRequested);
    }
    connect(ui->tree, &QTreeWidget::itemClicked, this, &ContactsView::treeItemClicked);
    connect(ui->treeFavorites, &QTreeWidget::itemClicked, this, &ContactsView::treeItemClicked);
    for (QTaveloLabel *label : {ui->labelDirectory, ui->labelContacts, ui->labelFavorites, ui->labelRecent})
        connect(label, &QTaveloLabel::clicked, this, &ContactsView::OnNavigationClicked);
    connect(ui->lblSyncInfo, &QTaveloLabel::clicked, this, &ContactsView::OnSyncInfoClicked);

    BuildContextMenu();
    BuildAgentMenu();

    // Header labels and tab bars.
    for (QTaveloLabel *label : {ui->lblAvatar, ui->lblName, ui->lblPersonalMessage, ui->lblPersonalMessageAgent})
        connect(label, &QTaveloLabel::clicked, this, &ContactsView::OnChangePersonalMessageClicked);
    connect(ui->tabRecents, &QTabBar::currentChanged, this, &ContactsView::OnRecentsTabChanged);
    connect(ui->lblMissed, &QTaveloLabel::clicked, this, &ContactsView::OnMissedLabelClicked);
    connect(ui->tabContacts, &QTabBar::currentChanged, this, &ContactsView::OnContactsTabChanged);
    // The default picture stands in until AvatarManager hands over the own one.
    QPixmap avatar = QPixmap::fromImage(ImageLoader::ImageAvatarDefault);
    SetAvatar(avatar);

    BuildStatusMenu();
    connect(ui->lblStatus, &QTaveloLabel::clicked, this, &ContactsView::OnStatusClicked);
    connect(ui->lblStatusImage, &QTaveloLabel::clicked, this, &ContactsView::OnStatusClicked);

    // The people lists.
    PrepareList(ui->tree, TreeItemDelegate::Users, QTaveloTreeWidget::Users);
    for (QTreeWidget *list : {ui->treeAllContacts, ui->treeContacts, ui->treeGoogle, ui->treeCRM})
        PrepareList(list, TreeItemDelegate::Contacts, QTaveloTreeWidget::Contacts);
    PrepareList(ui->treeFavorites, TreeItemDelegate::Favorites, QTaveloTreeWidget::Favorites);
    // PrepareList passes the list type on only to a QTaveloTreeWidget; for a plain tree the value
    // is never used.
    for (QTreeWidget *list : {ui->treeMissedCalls, ui->treeReceivedCalls, ui->treeDialedCalls})
        PrepareList(list, TreeItemDelegate::Recents, -1);
    ui->lblStatus->hide();

    // Cleared before textChanged is connected, so building the panel starts no search.
    ui->txtSearch->clear();
    connect(ui->txtSearch, &QLineEdit::textChanged, this, &ContactsView::SearchTextChanged);

    // eventFilter sees the keys of these widgets and the resizing of the two message labels.
    QList<QObject *> watched{ui->txtSearch, ui->widgetMainView, ui->lblPersonalMessage, ui->lblPersonalMessageAgent};
    for (QTreeWidget *list : AllLists())
        watched.append(list);
    for (QObject *object : watched)
        object->installEventFilter(this);
    connect(&m_idleTimer, &QTimer::timeout, this, &ContactsView::OnIdleTimer);
    m_contactSearchTimer.setSingleShot(true);
    m_contactSearchTimer.setInterval(kContactSearchDelayMs);
    connect(&m_contactSearchTimer, &QTimer::timeout, this, [this] {
        // The search refills the list in view now and the others after it.
        m_deferContactListsOutOfView = true;
        UpdateContacts();
        // The flag is on for this one call; UpdateContacts called from elsewhere must find it off.
        m_deferContactListsOutOfView = false;
    });
    m_contactListTimer.setSingleShot(true);
    m_contactListTimer.setInterval(300);
    connect(&m_contactListTimer, &QTimer::timeout, this, [this] { ApplyPendingContactLists(true, true); });
    m_contactFillTimer.setSingleShot(true);
    // An interval of 0 fires on the next pass of the event loop, so input and painting get their
    // turn between two steps of a refill.
    m_contactFillTimer.setInterval(0);
    connect(&m_contactFillTimer, &QTimer::timeout, this, &ContactsView::ContinueContactRefill);
    m_userChangeTimer.setSingleShot(true);
    // All user changes reported before control returns to the event loop end up in one flush.
    m_userChangeTimer.setInterval(0);
    connect(&m_userChangeTimer, &QTimer::timeout, this, &ContactsView::FlushUserChanges);

    const QString grey = QStringLiteral("QWidget{background-color:%1;}").arg(QStringLiteral("#F5F5F5"));
    ui->widgetRecentsTop->setStyleSheet(grey + ui->tabRecents->styleSheet());
    ui->widgetContactsTop->setStyleSheet(grey + ui->tabContacts->styleSheet());

    // The agent strip belongs to the agent role.
    if (!IsCallCenterEdition())
        ui->widgetAgentInfo->hide();

    ui->stackedWidgetRecents->setCurrentIndex(0);
    ui->tabContacts->setCurrentIndex(0);
    updateContactSyncInfoLabel(false);

    // 16., 17.
    ShowUsersView(true);
    ui->stackedWidgetContacts->setCurrentWidget(ui->pageAllContacts);
    SelectNavigationLabel(ui->labelDirectory);
    ui->widgetSearch->show();

    ui->txtSearch->setStyleSheet(kSearchStyle.arg(QStringLiteral("Helvetica Neue"), QStringLiteral("16")));
    connect(ui->lblSearchIcon, &QTaveloLabel::clicked, this, &ContactsView::OnClearSearchBoxClicked);
    connect(ui->lblChooseDeparments, &QTaveloLabel::clicked, this, &ContactsView::onDepartmentIconClicked);

    // The status image has a fixed place, from 54 to 71 in both directions, and is raised so that
    // no sibling covers it.
    ui->lblStatusImage->setGeometry(54, 54, 18, 18);
    ui->lblStatusImage->setStyleSheet(QStringLiteral("background:transparent;"));
    ui->lblStatusImage->raise();

    ui->labelQuarnexUsersEmpty->hide();
    ShowFavoritesOrEmpty();
}

ContactsView::~ContactsView()
{
    if (gApp)
        gApp->RemoveBadgeCounter(this);
    // The rows outside the lists are the panel's; those inside go with their lists.
    for (QTaveloTreeItem *row : qAsConst(m_userRowCache)) {
        // A row inside a tree is deleted by that tree, so deleting it here too would free it
        // twice. This must run while the lists still exist, since treeWidget() tells which rows
        // are detached.
        if (!row->treeWidget())
            delete row;
    }
    for (const ContactRows &rows : qAsConst(m_contactRows)) {
        // Each entry has two rows, and either can be detached without the other.
        if (!rows.all->treeWidget())
            delete rows.all;
        if (!rows.source->treeWidget())
            delete rows.source;
    }
    qDeleteAll(m_deviceMenus);
    delete m_syncingMovie;
    // This frees the form structure; the widgets are children of the panel and go later, in the
    // QWidget destructor.
    delete ui;
    if (g_pContactsView == this)
        g_pContactsView = nullptr;
}

void ContactsView::PrepareList(QTreeWidget *list, int painterType, int listType)
{
    list->setFrameShape(QFrame::NoFrame);
    // Several rows can be selected, which is what the group entries of the context menu depend on.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setIndentation(0);
    list->setRootIsDecorated(false);
    list->header()->hide();
    // Without this policy customContextMenuRequested would not be emitted and the menu would not
    // open.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Qt then measures one row and applies its height to all, so every row of a list must be
    // equally high.
    list->setUniformRowHeights(true);
    list->setItemDelegate(new TreeItemDelegate(TreeItemDelegate::Type(painterType), list, list));
    list->clear();
    if (auto *people = qobject_cast<QTaveloTreeWidget *>(list))
        people->SetType(QTaveloTreeWidget::Type(listType));
    else
        list->setSortingEnabled(false);
}

QList<QTaveloTreeWidget *> ContactsView::PeopleLists() const
{
    return {ui->tree, ui->treeAllContacts, ui->treeContacts, ui->treeGoogle, ui->treeCRM, ui->treeFavorites};
}

QList<QTreeWidget *> ContactsView::AllLists() const
{
    QList<QTreeWidget *> lists;
    for (QTaveloTreeWidget *list : PeopleLists())
        lists.append(list);
    lists << ui->treeMissedCalls << ui->treeReceivedCalls << ui->treeDialedCalls;
    return lists;
}

void ContactsView::ConnectSignals()
{
    // A service that does not exist yet is passed over without notice. UniqueConnection keeps a
    // second call from linking the same slot twice.
    if (gPhone) {
        connect(gPhone, &Phone::recentCallCompleted, this, &ContactsView::InsertNewRecent, Qt::UniqueConnection);
        connect(gPhone, &Phone::phoneDevicesChanged, this, &ContactsView::UpdatePhoneAccounts, Qt::UniqueConnection);
    }
    if (g_pContactManager) {
        connect(g_pContactManager, &ContactManager::contactsLoaded, this, &ContactsView::OnContactsLoaded,
                Qt::UniqueConnection);
        connect(g_pContactManager, &ContactManager::syncStateChanged, this, &ContactsView::updateContactSyncInfoLabel,
                Qt::UniqueConnection);
    }
    if (g_pMainWindow) {
        const MainWindowForm &window = g_pMainWindow->form();
        connect(window.actionClearCallHistory, &QAction::triggered, this, &ContactsView::OnClearRecents,
                Qt::UniqueConnection);
        connect(window.actionRefreshContacts_4, &QAction::triggered, this, &ContactsView::OnSyncContactsClicked,
                Qt::UniqueConnection);
        // The channels module goes after the modules of the View menu.
        if (!window.menuDots->actions().contains(ui->actionChannels))
            window.menuDots->insertAction(window.menuHistory->menuAction(), ui->actionChannels);
        connect(ui->actionChannels, &QAction::triggered, this, &ContactsView::OnChannelsClicked, Qt::UniqueConnection);
        // The tray twins of the status menu.
        for (QAction *action : {window.actionOnlineTray, window.actionBusyTray, window.actionAwayTray,
                                window.actionDNDTray, window.actionOfflineTray, window.actionPhoneDNDTray})
            connect(action, &QAction::triggered, this, &ContactsView::OnStatusClicked, Qt::UniqueConnection);
    }
    // These two come before the session test, so they are called even while there is no session.
    ConnectModuleBar();
    ConnectAgentStrip();
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginFinished, this, &ContactsView::OnSessionLoginFinished, Qt::UniqueConnection);
    connect(g_pServer, &Server::directoryLoaded, this, &ContactsView::OnDirectoryLoaded, Qt::UniqueConnection);
    connect(g_pServer, &Server::userChanged, this, &ContactsView::OnUserChanged, Qt::UniqueConnection);
    // Shares the slot with userChanged, so a user with both signals in one burst is still updated
    // once.
    connect(g_pServer, &Server::userAppearanceChanged, this, &ContactsView::OnUserChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::userRemoved, this, &ContactsView::RemoveUser, Qt::UniqueConnection);
    connect(g_pServer, &Server::usersChanged, this, &ContactsView::OnUsersChanged, Qt::UniqueConnection);
    connect(g_pServer, &Server::voicemailCountChanged, this, &ContactsView::UpdateVoicemailIndicator,
            Qt::UniqueConnection);
    connect(g_pServer, &Server::ownChatStatusChanged, this, &ContactsView::SetJabberStatus, Qt::UniqueConnection);
    connect(g_pServer, &Server::ownPhoneDndChanged, this, &ContactsView::UpdatePhoneDNDState, Qt::UniqueConnection);
    connect(g_pServer, &Server::faxReceived, this, &ContactsView::OnFaxReceived, Qt::UniqueConnection);
    connect(g_pServer, &Server::contactVCardReceived, this, &ContactsView::OnContactVCardReceived,
            Qt::UniqueConnection);
}

void ContactsView::OnChannelsClicked()
{
    if (gModuleWindowManager)
        gModuleWindowManager->ShowChannelsDialog(true);
}

void ContactsView::OnSessionLoginFinished()
{
    OnLoginFinished();
    // The directory's load has listed the users already; the changes since
    // came in one by one. A login without one lists them now.
    const bool listed = !m_userOrderDirty && !m_userRowCache.isEmpty();
    if (listed) {
        // ... and the favourites with them.
        UpdateContactLists();
        return;
    }
    // Without a directory load the rows are missing or marked out of date, so users, contacts and
    // favourites are all filled here.
    UpdateUsers();
    UpdateContacts();
    UpdateFavorites();
}

void ContactsView::OnDirectoryLoaded(bool reload)
{
    if (reload)
        SetName();
    // The set of users may differ from the one the kept order was made for, so the flag is raised
    // before the lists are filled.
    m_userOrderDirty = true;
    UpdateDepartments(reload);
    UpdateUsers();
    UpdateFavorites();
}

void ContactsView::OnUserChanged(const QString &extension)
{
    // The hash holds one entry per extension: five changes of user 101 before the timer fires lead
    // to one update.
    m_pendingUserChanges.insert(extension, true);
    if (!m_userChangeTimer.isActive())
        m_userChangeTimer.start();
}

void ContactsView::FlushUserChanges()
{
    // Taking the whole set out leaves the member empty, so a change reported during the updates
    // goes into the next batch instead of altering the hash being walked.
    const QHash<QString, bool> changes = std::exchange(m_pendingUserChanges, {});
    // A burst that touches many users sorts the list once instead of moving
    // each row: the changed rows' keys are refreshed and they alone are
    // tested by the filters (or, when the directory's users changed, the
    // whole list is made again).
    constexpr int kRebuildAbove = 64;
    // 64 changed users are still updated row by row; from 65 on ApplyUserChanges tries them
    // together, and when it returns false the whole list is made again.
    if (changes.size() > kRebuildAbove) {
        if (ApplyUserChanges(changes))
            return;
        m_userOrderDirty = true;
        UpdateUsers();
        UpdateFavorites();
        return;
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        UpdateUser(it.key(), it.value());
}

void ContactsView::OnUsersChanged()
{
    m_userOrderDirty = true;
    UpdateUsers();
    UpdateFavorites();
}

void ContactsView::OnContactsLoaded()
{
    m_contactRowsDirty = true;
    UpdateContacts();
    RefreshRecents();
}

void ContactsView::OnFaxReceived()
{
    UpdateFaxModuleIcon(true);
}

// ---------------------------------------------------------------------------
// Log-in and log-out

void ContactsView::OnLoginFinished()
{
    SetName();
    UpdatePersonalMessage();
    ui->tabRecents->setCurrentIndex(0);
    ui->tabContacts->setCurrentIndex(0);
    ui->stackedWidget->setCurrentIndex(0);
    const bool directoryOff = g_pServer && g_pServer->isFeatureDisabled(Server::FeatureDirectory);
    // This also switches the page, so it overrides the index 0 set above: with the directory off
    // the panel opens on the contacts.
    SelectNavigationLabel(directoryOff ? ui->labelContacts : ui->labelDirectory);
    if (g_pServer) {
        // The own record can be missing; the stored e-mail address then stays as it was.
        if (const User *own = g_pServer->FindTaveloUser())
            SetSettingsValue(QStringLiteral("last_user_email"), own->GetEmail());
    }
    LoadStoredRecents();
    UpdateFaxModuleIcon(false);
    UpdatePhoneDNDState();
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
    unfocusSearchBox();
    updateUpdatesArea();
    // The parked calls the configuration load brought.
    if (g_pParkingDialog)
        g_pParkingDialog->updateWindowContents();
}

void ContactsView::OnLogout()
{
    // 1., 2.
    m_idleTimer.stop();
    // A flush after the log-out would look up users that are gone, so both the timer and the
    // gathered changes are dropped.
    m_userChangeTimer.stop();
    m_pendingUserChanges.clear();
    // The grid's tiles and the avatar downloads name users about to be freed.
    if (m_grid)
        m_grid->ClearUsers();
    if (g_pAvatarManager)
        g_pAvatarManager->Disconnect();
    m_departments.clear();
    // The users' records are freed after the log-out: no row may keep one.
    ui->tree->invisibleRootItem()->takeChildren();
    // takeChildren has detached the shown rows without deleting them. The cache holds shown and
    // hidden rows alike, so this deletes each of them once; clearing the tree first would have
    // left dangling pointers in the cache.
    qDeleteAll(m_userRowCache);
    m_userRowCache.clear();
    m_userOrder.clear();
    m_userOrderDirty = true;
    m_shownUserSearch.clear();
    ui->tree->viewport()->update();
    // A static pointer to the user under the mouse, which would otherwise outlive the user.
    QTaveloTreeWidget::m_pMouseOverUser = nullptr;
    ui->treeFavorites->clear();
    // clear() has deleted these rows already, so only the lookup is emptied.
    m_favoriteRows.clear();
    ui->treeFavorites->viewport()->update();
    ShowFavoritesOrEmpty();
    DeleteRecents();
    m_missedCalls = 0;
    // The conversations show nobody online and the rooms are left; the window goes.
    if (g_pChatWindow) {
        g_pChatWindow->ResetUserPresence();
        g_pChatWindow->DisableMUCWindows();
        g_pChatWindow->close();
    }
    if (g_pAgentPanelWindow)
        g_pAgentPanelWindow->close();
    if (g_pSmsModuleWidget)
        g_pSmsModuleWidget->close();
    if (g_pChatHistoryWindow)
        g_pChatHistoryWindow->close();
    UpdateVoicemailIndicator(0, m_newVoicemails, false);
    // The voicemail, supervisor and self-care windows close.
    if (g_pVoicemailDialog)
        g_pVoicemailDialog->close();
    if (g_pSupervisorWindow)
        g_pSupervisorWindow->close();
    if (g_pOSCDialog)
        g_pOSCDialog->close();
    // The parked calls belong to the session.
    if (g_pParkingDialog)
        g_pParkingDialog->reset();
}

void ContactsView::disableFeaturesOnLogin()
{
    // Without a session no feature counts as disabled, so everything governed by this stays
    // visible.
    auto off = [](Server::Feature feature) { return g_pServer && g_pServer->isFeatureDisabled(feature); };
    // 1., 2.
    ui->actionChannels->setVisible(!off(Server::FeatureChat));
    ui->lblStatusImage->setVisible(!off(Server::FeatureChat));
    ui->lblStatus->hide();
    m_statusPhoneDnd->setVisible(!off(Server::FeaturePhoneDND));
    ui->labelDirectory->setVisible(!off(Server::FeatureDirectory));
    if (g_pModuleBarManager)
        g_pModuleBarManager->updateModules();
}

// ---------------------------------------------------------------------------
// Settings and view mode

void ContactsView::OnSettingsChanged()
{
    // The module bar holds the surveillance camera exactly while it has an address.
    const bool camera =
        !GetSettingsValue(QStringLiteral("videophone_camera_url"), QString()).toString().trimmed().isEmpty();
    // The bar is rebuilt here only when its camera module and the address disagree, not on each
    // settings change.
    if (g_pModuleBarManager && camera != g_pModuleBarManager->hasModule(ModuleBarManager::ModuleCCTV))
        g_pModuleBarManager->updateModules();
    // The row painter takes up the stored settings first, so the refills below already work with
    // them.
    TreeItemDelegate::init();
    // Users are listed only within a session; contacts and recent calls are refreshed in any case.
    if (IsLoggedIn())
        UpdateUsers();
    UpdateContacts();
    UpdateRecentsTree();
    if (g_pMainWindow)
        g_pMainWindow->UpdateAlwaysOnTop();
    JabberClient *chat = g_pServer ? g_pServer->jabberClient() : nullptr;
    // The queued call runs from the event loop of the thread the chat client lives in, not inside
    // this method; a stopped client is left alone.
    if (chat && chat->isRunning())
        QMetaObject::invokeMethod(chat, "updateLogLevel", Qt::QueuedConnection);
    UpdateCameraModule();
}

void ContactsView::UpdateCameraModule()
{
    // The camera module exists while a camera address is set; an open camera
    // window follows the address and the always-on-top choice.
    const QString address = GetSettingsValue(QStringLiteral("videophone_camera_url"), QString()).toString().trimmed();
    // Equality here means a mismatch: an empty address with the module present, or an address with
    // the module absent.
    if (g_pModuleBarManager && address.isEmpty() == g_pModuleBarManager->hasModule(ModuleBarManager::ModuleCCTV))
        g_pModuleBarManager->updateModules();
    if (!g_pVideoPhoneDialog)
        return;
    if (address.isEmpty()) {
        g_pVideoPhoneDialog->close();
        return;
    }
    // Only a new address restarts the stream; other settings changes leave the picture running.
    if (address != g_pVideoPhoneDialog->GetUrl())
        g_pVideoPhoneDialog->RestartStreaming();
    g_pVideoPhoneDialog->UpdateAlwaysOnTop();
}

void ContactsView::UpdateListViewSize()
{
    TreeItemDelegate::init();
    if (IsLoggedIn())
        UpdateUsers();
    UpdateContacts();
    UpdateRecentsTree();
}

void ContactsView::SetDisplayNumbers(bool show)
{
    Q_UNUSED(show) // the painter reads the stored setting
    TreeItemDelegate::init();
    // Only the drawing changes, so the rows stay and no list is filled again.
    RepaintLists();
}

void ContactsView::RepaintLists()
{
    // Items are drawn on the viewport; updating the list widget itself would not repaint them.
    for (QTreeWidget *list : AllLists())
        list->viewport()->update();
}

void ContactsView::UpdateGridModeSettings()
{
    const bool grid = GetSettingsValue(QStringLiteral("grid_view3"), 0).toInt() != 0;
    if (grid && !m_grid) {
        // The page and its web engine are made the first time the grid is asked for.
        m_gridWebView = new WebView(ui->tree->parentWidget());
        m_gridWebView->setObjectName(QStringLiteral("gridWebView"));
        // The page shares the layout of the user list, so either can take the same place in the
        // panel.
        ui->tree->parentWidget()->layout()->addWidget(m_gridWebView);
        m_grid = new GridView(m_gridWebView, this);
        // What the panel sent before the page was ready is sent again once it is.
        connect(m_gridWebView, &WebView::loadFinished, this, [this](bool ok) {
            if (ok)
                SyncGridWithList();
        });
        // Loading starts after loadFinished is connected, so the signal cannot be missed.
        m_grid->Load();
    }
    // As long as the grid was never asked for there is no page to switch.
    if (!m_grid)
        return;
    // The old mode is read before it is overwritten, because the tiles are cleared only when the
    // grid is being left.
    const bool wasGrid = m_grid->GetGridMode();
    m_grid->SetGridMode(grid);
    if (wasGrid && !grid)
        m_grid->ClearUsers();
    ShowUsersOrEmpty();
    StyleSearchStrip();
    if (IsLoggedIn())
        UpdateUsers();
}

void ContactsView::SyncGridWithList()
{
    if (!IsGridViewActive())
        return;
    QList<User *> users;
    users.reserve(ui->tree->topLevelItemCount());
    for (int i = 0; i < ui->tree->topLevelItemCount(); ++i) {
        // The cast relies on the user list holding QTaveloTreeItem rows only; rows without a user
        // are passed over.
        if (User *user = static_cast<QTaveloTreeItem *>(ui->tree->topLevelItem(i))->GetUser())
            users.append(user);
    }
    // Hiding all first keeps tiles without a row in the list out of view.
    m_grid->HideAll();
    m_grid->UpdateUsers(users);
    m_grid->Sort();
}

void ContactsView::UpdateGridUser(const QString &extension)
{
    if (!IsGridViewActive())
        return;
    User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    // The tile is hidden in two cases: the user is gone, or the list shows no row for it. The
    // extension alone is enough to hide a tile, so a removed user needs no record.
    if (user && ShownUserRow(extension)) {
        m_grid->UpdateUser(user);
        m_grid->Sort();
    } else {
        m_grid->HideUser(extension);
    }
}

void ContactsView::unfocusSearchBox()
{
    // The main area is watched by eventFilter, so typing after this still starts a new search.
    ui->widgetMainView->setFocus(Qt::OtherFocusReason);
}

void ContactsView::OnClearSearchBoxClicked()
{
    // The icon acts as a clear button only while this property is set; otherwise the click does
    // nothing.
    if (ui->lblSearchIcon->property("clearText").toBool()) {
        ui->txtSearch->clear();
        unfocusSearchBox();
    }
}

void ContactsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

// ---------------------------------------------------------------------------
// Navigation (the page switch; the module bar's indicators come with the module bar)

void ContactsView::SelectNavigationLabel(QWidget *label)
{
    // The user under the mouse belongs to the page being left.
    QTaveloTreeWidget::m_pMouseOverUser = nullptr;
    // 2., 3.
    const QList<QTaveloLabel *> labels{ui->labelDirectory, ui->labelContacts, ui->labelFavorites, ui->labelRecent};
    // The position in this list is the page number, so it must match the order of the pages and
    // the switch in OnNavigationClicked: labelFavorites is 2 in both places.
    for (int page = 0; page < labels.size(); ++page) {
        const bool chosen = labels.at(page) == label;
        labels.at(page)->setStyleSheet(chosen ? QStringLiteral("font-size: 12px;color:#1588C9;")
                                              : QStringLiteral("font-size: 12px;color:#292727;"));
        if (chosen)
            ui->stackedWidget->setCurrentIndex(page);
    }
    ui->widgetMenuShowDeparments->setVisible(label == ui->labelDirectory);
    StyleSearchStrip();
    // Contact lists whose refill was put off may now be in view.
    ApplyPendingContactLists(false, false);
}

void ContactsView::StyleSearchStrip()
{
    // Over the grid the search strip is closed by a line; over the lists their rows' lines do it.
    const bool grid =
        ui->stackedWidget->currentIndex() == 0 && GetSettingsValue(QStringLiteral("grid_view3"), 0).toInt() != 0;
    ui->widgetSearch->setStyleSheet(
        QStringLiteral("QWidget#widgetSearch{background:white;} .QWidget, .QLineEdit, .QTaveloLabel {border-bottom:%1;}")
            .arg(grid ? QStringLiteral("1px solid #E6E6E6") : QStringLiteral("0px")));
}

void ContactsView::OnNavigationClicked()
{
    auto *label = qobject_cast<QWidget *>(sender());
    if (!label)
        return;
    unfocusSearchBox();
    // Leaving the missed list, or opening the history on it, marks its calls seen.
    const bool missedShown = ui->tabRecents->currentIndex() == 0;
    // Tested before the page changes, so currentIndex still gives the page being left. Index 3 is
    // the history page and tab 0 the missed calls.
    if (missedShown && (label == ui->labelRecent || ui->stackedWidget->currentIndex() == 3))
        ClearMissedCallsNotificationLabel();
    SelectNavigationLabel(label);
    // The list of the page now in view is filled again.
    if (!ui->widgetSearch->isVisible())
        return;
    switch (ui->stackedWidget->currentIndex()) {
    case 0: UpdateUsers(); break;
    case 1: UpdateContacts(); break;
    case 2: UpdateFavorites(); break;
    case 3: UpdateRecentsTree(); break;
    default: break;
    }
}

void ContactsView::showDirectory()
{
    SelectNavigationLabel(ui->labelDirectory);
}

// ---------------------------------------------------------------------------
// Keyboard

void ContactsView::EscapeSearch()
{
    // With signals blocked SearchTextChanged runs exactly once, through the direct call below, and
    // it runs even if the box was empty already.
    ui->txtSearch->blockSignals(true);
    ui->txtSearch->clear();
    ui->txtSearch->blockSignals(false);
    SearchTextChanged(QString());
    UpdateUsers();
    UpdateFavorites();
    UpdateRecentsTree();
    UpdateContacts();
    QTreeWidget *list = FindSelectedTree();
    // After the refills the first row gets the focus, so the keyboard goes on in the list.
    if (list && list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(0));
        list->setFocus();
    }
}

bool ContactsView::eventFilter(QObject *watched, QEvent *event)
{
    // A click on a module cell is dealt with first and goes no further.
    if (HandleModuleCellClick(watched, event))
        return true;
    if (event->type() == QEvent::Resize &&
        (watched == ui->lblPersonalMessage || watched == ui->lblPersonalMessageAgent)) {
        UpdatePersonalMessage();
        return QWidget::eventFilter(watched, event);
    }
    // Qt sends this before the key press to ask about shortcuts. Leaving it alone means a key is
    // handled once, as a KeyPress.
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    if (HandleKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ContactsView::HandleKey(QObject *watched, QKeyEvent *key)
{
    // The keys act on the rows of the search typed so far.
    FlushContactSearch();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QTreeWidget *list = FindSelectedTree();
    const bool listHasRows = list && list->topLevelItemCount() > 0;

    // The search box.
    if (watched == ui->txtSearch) {
        if (key->key() == Qt::Key_Escape) {
            EscapeSearch();
            return true;
        }
        if (enter && listHasRows) {
            list->setCurrentItem(list->topLevelItem(0));
            // Enter acts on the first match without a detour through the list.
            ExecDefaultDblClickAction(dynamic_cast<QTaveloTreeItem *>(list->topLevelItem(0)), true);
            return true;
        }
        if (key->key() == Qt::Key_Down && listHasRows) {
            list->setCurrentItem(list->topLevelItem(0));
            list->setFocus();
            return true;
        }
        // All other keys, printable ones included, belong to the line edit.
        return false;
    }

    // A people list or the main area.
    auto *watchedList = qobject_cast<QTreeWidget *>(watched);
    if (enter) {
        ExecDefaultDblClickAction(FindSelectedTreeItem(false), true);
        return true;
    }
    // Up on the first row leads back to the search box. The text is selected there, so typing
    // replaces it.
    if (key->key() == Qt::Key_Up && ui->widgetSearch->isVisible() && watchedList && watchedList->topLevelItemCount() > 0 &&
        watchedList->currentItem() == watchedList->topLevelItem(0)) {
        watchedList->setCurrentItem(nullptr);
        ui->txtSearch->setFocus();
        ui->txtSearch->selectAll();
        return true;
    }
    if (key->key() == Qt::Key_Escape && ui->widgetSearch->isVisible()) {
        EscapeSearch();
        return true;
    }

    // Typing starts a search.
    const QString text = key->text();
    // Arrow keys carry no text and a control character is not printable, so neither starts a
    // search.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        ui->widgetSearch->show();
        ui->txtSearch->setFocus();
        // The key replaces an older search: after "ann", typing "b" in the list leaves just "b".
        // Returning true stops the list from using the key for its own type-ahead as well.
        ui->txtSearch->setText(text);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Phone devices and cards

void ContactsView::UpdatePhoneAccounts()
{
    // "Call with": one entry per phone device, the device as data.
    m_callWithMenu->clear();
    if (!gPhone)
        return;
    const QMap<int, QString> devices = gPhone->getDevices(false);
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        QAction *action = m_callWithMenu->addAction(it.value());
        // The device key travels with the action, so one slot can serve every entry.
        action->setData(it.key());
        connect(action, &QAction::triggered, this, &ContactsView::OnCallFromAccountClicked);
    }
    UpdateAgentDeviceMenu();
}

void ContactsView::OnContactVCardReceived(QString extension, QString contactData)
{
    SendContactDialog::ShowReceived(extension, contactData, g_pMainWindow);
}
