/*
 * Runs one tab of a group conversation: a participants list, a web page with the messages, and an
 * input field. Slots connected to the chat engine compare the room with m_room, then change the
 * list or pass text to the page. Incoming and status lines that come before the page has loaded
 * wait in m_waiting, and webViewLayoutCompleted shows them later. ShowMessage and
 * ShowStatusMessage fill HTML templates and share the m_last fields, which decide whether a
 * message continues the block above it. Requests to the engine go out through Invoke, after
 * ChatRunning has confirmed that it is there and running.
 */
#include "ui/chat/mucframe.h"

#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/mucconfighandler.h"
#include "core/xmpp/muchandler.h"
#include "ui/chat/chatframe.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/emojidialog.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/webview.h"
#include "ui/mainwindow/mainwindow.h"

// Qt
#include <QPointer>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kOfflineIcon[] = ":/images3/group_chat_status_offline.png";

// ShowMessage compares these strings to decide whether a message repeats the time of the one
// before, so times are grouped by the minute.
QString Clock()
{
    return ChatFrame::Now().toString(QStringLiteral("hh:mm"));
}

/// A setting for a back-quoted page-script literal: backslashes, back quotes
/// and "${" cannot end the literal or open a substitution.
QString BackQuoted(const QString &text)
{
    QString out = text;
    // Backslashes go first. If back quotes were handled before them, a`b would become a\`b and
    // then a\\`b, where the quote ends the literal after all.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    out.replace(QStringLiteral("${"), QStringLiteral("\\${"));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

ChatHistory *History()
{
    return g_pServer ? g_pServer->chatHistory() : nullptr;
}

} // namespace

// Builds the widget tree in code. The widgets have parents, so the form deletes them and nothing
// is freed by hand. The texts come last, because retranslateUi needs the labels and the tree to
// exist.
void Ui_MUCFrame::setupUi(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    splitter = new QSplitter(Qt::Vertical, form);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { image: url(:/images/splitter.png); background-color: white; }"));

    widgetParticipants = new QWidget(splitter);
    widgetParticipants->setObjectName(QStringLiteral("widgetParticipants"));
    widgetParticipants->setStyleSheet(QStringLiteral("background-color: white;"));
    auto *participantsLayout = new QVBoxLayout(widgetParticipants);
    participantsLayout->setContentsMargins(0, 0, 0, 0);
    participantsLayout->setSpacing(0);
    label = new QLabel(widgetParticipants);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11px;"));
    participantsLayout->addWidget(label);
    auto *rule = new QFrame(widgetParticipants);
    rule->setObjectName(QStringLiteral("line"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    line = rule;
    participantsLayout->addWidget(line);
    treeParticipants = new QTreeWidget(widgetParticipants);
    treeParticipants->setObjectName(QStringLiteral("treeParticipants"));
    treeParticipants->setColumnCount(1);
    treeParticipants->setHeaderLabels({QStringLiteral("Participants")});
    treeParticipants->header()->setVisible(false);
    treeParticipants->setRootIsDecorated(false);
    treeParticipants->setFrameShape(QFrame::NoFrame);
    treeParticipants->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    treeParticipants->setContextMenuPolicy(Qt::CustomContextMenu);
    treeParticipants->setAcceptDrops(true);
    treeParticipants->setStyleSheet(QStringLiteral("QTreeWidget\n{\nselection-color: #1588C9; \nfont-size: 12px;\ncolor: "
                                                   "gray;\nselection-background-color: white; "
                                                   "\nbackground-color:white;\n}\n\n"));
    participantsLayout->addWidget(treeParticipants);

    widgetConversation = new QWidget(splitter);
    widgetConversation->setObjectName(QStringLiteral("widgetConversation"));
    auto *conversationLayout = new QVBoxLayout(widgetConversation);
    conversationLayout->setContentsMargins(0, 0, 0, 0);
    conversationLayout->setSpacing(0);
    webView = new WebView(widgetConversation, WebView::Kind::Program, BaseChatFrame::PageProfile());
    webView->setObjectName(QStringLiteral("webView"));
    webView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    conversationLayout->addWidget(webView, 1);
    auto *inputFrame = new QFrame(widgetConversation);
    inputFrame->setObjectName(QStringLiteral("widgetInput"));
    // The selector matches the object name set just above and keeps the border to this frame
    // alone; renaming one without the other loses the style.
    inputFrame->setStyleSheet(QStringLiteral("#widgetInput { border-top: 1px solid #E8E8E8;background-color:white; }"));
    widgetInput = inputFrame;
    auto *inputLayout = new QHBoxLayout(widgetInput);
    inputLayout->setContentsMargins(0, 0, 5, 0);
    txtMessage = new QTextEdit(widgetInput);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setFrameShape(QFrame::NoFrame);
    txtMessage->setAcceptRichText(false);
    inputLayout->addWidget(txtMessage);
    lblEmoji = new QTaveloLabel(widgetInput);
    lblEmoji->setObjectName(QStringLiteral("lblEmoji"));
    lblEmoji->setMaximumSize(18, 18);
    lblEmoji->setCursor(Qt::PointingHandCursor);
    lblEmoji->setPixmap(QPixmap(QStringLiteral(":/images2/emoticon_new.png")));
    lblEmoji->setScaledContents(true);
    inputLayout->addWidget(lblEmoji);
    conversationLayout->addWidget(widgetInput);

    // The participants go in first and the conversation second; setSizes({130, 600}) in the
    // constructor lists its sizes in this order.
    splitter->addWidget(widgetParticipants);
    splitter->addWidget(widgetConversation);
    layout->addWidget(splitter);
    retranslateUi(form);
}

void Ui_MUCFrame::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("MUCFrame", "Form"));
    label->setText(QCoreApplication::translate("MUCFrame", "Participants"));
    treeParticipants->headerItem()->setText(0, QCoreApplication::translate("MUCFrame", "Participants"));
    lblEmoji->setToolTip(QCoreApplication::translate("MUCFrame", "Emoticons"));
}

