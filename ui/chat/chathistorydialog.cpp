/*
 * Shows the recorded conversations of one server as a chain of selections: LoadUsers turns the
 * server's history folders into person rows, selecting a person lists that person's day files, and
 * selecting days reads those files into the text view. The steps are tied together by the widgets'
 * selection signals, so filling a list mostly happens with signals blocked and the final selection
 * with signals on. The folder path and the set of folder names are shared state, renewed by
 * LoadUsers and read by the other methods. The same window carries the search form, the options
 * menu and the switch for recording.
 */
#include "ui/chat/chathistorydialog.h"

#include "core/base/appdatabase.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/chathistorystore.h"
#include "ui/chat/basechatframe.h"
#include "ui/chat/highlighter.h"
#include "ui/common/qtavelolabel.h"

// Qt
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

ChatHistoryDialog *g_pChatHistoryWindow = nullptr;
// A reference, not a copy: assigning to it in this dialog changes the flag of ChatHistory itself.
bool &ChatHistoryDialog::bSaveChatHistory = ChatHistory::Saving;

namespace {

const QString kMuc = QStringLiteral("muc");

} // namespace

// The sort column comes from the tree the row sits in; a row without a tree counts as sorted by
// column 0. Other columns compare the numbers stored under Qt::UserRole, because their texts would
// sort wrongly: as text "1000" comes before "900", as numbers 900 comes first.
bool ChatHistoryDialog::SearchTreeItem::operator<(const QTreeWidgetItem &other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 0)
        return QTreeWidgetItem::operator<(other);
    return data(column, Qt::UserRole).toULongLong() < other.data(column, Qt::UserRole).toULongLong();
}

ChatHistoryDialog::ChatHistoryDialog(QWidget *parent)
    : QDialog(parent)
{
    BuildForm();
    // Without a stored setting the default 1 turns recording on; a stored value other than 1 turns
    // it off.
    bSaveChatHistory = GetSettingsValue(QStringLiteral("save_chat_history"), 1).toInt() == 1;
    // The day files get message texts as the conversation pages format them.
    ChatHistory::SetTextFormatter([](const QString &text) {
        // The formatting call rewrites its argument in place, so it works on a copy of the
        // constant input.
        QString html = text;
        BaseChatFrame::FormatTextLinksAndEmoticons(html, false, true);
        return html;
    });
    m_highlighter = new Highlighter(txtSearchView->document());
    setWindowTitle(tr("%1 - Chat History").arg(DisplayName()));

    // Each start() begins the 200 ms again, so the person list is rebuilt once after typing
    // pauses. Keys at 0, 100 and 250 ms give one rebuild at 450 ms.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(200);
    connect(&m_searchTimer, &QTimer::timeout, this, &ChatHistoryDialog::onSearchTimer);
    connect(treeUsers, &QTreeWidget::itemSelectionChanged, this, &ChatHistoryDialog::userItemSelectionChanged);
    connect(listDate, &QListWidget::itemSelectionChanged, this,
            &ChatHistoryDialog::LoadConversationForCurrentDateSelection);
    connect(treeSearchResults, &QTreeWidget::itemSelectionChanged, this,
            &ChatHistoryDialog::searchItemSelectionChanged);
    connect(txtSearch, &QLineEdit::returnPressed, this, &ChatHistoryDialog::onSearch);
    // textEdited reports only edits by the user. When LoadUsers clears the field itself, no timer
    // is started and no second rebuild follows.
    connect(txtSearchUser, &QLineEdit::textEdited, this, &ChatHistoryDialog::onSearchUser);
    connect(txtHistory, &QTextBrowser::anchorClicked, this, &ChatHistoryDialog::anchorClicked);
    connect(txtSearchView, &QTextBrowser::anchorClicked, this, &ChatHistoryDialog::anchorClicked);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(lblMenu, &QTaveloLabel::clicked, this, &ChatHistoryDialog::onShowMenu);

    // The options menu.
    m_menu = new QMenu(this);
    // The actions are created without text; retranslateUi fills them in here and again after a
    // language change.
    m_actionDeleteSelected = m_menu->addAction(QString());
    // The numbers 0 and 1 match the modes of DeleteDays: selected days and all days.
    m_actionDeleteSelected->setData(0);
    m_actionDeleteAll = m_menu->addAction(QString());
    m_actionDeleteAll->setData(1);
    m_menu->addSeparator();
    m_actionDeleteHistory = m_menu->addAction(QString());
    m_actionUpdateIndex = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_actionSave = m_menu->addAction(QString());
    m_actionSave->setCheckable(true);
    m_actionSave->setChecked(bSaveChatHistory);
    connect(m_actionDeleteSelected, &QAction::triggered, this, &ChatHistoryDialog::OnDelete);
    connect(m_actionDeleteAll, &QAction::triggered, this, &ChatHistoryDialog::OnDelete);
    connect(m_actionDeleteHistory, &QAction::triggered, this, &ChatHistoryDialog::OnDeleteHistory);
    connect(m_actionUpdateIndex, &QAction::triggered, this, &ChatHistoryDialog::OnUpdateSearchIndex);
    // triggered is not emitted by setChecked, so putting the stored state into the action above
    // can never bring up the question about deleting the history.
    connect(m_actionSave, &QAction::triggered, this, &ChatHistoryDialog::OnToggleSaveHistory);
    // Has to come after BuildForm and after the menu is filled, since it writes through the
    // pointers to all those widgets and actions.
    retranslateUi();

    lblSearchResults->hide();
    // Icon and name stay hidden until LoadCurrentUserHistory finds a selected person.
    lblUserIcon->hide();
    lblName->hide();
    installEventFilter(this);
    txtSearchUser->installEventFilter(this);
    g_pChatHistoryWindow = this;
}

