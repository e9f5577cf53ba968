// The chat window: its form, the engines it listens to, its window events and the header's actions.

#include "ui/chat/chatwindow.h"

#include "core/base/application.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/base/settings.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow_shared.h"
#include "ui/chat/emojidialog.h"
#include "ui/chat/mucframe.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/webview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

// std
#include <utility>

using chatwindow::kGroupIcon;

// Set by the constructor and null again once that window is destroyed, so users of the pointer
// have to test it.
ChatWindow *g_pChatWindow = nullptr;
// Static, so the tables outlive a window. ChatTextFormatter reads them and notices when
// SetupEmoticons fills them again.
QHash<QString, QString> ChatWindow::m_emoticons;
QHash<QString, QString> ChatWindow::m_emoji;

namespace {

// Replaces the test for the active window when set; it applies to every ChatWindow.
std::function<bool(const ChatWindow *)> g_activeTest;
// Time of the last activation that eventFilter acted on. It is used to ignore activations that
// follow too closely.
QDateTime g_lastActivationTime;

// Reads one pair per line, key and value separated by a blank. Lines with fewer than two fields
// are skipped, fields after the second are ignored, and a repeated key takes the value of its last
// line. If the resource cannot be opened, the table is left as it is.
void ReadTable(const QString &resource, QHash<QString, QString> &table)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        // Takes at most 1024 bytes, so a longer line would arrive in parts that are each treated
        // as a line.
        QString line = QString::fromLatin1(file.readLine(1024));
        // The file is not opened in text mode, so the line ends arrive unchanged. Left in place,
        // they would become part of the value.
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
    // A layout constructed with a widget installs itself there, so callers only have to fill it.
    auto *layout = new QVBoxLayout(parent);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// The order matters: BuildForm makes the widgets that all later lines use, and the tab widget is
// emptied before its signals are connected. The jabber client may still be missing at this point;
// ConnectSignals then fetches it later.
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
    // With the application-wide context this shortcut and the next one also work while another
    // window of the program has the focus.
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
        // removeTab only takes the page out of the tab widget and does not delete it, hence the
        // explicit delete.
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
    // The call and the video label share onCallClicked, so the flag has to be set before it is
    // called.
    connect(lblCall, &QTaveloLabel::clicked, this, [this] {
        m_videoClick = false;
        onCallClicked();
    });
    connect(lblVideoCall, &QTaveloLabel::clicked, this, [this] {
        m_videoClick = true;
        onCallClicked();
    });
    // The window filters its own events too: eventFilter handles activation and deactivation
    // there.
    installEventFilter(this);
    connect(txtUserSearch, &QLineEdit::textChanged, this, &ChatWindow::SearchQueryChanged);
    connect(m_splitter, &QSplitter::splitterMoved, this, &ChatWindow::splitterMoved);
    // The side panel's page is made when the window is first shown (EnsureSidePanel).
    txtUserSearch->installEventFilter(this);
    // The panes are resized when the handle is released, not while it is being dragged. The
    // conversations, index 1, cannot be dragged down to nothing.
    m_splitter->setOpaqueResize(false);
    m_splitter->setCollapsible(1, false);
    // The conversation list keeps its width when the window is resized; the
    // conversations take the change (without a stretch factor the splitter
    // shares it out in proportion, and a narrower window squeezed the list).
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    txtUserSearch->clear();
    toggleSideBar(false);
    // closeEvent stores this value. When nothing is stored yet, or the stored data cannot be
    // restored, the window opens at 700 x 600.
    const QByteArray geometry = GetSettingsValue(QStringLiteral("chat_geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(700, 600);
    // BuildForm collects these labels. The video label is among them, so it is hidden although its
    // click is connected.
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
    // The member is emptied before the frames are deleted, so code that runs during their
    // destruction finds no half-deleted frame in it. The rooms below are handled the same way.
    m_chatFrames.clear();
    qDeleteAll(chats);
    const auto rooms = m_mucFrames;
    m_mucFrames.clear();
    qDeleteAll(rooms);
    // Another window may have taken over the pointer in the meantime, and that one must stay
    // reachable.
    if (g_pChatWindow == this)
        g_pChatWindow = nullptr;
}

// Builds the form in code: a header row on top, and below it a splitter with the search box and
// side panel on the left and the tabs on the right. The widgets get Qt parents, which delete them.
// It has to run once, before anything else touches the members.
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
    // Plain text keeps a name that contains markup characters from being shown as rich text.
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
    // These labels get only a name and a place in the header. They are not kept in members of
    // their own, only in the list that the constructor hides.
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
    // The side panel can be dragged only between 47 and 230 pixels wide.
    widget_3->setMinimumWidth(47);
    widget_3->setMaximumWidth(230);
    auto *left = Column(widget_3);
    widgetSearch = new QWidget(widget_3);
    widgetSearch->setObjectName(QStringLiteral("widgetSearch"));
    widgetSearch->setFixedHeight(45);
    // The selector with the object name limits the border and background to this widget; its
    // children do not take them over.
    widgetSearch->setStyleSheet(
        QStringLiteral("#widgetSearch{background-color:white; border-bottom: 1px solid #E6E6E6;}"));
    auto *search = new QHBoxLayout(widgetSearch);
    txtUserSearch = new QLineEdit(widgetSearch);
    txtUserSearch->setObjectName(QStringLiteral("txtUserSearch"));
    // The box takes the focus by a click, not by the Tab key.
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
    // Keeps the search box at the top of the column while no web view has been added.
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
    // This order gives the side panel index 0 and the conversations index 1, which the constructor
    // relies on for the stretch factors and the collapse rule.
    m_splitter->addWidget(widget_3);
    m_splitter->addWidget(widget_2);
    layout->addWidget(m_splitter, 1);
    // Comes last because it sets texts on widgets from all parts of the form.
    RetranslateUi();
}

// Holds the translated texts in one place, since it runs when the form is built and again on a
// language change. A text set only in BuildForm would stay in the old language.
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

// Runs from the constructor, or later from ConnectSignals if the client did not exist yet. Without
// a client it does nothing. Unique connections keep a repeated run from delivering a signal twice.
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
    // Without a server the method returns before the flag is set, so a later call can still
    // connect.
    if (!g_pServer || m_sessionConnected)
        return;
    // The flag is needed because Qt cannot recognise a lambda as already connected. Without it, a
    // second call would make the lambdas below run twice for each signal.
    m_sessionConnected = true;
    // The constructor found no client, so its signals are still unconnected and are connected now.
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
        // Only a lost link is handled here; when the signal arrives with the link up, nothing is
        // done.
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

// An empty function brings back the default, where IsActive asks the window itself.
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
    // ReadTable only adds and replaces entries, so keys that are no longer in the resource would
    // stay without this.
    m_emoticons.clear();
    m_emoji.clear();
    ReadTable(QStringLiteral(":/emoticons.txt"), m_emoticons);
    ReadTable(QStringLiteral(":/emoji.txt"), m_emoji);
}