// Prepares the page, the engine's signals, the menu and the history number for one room. m_room
// and m_ownExtension are filled before the signals are connected, because the slots compare
// against them. Without a server the frame still opens: the engine pointer is null, the own name
// is empty and ChatRunning answers false.
MUCFrame::MUCFrame(const QString &room, QWidget *parent)
    : BaseChatFrame(MUC, parent)
{
    setObjectName(QStringLiteral("MUCFrame"));
    ui.setupUi(this);
    ui.txtMessage->setStyleSheet(QStringLiteral("QTextEdit {background-color:white; padding-left:2; padding-top:4; "
                                                "padding-right:2; font-family: %1; font-size: 13px;}")
                                     .arg(QStringLiteral("Helvetica Neue")));
    ui.txtMessage->clear();
    ui.txtMessage->setMaximumHeight(30);
    ui.txtMessage->setContentsMargins(2, 2, 2, 2);
    // The height depends on the frame's own height, which the layout has not settled inside the
    // constructor, so the first measurement waits 50 ms.
    QTimer::singleShot(50, this, &MUCFrame::UpdateInputTextFieldHeight);
    m_joinedAt = 0;
    m_room = room;
    // (the engine first: the signals below come from its handlers)
    m_pJabberClient = g_pServer ? g_pServer->jabberClient() : nullptr;
    m_ownExtension = g_pServer ? g_pServer->GetUsername(false) : QString();
    m_ownName = g_pServer ? g_pServer->GetName(m_ownExtension) : QString();
    if (m_pJabberClient) {
        if (MUCHandler *handler = m_pJabberClient->mucHandler()) {
            connect(handler, &MUCHandler::mucParticipants, this, &MUCFrame::handleMucParticipants);
            connect(handler, &MUCHandler::mucParticipantPresence, this, &MUCFrame::handleMucParticipantPresence);
            connect(handler, &MUCHandler::mucInviteDeclined, this, &MUCFrame::handleMucInviteDeclined);
            connect(handler, &MUCHandler::mucStatusMessage, this, &MUCFrame::handleMucStatusMessage);
        }
        if (MUCConfigHandler *config = m_pJabberClient->mucConfigHandler())
            connect(config, &MUCConfigHandler::mucModeratorsList, this, &MUCFrame::handleMucModeratorsList);
    }
    ui.txtMessage->setFocus();
    ui.txtMessage->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui.webView, &WebView::loadFinished, this, &MUCFrame::webViewLayoutCompleted);
    ui.webView->loadUrl(QUrl::fromLocalFile(GetPathToResourceFile(QStringLiteral("Template.html"))).toString());
    ui.webView->hideNavigationActions();
    m_menu = new QMenu(this);
    m_actionKick = m_menu->addAction(tr("Kick"), this, &MUCFrame::onKickUser);
    m_actionBan = m_menu->addAction(tr("Ban"), this, &MUCFrame::onBanUser);
    m_actionCall = m_menu->addAction(tr("Call"), this, &MUCFrame::onCallUser);
    connect(ui.treeParticipants, &QWidget::customContextMenuRequested, this, &MUCFrame::customContextMenuRequested);
    m_moderator = false;
    for (QWidget *widget : {static_cast<QWidget *>(ui.txtMessage), static_cast<QWidget *>(ui.treeParticipants)}) {
        widget->installEventFilter(this);
        widget->setAcceptDrops(true);
    }
    ui.webView->setAcceptDrops(true);
    ui.webView->InstallPageEventFilter(this);
    ui.splitter->setSizes({130, 600});
    ui.treeParticipants->clear();
    ui.treeParticipants->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The room's history file: the one its first message began (recorded by
    // the chat history writer as it came), or one begun now.
    if (ChatHistory *history = History()) {
        m_historyNumber = history->RoomNumber(room);
        m_historyFile = history->RoomFile(room);
    } else {
        m_historyNumber = static_cast<uint>(ChatFrame::Now().toSecsSinceEpoch());
    }
    connect(ui.txtMessage, &QTextEdit::textChanged, this, &MUCFrame::UpdateInputTextFieldHeight);
    connect(ui.lblEmoji, &QTaveloLabel::clicked, this, &MUCFrame::onEmoji);
    ui.label->hide();
    ui.line->hide();
}