ChatHistoryDialog::~ChatHistoryDialog()
{
    // The global pointer is cleared only while it still names this window; a dialog constructed
    // later has put itself there and stays registered.
    if (g_pChatHistoryWindow == this)
        g_pChatHistoryWindow = nullptr;
}

// Needs a session: without g_pServer nothing is connected, so it has to be called once the server
// object exists.
void ChatHistoryDialog::ConnectSignals()
{
    if (!g_pServer)
        return;
    connect(g_pServer, &Server::loginFinished, this, [this] { LoadUsers(true); }, Qt::UniqueConnection);
    // Queued: the box does not open inside the writer's record.
    if (ChatHistory *history = g_pServer->chatHistory())
        connect(history, &ChatHistory::historyNotWritten, this, &ChatHistoryDialog::ShowHistoryNotWritten,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void ChatHistoryDialog::ShowHistoryNotWritten(const QString &text)
{
    MsgBoxWarning(text);
}

QString ChatHistoryDialog::DisplayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// ---------------------------------------------------------------------------
// The form

void ChatHistoryDialog::BuildForm()
{
    setObjectName(QStringLiteral("ChatHistoryDialog"));
    resize(1007, 701);
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    widgetTop = new QWidget(this);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    widgetTop->setFixedHeight(50);
    // The selector limits the colour to the widget of this object name, so the labels inside the
    // bar do not get the background as well. Renaming the object would lose the colour.
    widgetTop->setStyleSheet(QStringLiteral("#widgetTop { background-color: #1588C9; }"));
    widgetTop->setAttribute(Qt::WA_StyledBackground, true);
    auto *top = new QHBoxLayout(widgetTop);
    lblTitle = new QLabel(widgetTop);
    lblTitle->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    lblMenu = new QTaveloLabel(widgetTop);
    lblMenu->setObjectName(QStringLiteral("lblMenu"));
    lblMenu->setPixmap(QPixmap(QStringLiteral(":/images3/more.png")));
    lblMenu->setCursor(Qt::PointingHandCursor);
    top->addWidget(lblTitle);
    top->addStretch();
    top->addWidget(lblMenu);
    layout->addWidget(widgetTop);

    lblNoConversations = new QLabel(this);
    lblNoConversations->setObjectName(QStringLiteral("lblNoConversations"));
    lblNoConversations->setAlignment(Qt::AlignCenter);
    lblNoConversations->setStyleSheet(QStringLiteral("font-size: 20px;"));
    // This label and the tab widget both stretch. LoadUsers(true) shows exactly one of them, and
    // that one fills the window.
    layout->addWidget(lblNoConversations, 1);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabWidget, 1);

    // SEARCH
    tabSearch = new QWidget;
    tabSearch->setObjectName(QStringLiteral("tabSearch"));
    auto *search = new QVBoxLayout(tabSearch);
    auto *row = new QHBoxLayout;
    txtSearch = new QLineEdit(tabSearch);
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    QAction *searchIcon =
        txtSearch->addAction(QIcon(QStringLiteral(":/images3/search_big.png")), QLineEdit::TrailingPosition);
    connect(searchIcon, &QAction::triggered, this, &ChatHistoryDialog::onSearch);
    cboSearchUser = new QComboBox(tabSearch);
    cboSearchUser->setObjectName(QStringLiteral("cboSearchUser"));
    cboDate = new QComboBox(tabSearch);
    cboDate->setObjectName(QStringLiteral("cboDate"));
    row->addWidget(txtSearch, 1);
    row->addWidget(cboSearchUser);
    row->addWidget(cboDate);
    search->addLayout(row);
    lblSearchResults = new QLabel(tabSearch);
    lblSearchResults->setObjectName(QStringLiteral("lblSearchResults"));
    QFont italic = lblSearchResults->font();
    italic.setItalic(true);
    italic.setPixelSize(13);
    lblSearchResults->setFont(italic);
    search->addWidget(lblSearchResults);
    treeSearchResults = new QTreeWidget(tabSearch);
    treeSearchResults->setObjectName(QStringLiteral("treeSearchResults"));
    treeSearchResults->setFixedHeight(150);
    treeSearchResults->setColumnCount(3);
    treeSearchResults->setRootIsDecorated(false);
    treeSearchResults->header()->setDefaultAlignment(Qt::AlignCenter);
    treeSearchResults->setSortingEnabled(true);
    // Newest results come first. The numeric order of this column depends on the rows being
    // SearchTreeItem objects, as plain items would be compared by their text.
    treeSearchResults->sortByColumn(1, Qt::DescendingOrder);
    search->addWidget(treeSearchResults);
    txtSearchView = new QTextBrowser(tabSearch);
    txtSearchView->setObjectName(QStringLiteral("txtSearchView"));
    search->addWidget(txtSearchView, 1);
    // The order of the two addTab calls matters: retranslateUi names the tabs by index, and
    // SelectUser and SelectMUC open the messages with index 1.
    tabWidget->addTab(tabSearch, QString());

    // MESSAGES
    tabMessages = new QWidget;
    tabMessages->setObjectName(QStringLiteral("tabMessages"));
    auto *messages = new QHBoxLayout(tabMessages);
    widgetUsers = new QWidget(tabMessages);
    widgetUsers->setFixedWidth(250);
    auto *users = new QVBoxLayout(widgetUsers);
    users->setContentsMargins(0, 0, 0, 0);
    txtSearchUser = new QLineEdit(widgetUsers);
    txtSearchUser->setObjectName(QStringLiteral("txtSearchUser"));
    txtSearchUser->addAction(QIcon(QStringLiteral(":/images3/search_big.png")), QLineEdit::TrailingPosition);
    treeUsers = new QTreeWidget(widgetUsers);
    treeUsers->setObjectName(QStringLiteral("treeUsers"));
    treeUsers->setColumnCount(1);
    treeUsers->setHeaderHidden(true);
    treeUsers->setRootIsDecorated(false);
    treeUsers->setIconSize(QSize(16, 16));
    QFont bold = treeUsers->font();
    bold.setBold(true);
    treeUsers->setFont(bold);
    users->addWidget(txtSearchUser);
    users->addWidget(treeUsers, 1);
    messages->addWidget(widgetUsers);

    widgetMessages = new QWidget(tabMessages);
    auto *right = new QVBoxLayout(widgetMessages);
    right->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    lblDateCaption = new QLabel(widgetMessages);
    lblUserIcon = new QLabel(widgetMessages);
    lblUserIcon->setObjectName(QStringLiteral("lblUserIcon"));
    lblUserIcon->setPixmap(QPixmap(QStringLiteral(":/images2/edit_user_new.png")));
    lblName = new QLabel(widgetMessages);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setStyleSheet(QStringLiteral("font-size: 17px; color: #1588C9;"));
    header->addWidget(lblDateCaption);
    header->addStretch();
    header->addWidget(lblUserIcon);
    header->addWidget(lblName);
    right->addLayout(header);
    listDate = new QListWidget(widgetMessages);
    listDate->setObjectName(QStringLiteral("listDate"));
    listDate->setFixedHeight(150);
    // Several days can be selected together; LoadConversationForCurrentDateSelection then joins
    // them into one text.
    listDate->setSelectionMode(QAbstractItemView::ExtendedSelection);
    right->addWidget(listDate);
    lblMessagesCaption = new QLabel(widgetMessages);
    right->addWidget(lblMessagesCaption);
    txtHistory = new QTextBrowser(widgetMessages);
    txtHistory->setObjectName(QStringLiteral("txtHistory"));
    right->addWidget(txtHistory, 1);
    messages->addWidget(widgetMessages, 1);
    tabWidget->addTab(tabMessages, QString());
    tabWidget->setCurrentIndex(0);

    // Links are never followed by the views themselves.
    for (QTextBrowser *view : {txtHistory, txtSearchView}) {
        // With openLinks off a click still emits anchorClicked, so the slot of that name decides
        // what happens to the link.
        view->setOpenLinks(false);
        view->setOpenExternalLinks(false);
    }
    for (QWidget *widget : std::initializer_list<QWidget *>{treeUsers, listDate, treeSearchResults, txtHistory,
                                                            txtSearchView, txtSearch, txtSearchUser})
        widget->setAttribute(Qt::WA_MacShowFocusRect, false);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 10);
    bottom->addStretch();
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Buttons in a QDialog are auto-default from the start, and Return would press this one.
    // Without these two lines, Return in the search field would also close the window.
    btnClose->setAutoDefault(false);
    btnClose->setDefault(false);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    lblNoConversations->hide();
}

