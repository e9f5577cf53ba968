#include "ui/chat/chatwindow.h"

#include "core/base/application.h"
#include "core/base/desktophelpers.h"
#include "core/base/globals.h"
#include "core/base/json.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/emojidialog.h"
#include "ui/chat/mucframe.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/qtavelowebview.h"
#include "ui/common/sysnotification.h"
#include "ui/contacts/gridview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/modules/addusersdialog.h"
#include "ui/modules/selectconferencedialog.h"

// Qt
#include <QPointer>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantList>
#include <QWebEnginePage>

// std
#include <utility>

ChatWindow *g_pChatWindow = nullptr;
QHash<QString, QString> ChatWindow::m_emoticons;
QHash<QString, QString> ChatWindow::m_emoji;

namespace {

std::function<bool(const ChatWindow *)> g_activeTest;
QDateTime g_lastActivationTime;
bool g_startupUpdateCompleted = false;

const char kTypingIcon[] = ":/images3/typing.png";
const char kUnreadIcon[] = ":/images2/newmsg_im_new.png";
const char kGroupIcon[] = ":/images2/muc_im_new.png";

void ReadTable(const QString &resource, QHash<QString, QString> &table)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromLatin1(file.readLine(1024));
        line.remove(QStringLiteral("\r\n"));
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 2)
            continue;
        table.insert(parts.at(0), parts.at(1));
    }
}

QTaveloLabel *HeaderLabel(QWidget *parent, const char *name, const char *icon)
{
    auto *label = new QTaveloLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(QLatin1String(icon)));
    label->setFixedSize(24, 24);
    label->setScaledContents(true);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

/// A vertical layout without spacing and margins.
QVBoxLayout *Column(QWidget *parent)
{
    auto *layout = new QVBoxLayout(parent);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('\'') + JSEscapeString(text) + QLatin1Char('\'');
}

} // namespace