MUCFrame::~MUCFrame()
{
    // The web view is a child widget and outlives this destructor's body and the frame's members.
    // Cutting its signals here keeps a late loadFinished from reaching webViewLayoutCompleted on a
    // half-destroyed frame.
    disconnect(ui.webView, nullptr, this, nullptr);
    // The room's next conversation goes into a file of its own.
    if (ChatHistory *history = History())
        history->EndRoom(m_room, m_historyNumber);
}

// ---------------------------------------------------------------------------
// Page and style

void MUCFrame::RunScript(const QString &script)
{
    ui.webView->runJavaScript(script);
}

// Finishes the set-up once the template is there. The order counts: the style first, so that the
// first lines already appear in it, then the waiting lines in the order they came, then the
// request for the participants.
void MUCFrame::webViewLayoutCompleted(bool ok)
{
    Q_UNUSED(ok)
    if (ui.webView->url() == QUrl(QStringLiteral("about:blank")) || ui.webView->property("webview_loaded").toBool())
        return;
    // Set at the first load of the template, so that a later loadFinished returns above and does
    // not repeat the set-up.
    ui.webView->setProperty("webview_loaded", true);
    UpdateStyle();
    m_pageLoaded = true;
    // What waited is shown with the time it came; it was recorded then.
    const QList<Pending> waiting = m_waiting;
    m_waiting.clear();
    // An entry that is not a status line is an incoming message, hence the kind 0: the user's own
    // messages do not pass through Wait.
    for (const Pending &entry : waiting) {
        if (entry.status)
            ShowStatusMessage(entry.text, entry.time);
        else
            ShowMessage(entry.sender, entry.text, 0, entry.time);
    }
    refreshParticipants();
}

void MUCFrame::UpdateStyle()
{
    const QString family = GetSettingsValue(QStringLiteral("font_family2"), QStringLiteral("Helvetica Neue")).toString();
    const QString style = GetSettingsValue(QStringLiteral("font_style2"), QString()).toString();
    const int size = GetSettingsValue(QStringLiteral("font_size2"), 13).toInt();
    const QString color = GetSettingsValue(QStringLiteral("font_color2"), QString()).toString();
    const QString weight = GetSettingsValue(QStringLiteral("font_weight2"), QString()).toString();
    const QString variant = GetSettingsValue(QStringLiteral("chat_style"), QStringLiteral("New Design.css")).toString();
    // One call of arg fills all five places in a single pass, so a setting that contained "%2"
    // would stay as it is. Chained calls would replace it with the next value.
    RunScript(QStringLiteral("setFont(`%1`, `%2`, `%3`, `%4`, `%5`);")
                  .arg(BackQuoted(family), QString::number(size), BackQuoted(color), BackQuoted(style.toLower()),
                       BackQuoted(weight)));
    RunScript(QStringLiteral("setNewStylesheet(`mainStyle`, `Variants/%1`);").arg(BackQuoted(variant)));
}

// ---------------------------------------------------------------------------
// Conversation

QString MUCFrame::GetNickname(const QString &id)
{
    User *user = g_pServer ? g_pServer->FindUser(id) : nullptr;
    return user ? user->GetName(false) : id;
}