void ChatHistoryDialog::retranslateUi()
{
    lblTitle->setText(tr("Chat history"));
    lblMenu->setToolTip(tr("Options"));
    lblNoConversations->setText(tr("There are no conversations"));
    tabWidget->setTabText(0, tr("SEARCH"));
    tabWidget->setTabText(1, tr("MESSAGES"));
    txtSearch->setPlaceholderText(tr("Search"));
    // The entries are plain translated texts, so they are replaced as a whole. This also takes the
    // choice back to the first entry, "Any Date".
    cboDate->clear();
    cboDate->addItems({tr("Any Date"), tr("Yesterday"), tr("Last week"), tr("Last month"), tr("Last 6 months"),
                       tr("Last year")});
    // Only an empty label gets the zero text, so a language change does not overwrite a result
    // line that is already there.
    if (lblSearchResults->text().isEmpty())
        lblSearchResults->setText(tr("Search results: 0"));
    treeSearchResults->setHeaderLabels({tr("User"), tr("Date"), tr("Rank")});
    txtSearchUser->setPlaceholderText(tr("Search user"));
    lblDateCaption->setText(tr("Date"));
    lblMessagesCaption->setText(tr("Messages"));
    btnClose->setText(tr("Close"));
    m_actionDeleteSelected->setText(tr("Delete selected"));
    m_actionDeleteAll->setText(tr("Delete all for selected user"));
    m_actionDeleteHistory->setText(tr("Delete entire history"));
    m_actionUpdateIndex->setText(tr("Update index file"));
    m_actionSave->setText(tr("Save Chat history on this computer"));
}