ChatWindow::ChatWindow(QWidget *parent)
    : QDialog(parent), m_sidePanelBridge(this)
{
    g_pChatWindow = this;
    if (gApp)
        gApp->AddBadgeCounter(this);
    m_pJabberClient = g_pServer ? g_pServer->jabberClient() : nullptr;
    BuildForm();
    setWindowIcon(QIcon(QStringLiteral(":/app/app.png")));
    auto *directory = new QShortcut(QKeySequence(QStringLiteral("CTRL+D")), this);
    directory->setContext(Qt::ApplicationShortcut);
    connect(directory, &QShortcut::activated, this, &ChatWindow::onDirectoryClicked);
    auto *closeTab = new QShortcut(QKeySequence(QStringLiteral("CTRL+W")), this);
    closeTab->setContext(Qt::ApplicationShortcut);
    connect(closeTab, &QShortcut::activated, this, &ChatWindow::onCloseChatShortcutActivated);
    connect(lblAddUsers, &QTaveloLabel::clicked, this, &ChatWindow::onAddUsers);
    SetupEmoticons();
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    while (m_tabWidget->count() > 0) {
        QWidget *page = m_tabWidget->widget(0);
        m_tabWidget->removeTab(0);
        delete page;
    }
    ConnectEngine();
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &ChatWindow::tabChanged);
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, &ChatWindow::tabCloseRequested);
    connect(lblHistory, &QTaveloLabel::clicked, this, &ChatWindow::onHistoryClicked);
    connect(lblParticipants, &QTaveloLabel::clicked, this, &ChatWindow::onParticipantsClicked);
    connect(lblSendFile, &QTaveloLabel::clicked, this, &ChatWindow::onSendFileClicked);
    connect(lblSendNudge, &QTaveloLabel::clicked, this, &ChatWindow::onSendNudgeClicked);
    connect(lblCall, &QTaveloLabel::clicked, this, [this] {
        m_videoClick = false;
        onCallClicked();
    });
    connect(lblVideoCall, &QTaveloLabel::clicked, this, [this] {
        m_videoClick = true;
        onCallClicked();
    });
    installEventFilter(this);
    connect(txtUserSearch, &QLineEdit::textChanged, this, &ChatWindow::SearchQueryChanged);
    connect(m_splitter, &QSplitter::splitterMoved, this, &ChatWindow::splitterMoved);
    // The side panel's page is made when the window is first shown (EnsureSidePanel).
    txtUserSearch->installEventFilter(this);
    m_splitter->setOpaqueResize(false);
    m_splitter->setCollapsible(1, false);
    txtUserSearch->clear();
    toggleSideBar(false);
    const QByteArray geometry = GetSettingsValue(QStringLiteral("chat_geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(700, 600);
    for (QLabel *label : qAsConst(m_hiddenLabels))
        label->hide();
    widget->setStyleSheet(QStringLiteral("QWidget{background-color:%1;} QToolTip {;}").arg(QStringLiteral("#1588C9")));
    lblChat->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    lblCurrentUser->setStyleSheet(QStringLiteral("color: white;"));
}

ChatWindow::~ChatWindow()
{
    if (gApp)
        gApp->RemoveBadgeCounter(this);
    // Frames first: their pages and transfers go while the window still stands.
    const auto chats = m_chatFrames;
    m_chatFrames.clear();
    qDeleteAll(chats);
    const auto rooms = m_mucFrames;
    m_mucFrames.clear();
    qDeleteAll(rooms);
    if (g_pChatWindow == this)
        g_pChatWindow = nullptr;
}

void ChatWindow::BuildForm()
{
    setObjectName(QStringLiteral("ChatWindow"));
    auto *layout = Column(this);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedHeight(40);
    auto *header = new QHBoxLayout(widget);
    header->setContentsMargins(10, 0, 10, 0);
    lblChat = new QLabel(widget);
    lblChat->setObjectName(QStringLiteral("lblChat"));
    lblCurrentUser = new QLabel(widget);
    lblCurrentUser->setObjectName(QStringLiteral("lblCurrentUser"));
    lblCurrentUser->setTextFormat(Qt::PlainText);
    lblCall = HeaderLabel(widget, "lblCall", ":/images3/phone.png");
    lblVideoCall = HeaderLabel(widget, "lblVideoCall", ":/images3/video.png");
    lblAddUsers = HeaderLabel(widget, "lblAddUsers", ":/images3/module-add.png");
    lblSendFile = HeaderLabel(widget, "lblSendFile", ":/images3/file.png");
    lblSendNudge = HeaderLabel(widget, "lblSendNudge", ":/images3/attention11-1.png");
    lblHistory = HeaderLabel(widget, "lblHistory", ":/images3/recent55.png");
    lblParticipants = HeaderLabel(widget, "lblParticipants", ":/images3/show_participants.png");
    lblShareScreen = new QLabel(widget);
    lblShareScreen->setObjectName(QStringLiteral("lblShareScreen"));
    header->addWidget(lblChat);
    header->addWidget(lblCurrentUser, 1);
    for (QLabel *label : {static_cast<QLabel *>(lblCall), static_cast<QLabel *>(lblVideoCall),
                          static_cast<QLabel *>(lblAddUsers), static_cast<QLabel *>(lblSendFile),
                          static_cast<QLabel *>(lblSendNudge), static_cast<QLabel *>(lblHistory),
                          static_cast<QLabel *>(lblParticipants), lblShareScreen})
        header->addWidget(label);
    for (const char *name : {"lblAvatar", "lblFont", "lblStyle", "lblDirectory", "lblView", "lblSearch"}) {
        auto *label = new QLabel(widget);
        label->setObjectName(QLatin1String(name));
        header->addWidget(label);
        m_hiddenLabels.append(label);
    }
    m_hiddenLabels.append(lblVideoCall);
    layout->addWidget(widget);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    widget_3 = new QWidget(m_splitter);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setMinimumWidth(47);
    widget_3->setMaximumWidth(230);
    auto *left = Column(widget_3);
    widgetSearch = new QWidget(widget_3);
    widgetSearch->setObjectName(QStringLiteral("widgetSearch"));
    widgetSearch->setFixedHeight(45);
    widgetSearch->setStyleSheet(
        QStringLiteral("#widgetSearch{background-color:white; border-bottom: 1px solid #E6E6E6;}"));
    auto *search = new QHBoxLayout(widgetSearch);
    txtUserSearch = new QLineEdit(widgetSearch);
    txtUserSearch->setObjectName(QStringLiteral("txtUserSearch"));
    txtUserSearch->setFocusPolicy(Qt::ClickFocus);
    txtUserSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    txtUserSearch->setStyleSheet(
        QStringLiteral("QLineEdit{font-size:16px; color:#c4c4c4; font-style:italic; border:none;}"));
    auto *searchIcon = new QLabel(widgetSearch);
    searchIcon->setPixmap(QPixmap(QStringLiteral(":/images3/search_chat.png")));
    search->addWidget(txtUserSearch);
    search->addWidget(searchIcon);
    left->addWidget(widgetSearch);
    // The side panel's web view goes here once the window is first shown.
    m_sidePanelColumn = left;
    left->addStretch(1);

    widget_2 = new QWidget(m_splitter);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    auto *right = Column(widget_2);
    lblDragInfo = new QLabel(widget_2);
    lblDragInfo->setObjectName(QStringLiteral("lblDragInfo"));
    lblDragInfo->setFixedHeight(35);
    lblDragInfo->setAlignment(Qt::AlignCenter);
    right->addWidget(lblDragInfo);
    m_tabWidget = new QTabWidget(widget_2);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setTabsClosable(true);
    m_tabWidget->setUsesScrollButtons(true);
    right->addWidget(m_tabWidget, 1);
    m_splitter->addWidget(widget_3);
    m_splitter->addWidget(widget_2);
    layout->addWidget(m_splitter, 1);
    RetranslateUi();
}

void ChatWindow::RetranslateUi()
{
    lblChat->setText(tr("Chat"));
    lblCall->setToolTip(tr("Call"));
    lblAddUsers->setToolTip(tr("Add users into this chat"));
    lblSendFile->setToolTip(tr("Send file"));
    lblSendNudge->setToolTip(tr("Ask for attention"));
    lblHistory->setToolTip(tr("Chat History"));
    lblParticipants->setToolTip(tr("Show/Hide Participants"));
    txtUserSearch->setPlaceholderText(tr("Add user"));
    lblDragInfo->setText(tr("Drag users or files into chat"));
}

void ChatWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void ChatWindow::ConnectEngine()
{
    if (!m_pJabberClient)
        return;
    connect(m_pJabberClient, &JabberClient::newMessageSessionStarted, this, &ChatWindow::newMessageSessionStarted,
            Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::messageReceived, this, &ChatWindow::messageReceived, Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::chatState, this, &ChatWindow::handleChatState, Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::messageDeliveryReceipts, this, &ChatWindow::handleMessageDelivery,
            Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::messageNotDelivered, this, &ChatWindow::handleMessageNotDelivered,
            Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::mucInvitation, this, &ChatWindow::handleMucInvitation,
            Qt::UniqueConnection);
    connect(m_pJabberClient, &JabberClient::mucRoomCreated, this, &ChatWindow::mucRoomCreated, Qt::UniqueConnection);
    if (MUCHandler *muc = m_pJabberClient->mucHandler())
        connect(muc, &MUCHandler::mucMessage, this, &ChatWindow::mucMessageReceived, Qt::UniqueConnection);
    if (FTHandler *ft = m_pJabberClient->ftHandler()) {
        connect(ft, &FTHandler::fileRequest, this, &ChatWindow::ftRequest, Qt::UniqueConnection);
        connect(ft, &FTHandler::displayUIErrorMessage, this, &ChatWindow::ftDisplayErrorMessage, Qt::UniqueConnection);
        connect(ft, &FTHandler::fileOfferRefused, this, &ChatWindow::ftOfferRefused, Qt::UniqueConnection);
    }
}

void ChatWindow::ConnectSignals()
{
    if (!g_pServer || m_sessionConnected)
        return;
    m_sessionConnected = true;
    if (!m_pJabberClient) {
        m_pJabberClient = g_pServer->jabberClient();
        ConnectEngine();
    }
    connect(g_pServer, &Server::userChanged, this, [this](const QString &ext) { UpdateUserState(ext, true); },
            Qt::UniqueConnection);
    connect(g_pServer, &Server::userAppearanceChanged, this,
            [this](const QString &ext) { UpdateSidePanelUser(g_pServer->FindUser(ext), true); });
    connect(g_pServer, &Server::usersChanged, this, &ChatWindow::UpdateSidePanelUsers, Qt::UniqueConnection);
    connect(g_pServer, &Server::nudgeReceived, this, &ChatWindow::onNudgeReceived, Qt::UniqueConnection);
    connect(g_pServer, &Server::directoryLoaded, this, [this] { PopulateSidepanel(); });
    // The chat link went down: the group tabs stop taking messages and the
    // people's entries show them offline.
    connect(g_pServer, &Server::chatLinkChanged, this, [this] {
        if (g_pServer->IsJabberDisconnected()) {
            DisableMUCWindows();
            UpdateSidePanelUsers();
        }
    });
}

bool ChatWindow::IsEngineRunning() const
{
    return m_pJabberClient && m_pJabberClient->isRunning();
}

void ChatWindow::SetActiveTest(std::function<bool(const ChatWindow *)> test)
{
    g_activeTest = std::move(test);
}

bool ChatWindow::IsActive() const
{
    return g_activeTest ? g_activeTest(this) : isActiveWindow();
}

void ChatWindow::SetupEmoticons()
{
    m_emoticons.clear();
    m_emoji.clear();
    ReadTable(QStringLiteral(":/emoticons.txt"), m_emoticons);
    ReadTable(QStringLiteral(":/emoji.txt"), m_emoji);
}

void ChatWindow::onStartup()
{
    show();
    hide();
}

int ChatWindow::chatWindows() const
{
    return m_tabWidget->count();
}

void ChatWindow::UpdateMainWindowIcon()
{
    if (g_pMainWindow)
        g_pMainWindow->UpdateApplicationIcon();
}

void ChatWindow::Alert()
{
    QApplication::alert(nullptr, 2000);
}

// ---------------------------------------------------------------------------
// Tabs

BaseChatFrame *ChatWindow::CurrentFrame() const
{
    return qobject_cast<BaseChatFrame *>(m_tabWidget->currentWidget());
}

QString ChatWindow::CurrentChatExt() const
{
    auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    return frame ? frame->GetExtension() : QString();
}

QString ChatWindow::CurrentRoom() const
{
    auto *frame = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget());
    return frame ? frame->GetName() : QString();
}