void ChatWindow::onStartup()
{
    // The hide follows at once, before the event loop runs again. The timer started in showEvent
    // therefore finds the window hidden and does not create the side panel's page.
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
    // A null widget addresses the program's top-level windows instead of one in particular; the
    // alert lasts 2000 milliseconds.
    QApplication::alert(nullptr, 2000);
}

// ---------------------------------------------------------------------------
// Window events

void ChatWindow::closeEvent(QCloseEvent *event)
{
    // A spontaneous close comes from the window system, for example from the title bar's button.
    // Only then are the sessions ended and the tabs closed. A close() called by the program leaves
    // both as they are.
    if (event->spontaneous()) {
        if (IsEngineRunning()) {
            // Queued calls run later from the client's event loop, so closing does not wait for
            // them. The methods are found by name at run time, and renaming one would not be
            // noticed by the compiler.
            QMetaObject::invokeMethod(m_pJabberClient, "disposeAllMessageSessions", Qt::QueuedConnection);
            QMetaObject::invokeMethod(m_pJabberClient, "destroyAllMUCRooms", Qt::QueuedConnection);
        }
        CloseChatWindows();
    }
    // The lists, the icon and the geometry are handled for both kinds of close.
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
            // Runs from the event loop, after the code that showed the window has returned, so a
            // window hidden straight away is recognised here.
            if (isVisible())
                EnsureSidePanel();
        });
}