// Handles only the language change. Other change events can arrive while the form does not exist
// yet, such as the one from setPalette in BuildForm, and must not touch the widgets.
void ChatHistoryDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        setWindowTitle(tr("Chat History"));
    }
    QDialog::changeEvent(event);
}

bool ChatHistoryDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtSearchUser && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        txtSearchUser->clear();
        // clear() does not emit textEdited, so the search timer is not started and the full list
        // has to be reloaded directly.
        LoadUsers(false);
        // Swallows the key; passed on, Escape would make the QDialog close.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// People, days and conversations

bool ChatHistoryDialog::HasHistoryFiles(const QString &folder)
{
    // Only whether the list is empty matters here, so the entries are left unsorted.
    return !QDir(folder).entryList({QStringLiteral("*.gch")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)
                .isEmpty();
}

// Fills the tree, and on a reset also the search's person box, from the session's users that have
// a history folder. Selecting the first row at the end starts the loading of days and
// conversation.
void ChatHistoryDialog::LoadUsers(bool reset)
{
    // Keeps the selection handler from running for a tree that is just being emptied; it runs once
    // the new rows are in.
    treeUsers->blockSignals(true);
    treeUsers->clear();
    treeUsers->blockSignals(false);
    if (reset)
        txtSearchUser->clear();
    // The server folder is listed once per reset; typing in the person
    // filter only filters what that listing found.
    const QString host = g_pServer ? g_pServer->GetServer() : QString();
    // Folder names are appended directly to this path, here and in the methods below, so it has to
    // end with a separator unless it is empty.
    m_serverFolder = ChatHistoryStore::ServerFolder(host);
    if (reset) {
        m_historyFolders.clear();
        // An empty path would make QDir list the current working directory.
        if (!m_serverFolder.isEmpty()) {
            const QStringList folders = QDir(m_serverFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &name : folders) {
                if (HasHistoryFiles(m_serverFolder + name))
                    m_historyFolders.insert(name);
            }
        }
    }
    const QString filter = txtSearchUser->text();
    const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
    QList<QTreeWidgetItem *> rows;
    // People need a session, because names come from its user list. The group-chat row further
    // down depends only on the folder set.
    if (g_pServer && !m_historyFolders.isEmpty()) {
        for (const User *user : g_pServer->GetUsers()) {
            const QString ext = user->GetExtension();
            // Leaves out the user's own account, a user whose extension equals the reserved
            // group-chat folder name, and everybody without a history folder.
            if (ext == own || ext == kMuc || !m_historyFolders.contains(ext))
                continue;
            const QString name = user->GetName(false);
            // Matches any part of the name regardless of case: the filter "ann" keeps "Hannah".
            if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive))
                continue;
            auto *item = new QTreeWidgetItem(QStringList{name});
            item->setData(0, Qt::UserRole, ext);
            rows.append(item);
        }
    }
    // Compares character codes, so capitals come before small letters: "Zoe" stands before "adam".
    // The group chat is added after the sort and therefore stays last.
    std::sort(rows.begin(), rows.end(),
              [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return a->text(0) < b->text(0); });
    const bool groupChat = m_historyFolders.contains(kMuc);
    // The person box is refilled only on a reset, when the filter is empty and the rows are
    // complete. Typing in the filter thus never shortens the choices of the search.
    if (reset) {
        cboSearchUser->clear();
        cboSearchUser->addItem(tr("All users"));
        if (groupChat)
            cboSearchUser->addItem(tr("Group Chat"), kMuc);
        for (const QTreeWidgetItem *item : qAsConst(rows)) {
            const QString ext = item->data(0, Qt::UserRole).toString();
            // Both values go into one arg() call, so a name that itself contains "%2" is not taken
            // for a placeholder.
            cboSearchUser->addItem(QStringLiteral("%1 (%2)").arg(item->text(0), ext), ext);
        }
    }
    if (groupChat && (filter.isEmpty() || tr("Group Chat").contains(filter, Qt::CaseInsensitive))) {
        auto *item = new QTreeWidgetItem(QStringList{tr("Group Chat")});
        item->setIcon(0, QIcon(QStringLiteral(":/images2/away_im_new.png")));
        item->setData(0, Qt::UserRole, kMuc);
        rows.append(item);
    }
    treeUsers->addTopLevelItems(rows);
    if (treeUsers->topLevelItemCount() > 0) {
        // Making the row current also selects it, which runs userItemSelectionChanged.
        treeUsers->setCurrentItem(treeUsers->topLevelItem(0));
        treeUsers->scrollToItem(treeUsers->topLevelItem(0));
    } else {
        // An empty tree emits no selection change, so the handler is called directly to clear the
        // days, the name and the conversation of the previous person.
        userItemSelectionChanged();
    }
    // Decided on a reset only: a filter that matches nobody leaves the tabs visible, so the filter
    // field can still be edited.
    if (reset) {
        const bool any = treeUsers->topLevelItemCount() > 0;
        lblNoConversations->setVisible(!any);
        tabWidget->setVisible(any);
        // Has to come after the row selection above, whose handler has moved the box to the first
        // person; a reset ends with "All users".
        cboSearchUser->setCurrentIndex(0);
    }
}