// Passes a message through two filters, then shows or queues it. Take is asked first and so sees
// the user's own messages too. A message without a valid sent time gets the present one.
void MUCFrame::AppendIncomingMessage(const QString &message, const QString &sender, const QDateTime &sent)
{
    // A join again (after the link came back) replays what this tab showed.
    if (!m_replays.Take(m_room, sender, message, sent))
        return;
    // The room repeats the user's own messages: sendMessage showed them already.
    if (sender == m_ownExtension)
        return;
    // The chat history writer recorded the message as it came; a replay
    // shows when it was sent.
    const QString time = sent.isValid() ? sent.toLocalTime().toString(QStringLiteral("hh:mm")) : Clock();
    // The time is settled before this choice, so a message that waits for the page does not take
    // on the time at which the page became ready.
    if (m_pageLoaded)
        ShowMessage(sender, message, 0, time);
    else
        Wait({false, sender, message, time});
}

void MUCFrame::Wait(const Pending &entry)
{
    // A busy room whose tab is never looked at keeps only its latest lines
    // for the page (all of them are in the history).
    if (m_waiting.size() >= kMaxWaiting)
        m_waiting.removeFirst();
    m_waiting.append(entry);
}

bool MUCFrame::ChatRunning() const
{
    return m_pJabberClient && m_pJabberClient->isRunning();
}

// Calls a slot of the engine by name through its event queue and returns at once, so the caller
// gets no result. The name is looked up at run time: a misspelt slot still compiles. The engine
// pointer must not be null, which ChatRunning checks beforehand. A null second string selects the
// form with one argument; an empty string that is not null still counts as an argument.
void MUCFrame::Invoke(const char *slot, const QString &first, const QString &second)
{
    if (second.isNull())
        QMetaObject::invokeMethod(m_pJabberClient, slot, Qt::QueuedConnection, Q_ARG(QString, first));
    else
        QMetaObject::invokeMethod(m_pJabberClient, slot, Qt::QueuedConnection, Q_ARG(QString, first),
                                  Q_ARG(QString, second));
}

// Records and shows the message at once instead of waiting for the room to repeat it;
// AppendIncomingMessage drops that echo. Without a connection the text stays in the field for
// another try.
void MUCFrame::sendMessage()
{
    const QString text = ui.txtMessage->toPlainText();
    if (text.isEmpty())
        return;
    if (!ChatRunning()) {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."));
        return;
    }
    const QString time = Clock();
    if (ChatHistory *history = History())
        history->RecordRoomMessage(m_room, m_ownExtension, text, time, false);
    ShowMessage(m_ownExtension, text, 1, time);
    ui.txtMessage->clear();
    Invoke("sendMUCMessage", m_room, text);
}

// Fills a template for one message: kind 1 is the user's own, kind 0 someone else's, and another
// value draws nothing. m_lastDirection keeps the kind of the last message, or -1 after a status
// line. A message that continues the previous one uses the "next" template and appendNextMessage.
// An empty time means now.
void MUCFrame::ShowMessage(const QString &sender, const QString &message, int kind, QString time)
{
    QString formatted = message;
    FormatTextLinksAndEmoticons(formatted, true, false);
    if (time.isEmpty())
        time = Clock();
    const QString safeTime = JSEscapeString(time);

    if (kind == 1) {
        const bool next = m_lastDirection == 1;
        QString block = next ? m_outgoingNextContent : m_outgoingContent;
        // Only a full block gets the avatar filled in. The path is escaped for HTML first and for
        // the script second, because the script string is read first and its content is then taken
        // as HTML.
        if (!next)
            block.replace(QStringLiteral("%userIconPath%"), JSEscapeString(GetUserAvatar(QString()).toHtmlEscaped()));
        block.replace(QStringLiteral("%sender%"), FormatName(m_ownName));
        block.replace(QStringLiteral("groupChatName"), QStringLiteral("groupChatNameHidden"));
        // A repeated time is left blank within a run. Of two own messages at 10:05 the second
        // shows none; a third at 10:06 continues the block but shows its time. After an
        // interruption next is false, and the time appears even within the same minute.
        RunBlock(block, next, time == m_lastOutgoingTime && next ? QString() : safeTime, formatted);
        m_lastOutgoingTime = time;
        m_lastDirection = 1;
    } else if (kind == 0) {
        // An incoming run also needs the same sender: after a message from 101, one from 102
        // starts a full block.
        const bool next = m_lastDirection == 0 && m_lastIncomingSender == sender;
        QString block = next ? m_incomingNextContent : m_incomingContent;
        if (!next)
            block.replace(QStringLiteral("%userIconPath%"), JSEscapeString(GetUserAvatar(sender).toHtmlEscaped()));
        const QString name = FormatName(GetNickname(sender));
        block.replace(QStringLiteral("%sender%"), name);
        block.replace(QStringLiteral("%groupChatSender%"), name);
        block.replace(QStringLiteral("incomingMsg"), QStringLiteral("incomingMsg incomingMsgGroup"));
        block.replace(QStringLiteral("avatarDivHidden"), QStringLiteral("avatarDiv"));
        RunBlock(block, next, time == m_lastIncomingTime && next ? QString() : safeTime, formatted);
        m_lastIncomingTime = time;
        m_lastDirection = 0;
        m_lastIncomingSender = sender;
    }
}