namespace {

/// The first tab whose page is a Frame with that key (case-sensitive), or -1.
template <typename Frame, typename Key>
int FindTab(const QTabWidget *tabs, const QString &key, Key keyOf)
{
    for (int i = 0; i < tabs->count(); ++i) {
        auto *frame = qobject_cast<Frame *>(tabs->widget(i));
        if (frame && keyOf(frame) == key)
            return i;
    }
    return -1;
}

} // namespace

int ChatWindow::FindChatTabIndex(const QString &ext) const
{
    return FindTab<ChatFrame>(m_tabWidget, ext, [](const ChatFrame *f) { return f->GetExtension(); });
}

int ChatWindow::FindMUCTabIndex(const QString &room) const
{
    return FindTab<MUCFrame>(m_tabWidget, room, [](const MUCFrame *f) { return f->GetName(); });
}

QString ChatWindow::GetName(const QString &extension) const
{
    return g_pServer ? g_pServer->GetChatName(extension) : extension;
}

QString ChatWindow::GroupTitle(const QString &room) const
{
    if (g_pServer && g_pServer->IsDepartment(room) && !room.isEmpty())
        return room.at(0).toUpper() + room.mid(1);
    return tr("Group Chat");
}

void ChatWindow::SetCloseButtonTooltips()
{
    QTabBar *bar = m_tabWidget->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            if (QWidget *button = bar->tabButton(i, side))
                button->setToolTip(tr("Close Tab (Cmd+W)"));
        }
    }
}

ChatFrame *ChatWindow::OpenChatTab(const QString &ext)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        return frame;
    auto *frame = new ChatFrame(ext, this);
    m_chatFrames.insert(ext, frame);
    m_tabWidget->addTab(frame, GetName(ext));
    SetCloseButtonTooltips();
    return frame;
}

MUCFrame *ChatWindow::OpenMUCTab(const QString &room)
{
    if (MUCFrame *frame = m_mucFrames.value(room))
        return frame;
    CreateSidePanelGroupChat(room);
    auto *frame = new MUCFrame(room, this);
    m_mucFrames.insert(room, frame);
    m_tabWidget->addTab(frame, QIcon(QLatin1String(kGroupIcon)), GroupTitle(room));
    SetCloseButtonTooltips();
    return frame;
}

QString ChatWindow::TabIcon(int index) const
{
    return m_tabWidget->tabBar()->tabData(index).toString();
}

void ChatWindow::SetTabIcon(const QString &ext, const QString &iconPath)
{
    const int index = FindChatTabIndex(ext);
    if (index >= 0) {
        m_tabWidget->setTabIcon(index, QIcon(iconPath));
        m_tabWidget->tabBar()->setTabData(index, iconPath);
    }
    if (g_pServer) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, false);
    }
}

void ChatWindow::SetMUCTabIcon(const QString &room, const QString &iconPath)
{
    const int index = FindMUCTabIndex(room);
    if (index >= 0) {
        m_tabWidget->setTabIcon(index, QIcon(iconPath));
        m_tabWidget->tabBar()->setTabData(index, iconPath);
    }
    UpdateSidePanelGroupChat(room);
}

void ChatWindow::UpdateUserState(const QString &extension, bool alsoGroups)
{
    if (ChatFrame *frame = m_chatFrames.value(extension))
        frame->UpdateUserState();
    if (m_pendingList.contains(extension) || m_typingList.contains(extension))
        return;
    if (User *user = g_pServer ? g_pServer->FindUser(extension) : nullptr) {
        QString icon;
        const int phone = GridView::GetPhoneStatus(user);
        if (phone == 4 || phone == 2) {
            icon = QStringLiteral(":/images2/busy_im_new.png");
        } else {
            switch (user->GetJabberPresence()) {
            case 0:
            case 1:
                icon = QStringLiteral(":/images2/online_im_new.png");
                break;
            case 2:
            case 4:
                icon = QStringLiteral(":/images3/away_im_3.svg");
                break;
            case 3:
                icon = QStringLiteral(":/images2/busy_im_new.png");
                break;
            default:
                icon = QStringLiteral(":/images2/offline_im_new.png");
                break;
            }
        }
        SetTabIcon(extension, icon);
    }
    if (alsoGroups) {
        for (MUCFrame *frame : qAsConst(m_mucFrames))
            frame->UpdatePresence(extension);
    }
}

bool ChatWindow::SelectConversation(const QString &key, bool sendFile)
{
    int index = FindChatTabIndex(key);
    if (index < 0)
        index = FindMUCTabIndex(key);
    if (index < 0)
        return false;
    m_tabWidget->setCurrentIndex(index);
    if (isMaximized())
        showMaximized();
    else
        showNormal();
    show();
    activateWindow();
    raise();
    if (sendFile) {
        if (ChatFrame *frame = m_chatFrames.value(key))
            frame->SendFile(QString());
    }
    return true;
}

void ChatWindow::SetSendFileExt(const QString &ext)
{
    m_sendFileExt = ext;
    QTimer::singleShot(3000, this, &ChatWindow::onSendFileTimer);
}

void ChatWindow::onSendFileTimer()
{
    m_sendFileExt.clear();
}

void ChatWindow::UpdateParticipantsLabel(MUCFrame *frame)
{
    if (frame->IsParticipantsListVisible()) {
        lblParticipants->setToolTip(tr("Hide participants"));
        lblParticipants->setPixmap(QPixmap(QStringLiteral(":/images3/hide_participants.png")));
    } else {
        lblParticipants->setToolTip(tr("Show participants"));
        lblParticipants->setPixmap(QPixmap(QStringLiteral(":/images3/show_participants.png")));
    }
}