void ChatHistoryDialog::userItemSelectionChanged()
{
    // Days first, because the conversation is read from the day selection that this call makes.
    LoadCurrentUserHistory();
    LoadConversationForCurrentDateSelection();
    const QList<QTreeWidgetItem *> selected = treeUsers->selectedItems();
    if (selected.isEmpty())
        return;
    // Keeps the search's person in step with the tree. findData gives -1 for an extension the box
    // does not hold, and the box then keeps its choice.
    const int index = cboSearchUser->findData(selected.first()->data(0, Qt::UserRole).toString());
    if (index >= 0)
        cboSearchUser->setCurrentIndex(index);
}

void ChatHistoryDialog::LoadCurrentUserHistory()
{
    listDate->blockSignals(true);
    listDate->clear();
    listDate->blockSignals(false);
    txtHistory->clear();
    const QList<QTreeWidgetItem *> selected = treeUsers->selectedItems();
    if (selected.isEmpty()) {
        lblUserIcon->hide();
        lblName->hide();
        return;
    }
    QTreeWidgetItem *row = selected.first();
    lblUserIcon->show();
    lblName->show();
    lblName->setText(row->text(0));
    const QString folder = m_serverFolder + row->data(0, Qt::UserRole).toString();
    // Sorted by name, which is also date order while the numbers have equally many digits. The
    // last entry is then the newest day.
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral("*.gch")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    listDate->blockSignals(true);
    for (const QString &entry : entries) {
        // The part before the last dot is the day in seconds since 1970. In UTC, "86400.gch" gives
        // 86400 and so 2 January 1970. A name that is no number gives 0, the start of 1970.
        const qint64 stamp = entry.left(entry.lastIndexOf(QLatin1Char('.'))).toLongLong();
        auto *item = new QListWidgetItem(
            QLocale::system().toString(QDateTime::fromSecsSinceEpoch(stamp).date(), QStringLiteral("dddd dd. MMMM yyyy")),
            listDate);
        // The full path travels with the row. It is opened by the conversation loader and compared
        // as text in SelectMUC, so both places must build it the same way.
        item->setData(Qt::UserRole, folder + QLatin1Char('/') + entry);
    }
    listDate->blockSignals(false);
    // Signals are on again here, so selecting the newest day also loads its conversation.
    if (listDate->count() > 0)
        listDate->setCurrentRow(listDate->count() - 1);
}