void MUCFrame::RunBlock(QString block, bool next, const QString &time, const QString &message)
{
    // The message goes in after the other places are filled, so a typed "%time%" or "%sender%" in
    // it is not replaced here or in ShowMessage.
    block.replace(QStringLiteral("%time%"), time);
    block.replace(QStringLiteral("%message%"), message);
    FormatHTML(block);
    RunScript((next ? QStringLiteral("appendNextMessage('%1');") : QStringLiteral("appendMessage('%1');")).arg(block));
}

void MUCFrame::AppendStatusMessage(const QString &text)
{
    // Recorded as it happens; shown now or once the page is ready.
    const QString time = Clock();
    if (ChatHistory *history = History())
        history->RecordRoomStatus(m_room, text, time);
    if (!m_pageLoaded) {
        Wait({true, QString(), text, time});
        return;
    }
    ShowStatusMessage(text, time);
}

void MUCFrame::ShowStatusMessage(const QString &text, const QString &time)
{
    QString status = m_statusContent;
    status.replace(QStringLiteral("%message%"), FormatName(text));
    status.replace(QStringLiteral("%time%"), JSEscapeString(time));
    FormatHTML(status);
    RunScript(QStringLiteral("appendMessage('%1');").arg(status));
    // A status line breaks the run: the next message starts a full block with its time, even if it
    // comes from the sender who wrote last.
    m_lastDirection = -1;
    m_lastIncomingSender.clear();
}

// Room tabs connect to the engine's one handler, so a signal can concern another tab's room; the
// comparison keeps its text out of this one.
void MUCFrame::handleMucStatusMessage(QString room, QString text)
{
    if (room == m_room)
        AppendStatusMessage(text);
}

// ---------------------------------------------------------------------------
// Participants

QTreeWidgetItem *MUCFrame::FindParticipant(const QString &key) const
{
    // The search goes by the key stored under Qt::UserRole, since the visible text holds a name
    // and a suffix. The tree keeps ownership of the item; null means that the key has no row.
    for (int i = 0; i < ui.treeParticipants->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui.treeParticipants->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key)
            return item;
    }
    return nullptr;
}

QString MUCFrame::FindSelectedParticipant() const
{
    const QList<QTreeWidgetItem *> selected = ui.treeParticipants->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, Qt::UserRole).toString();
}

// Stricter than FindSelectedParticipant: a key counts as an extension only if the directory knows
// it. Otherwise the result is empty, and onCallUser tells the user so.
QString MUCFrame::FindSelectedExtension() const
{
    const QString key = FindSelectedParticipant();
    return !key.isEmpty() && g_pServer && g_pServer->FindUser(key) ? key : QString();
}

// Creates or refreshes a row. It is looked up under the old key and then stored under newKey, if
// there is one: with key 101 and newKey 102, the row of 101 stays in place and becomes that of
// 102, and a later search for 101 finds nothing.
QTreeWidgetItem *MUCFrame::UpdateParticipant(QString key, int presence, int role, const QString &newKey)
{
    QTreeWidgetItem *item = FindParticipant(key);
    if (!item)
        item = new QTreeWidgetItem(ui.treeParticipants);
    if (!newKey.isEmpty())
        key = newKey;
    User *user = g_pServer ? g_pServer->FindUser(key) : nullptr;
    const QString name = user ? user->GetName(false) : key;
    const QString suffix = user ? QStringLiteral(" (ext: %1)").arg(user->GetExtension()) : QString();
    QString text;
    // The user's own row carries the state of the tab: the moderator role that KickOrBan tests,
    // the enabled input field and the join time. The time is set once per stay; RemoveParticipant
    // and OnDisconnectedFromJabber put it back to 0.
    if (key == m_ownExtension) {
        m_moderator = role == RoleModerator;
        text = m_moderator ? tr("%1 (me) - Moderator").arg(name) : tr("%1 (me)").arg(name);
        ui.txtMessage->setEnabled(true);
        if (m_joinedAt == 0)
            m_joinedAt = static_cast<uint>(ChatFrame::Now().toSecsSinceEpoch());
    } else {
        text = QStringLiteral("%1%2").arg(name, suffix);
    }
    item->setText(0, text);
    item->setData(0, Qt::UserRole, key);
    // A user in the directory shows the status held there, whatever presence was passed. For
    // others the presence picks the icon, and -1, as handleMucParticipants passes it, leaves the
    // icon as it is.
    if (user)
        item->setIcon(0, QIcon(user->GetJabberStatusImage()));
    else if (presence != -1)
        item->setIcon(0, QIcon(User::GetJabberStatusImage(presence)));
    return item;
}