void ChatWindow::tabChanged(int index)
{
    if (index < 0) {
        ExecJS(QStringLiteral("unselect()"));
        ExecJS(QStringLiteral("hideAll()"));
        return;
    }
    QWidget *page = m_tabWidget->widget(index);
    lblShareScreen->hide();
    if (auto *frame = qobject_cast<ChatFrame *>(page)) {
        const QString ext = frame->GetExtension();
        for (const QString &other : m_chatFrames.keys())
            SetChatState(other, 8);
        if (IsActive()) {
            SetChatState(ext, 1);
            m_pendingList.removeAll(ext);
        }
        UpdateUserState(ext, false);
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
        lblParticipants->hide();
        lblCall->show();
        lblCall->setToolTip(tr("Call"));
        lblSendFile->show();
        lblSendNudge->show();
        lblDragInfo->setText(tr("Drag users or files into chat"));
        frame->UpdateInputTextFieldHeight();
    } else if (auto *room = qobject_cast<MUCFrame *>(page)) {
        const QString name = room->GetName();
        if (IsActive())
            m_pendingList.removeAll(name);
        SetMUCTabIcon(name, QLatin1String(kGroupIcon));
        lblParticipants->show();
        UpdateParticipantsLabel(room);
        lblCall->show();
        lblCall->setToolTip(tr("Start voice conference"));
        lblSendFile->hide();
        lblSendNudge->hide();
        lblDragInfo->setText(tr("Drag users into chat"));
        room->UpdateInputTextFieldHeight();
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(name)));
    }
    UpdateMainWindowIcon();
    const QString text = m_tabWidget->tabText(index);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(tavelo::kDisplayName), text));
    lblCurrentUser->setText(text);
    if (auto *frame = qobject_cast<ChatFrame *>(page))
        frame->SetFocusOnMessageField();
    else if (auto *room = qobject_cast<MUCFrame *>(page))
        room->SetFocusOnMessageField();
}

void ChatWindow::tabCloseRequested(int index)
{
    if (index < 0 || index >= m_tabWidget->count())
        return;
    QWidget *page = m_tabWidget->widget(index);
    if (auto *frame = qobject_cast<ChatFrame *>(page)) {
        const QString ext = frame->GetExtension();
        if (IsEngineRunning())
            QMetaObject::invokeMethod(m_pJabberClient, "disposeMessageSession", Qt::QueuedConnection,
                                      Q_ARG(QString, ext));
        m_chatFrames.remove(ext);
        m_remoteChatStates.remove(ext);
        m_tabWidget->removeTab(index);
        delete frame;
        m_pendingList.removeAll(ext);
        m_typingList.removeAll(ext);
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(ext)));
    } else if (auto *room = qobject_cast<MUCFrame *>(page)) {
        const QString name = room->GetName();
        if (IsEngineRunning())
            QMetaObject::invokeMethod(m_pJabberClient, "destroyMUC", Qt::QueuedConnection, Q_ARG(QString, name));
        m_mucFrames.remove(name);
        m_tabWidget->removeTab(index);
        delete room;
        m_pendingList.removeAll(name);
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(name)));
    }
    UpdateMainWindowIcon();
    if (m_tabWidget->count() == 0)
        close();
}

void ChatWindow::onCloseChatShortcutActivated()
{
    tabCloseRequested(m_tabWidget->currentIndex());
}

void ChatWindow::CloseChatWindows()
{
    ChatWindow *self = g_pChatWindow;
    if (!self)
        return;
    self->HideSidePanelUsers();
    const auto chats = self->m_chatFrames;
    const auto rooms = self->m_mucFrames;
    self->m_chatFrames.clear();
    self->m_remoteChatStates.clear();
    self->m_mucFrames.clear();
    while (self->m_tabWidget->count() > 0)
        self->m_tabWidget->removeTab(0);
    qDeleteAll(chats);
    qDeleteAll(rooms);
}

void ChatWindow::closeEvent(QCloseEvent *event)
{
    if (event->spontaneous()) {
        if (IsEngineRunning()) {
            QMetaObject::invokeMethod(m_pJabberClient, "disposeAllMessageSessions", Qt::QueuedConnection);
            QMetaObject::invokeMethod(m_pJabberClient, "destroyAllMUCRooms", Qt::QueuedConnection);
        }
        CloseChatWindows();
    }
    m_pendingList.clear();
    m_typingList.clear();
    UpdateMainWindowIcon();
    if (g_pEmojiDialog)
        g_pEmojiDialog->close();
    SetSettingsValue(QStringLiteral("chat_geometry"), saveGeometry());
    event->accept();
}

void ChatWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    toggleSideBar(true);
    // The side panel's page (and with it the web engine) waits until the
    // window is shown to the user: start-up shows and hides it at once.
    if (!m_webViewSidepanel)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                EnsureSidePanel();
        });
}

QTaveloWebView *ChatWindow::sidePanel()
{
    EnsureSidePanel();
    return m_webViewSidepanel;
}