// When the file does not open, the result is false and the caller's text stays untouched.
bool ChatHistoryDialog::ReadHistoryFile(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    // Content ends at the first zero byte, so anything stored after it is not shown.
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    *text = QString::fromUtf8(content);
    return true;
}

void ChatHistoryDialog::LoadConversationForCurrentDateSelection()
{
    QString text;
    txtHistory->clear();
    const QList<QListWidgetItem *> selected = listDate->selectedItems();
    for (const QListWidgetItem *item : selected) {
        // Date headings appear only when several days are joined; a single day is shown as
        // recorded.
        if (selected.size() > 1)
            text += QStringLiteral("<br><b>") + item->text().toHtmlEscaped() + QStringLiteral("</b><br>");
        const QString path = item->data(Qt::UserRole).toString();
        QString content;
        if (ReadHistoryFile(path, &content)) {
            text += content;
            // Replaces over the whole text gathered so far, again for each file. That is harmless,
            // as neither new colour is one of those searched for. The match is case-sensitive.
            text.replace(QStringLiteral("#0000FF"), QStringLiteral("#FF9226"));
            text.replace(QStringLiteral("#00AE57"), QStringLiteral("#1588C9"));
        } else {
            text = tr("Could not open chat history file: %1").arg(path.toHtmlEscaped());
        }
    }
    if (!selected.isEmpty())
        txtHistory->setHtml(text);
}