void MUCFrame::RemoveParticipant(const QString &key)
{
    // Deleting an item also takes it out of the tree, and deleting null does nothing, so a key
    // without a row needs no test.
    delete FindParticipant(key);
    if (key == m_ownExtension) {
        m_moderator = false;
        ui.txtMessage->setEnabled(false);
        m_joinedAt = 0;
    }
}

// Turns one presence report into status lines and a change of the list. The flags are bits and are
// tested one by one, a kick before a ban. Either of them ends the handling early, so the person is
// not also reported as having left.
void MUCFrame::handleMucParticipantPresence(QString room, QString nick, QString newNick, QString actor, int flags,
                                            int role, int presence)
{
    if (room != m_room)
        return;
    if (flags & FlagSelf) {
        if (flags & FlagKicked) {
            AppendStatusMessage(tr("You have been kicked from the conference by: %1").arg(GetNickname(actor)));
            RemoveParticipant(nick);
            return;
        }
        if (flags & FlagBanned) {
            AppendStatusMessage(tr("You have been banned from the conference by: %1").arg(GetNickname(actor)));
            RemoveParticipant(nick);
            return;
        }
    } else {
        if (flags & FlagKicked) {
            AppendStatusMessage(
                tr("%1 has been kicked from the conference by: %2").arg(GetNickname(nick), GetNickname(actor)));
            RemoveParticipant(nick);
            return;
        }
        if (flags & FlagBanned) {
            AppendStatusMessage(
                tr("%1 has been banned from the conference by: %2").arg(GetNickname(nick), GetNickname(actor)));
            RemoveParticipant(nick);
            return;
        }
    }
    if (flags & FlagNickChanged)
        AppendStatusMessage(QStringLiteral("%1 is now known as %2").arg(GetNickname(nick), GetNickname(newNick)));
    if (role != RoleNone && presence != kPresenceUnavailable) {
        // Asked before UpdateParticipant, which creates the missing row. Another presence from
        // someone already listed refreshes the row without a second "joined" line.
        if (!FindParticipant(nick))
            AppendStatusMessage(tr("%1 has joined the conference room").arg(GetNickname(nick)));
        UpdateParticipant(nick, presence, role, newNick);
    } else {
        RemoveParticipant(nick);
        AppendStatusMessage(tr("%1 has left the conference room").arg(GetNickname(nick)));
    }
}

// Merges a list for the room into the tree and removes no row. The user's own row is updated each
// time, since the role and the input field depend on it. Others are added only if missing, which
// leaves the icons of existing rows alone.
void MUCFrame::handleMucParticipants(QString room, QStringList participants, int role)
{
    if (room != m_room)
        return;
    for (const QString &key : qAsConst(participants)) {
        if (key == m_ownExtension)
            UpdateParticipant(key, -1, role, QString());
        else if (!FindParticipant(key))
            UpdateParticipant(key, -1, -1, QString());
    }
}

void MUCFrame::handleMucModeratorsList(QString room, QStringList moderators)
{
    Q_UNUSED(room)
    Q_UNUSED(moderators)
}

void MUCFrame::handleMucInviteDeclined(QString room, QString user)
{
    if (room == m_room)
        AppendStatusMessage(tr("%1 has rejected your invitation to the group chat.").arg(GetNickname(user)));
}

void MUCFrame::refreshParticipants()
{
    if (ChatRunning())
        Invoke("getParticipants", m_room);
}

void MUCFrame::UpdatePresence(const QString &ext)
{
    QTreeWidgetItem *item = FindParticipant(ext);
    User *user = item && g_pServer ? g_pServer->FindUser(ext) : nullptr;
    if (user)
        item->setIcon(0, QIcon(user->GetJabberStatusImage()));
}

QStringList MUCFrame::GetParticipants() const
{
    QStringList keys;
    for (int i = 0; i < ui.treeParticipants->topLevelItemCount(); ++i)
        keys.append(ui.treeParticipants->topLevelItem(i)->data(0, Qt::UserRole).toString());
    return keys;
}

bool MUCFrame::IsParticipantsListVisible() const
{
    return ui.widgetParticipants->isVisible();
}