void ChatWindow::EnsureSidePanel()
{
    if (m_webViewSidepanel)
        return;
    m_webViewSidepanel = new QTaveloWebView(widget_3, BaseChatFrame::PageProfile());
    m_webViewSidepanel->setObjectName(QStringLiteral("webViewSidepanel"));
    m_webViewSidepanel->setContextMenuPolicy(Qt::NoContextMenu);
    m_webViewSidepanel->setAcceptDrops(false);
    // In the place of the stretch that held it.
    QLayoutItem *stretch = m_sidePanelColumn->takeAt(m_sidePanelColumn->count() - 1);
    delete stretch;
    m_sidePanelColumn->addWidget(m_webViewSidepanel, 1);
    connect(m_webViewSidepanel, &QWebEngineView::loadFinished, this, &ChatWindow::OnSidePanelLoaded);
    m_webViewSidepanel->LoadWithObject(QStringLiteral("qrc:/web/sidepanel/sidepanel.html"), QStringLiteral("SidePanel"),
                                       &m_sidePanelBridge);
    m_webViewSidepanel->installEventFilter(this);
    for (QWidget *child : m_webViewSidepanel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

void ChatWindow::OnSidePanelLoaded(bool ok)
{
    const QStringList actions = std::exchange(m_sidePanelActions, {});
    if (!ok) {
        // A page that did not load runs nothing: it gets the window's state
        // if it loads after all.
        m_sidePanelLoaded = false;
        m_sidePanelBatch.clear();
        return;
    }
    if (m_sidePanelLoaded)
        return;
    m_sidePanelLoaded = true;
    RenderSidePanel();
    for (const QString &action : actions)
        ExecJS(action);
}

void ChatWindow::RenderSidePanel()
{
    // Every entry with its presence, message and typing mark; the open
    // conversations shown, the current one selected.
    PopulateSidepanel();
    if (g_pServer) {
        for (const QString &key : qAsConst(m_pendingList)) {
            if (User *user = g_pServer->FindUser(key))
                UpdateSidePanelUser(user, false);
            else if (m_mucFrames.contains(key))
                UpdateSidePanelGroupChat(key);
        }
    }
    if (!txtUserSearch->text().isEmpty())
        SearchQueryChanged(txtUserSearch->text());
}

void ChatWindow::FlushSidePanel()
{
    m_sidePanelFlushPosted = false;
    if (!m_sidePanelLoaded || m_sidePanelBatch.isEmpty())
        return;
    const QString script = m_sidePanelBatch.join(QLatin1Char('\n'));
    m_sidePanelBatch.clear();
    m_webViewSidepanel->page()->runJavaScript(script);
}

bool ChatWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::WindowActivate && IsActive()) {
            const QDateTime now = QDateTime::currentDateTime();
            if (!(g_lastActivationTime.isValid() && qAbs(g_lastActivationTime.msecsTo(now)) < 500)) {
                g_lastActivationTime = now;
                const QString ext = CurrentChatExt();
                const QString room = CurrentRoom();
                if (!ext.isEmpty()) {
                    m_pendingList.removeAll(ext);
                    UpdateUserState(ext, false);
                }
                if (!room.isEmpty()) {
                    m_pendingList.removeAll(room);
                    SetMUCTabIcon(room, QLatin1String(kGroupIcon));
                }
                UpdateMainWindowIcon();
                SetChatState(ext, 1);
                QTimer::singleShot(100, this, &ChatWindow::onWindowActivateTimer);
            }
        } else if (event->type() == QEvent::WindowDeactivate) {
            for (const QString &ext : m_chatFrames.keys())
                SetChatState(ext, 8);
        }
        return QDialog::eventFilter(watched, event);
    }
    // The page's own widget (the view's focus proxy) stands for the view.
    if (m_webViewSidepanel && watched == m_webViewSidepanel && event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
    }
    const bool inPage = m_webViewSidepanel && (watched == m_webViewSidepanel || watched->parent() == m_webViewSidepanel);
    const bool searchKey = watched == txtUserSearch && event->type() == QEvent::KeyPress;
    // The page's key presses reach this filter before the page sees them.
    const bool pageKey = inPage && event->type() == QEvent::KeyPress;
    if (searchKey || pageKey) {
        auto *key = static_cast<QKeyEvent *>(event);
        BaseChatFrame *frame = CurrentFrame();
        if (key->key() == Qt::Key_Escape) {
            txtUserSearch->clear();
            if (frame)
                frame->inputTextBox()->setFocus();
            return true;
        }
        if (searchKey) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ExecJS(QStringLiteral("if (hasVisibleUsers()) openFirst();"));
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                ExecJS(QStringLiteral("if (hasVisibleUsers()) selectFirst();"));
                return true;
            }
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            return false;
        default:
            break;
        }
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        if (!txtUserSearch->text().isEmpty()) {
            txtUserSearch->setFocus();
            txtUserSearch->clear();
            QApplication::sendEvent(txtUserSearch, &press);
        } else if (frame) {
            frame->inputTextBox()->setFocus();
            QApplication::sendEvent(frame->inputTextBox(), &press);
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ChatWindow::onWindowActivateTimer()
{
    if (txtUserSearch->hasFocus())
        return;
    if (BaseChatFrame *frame = CurrentFrame())
        frame->inputTextBox()->setFocus();
}

// ---------------------------------------------------------------------------
// Header actions

void ChatWindow::onHistoryClicked()
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget())) {
        if (g_pChatHistoryWindow && g_pChatHistoryWindow->SelectUser(frame->GetExtension())) {
            g_pChatHistoryWindow->show();
            g_pChatHistoryWindow->activateWindow();
        } else {
            MsgBoxInformation(tr("There are no conversations for this user."));
        }
    } else if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget())) {
        if (g_pChatHistoryWindow && g_pChatHistoryWindow->SelectMUC(QString::number(room->m_historyNumber))) {
            g_pChatHistoryWindow->show();
            g_pChatHistoryWindow->activateWindow();
        } else {
            MsgBoxInformation(tr("Could not find history for this group chat."));
        }
    }
}

void ChatWindow::onParticipantsClicked()
{
    if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget())) {
        room->ShowParticipantsList(!room->IsParticipantsListVisible());
        UpdateParticipantsLabel(room);
    }
}

void ChatWindow::onDirectoryClicked()
{
    if (g_pMainWindow)
        g_pMainWindow->ShowApplication(true, true);
}

void ChatWindow::onEmojiClicked(QString text)
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget()))
        frame->AppendOutgoingMessage(text);
    else if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget()))
        room->AppendOutgoingMessage(text);
}

void ChatWindow::updateFonts()
{
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->UpdateStyle();
    for (MUCFrame *frame : qAsConst(m_mucFrames))
        frame->UpdateStyle();
}

void ChatWindow::makeWindowActive()
{
    activateWindow();
}

// ---------------------------------------------------------------------------
// Traffic

QString ChatWindow::ShortenNotice(const QString &text)
{
    if (text.size() <= 100)
        return text;
    QString cut = text.left(100);
    const int space = cut.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        cut.truncate(space);
    return cut + QStringLiteral("...");
}

bool ChatWindow::ShouldNotify(bool current) const
{
    if (IsActive() && current)
        return GetSettingsValue(QStringLiteral("notify_new_im_always"), 0).toInt() != 0;
    return true;
}

void ChatWindow::MarkUnread(const QString &ext, bool typingTest)
{
    m_pendingList.append(ext);
    UpdateMainWindowIcon();
    if (!typingTest || !m_typingList.contains(ext))
        SetTabIcon(ext, QLatin1String(kUnreadIcon));
}

bool ChatWindow::MarkIncoming(const QString &ext)
{
    const bool current = CurrentChatExt() == ext;
    if (!current || !IsActive())
        MarkUnread(ext, true);
    if (!IsActive())
        Alert();
    return ShouldNotify(current);
}

void ChatWindow::newMessageSessionStarted(QString ext, bool activate)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    if (g_pServer) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, true);
    }
    ShowSidepanelUser(ext);
    m_remoteChatStates.insert(ext, 8);
    UpdateUserState(ext, false);
    if (activate) {
        m_tabWidget->setCurrentWidget(frame);
        showNormal();
        show();
        activateWindow();
        raise();
        frame->SetFocusOnMessageField();
        if (!m_sendFileExt.isEmpty() && ext == m_sendFileExt) {
            m_sendFileExt.clear();
            frame->SendFile(QString());
        }
    }
}

void ChatWindow::messageReceived(QString ext, QString message)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    UpdateUserState(ext, false);
    ShowSidepanelUser(ext);
    ExecJS(QStringLiteral("updateMessage(%1, %2)").arg(Quoted(ext), Quoted(message)));
    frame->AppendIncomingMessage(message);
    if (!MarkIncoming(ext))
        return;
    if (GetSettingsValue(QStringLiteral("notify_new_im"), 1).toInt() != 0)
        SysNotification::Show(GetName(ext), ShortenNotice(message), ext);
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::mucMessageReceived(QString room, QString message, QString nick)
{
    show();
    MUCFrame *frame = OpenMUCTab(room);
    const QString own = g_pServer ? g_pServer->GetUsername(false) : QString();
    if (nick != own)
        ExecJS(QStringLiteral("updateMessage(%1, %2)").arg(Quoted(room), Quoted(message)));
    frame->AppendIncomingMessage(message, nick);
    const bool current = CurrentRoom() == room;
    if (!current || !IsActive()) {
        m_pendingList.append(room);
        UpdateMainWindowIcon();
        SetMUCTabIcon(room, QLatin1String(kUnreadIcon));
    }
    if (!IsActive())
        Alert();
    if (nick == own || !ShouldNotify(current))
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (frame->m_joinedAt != 0 && now - frame->m_joinedAt >= 6 &&
        GetSettingsValue(QStringLiteral("notify_new_im"), 1).toInt() != 0) {
        User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
        SysNotification::Show(user ? user->GetName(false) : nick, ShortenNotice(message), nick);
    }
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::handleChatState(QString ext, int state)
{
    if (state == 2) {
        if (!m_typingList.contains(ext)) {
            m_typingList.append(ext);
            SetTabIcon(ext, QLatin1String(kTypingIcon));
        }
    } else if (m_typingList.removeAll(ext) > 0) {
        if (m_pendingList.contains(ext))
            SetTabIcon(ext, QLatin1String(kUnreadIcon));
        else
            UpdateUserState(ext, false);
    }
    if (ChatFrame *frame = m_chatFrames.value(ext)) {
        frame->ShowTypingWidget(state == 2);
        m_remoteChatStates.insert(ext, state);
        frame->UpdateMessageDeliveryDisplay(0);
    }
}

void ChatWindow::handleMessageDelivery(const QString &ext, int receipt)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        frame->UpdateMessageDeliveryDisplay(receipt);
}