// The tab switch and the reset come before the search, so a person hidden by the filter is found
// as well. When the extension has no row, the result is false and the view stays on the first
// person.
bool ChatHistoryDialog::SelectUser(const QString &extension)
{
    tabWidget->setCurrentIndex(1);
    LoadUsers(true);
    for (int i = 0; i < treeUsers->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = treeUsers->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() != extension)
            continue;
        // LoadUsers may have selected this very row already; clearing first makes it a real
        // change, so the handler runs for it.
        treeUsers->clearSelection();
        treeUsers->setCurrentItem(item);
        treeUsers->scrollToItem(item);
        return true;
    }
    return false;
}

// The result tells whether a group-chat row exists. If that row exists but no day matches the
// number, the result is still true and the newest day stays selected. Without the row, the person
// selection is left cleared.
bool ChatHistoryDialog::SelectMUC(const QString &historyNumber)
{
    tabWidget->setCurrentIndex(1);
    LoadUsers(true);
    treeUsers->clearSelection();
    QTreeWidgetItem *groupChat = nullptr;
    for (int i = 0; i < treeUsers->topLevelItemCount() && !groupChat; ++i) {
        if (treeUsers->topLevelItem(i)->data(0, Qt::UserRole).toString() == kMuc)
            groupChat = treeUsers->topLevelItem(i);
    }
    if (!groupChat)
        return false;
    // This selection fills the day list through the signal, so it has to come before the loop that
    // searches that list.
    treeUsers->setCurrentItem(groupChat);
    treeUsers->scrollToItem(groupChat);
    // Must give the same spelling as the paths stored in LoadCurrentUserHistory: number "86400"
    // becomes the server folder followed by "muc/86400.gch".
    const QString path = m_serverFolder + QStringLiteral("muc/") + historyNumber + QStringLiteral(".gch");
    for (int i = 0; i < listDate->count(); ++i) {
        if (listDate->item(i)->data(Qt::UserRole).toString() == path) {
            listDate->setCurrentRow(i);
            break;
        }
    }
    return true;
}

void ChatHistoryDialog::anchorClicked(const QUrl &url)
{
    // Records hold remote text: only web and mail links and the files of the
    // transfer folders are handed to the desktop.
    if (!ChatHistoryStore::IsOpenableLink(url, ChatHistoryStore::TransferFolders()))
        return;
    // The encoded form is pure ASCII, with a space written as "%20", so reading it as Latin-1
    // loses nothing.
    OpenLinkInDefaultApplication(QString::fromLatin1(url.toEncoded()), true);
}

void ChatHistoryDialog::OnToggleSaveHistory()
{
    // The action has already switched when triggered arrives, so this is the new state.
    const bool on = m_actionSave->isChecked();
    SetSettingsValue(QStringLiteral("save_chat_history"), on ? 1 : 0);
    // Set before the question opens, so the recording flag is already off while the box waits for
    // an answer.
    bSaveChatHistory = on;
    // The question comes only when recording is switched off, and the history is deleted only on
    // Yes. Switching on asks nothing.
    if (!on &&
        MsgBoxInformation(tr("The chat history saving has been disabled. Do you also want to delete all chat "
                             "conversations for all contacts?"),
                          QMessageBox::Yes | QMessageBox::No, DisplayName()) == QMessageBox::Yes)
        OnDeleteHistory();
}

void ChatHistoryDialog::onShowMenu()
{
    // popup() returns at once; the chosen action arrives later through its own signal.
    m_menu->popup(QCursor::pos());
}

void ChatHistoryDialog::onSearchUser(const QString &text)
{
    // The text is not needed, as LoadUsers reads the field itself when the timer fires and so sees
    // the latest state.
    Q_UNUSED(text)
    m_searchTimer.start();
}

void ChatHistoryDialog::onSearchTimer()
{
    // No reset: the filter works on the folders already listed, so typing causes no new directory
    // scan and does not clear the field being typed in.
    LoadUsers(false);
}