void MUCFrame::ShowParticipantsList(bool show)
{
    ui.widgetParticipants->setVisible(show);
}

// The rows stay and get the offline icon. Presence reports after a new join find them, so people
// still listed are not announced again. The input field stays disabled until UpdateParticipant
// next handles the user's own key.
void MUCFrame::OnDisconnectedFromJabber()
{
    ui.txtMessage->setEnabled(false);
    m_joinedAt = 0;
    m_moderator = false;
    AppendStatusMessage(tr("You have disconnected"));
    for (int i = 0; i < ui.treeParticipants->topLevelItemCount(); ++i)
        ui.treeParticipants->topLevelItem(i)->setIcon(0, QIcon(QLatin1String(kOfflineIcon)));
}

void MUCFrame::customContextMenuRequested(QPoint pos)
{
    const QString key = FindSelectedParticipant();
    if (key.isEmpty())
        return;
    const bool other = key != m_ownExtension;
    // This asks for a connection and a completed join but not for the moderator role; KickOrBan
    // tests that and explains a refusal in a message box.
    const bool canModerate = other && ChatRunning() && m_joinedAt != 0;
    m_actionKick->setEnabled(canModerate);
    m_actionBan->setEnabled(canModerate);
    m_actionCall->setEnabled(other);
    m_menu->popup(ui.treeParticipants->viewport()->mapToGlobal(pos));
}

void MUCFrame::KickOrBan(const char *slot)
{
    if (!m_moderator) {
        MsgBoxInformation(tr("Only users who created group chat can kick or ban other users from it."));
        return;
    }
    if (!ChatRunning()) {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."));
        return;
    }
    Invoke(slot, m_room, FindSelectedParticipant());
}

void MUCFrame::onKickUser()
{
    KickOrBan("kickUserFromMUC");
}

void MUCFrame::onBanUser()
{
    KickOrBan("banUserFromMUC");
}

void MUCFrame::onCallUser()
{
    const QString number = FindSelectedExtension();
    if (number.isEmpty()) {
        MsgBoxInformation(tr("Application could not find the phone number of the selected participant."));
        return;
    }
    // The main window, if there is one, comes to the front before the call is placed; the call
    // itself needs only gPhone.
    if (g_pMainWindow) {
        g_pMainWindow->ShowApplication(true, true);
        g_pMainWindow->activateWindow();
    }
    if (gPhone)
        gPhone->PlaceCall(number, -1, false, false, true, false);
}

// ---------------------------------------------------------------------------
// Input, keys and drops

void MUCFrame::SetFocusOnMessageField()
{
    ui.txtMessage->setFocus();
}

QTextEdit *MUCFrame::inputTextBox()
{
    return ui.txtMessage;
}

// Lets the input grow with its text up to a third of the frame. In a frame 600 high, a document of
// 20 gives h = 24, so the field gets 28 and the area around it 34. A document of 300 gives 304,
// which is more than a third; h becomes 200, the field 204 and the area 210.
void MUCFrame::UpdateInputTextFieldHeight()
{
    int h = static_cast<int>(ui.txtMessage->document()->size().height() + 4);
    if (h > 0 && static_cast<double>(height()) / h <= 3.0)
        h = height() / 3;
    ui.widgetInput->setFixedHeight(h + 10);
    ui.txtMessage->setMaximumHeight(QWIDGETSIZE_MAX);
    ui.txtMessage->setFixedHeight(h + 4);
}

// The point lies at the input area's right edge, one pixel above it, so the picker opens upwards
// over the page. The frame's width can be used because the layouts around the input area have no
// margins.
void MUCFrame::onEmoji()
{
    if (g_pEmojiDialog)
        g_pEmojiDialog->OnStartup(ui.widgetInput->mapToGlobal(QPoint(width(), -1)));
}

// Adds the text to the end of the input field and does not send it; that is left to sendMessage.
// setPlainText puts the cursor at the start, so it is moved to the end when the picker closes and
// typing goes on.
void MUCFrame::AppendOutgoingMessage(const QString &text)
{
    ui.txtMessage->setPlainText(ui.txtMessage->toPlainText() + text);
    if (g_pEmojiDialog && g_pEmojiDialog->isVisible()) {
        g_pEmojiDialog->close();
        ui.txtMessage->setFocus();
        ui.txtMessage->moveCursor(QTextCursor::End);
    }
}