void ChatWindow::handleMessageNotDelivered(const QString &ext)
{
    if (ChatFrame *frame = m_chatFrames.value(ext))
        frame->ShowMessageNotDelivered();
}

void ChatWindow::SetChatState(const QString &ext, const int &state) const
{
    if (!IsEngineRunning())
        return;
    if (GetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1).toInt() == 0)
        return;
    QMetaObject::invokeMethod(m_pJabberClient, "setChatState", Qt::QueuedConnection, Q_ARG(QString, ext),
                              Q_ARG(int, state));
}

void ChatWindow::ResetUserPresence()
{
    m_typingList.clear();
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->ResetUserPresence();
}

void ChatWindow::ShowFirstPendingNotification()
{
    if (m_pendingList.isEmpty())
        return;
    const QString first = m_pendingList.first();
    QWidget *frame = m_chatFrames.value(first);
    if (!frame)
        frame = m_mucFrames.value(first);
    if (!frame)
        return;
    m_tabWidget->setCurrentWidget(frame);
    showNormal();
    show();
    QTimer::singleShot(100, this, &ChatWindow::makeWindowActive);
}

// ---------------------------------------------------------------------------
// Group chats, nudges, file offers, calls

void ChatWindow::handleMucInvitation(QString nick, QString room)
{
    const QString name = JabberClient::getExt(room);
    const bool department =
        name.startsWith(QLatin1String("dazaduduzavuz_")) || (g_pServer && g_pServer->IsDepartment(name));
    if (!department) {
        User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
        const QString inviter = user ? user->GetName(false) : nick;
        SysNotification::Show(inviter, tr("%1 added you into group chat.").arg(inviter), inviter);
    }
    if (IsEngineRunning())
        QMetaObject::invokeMethod(m_pJabberClient, "joinMUC", Qt::QueuedConnection, Q_ARG(QString, room));
}

void ChatWindow::BringToFront()
{
    showNormal();
    activateWindow();
    raise();
}

QString ChatWindow::DepartmentRoomName(const QString &tenantCode, const QString &department)
{
    return QStringLiteral("dazaduduzavuz_%1_%2").arg(tenantCode, department);
}

void ChatWindow::mucRoomCreated(QString name)
{
    show();
    MUCFrame *frame = OpenMUCTab(name);
    m_tabWidget->setCurrentWidget(frame);
    const int ownPresence = g_pServer ? g_pServer->GetOwnChatPresence() : 0;
    if (ownPresence == 3 && g_pServer && g_pServer->IsDepartment(name))
        return;
    activateWindow();
    raise();
    frame->SetFocusOnMessageField();
}

void ChatWindow::DisableMUCWindows()
{
    for (MUCFrame *frame : qAsConst(m_mucFrames))
        frame->OnDisconnectedFromJabber();
}

void ChatWindow::onAddUsers()
{
    if (m_tabWidget->count() == 0)
        return;
    if (!IsEngineRunning()) {
        MsgBoxInformation(tr("You are not connected to Chat server."));
        return;
    }
    // The tab may close while the dialog runs (a log-out closes them all).
    const QPointer<ChatFrame> person = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    const QPointer<MUCFrame> room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget());
    if (!person && !room)
        return;
    const QStringList excluded = person ? QStringList{person->GetExtension()} : room->GetParticipants();
    AddUsersDialog dialog(excluded, this);
    if (dialog.exec() != QDialog::Accepted || (!person && !room))
        return;
    const QStringList chosen = dialog.getSelectedUsers();
    if (chosen.isEmpty() || !IsEngineRunning())
        return;
    if (person) {
        QMetaObject::invokeMethod(m_pJabberClient, "createMUC", Qt::QueuedConnection,
                                  Q_ARG(QStringList, QStringList(chosen) << person->GetExtension()));
        return;
    }
    for (const QString &ext : chosen)
        QMetaObject::invokeMethod(m_pJabberClient, "inviteUserToMUC", Qt::QueuedConnection,
                                  Q_ARG(QString, room->GetName()), Q_ARG(QString, ext));
}

bool ChatWindow::NudgeAllowed() const
{
    return !m_nudgeTimer.isValid() || m_nudgeTimer.elapsed() >= 30001;
}

void ChatWindow::onSendNudgeClicked()
{
    if (!NudgeAllowed()) {
        MsgBoxWarning(tr("You have to wait  30 seconds if you want to nudge again."), QMessageBox::Ok, QString(),
                      this);
        return;
    }
    auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget());
    User *user = frame && g_pServer ? g_pServer->FindUser(frame->GetExtension()) : nullptr;
    if (!user)
        return;
    if (user->IsJabberOnline())
        SendNudge(frame->GetExtension());
    else
        MsgBoxInformation(tr("User is not online."));
}

void ChatWindow::SendNudge(const QString &ext)
{
    // The PBX names the sender itself; the request carries only the addressee.
    QVariantMap request{{QStringLiteral("action"), QStringLiteral("user_event")},
                        {QStringLiteral("event"), QStringLiteral("ue_nudge")},
                        {QStringLiteral("to"), ext}};
    m_nudgeTimer.start();
    if (g_pServer)
        g_pServer->SendCommand(request);
}

void ChatWindow::onNudgeReceived(QString from)
{
    if (g_pMainWindow) {
        g_pMainWindow->ShowApplication(true, true);
        g_pMainWindow->activateWindow();
        g_pMainWindow->raise();
    }
    StartChat(from, false);
    User *user = g_pServer ? g_pServer->FindUser(from) : nullptr;
    if (!user)
        return;
    const QString name = IsCallCenterEdition() ? GetName(from) : user->GetName(false);
    SysNotification::Show(tr("ATTENTION REQUIRED !!!"), tr("by %1").arg(name), from);
    MsgBoxInformation(tr("%1 wants your attention.").arg(name));
    StartChat(from, false);
    if (!IsActive())
        Alert();
}