// Serves three sources: the window itself, the search box and the side panel's page. Returning
// true ends the event here, false lets its receiver have it. The window's own events are dealt
// with first and always go on to the base class.
bool ChatWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::WindowActivate && IsActive()) {
            const QDateTime now = QDateTime::currentDateTime();
            // An activation less than 500 ms after the last accepted one is ignored. The time is
            // stored only for accepted ones: with activations at 0, 300 and 600 ms, the first and
            // the third are handled. The absolute value also covers a clock that was set back.
            if (!(g_lastActivationTime.isValid() && qAbs(g_lastActivationTime.msecsTo(now)) < 500)) {
                g_lastActivationTime = now;
                const QString ext = CurrentChatExt();
                const QString room = CurrentRoom();
                if (!ext.isEmpty()) {
                    // The chat in front counts as seen once the window is active, so it leaves the
                    // pending list. This happens before UpdateMainWindowIcon is called below.
                    m_pendingList.removeAll(ext);
                    UpdateUserState(ext, false);
                }
                if (!room.isEmpty()) {
                    m_pendingList.removeAll(room);
                    SetMUCTabIcon(room, QLatin1String(kGroupIcon));
                }
                UpdateMainWindowIcon();
                SetChatState(ext, 1);
                // The focus is set 100 ms later, and onWindowActivateTimer then checks whether the
                // user is in the search box.
                QTimer::singleShot(100, this, &ChatWindow::onWindowActivateTimer);
            }
        } else if (event->type() == QEvent::WindowDeactivate) {
            // Every open one-to-one chat is told, not just the one in front.
            for (const QString &ext : m_chatFrames.keys())
                SetChatState(ext, 8);
        }
        return QDialog::eventFilter(watched, event);
    }
    // The page's own widget (the view's focus proxy) stands for the view.
    const bool inPage = m_webViewSidepanel && m_webViewSidepanel->IsPagePart(watched);
    const bool searchKey = watched == txtUserSearch && event->type() == QEvent::KeyPress;
    // The page's key presses reach this filter before the page sees them.
    const bool pageKey = inPage && event->type() == QEvent::KeyPress;
    if (searchKey || pageKey) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Null when no conversation is open, so each use below tests it.
        BaseChatFrame *frame = CurrentFrame();
        if (key->key() == Qt::Key_Escape) {
            txtUserSearch->clear();
            if (frame)
                frame->inputTextBox()->setFocus();
            // Ended here, because an Escape that reaches a QDialog closes it.
            return true;
        }
        if (searchKey) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The visible entries are known to the page alone, so it is asked by script. Enter
                // opens its first entry, and Down selects it.
                ExecJS(QStringLiteral("if (hasVisibleUsers()) openFirst();"));
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                ExecJS(QStringLiteral("if (hasVisibleUsers()) selectFirst();"));
                return true;
            }
            // All other keys go to the search box as ordinary typing.
            return false;
        }
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Enter and the arrow keys stay with the page, which uses them to move through the
            // list and open an entry.
            return false;
        default:
            break;
        }
        // A new event is built for the other widget. It can live on the stack because sendEvent
        // returns only after the event has been handled.
        QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        if (!txtUserSearch->text().isEmpty()) {
            txtUserSearch->setFocus();
            // Typing in the page starts a new search: with "an" in the box, pressing "b" leaves
            // just "b". With an empty box the key goes to the message input instead.
            txtUserSearch->clear();
            QApplication::sendEvent(txtUserSearch, &press);
        } else if (frame) {
            frame->inputTextBox()->setFocus();
            QApplication::sendEvent(frame->inputTextBox(), &press);
        }
        // Returned even if no conversation is open; the key is then dropped and does not reach the
        // page.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ChatWindow::onWindowActivateTimer()
{
    // A user who has clicked into the search box in the meantime keeps the focus there.
    if (txtUserSearch->hasFocus())
        return;
    if (BaseChatFrame *frame = CurrentFrame())
        frame->inputTextBox()->setFocus();
}

// ---------------------------------------------------------------------------
// Header actions

void ChatWindow::onHistoryClicked()
{
    // The kind of the current tab decides the lookup: a chat is found by its extension, a group by
    // its history number. The history window is shown only if the selection succeeded; otherwise,
    // or if that window does not exist, a message appears. Without an open tab neither cast
    // succeeds and nothing happens.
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
    // Applies to group tabs only. The label is updated after the switch, so that it reflects the
    // new state.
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
    // The text goes to the conversation in front, whichever kind it is, and is dropped when no tab
    // is open.
    if (auto *frame = qobject_cast<ChatFrame *>(m_tabWidget->currentWidget()))
        frame->AppendOutgoingMessage(text);
    else if (auto *room = qobject_cast<MUCFrame *>(m_tabWidget->currentWidget()))
        room->AppendOutgoingMessage(text);
}

void ChatWindow::updateFonts()
{
    // Chats and rooms are kept in separate containers, so both have to be walked.
    for (ChatFrame *frame : qAsConst(m_chatFrames))
        frame->UpdateStyle();
    for (MUCFrame *frame : qAsConst(m_mucFrames))
        frame->UpdateStyle();
}

void ChatWindow::makeWindowActive()
{
    activateWindow();
}