// Invites the dropped users to the room. An item looks like "user | 101": split at " | " it gives
// the word user and the extension. Items of another form are passed over.
void MUCFrame::DropUsers(QDropEvent *event)
{
    const QStringList items = GetDraggedUsers(event->mimeData());
    QStringList offline;
    bool invited = false;
    for (const QString &item : items) {
        const QStringList parts = item.split(QStringLiteral(" | "));
        if (parts.size() != 2 || parts.first() != QLatin1String("user"))
            continue;
        event->acceptProposedAction();
        if (!ChatRunning())
            continue;
        const QString ext = parts.at(1);
        User *user = g_pServer ? g_pServer->FindUser(ext) : nullptr;
        // A dropped extension that the directory does not hold is nobody to invite.
        if (!user)
            continue;
        if (user->IsJabberOnline()) {
            if (FindParticipant(ext)) {
                const QPointer<MUCFrame> self(this);
                MsgBoxInformation(tr("%1 is already participating in this chat room.").arg(user->GetName(false)));
                // The room's tab may have closed meanwhile.
                if (!self)
                    return;
            } else {
                Invoke("inviteUserToMUC", m_room, ext);
                invited = true;
            }
        } else {
            offline.append(user->GetName(false));
        }
    }
    // One closing message sums up the drop, and offline names come first: if 101 was invited and
    // 102 is offline, it names 102 alone.
    if (offline.size() == 1) {
        MsgBoxInformation(tr("%1 is not online.").arg(offline.first()));
    } else if (offline.size() > 1) {
        QString text = tr("The following users are not online:");
        for (const QString &name : qAsConst(offline))
            text += QLatin1Char('\n') + name;
        MsgBoxInformation(text);
    } else if (invited) {
        MsgBoxInformation(tr("Invitation to join group chat has been sent to the user(s)."));
    }
}

// Watches the input field, the tree and the page, so that typing and dropping work across the tab.
// Returning true ends an event here; nearly everything else goes on to BaseChatFrame.
bool MUCFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The page's own widget (a child of the view) gets the keys and drops of
    // the page: it is watched as the view itself.
    const bool onView = ui.webView->IsPagePart(watched);
    const bool filtered = onView || watched == ui.txtMessage || watched == ui.treeParticipants;
    if (!filtered)
        return BaseChatFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::DragEnter:
        static_cast<QDragEnterEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop:
        DropUsers(static_cast<QDropEvent *>(event));
        return true;
    case QEvent::FocusIn:
        // The tree hands the focus on, so typing continues in the input field after a click on a
        // row.
        if (watched == ui.treeParticipants) {
            ui.txtMessage->setFocus();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // When the mouse has marked text in the page, the view takes the focus. The key handling
        // below then finds the input field without it and lets Copy take the page's selection.
        if (onView && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && ui.webView->hasSelection() &&
            !ui.webView->hasFocus())
            ui.webView->setFocus();
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        // A key stroke can arrive both as ShortcutOverride and as KeyPress. The first is used for
        // the page, the second for the input field and the tree, so that one stroke is not handled
        // twice.
        const bool keyPress = event->type() == QEvent::KeyPress;
        if (keyPress ? onView : !onView)
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        if (ui.txtMessage->hasFocus()) {
            // Return and Enter send the message; with Shift they are left to the field as a line
            // break. No other modifier is tested, so Ctrl+Return sends too.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                if (keyPress)
                    sendMessage();
                return keyPress;
            }
            break;
        }
        if (key->matches(QKeySequence::Copy)) {
            if (ui.webView->hasSelection())
                QApplication::clipboard()->setText(ui.webView->selectedText());
            break;
        }
        // Ctrl or Meta alone must not move the focus. Otherwise the Ctrl of Ctrl+C would put it
        // into the input field, and the C would no longer reach the Copy test above.
        if (key->key() == Qt::Key_Control || key->key() == Qt::Key_Meta)
            break;
        ui.txtMessage->setFocus();
        // A disabled field, as after a kick, does not take the focus; the key then goes on to the
        // base class.
        if (ui.txtMessage->hasFocus()) {
            // The stroke is repeated as a KeyPress, which the text field turns into text, even if
            // it came as ShortcutOverride. The copy passes through this filter again with the
            // field as its target and is treated like direct typing.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           static_cast<ushort>(key->count()));
            QCoreApplication::sendEvent(ui.txtMessage, &copy);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return BaseChatFrame::eventFilter(watched, event);
}

void MUCFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The menu actions are made in the constructor, outside Ui_MUCFrame, so retranslateUi does
        // not reach them and their texts are set here.
        ui.retranslateUi(this);
        m_actionKick->setText(tr("Kick"));
        m_actionBan->setText(tr("Ban"));
        m_actionCall->setText(tr("Call"));
    }
    BaseChatFrame::changeEvent(event);
}