void ChatWindow::ftRequest(QString sid, QString ext, QString file, long size)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    UpdateUserState(ext, false);
    ShowSidepanelUser(ext);
    frame->AppendFileTransfer(sid, tr("Waiting"), file, size, true);
    if (!MarkIncoming(ext))
        return;
    SysNotification::Show(GetName(ext), tr("wants to send you file: %1").arg(file), ext);
    PlaySoundFile(GetSettingsValue(QStringLiteral("sound_new_im")).toString());
}

void ChatWindow::ftOfferRefused(const QString &ext, const QString &file)
{
    show();
    ChatFrame *frame = OpenChatTab(ext);
    ShowSidepanelUser(ext);
    frame->ShowFileOfferRefused(file);
}

void ChatWindow::ftDisplayErrorMessage(QString text)
{
    MsgBoxError(tr("File transfer failed. %1").arg(text));
}

void ChatWindow::onSendFileClicked()
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget()))
        frame->SendFile(QString());
    else if (qobject_cast<MUCFrame *>(m_tabWidget->currentWidget()))
        MsgBoxInformation(tr("You can only send files to one user at a time."));
}

void ChatWindow::onCallClicked()
{
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget())) {
        if (g_pMainWindow) {
            g_pMainWindow->ShowApplication(true, true);
            g_pMainWindow->activateWindow();
        }
        if (gPhone)
            gPhone->PlaceCall(frame->GetExtension(), -1, false, m_videoClick, true, false);
    } else if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget())) {
        const QStringList participants = room->GetParticipants();
        if (participants.isEmpty())
            MsgBoxInformation(tr("There are no participants in this group chat."));
        else if (participants.size() == 1 && g_pServer && participants.first() == g_pServer->GetUsername(false))
            MsgBoxInformation(tr("You are the only participant in this conference."));
        else if (participants.size() >= 2)
            CallParticipants(participants);
    }
}

void ChatWindow::CallParticipants(const QStringList &participants)
{
    SelectConferenceDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (g_pMainWindow) {
        g_pMainWindow->ShowApplication(true, true);
        g_pMainWindow->activateWindow();
    }
    if (gPhone)
        gPhone->startConf(participants, dialog.GetConfNumber(), dialog.getDeviceID());
}

// ---------------------------------------------------------------------------
// Side panel

namespace {

/// The side panel's functions that set what its page shows (an entry, its
/// texts and marks, which entries show, the selection, the order): the page
/// gets the window's state as a whole once it has loaded. Other scripts act
/// (open or select the first entry).
bool SetsSidePanelState(const QString &script)
{
    static const char *const kStateCalls[] = {"updateUser(", "updateUsers(", "updateMessage(", "show(",
                                              "hide(", "hideAll(", "select(", "unselect(", "clear(", "sortUsers("};
    for (const char *call : kStateCalls) {
        if (script.startsWith(QLatin1String(call)))
            return true;
    }
    return false;
}

/// Actions asked for before the page had loaded that it still runs: the latest few.
constexpr int kKeptSidePanelActions = 4;

} // namespace

void ChatWindow::ExecJS(QString script)
{
    if (!script.endsWith(QLatin1Char(';')))
        script += QLatin1Char(';');
    if (!m_sidePanelLoaded) {
        // Until the page has loaded nothing piles up: it gets the window's
        // state then (RenderSidePanel), and of the actions the latest few.
        if (!SetsSidePanelState(script)) {
            m_sidePanelActions.append(script);
            while (m_sidePanelActions.size() > kKeptSidePanelActions)
                m_sidePanelActions.removeFirst();
        }
        return;
    }
    // One call into the page per pass of the event loop, with every script
    // of that pass in order.
    m_sidePanelBatch.append(script);
    if (!m_sidePanelFlushPosted) {
        m_sidePanelFlushPosted = true;
        QMetaObject::invokeMethod(this, &ChatWindow::FlushSidePanel, Qt::QueuedConnection);
    }
}

void ChatWindow::StartChat(QString ext, bool isMUC)
{
    txtUserSearch->clear();
    if (isMUC) {
        const int index = FindMUCTabIndex(ext);
        if (index >= 0)
            m_tabWidget->setCurrentIndex(index);
    } else if (g_pServer && g_pServer->FindUser(ext)) {
        if (!SelectConversation(ext, false)) {
            if (IsEngineRunning())
                QMetaObject::invokeMethod(m_pJabberClient, "startNewMessageSession", Qt::QueuedConnection,
                                          Q_ARG(QString, ext));
            else
                MsgBoxInformation(tr("You are not connected to Chat server."));
        }
    }
    if (BaseChatFrame *frame = CurrentFrame())
        frame->inputTextBox()->setFocus();
}

void ChatWindow::CloseChat(QString ext, bool isMUC)
{
    const int index = isMUC ? FindMUCTabIndex(ext) : FindChatTabIndex(ext);
    if (index >= 0)
        tabCloseRequested(index);
    else
        ExecJS(QStringLiteral("hide(%1)").arg(Quoted(ext)));
}

void ChatWindow::Navigate(QString ext, bool isMUC)
{
    const int index = isMUC ? FindMUCTabIndex(ext) : FindChatTabIndex(ext);
    if (index < 0)
        return;
    m_tabWidget->setCurrentIndex(index);
    if (m_webViewSidepanel)
        m_webViewSidepanel->setFocus();
}

void ChatWindow::Debug(QString text)
{
    qDebug().noquote() << text;
}

namespace {

/// The group of the conversations' recent records (one sub-group per peer).
QString RecentsGroup()
{
    return g_LoginProfile + QStringLiteral("/chat/recents");
}

/// The last message the peer sent, from its recent record; empty when none.
QString LastIncomingMessage(const QString &ext)
{
    return QString::fromUtf8(QByteArray::fromBase64(
        GetSettingsValue(ext + QStringLiteral("/last_incoming_msg"), QVariant(), RecentsGroup()).toByteArray()));
}

} // namespace

void ChatWindow::PopulateSidepanel()
{
    // A page not made or not loaded yet gets all of it when it has loaded.
    if (!g_pServer || !m_sidePanelLoaded)
        return;
    ClearSidePanelUsers();
    // The peers with a recent record, read once for the whole list.
    const QStringList recents = SettingsChildGroups(RecentsGroup());
    const QSet<QString> withRecents(recents.cbegin(), recents.cend());
    QVariantList users;
    for (User *user : g_pServer->GetUsers()) {
        if (user->IsOurUser())
            continue;
        const QString ext = user->GetExtension();
        users.append(QVariantMap{{QStringLiteral("extension"), ext},
                                 {QStringLiteral("name"), user->GetName(false)},
                                 {QStringLiteral("jabberStatus"), GridView::GetJabberStatus(user)},
                                 {QStringLiteral("phoneStatus"), GridView::GetPhoneStatus(user)},
                                 {QStringLiteral("path"), GridView::GetAvatarPath(user)},
                                 {QStringLiteral("msg"), withRecents.contains(ext) ? LastIncomingMessage(ext) : QString()},
                                 {QStringLiteral("isTyping"), m_typingList.contains(user->GetExtension()) ? 1 : 0}});
    }
    ExecJS(QStringLiteral("updateUsers(%1)").arg(Quoted(QString::fromUtf8(json_serialize(users)))));
    SortSidePanelUsers();
    const QString currentExt = CurrentChatExt();
    const QString currentRoom = CurrentRoom();
    for (const QString &ext : m_chatFrames.keys()) {
        if (g_pServer->FindUser(ext)) {
            ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
            if (ext == currentExt)
                ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
        } else {
            tabCloseRequested(FindChatTabIndex(ext));
        }
    }
    for (const QString &room : m_mucFrames.keys()) {
        CreateSidePanelGroupChat(room);
        if (room == currentRoom)
            ExecJS(QStringLiteral("select(%1)").arg(Quoted(room)));
    }
    UpdateTypingIcons();
}

void ChatWindow::ClearSidePanelUsers()
{
    // What the page showed is wiped: the next update of each entry is sent.
    m_sidePanelStates.clear();
    ExecJS(QStringLiteral("clear()"));
}

void ChatWindow::SortSidePanelUsers()
{
    ExecJS(QStringLiteral("sortUsers()"));
}

void ChatWindow::HideSidePanelUsers()
{
    ExecJS(QStringLiteral("hideAll()"));
}

void ChatWindow::ShowSidepanelUser(const QString &ext)
{
    if (!txtUserSearch->text().isEmpty())
        SearchQueryChanged(txtUserSearch->text());
    else
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
}

void ChatWindow::UpdateSidePanelUser(User *user, bool full)
{
    if (!user || user->IsOurUser() || !m_sidePanelLoaded)
        return;
    const QString ext = user->GetExtension();
    const QString typing = m_typingList.contains(ext) ? QStringLiteral("1") : QStringLiteral("0");
    const QString unread = m_pendingList.contains(ext) ? QStringLiteral("true") : QStringLiteral("false");
    const int jabber = GridView::GetJabberStatus(user);
    const int phone = GridView::GetPhoneStatus(user);
    // A burst of identical events (the same extension state again and again) sends nothing new.
    const QString state = QStringLiteral("%1 %2 %3 %4").arg(jabber).arg(phone).arg(typing, unread);
    if (!full && m_sidePanelStates.value(ext) == state)
        return;
    m_sidePanelStates.insert(ext, state);
    if (full) {
        ExecJS(QStringLiteral("updateUser(%1, %2, %3, %4, %5, %6, %7, 0, %8)")
                   .arg(Quoted(ext), Quoted(user->GetName(false)))
                   .arg(jabber)
                   .arg(phone)
                   .arg(Quoted(GridView::GetAvatarPath(user)), Quoted(LastIncomingMessage(ext)), typing, unread));
    } else {
        ExecJS(QStringLiteral("updateUser(%1, '', %2, %3, '', '', %4, 0, %5)").arg(Quoted(ext)).arg(jabber).arg(phone).arg(typing, unread));
    }
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelUsers()
{
    if (!g_pServer)
        return;
    for (const QString &ext : m_chatFrames.keys()) {
        if (User *user = g_pServer->FindUser(ext))
            UpdateSidePanelUser(user, true);
    }
}

void ChatWindow::CreateSidePanelGroupChat(const QString &room)
{
    ExecJS(QStringLiteral("updateUser(%1, %2, 5, 5, '', '', 0, 1, false)").arg(Quoted(room), Quoted(tr("Group Chat"))));
    ExecJS(QStringLiteral("show(%1)").arg(Quoted(room)));
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelGroupChat(const QString &room)
{
    const bool unread = m_pendingList.contains(room, Qt::CaseInsensitive);
    ExecJS(QStringLiteral("updateUser(%1, '', 0, 0, '', '', 0, 1, %2)")
               .arg(Quoted(room), unread ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_webViewSidepanel)
        m_webViewSidepanel->update();
}

void ChatWindow::UpdateSidePanelSelection()
{
    const QString ext = CurrentChatExt();
    const QString room = CurrentRoom();
    if (!ext.isEmpty())
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(ext)));
    else if (!room.isEmpty())
        ExecJS(QStringLiteral("select(%1)").arg(Quoted(room)));
}

void ChatWindow::UpdateTypingIcons()
{
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->ShowTypingWidget(m_typingList.contains(frame->GetExtension()));
}

void ChatWindow::SearchQueryChanged(QString query)
{
    query = NormalizeUnicode(query);
    HideSidePanelUsers();
    if (!query.isEmpty()) {
        ExecJS(QStringLiteral("unselect()"));
        if (g_pServer) {
            for (User *user : g_pServer->GetUsers()) {
                if (user->IsOurUser())
                    continue;
                if (user->GetQuarnexName(true).contains(query, Qt::CaseInsensitive) ||
                    user->GetAlias(true).contains(query, Qt::CaseInsensitive) ||
                    user->GetExtension().contains(query, Qt::CaseInsensitive))
                    ExecJS(QStringLiteral("show(%1)").arg(Quoted(user->GetExtension())));
            }
        }
        SortSidePanelUsers();
        return;
    }
    for (const QString &ext : m_chatFrames.keys())
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(ext)));
    for (const QString &room : m_mucFrames.keys())
        ExecJS(QStringLiteral("show(%1)").arg(Quoted(room)));
    UpdateSidePanelSelection();
}

void ChatWindow::toggleSideBar(bool bShowEvent)
{
    if (bShowEvent && g_startupUpdateCompleted)
        return;
    if (bShowEvent)
        g_startupUpdateCompleted = true;
    widget_3->show();
    const QByteArray state = GetSettingsValue(QStringLiteral("chat_spliter_size")).toByteArray();
    if (!state.isEmpty())
        m_splitter->restoreState(state);
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() == 2 && (sizes.at(0) < 47 || state.isEmpty())) {
        const int total = sizes.at(0) + sizes.at(1);
        const int left = state.isEmpty() ? 180 : 47;
        m_splitter->setSizes({left, qMax(0, total - left)});
    }
    m_tabWidget->setStyleSheet(
        QStringLiteral("QTabWidget::pane { background-color: white; padding-right: 3px; padding-bottom: 1px;}\n"
                       "QTabWidget::tab-bar, QTabBar::tab { height: 0px; margin: 0px; padding: 0px; }"));
    UpdateSearchWidget();
    UpdateTypingIcons();
}

void ChatWindow::splitterMoved(int pos, int index)
{
    Q_UNUSED(index)
    if (pos != 0) {
        SetSettingsValue(QStringLiteral("chat_spliter_size"), m_splitter->saveState());
        UpdateSearchWidget();
    } else {
        SetSettingsValue(QStringLiteral("enabled_chat_sidepanel"), 0);
        toggleSideBar(false);
    }
}

void ChatWindow::UpdateSearchWidget()
{
    if (widget_3->width() >= 48) {
        widgetSearch->show();
    } else {
        widgetSearch->hide();
        txtUserSearch->clear();
    }
}
