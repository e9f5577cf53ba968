/*
 * Runs a one-to-one conversation: a web page shows the messages, a text field takes the input, and
 * file transfers appear as cards in the page. What comes before the page has loaded waits in
 * lists, which loadFinished() empties after it has replayed the history. Text reaches the page
 * inside script calls and is escaped for them on the way. Requests to the chat client and its file
 * transfer handler are queued to the chat thread, and the handler's signals come back to cards
 * found by sid in m_FileTransfers. The marks kept with each card decide what a later report may
 * still do.
 */
#include "ui/chat/chatframe.h"

#include "core/base/appdatabase.h"
#include "core/base/desktophelpers.h"
#include "core/base/desktoplauncher.h"
#include "core/base/globals.h"
#include "core/base/msgbox.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/settings.h"
#include "core/base/texthelpers.h"
#include "core/xmpp/chathistory.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "ui/chat/chathistorydialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/chat/emojidialog.h"
#include "ui/common/qtavelolabel.h"
#include "ui/common/webview.h"
#include "ui/common/sysnotification.h"

// Qt
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QTextEdit>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWaitCondition>

// std
#include <memory>

namespace {

/// How long an offer waits for the chat thread to hand out its sid.
constexpr int kOfferWaitMs = 5000;
/// Status lines kept for a page that is not ready yet.
constexpr int kWaitingStatusLines = 50;

/// For a backquoted script literal: as for a single-quoted one, plus the
/// backquote and the dollar sign.
QString JSEscapeTemplate(const QString &text)
{
    // JSEscapeString runs first, so it does not see the backslashes added below. The dollar sign
    // matters because "${" would start a substitution inside a backquoted literal.
    QString out = JSEscapeString(text);
    out.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    out.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return out;
}

/// A value that goes into an HTML attribute of a template and then into a
/// single-quoted script literal.
QString AttributeValue(const QString &text)
{
    // The page undoes these layers in reverse: script reads the literal first, then HTML reads the
    // attribute. The HTML escaping therefore has to be the inner one, done first.
    return JSEscapeString(text.toHtmlEscaped());
}

QString FileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

ChatFrame::ChatFrame(const QString &extension, QWidget *parent)
    : BaseChatFrame(SingleUserChat, parent), m_WebChannelWrapper(this)
{
    // 0 means nothing shown yet; UpdateMessageDeliveryDisplay() sets 1 for "Delivered" and 2 for
    // "Seen".
    m_DeliveryState = 0;
    setObjectName(QStringLiteral("ChatFrame"));
    setStyleSheet(QStringLiteral(".QWidget{background-color:white;}"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    lblLastConversation = new QLabel(this);
    lblLastConversation->setObjectName(QStringLiteral("lblLastConversation"));
    lblLastConversation->setFixedHeight(29);
    lblLastConversation->setAlignment(Qt::AlignCenter);
    // The line holds the colleague's name, and plain text keeps markup in a name from being
    // interpreted by the label.
    lblLastConversation->setTextFormat(Qt::PlainText);
    // The line never sets the conversation's width (a long name and date
    // made the whole pane as wide, and a narrow window squeezed the
    // conversation list for it): cut to the width it gets, whole as a tip.
    lblLastConversation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The filter catches the label's resize events, on which FitLastConversation() cuts the text
    // again.
    lblLastConversation->installEventFilter(this);
    lblLastConversation->setStyleSheet(QStringLiteral("color: #ADADAD; font-size: 13px; background-color: white;"));
    verticalLayout->addWidget(lblLastConversation);

    m_webView = new WebView(this, WebView::Kind::Program, PageProfile());
    m_webView->setObjectName(QStringLiteral("webView"));
    verticalLayout->addWidget(m_webView, 1);

    widgetTyping = new QWidget(this);
    widgetTyping->setObjectName(QStringLiteral("widgetTyping"));
    widgetTyping->setMaximumHeight(22);
    widgetTyping->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto *horizontalLayout = new QHBoxLayout(widgetTyping);
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(2, 2, 0, 2);
    lblTyping = new QLabel(widgetTyping);
    lblTyping->setObjectName(QStringLiteral("lblTyping"));
    lblTyping->setMaximumSize(32, 21);
    lblTyping->setPixmap(QPixmap(QStringLiteral(":/images3/typing.png")));
    lblTypingName = new QLabel(QStringLiteral("..."), widgetTyping);
    lblTypingName->setObjectName(QStringLiteral("lblTypingName"));
    lblTypingName->setStyleSheet(QStringLiteral("font-size: 12px;"));
    lblMsgDelivery = new QLabel(widgetTyping);
    lblMsgDelivery->setObjectName(QStringLiteral("lblMsgDelivery"));
    lblMsgDelivery->setStyleSheet(QStringLiteral("font-size: 11px; color: rgb(126, 126, 126);"));
    horizontalLayout->addWidget(lblTyping);
    horizontalLayout->addWidget(lblTypingName);
    horizontalLayout->addStretch(1);
    horizontalLayout->addWidget(lblMsgDelivery);
    verticalLayout->addWidget(widgetTyping);

    widgetInput = new QFrame(this);
    widgetInput->setObjectName(QStringLiteral("widgetInput"));
    widgetInput->setFrameShape(QFrame::NoFrame);
    widgetInput->setStyleSheet(QStringLiteral("#widgetInput { border-top: 1px solid #E8E8E8;background-color:white;}"));
    auto *horizontalLayout2 = new QHBoxLayout(widgetInput);
    horizontalLayout2->setSpacing(5);
    horizontalLayout2->setContentsMargins(0, 0, 5, 0);
    txtMessage = new QTextEdit(widgetInput);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setFrameShape(QFrame::NoFrame);
    // Pasted formatted text arrives as plain text, which fits sendMessage(), where only the plain
    // text is read.
    txtMessage->setAcceptRichText(false);
    lblEmoticons = new QTaveloLabel(widgetInput);
    lblEmoticons->setObjectName(QStringLiteral("lblEmoticons"));
    lblEmoticons->setMinimumHeight(20);
    lblEmoticons->setMaximumSize(20, 20);
    lblEmoticons->setCursor(Qt::PointingHandCursor);
    lblEmoticons->setPixmap(QPixmap(QStringLiteral(":/images2/emoticon_new.png")));
    lblEmoticons->setScaledContents(true);
    horizontalLayout2->addWidget(txtMessage);
    horizontalLayout2->addWidget(lblEmoticons);
    verticalLayout->addWidget(widgetInput);
    RetranslateUi();

    lblTyping->hide();
    txtMessage->setStyleSheet(QStringLiteral("QTextEdit {background-color:white;padding-left:2; padding-top:4; "
                                             "padding-right:2; font-family: %1; font-size: 13px;}")
                                  .arg(QStringLiteral("Helvetica Neue")));
    lblMsgDelivery->clear();
    // Stays hidden until loadFinished() finds the time of an earlier conversation in the settings.
    lblLastConversation->hide();
    txtMessage->clear();
    txtMessage->setMaximumHeight(30);
    txtMessage->setContentsMargins(2, 2, 2, 2);
    // The height rule depends on the frame's own height, which the layout has not settled while
    // the constructor runs, so the first fit is put off briefly.
    QTimer::singleShot(50, this, &ChatFrame::UpdateInputTextFieldHeight);

    m_pJabberClient = g_pServer ? g_pServer->jabberClient() : nullptr;
    m_Extension = extension;
    User *peer = g_pServer ? g_pServer->FindUser(extension) : nullptr;
    // Both names are read once here and used for the message blocks from then on. Without a server
    // or a matching user the tab still works, with "Unknown" as the name.
    m_UserName = peer ? peer->GetName(false) : tr("Unknown");
    // -1 stands for "no presence known", which makes the first UpdateUserState() store the
    // presence without writing a status line.
    m_LastPresence = peer ? peer->GetJabberPresence() : -1;
    User *own = g_pServer ? g_pServer->FindUser(g_pServer->GetUsername(false)) : nullptr;
    m_MyName = own ? own->GetName(false) : tr("Unknown");

    txtMessage->setFocus();
    txtMessage->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Connected before the load starts, so the signal that releases the waiting messages cannot be
    // missed.
    connect(m_webView, &WebView::loadFinished, this, &ChatFrame::loadFinished);
    m_webView->LoadWithObject(QUrl::fromLocalFile(GetPathToResourceFile(QStringLiteral("Template.html"))).toString(),
                              QStringLiteral("ChatFrame"), &m_WebChannelWrapper);
    m_webView->hideNavigationActions();
    m_webView->setAcceptDrops(true);
    txtMessage->setAcceptDrops(true);
    // Both the page and the input report to eventFilter(), which sends the message on Enter,
    // passes typing in the page on to the input and takes the drops.
    m_webView->InstallPageEventFilter(this);
    txtMessage->installEventFilter(this);
    connect(txtMessage, &QTextEdit::textChanged, this, &ChatFrame::textEdited);
    connect(&m_ComposingTimer, &QTimer::timeout, this, &ChatFrame::onComposingTimer);
    // The handler belongs to the chat client and not to this tab, so its signals can concern
    // transfers that have no card here. Each slot looks the sid up in m_FileTransfers and ignores
    // one it does not find.
    if (m_pJabberClient && m_pJabberClient->ftHandler()) {
        FTHandler *handler = m_pJabberClient->ftHandler();
        connect(handler, &FTHandler::connected, this, &ChatFrame::ftConnected);
        connect(handler, &FTHandler::progress, this, &ChatFrame::ftProgress);
        connect(handler, &FTHandler::declined, this, &ChatFrame::ftDeclined);
        connect(handler, &FTHandler::offerExpired, this, &ChatFrame::ftExpired);
        connect(handler, &FTHandler::error, this, &ChatFrame::ftError);
        connect(handler, &FTHandler::finished, this, &ChatFrame::ftFinished);
    }
    connect(lblEmoticons, &QTaveloLabel::clicked, this, &ChatFrame::onEmoji);
    lblTypingName->hide();
}

ChatFrame::~ChatFrame()
{
    // The page goes first: no script reaches the frame while it is torn down.
    disconnect(m_webView, nullptr, this, nullptr);
    // Pairs with OpenPage() in loadFinished(): a tab closed before its page loaded has opened
    // nothing and closes nothing.
    if (m_pageLoaded && m_history)
        m_history->ClosePage(m_Extension);
    if (IsXmppRunning() && m_pJabberClient->ftHandler()) {
        // Entries are not removed from the map when a transfer ends, so the call goes out for
        // ended cards too. It is queued, so closing the tab does not wait for the chat thread.
        for (auto it = m_FileTransfers.constBegin(); it != m_FileTransfers.constEnd(); ++it)
            QMetaObject::invokeMethod(m_pJabberClient->ftHandler(), "rejectFile", Qt::QueuedConnection,
                                      Q_ARG(QString, it.key()));
    }
}

void ChatFrame::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    lblEmoticons->setToolTip(tr("Emoticons"));
}

void ChatFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    BaseChatFrame::changeEvent(event);
}

void ChatFrame::SetClock(std::function<QDateTime()> clock)
{
    // The clock is held by ChatHistory, so setting it here changes the time for every tab and for
    // the history alike.
    ChatHistory::SetClock(std::move(clock));
}

QDateTime ChatFrame::Now()
{
    return ChatHistory::Now();
}

bool ChatFrame::IsXmppRunning() const
{
    // A true result also means that m_pJabberClient is not null. Callers rely on this when they
    // use the pointer right after the check.
    return m_pJabberClient && m_pJabberClient->isRunning();
}

void ChatFrame::RunScript(const QString &script)
{
    m_webView->runJavaScript(script);
}

void ChatFrame::SetFocusOnMessageField()
{
    txtMessage->setFocus();
}

QTextEdit *ChatFrame::inputTextBox()
{
    return txtMessage;
}

QString ChatFrame::RecentGroup() const
{
    return ChatHistory::RecentGroup(m_Extension);
}

ChatHistory *ChatFrame::History()
{
    return g_pServer ? g_pServer->chatHistory() : nullptr;
}

// ---------------------------------------------------------------------------
// Page and messages

void ChatFrame::UpdateStyle()
{
    // The font values come from the settings and go into backquoted literals, hence
    // JSEscapeTemplate() for each text; the size is converted to an int and needs no escaping.
    const QString family = GetSettingsValue(QStringLiteral("font_family2"), QStringLiteral("Helvetica Neue")).toString();
    const int size = GetSettingsValue(QStringLiteral("font_size2"), 13).toInt();
    const QString colour = GetSettingsValue(QStringLiteral("font_color2")).toString();
    const QString style = GetSettingsValue(QStringLiteral("font_style2")).toString().toLower();
    const QString weight = GetSettingsValue(QStringLiteral("font_weight2")).toString();
    RunScript(QStringLiteral("setFont(`%1`, %2, `%3`, `%4`, `%5`);")
                  .arg(JSEscapeTemplate(family))
                  .arg(size)
                  .arg(JSEscapeTemplate(colour), JSEscapeTemplate(style), JSEscapeTemplate(weight)));
    RunScript(QStringLiteral("setNewStylesheet(`mainStyle`, `%1`);")
                  .arg(JSEscapeTemplate(QStringLiteral("Variants/") + QStringLiteral("New Design.css"))));
}

void ChatFrame::loadFinished(bool ok)
{
    // The result of the load is not looked at: the two checks below decide. The blank page is
    // passed over, and the "webview_loaded" property makes the rest run once, so a second load
    // signal cannot replay the history again.
    Q_UNUSED(ok)
    if (m_webView->url() == QUrl(QStringLiteral("about:blank")) || m_webView->property("webview_loaded").isValid())
        return;
    m_webView->setProperty("webview_loaded", true);
    UpdateStyle();
    const QString recents = RecentGroup();
    // The stored time has to be read before it is overwritten further down, or the label would
    // show the start of this conversation instead of the previous one.
    const QString last = GetSettingsValue(QStringLiteral("LastConversation"), QVariant(), recents).toString();
    if (!m_statusContent.isEmpty() && !last.isEmpty()) {
        const QString line = tr("Last conversation with %1 started at: %2").arg(m_UserName, last);
        // The tool tip is set first because FitLastConversation() takes the full line from it and
        // writes only the cut form into the label.
        lblLastConversation->setToolTip(line);
        lblLastConversation->setText(line);
        lblLastConversation->show();
        FitLastConversation();
    }
    const QString folder = HistoryFolder();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    SetSettingsValue(QStringLiteral("LastConversation"),
                     QLocale().toString(Now(), QStringLiteral("dddd dd. MMMM, hh:mm")), recents);
    // What waits for the page was recorded when it came; the records before
    // it are replayed. (A waiting card is no record: a file is recorded once
    // it has arrived.)
    const int pendingRecords = m_pendingMessages.size();
    m_history = History();
    const QStringList replay = m_history ? m_history->OpenPage(m_Extension, pendingRecords) : QStringList();
    // Must be set before the waiting lists are emptied below: AppendIncomingMessage() and
    // AppendFileTransfer() put their item back in the list while this is false.
    m_pageLoaded = true;
    m_lastIncomingTime.clear();
    m_lastOutgoingTime.clear();
    m_lastDirection = -1;
    for (const QString &record : replay) {
        // A record is the base64 text, the time and the direction. For example "aGk=|14:05|1" is
        // the outgoing message "hi" sent at 14:05. Base64 has no "|", so a message containing that
        // character does not upset the split. Records with another number of parts are skipped.
        const QStringList parts = record.split(QLatin1Char('|'));
        if (parts.size() != 3)
            continue;
        // The last argument is false because the message comes from the history and must not be
        // recorded a second time.
        AppendMessage(QString::fromUtf8(QByteArray::fromBase64(parts.at(0).toLatin1())), parts.at(2).toInt(),
                      parts.at(1), false);
    }
    // A status line with today's date separates the replayed messages from those of this session.
    QString status = m_statusContent;
    const QDateTime now = Now();
    status.replace(QStringLiteral("%message%"),
                   JSEscapeString(QLocale().toString(now.date(), QStringLiteral("dddd, dd MMMM yyyy"))));
    status.replace(QStringLiteral("%time%"), JSEscapeString(now.toString(QStringLiteral("hh:mm"))));
    FormatHTML(status);
    RunScript(QStringLiteral("appendMessage('%1');").arg(status));
    // Reset again, so that the first new message starts a full block with name and avatar below
    // the date line, even if the last replayed one came from the same person.
    m_lastIncomingTime.clear();
    m_lastOutgoingTime.clear();
    m_lastDirection = -1;
    // The list is copied and cleared before the loop, so the loop does not run over a member that
    // the called method can append to.
    const QStringList pending = m_pendingMessages;
    m_pendingMessages.clear();
    for (const QString &text : pending)
        AppendIncomingMessage(text);
    // These lines were filled in and escaped when they came, with the time of that moment, so they
    // go to the page unchanged. They appear after all waiting messages, whatever order the two
    // kinds arrived in.
    const QStringList lines = m_pendingStatusMessages;
    m_pendingStatusMessages.clear();
    for (const QString &line : lines)
        RunScript(QStringLiteral("appendMessage('%1');").arg(line));
    // Status lines end the current block, so the next message has to start a new one.
    if (!lines.isEmpty())
        m_lastDirection = -1;
    ShowPendingFileTransfer();
}

void ChatFrame::AppendMessage(QString text, int direction, QString time, bool save)
{
    // Recorded before the formatting below, which rewrites text in place: the history must receive
    // the words as typed and not the HTML made for the page.
    if (ChatHistoryDialog::bSaveChatHistory && save)
        AddNewMessageToHistory(text, time, direction == 0, QString(), false);
    FormatTextLinksAndEmoticons(text, true, false);
    if (time.isEmpty())
        time = Now().toString(QStringLiteral("hh:mm"));
    // Only the copy for the page is escaped. The comparisons below and the stored last times use
    // the plain value, so like is compared with like.
    const QString safeTime = JSEscapeString(time);
    QString block;
    bool next = false;
    if (direction == 1) {
        // A message from the same side as the one before joins its block through the shorter
        // "next" fragment, which is filled without an avatar. A change of side, or a status line
        // or file card in between, opens a full block.
        next = m_lastDirection == 1;
        if (next) {
            block = m_outgoingNextContent;
        } else {
            block = m_outgoingContent;
            block.replace(QStringLiteral("%userIconPath%"), AttributeValue(GetUserAvatar(QString())));
        }
        block.replace(QStringLiteral("%sender%"), FormatName(m_MyName));
        block.replace(QStringLiteral("groupChatName"), QStringLiteral("groupChatNameHidden"));
        // Within a block a time is shown once while it stays the same. With messages at 14:05,
        // 14:05 and 14:06 the second gets an empty time and the third shows 14:06. A new block
        // shows its time in any case.
        block.replace(QStringLiteral("%time%"), (time == m_lastOutgoingTime && next) ? QString() : safeTime);
        // The message goes in after the other placeholders, so a text that itself contains
        // "%time%" or "%sender%" is shown as written.
        block.replace(QStringLiteral("%message%"), text);
    } else if (direction == 0) {
        next = m_lastDirection == 0;
        if (next) {
            block = m_incomingNextContent;
        } else {
            block = m_incomingContent;
            block.replace(QStringLiteral("%userIconPath%"), AttributeValue(GetUserAvatar(m_Extension)));
        }
        block.replace(QStringLiteral("%sender%"), FormatName(m_UserName));
        block.replace(QStringLiteral("groupChatName"), QStringLiteral("groupChatName groupChatNameMargin"));
        block.replace(QStringLiteral("%groupChatSender%"), FormatName(m_UserName));
        // The same rule as for outgoing messages, but against the last incoming time; the two
        // sides are tracked apart.
        block.replace(QStringLiteral("%time%"), (time == m_lastIncomingTime && next) ? QString() : safeTime);
        block.replace(QStringLiteral("%message%"), text);
    } else {
        // A direction other than 0 or 1 adds nothing to the page and leaves the grouping state as
        // it was.
        return;
    }
    // The filled fragment becomes a single-quoted literal on one script line. The style files
    // contain line breaks, and one left in would end the literal early, so that the call would not
    // run.
    FormatHTML(block);
    RunScript((next ? QStringLiteral("appendNextMessage('%1');") : QStringLiteral("appendMessage('%1');")).arg(block));
    // The delivery note spoke of an earlier message, so it goes when a new one is added in either
    // direction.
    lblMsgDelivery->clear();
    if (direction == 1)
        m_lastOutgoingTime = time;
    else
        m_lastIncomingTime = time;
    m_lastDirection = direction;
}

void ChatFrame::sendMessage()
{
    // Nothing is sent before the page can show it; the text stays in the input and can be sent
    // once the page is there.
    if (!m_pageLoaded)
        return;
    const QString text = txtMessage->toPlainText();
    if (text.isEmpty())
        return;
    if (IsXmppRunning()) {
        // The message is shown and recorded here first and then queued to the chat thread. The
        // input is cleared only on this path: without a connection the text remains for another
        // try.
        AppendMessage(text, 1, Now().toString(QStringLiteral("hh:mm")), true);
        txtMessage->clear();
        QMetaObject::invokeMethod(m_pJabberClient, "sendMessage", Qt::QueuedConnection, Q_ARG(QString, m_Extension),
                                  Q_ARG(QString, text));
    } else {
        MsgBoxInformation(tr("Your account is not connected to the Chat server."));
    }
}

void ChatFrame::AppendIncomingMessage(const QString &text)
{
    if (!m_pageLoaded) {
        m_pendingMessages.append(text);
        return;
    }
    // The chat engine recorded the message when it came.
    AppendMessage(text, 0, Now().toString(QStringLiteral("hh:mm")), false);
}

void ChatFrame::AppendOutgoingMessage(QString text)
{
    // The text is only added to the input and is sent when the user presses Enter. It joins what
    // is already typed, and an emoji dialog that is still open is closed.
    txtMessage->setPlainText(txtMessage->toPlainText() + text);
    if (g_pEmojiDialog && g_pEmojiDialog->isVisible())
        g_pEmojiDialog->close();
    txtMessage->setFocus();
    // setPlainText() puts the cursor at the start, so it is moved to the end for further typing.
    QTextCursor cursor = txtMessage->textCursor();
    cursor.movePosition(QTextCursor::End);
    txtMessage->setTextCursor(cursor);
}

void ChatFrame::UpdateInputTextFieldHeight()
{
    // The input grows with its text up to a third of the tab. In a tab 300 high, a document height
    // of 20 gives 24, and 300 / 24 is above 3, so 24 stays; a document height of 146 gives 150,
    // the ratio is 2, and the height is cut to 100. The frame then gets 10 more and the field 4
    // more.
    int h = static_cast<int>(txtMessage->document()->size().height() + 4);
    if (h > 0 && static_cast<double>(height()) / h <= 3)
        h = height() / 3;
    widgetInput->setFixedHeight(h + 10);
    txtMessage->setFixedHeight(h + 4);
}

void ChatFrame::onEmoji()
{
    // The dialog is given a point in screen coordinates just above the input row, at the tab's
    // right edge.
    if (g_pEmojiDialog)
        g_pEmojiDialog->OnStartup(widgetInput->mapToGlobal(QPoint(width(), -1)));
}

// ---------------------------------------------------------------------------
// History

bool ChatFrame::IsPlainName(const QString &name)
{
    return ChatHistory::IsPlainName(name);
}

QString ChatFrame::HistoryFolder() const
{
    return ChatHistory::ConversationFolder(g_pServer ? g_pServer->GetServer() : QString(), m_Extension);
}

qint64 ChatFrame::DayNumber(const QDate &date)
{
    return ChatHistory::DayNumber(date);
}

void ChatFrame::AddNewMessageToHistory(QString text, QString time, bool incoming, QString searchText, bool file)
{
    // Without a server there is no history and nothing is recorded. An empty path from Record()
    // leaves m_historyFile on the file it already names.
    if (ChatHistory *history = History()) {
        const QString path = history->Record(m_Extension, text, time, incoming, searchText, file);
        if (!path.isEmpty())
            m_historyFile = path;
    }
}

void ChatFrame::UpdateFileChatHistory(const QString &path, bool incoming)
{
    if (ChatHistory *history = History()) {
        const QString written = history->RecordFile(m_Extension, path, incoming);
        if (!written.isEmpty())
            m_historyFile = written;
    }
}

// ---------------------------------------------------------------------------
// Typing, delivery, presence

void ChatFrame::textEdited()
{
    if (!IsXmppRunning())
        return;
    // Each edit only renews this stamp, which onComposingTimer() compares with the clock. The chat
    // state goes out once, at the edit that starts the timer, and not at each key.
    m_ComposingTimer.setProperty("time", static_cast<uint>(Now().toSecsSinceEpoch()));
    if (!m_ComposingTimer.isActive()) {
        m_ComposingTimer.start(1000);
        QMetaObject::invokeMethod(m_pJabberClient, "setChatState", Qt::QueuedConnection, Q_ARG(QString, m_Extension),
                                  Q_ARG(int, 2));
    }
    UpdateInputTextFieldHeight();
}

void ChatFrame::onComposingTimer()
{
    const uint last = m_ComposingTimer.property("time").toUInt();
    // The timer ticks every second and ends the typing state when two seconds have passed since
    // the last edit. With an edit at second 100, the tick at 101 finds 1 and waits, and the one at
    // 102 finds 2 and goes on.
    if (static_cast<qint64>(Now().toSecsSinceEpoch()) - last < 2)
        return;
    m_ComposingTimer.stop();
    if (!IsXmppRunning())
        return;
    // With the setting on, the new state tells an active chat window (4) from an inactive one (8)
    // and goes through the chat window. With it off, 8 is sent straight to the client, so the
    // state does not depend on whether the window is active.
    if (GetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1).toInt() == 1) {
        if (g_pChatWindow)
            g_pChatWindow->SetChatState(m_Extension, g_pChatWindow->IsActive() ? 4 : 8);
    } else {
        QMetaObject::invokeMethod(m_pJabberClient, "setChatState", Qt::QueuedConnection, Q_ARG(QString, m_Extension),
                                  Q_ARG(int, 8));
    }
}

void ChatFrame::ShowTypingWidget(bool show)
{
    lblTyping->setVisible(show);
}

void ChatFrame::ResetUserPresence()
{
    // The next UpdateUserState() then takes the presence as a starting point and writes no status
    // line for it.
    m_LastPresence = -1;
}

void ChatFrame::UpdateMessageDeliveryDisplay(int delivered)
{
    const int state = g_pChatWindow ? g_pChatWindow->GetChatState(m_Extension) : 0;
    // A nonzero delivered lets the label be set from the chat state. With zero there is just one
    // way on: the label says "Delivered" and the chat state is 1, so that "Delivered" can still
    // become "Seen".
    if (!(delivered != 0 || (state == 1 && m_DeliveryState == 1)))
        return;
    if (state == 1 || state == 4) {
        // "Seen" appears only while the user's own setting for it is on; otherwise the same states
        // show "Delivered". A chat state that neither branch names leaves the label alone.
        if (GetSettingsValue(QStringLiteral("send_seen_messages_in_chat"), 1).toInt() != 0) {
            lblMsgDelivery->setText(tr("Seen"));
            m_DeliveryState = 2;
        } else {
            lblMsgDelivery->setText(tr("Delivered"));
            m_DeliveryState = 1;
        }
    } else if (state == 8 || state == 16) {
        lblMsgDelivery->setText(tr("Delivered"));
        m_DeliveryState = 1;
    }
}

void ChatFrame::AppendStatusLine(const QString &html)
{
    QString status = m_statusContent;
    // The html goes in as it is, so the caller must have escaped both the sentence and any names
    // in it.
    status.replace(QStringLiteral("%message%"), html);
    status.replace(QStringLiteral("%time%"), JSEscapeString(Now().toString(QStringLiteral("hh:mm"))));
    FormatHTML(status);
    // A status line interrupts the conversation, so the next message starts a full block again.
    m_lastDirection = -1;
    // A line that comes before the page is ready waits for it, with its
    // time; only the latest few wait (presence lines may come in floods).
    if (m_pageLoaded) {
        RunScript(QStringLiteral("appendMessage('%1');").arg(status));
        return;
    }
    // At 50 waiting lines the oldest makes room for the new one, so the 51st line pushes out the
    // first.
    if (m_pendingStatusMessages.size() >= kWaitingStatusLines)
        m_pendingStatusMessages.removeFirst();
    m_pendingStatusMessages.append(status);
}

void ChatFrame::ShowMessageNotDelivered()
{
    lblMsgDelivery->setText(tr("Not delivered"));
    // The sentence is escaped before the name is filled in, because FormatName() has already made
    // the name ready for the page. Escaping the finished line would treat the name twice.
    AppendStatusLine(JSEscapeString(tr("Your last message could not be delivered to %1.")).arg(FormatName(m_UserName)));
}

void ChatFrame::ShowFileOfferRefused(const QString &file, int reason, qint64 size)
{
    // Only this reason names the file's size, since the size explains the refusal. Every other
    // reason gets the text about the transfer method.
    if (reason == FTHandler::RefusedNoSpace) {
        AppendStatusLine(JSEscapeString(tr("%1 offered the file \"%2\" (%3), which was refused: the download folder "
                                           "does not have that much free space."))
                             .arg(FormatName(m_UserName), FormatName(file), FileSizeText(size)));
        return;
    }
    AppendStatusLine(JSEscapeString(tr("%1 offered the file \"%2\", which could not be received: their chat program "
                                       "offers no transfer method this program can take."))
                         .arg(FormatName(m_UserName), FormatName(file)));
}

QString ChatFrame::DeliveryText() const
{
    return lblMsgDelivery->text();
}

void ChatFrame::UpdateUserState()
{
    User *peer = g_pServer ? g_pServer->FindUser(m_Extension) : nullptr;
    if (!peer)
        return;
    const int p = peer->GetJabberPresence();
    // A presence of 8 is passed over whole: m_LastPresence keeps its value, so the next change is
    // compared with the presence before it.
    if (p == 8)
        return;
    // A line needs a real change from a known presence, and the user can switch these lines off.
    // The new presence is stored at the end either way.
    if (p != m_LastPresence && m_LastPresence != -1 &&
        GetSettingsValue(QStringLiteral("show_status_messages_in_chat"), 1).toInt() == 1) {
        QString text;
        // The old presence picks the wording: a change from 5 to 0 reads "connected", while one
        // from 4 to 0 reads "is now available for chat".
        if (p == 0 || p == 1)
            text = m_LastPresence == 5 ? tr("%1 connected") : tr("%1 is now available for chat");
        else if (p == 2 || p == 4)
            text = tr("%1 went away");
        else if (p == 3)
            text = tr("%1 is now busy");
        else
            text = tr("%1 disconnected");
        AppendStatusLine(JSEscapeString(text).arg(FormatName(peer->GetName(false))));
    }
    if (!peer->IsJabberOnline()) {
        // EndTransfer() changes the entry but adds or removes none, so the iteration stays valid.
        // Cards already marked done are skipped, so a file that arrived keeps its "Finished".
        for (auto it = m_FileTransfers.begin(); it != m_FileTransfers.end(); ++it) {
            if (it->bDone)
                continue;
            // The mark also tells ftFinished() that this transfer is settled, so a report that
            // still comes in writes no history record and shows no notification.
            it->bDone = true;
            // The colleague is gone: whatever waited or ran is cancelled.
            EndTransfer(it.key(), tr("Cancelled"));
        }
    }
    m_LastPresence = p;
}

// ---------------------------------------------------------------------------
// Keys, focus and drops

void ChatFrame::FitLastConversation()
{
    // Each cut starts from the full line in the tool tip and not from the label's own text, which
    // may already be shortened. That way the line grows back when the window gets wider.
    const QString line = lblLastConversation->toolTip();
    const int room = lblLastConversation->width() - 2 * lblLastConversation->margin();
    lblLastConversation->setText(lblLastConversation->fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, room)));
}

bool ChatFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The label is handled before the switch below, which is meant for the page and the input
    // only.
    if (watched == lblLastConversation && event->type() == QEvent::Resize) {
        FitLastConversation();
        return BaseChatFrame::eventFilter(watched, event);
    }
    // The page's own widget (the view's focus proxy) gets the keys and drops
    // of the page: it is watched as the view itself.
    if (watched != txtMessage && watched != m_webView && m_webView->IsPagePart(watched))
        watched = m_webView;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // After a selection is made with the mouse the page takes the focus, so that the copy key
        // reaches it and not the input.
        if (watched == m_webView && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            m_webView->hasSelection() && !m_webView->hasFocus())
            m_webView->setFocus();
        break;
    case QEvent::KeyPress:
        // The page's key presses reach this filter before the page sees them.
        if (HandleKey(watched == txtMessage, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Every drag is accepted here, whatever it carries; HandleDrop() sorts out files and
        // colleagues when it lands. Returning true keeps the page and the text field from handling
        // it in their own way.
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove:
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop:
        return HandleDrop(static_cast<QDropEvent *>(event));
    default:
        break;
    }
    return BaseChatFrame::eventFilter(watched, event);
}

bool ChatFrame::HandleKey(bool inInput, QKeyEvent *event)
{
    if (inInput) {
        // Enter and Return send the message, while Shift with either is left to the text field,
        // which puts in a line break.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            m_ComposingTimer.stop();
            sendMessage();
            return true;
        }
        return false;
    }
    // Copying from the page takes its selected text. Without a selection the key is passed on and
    // the clipboard is left untouched.
    if (event->matches(QKeySequence::Copy)) {
        if (m_webView->hasSelection()) {
            QApplication::clipboard()->setText(m_webView->selectedText());
            return true;
        }
        return false;
    }
    // A modifier pressed alone must not move the focus: Ctrl comes before C, and the C of a copy
    // would then arrive at the input instead of the page.
    if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Meta || event->key() == Qt::Key_Shift ||
        event->key() == Qt::Key_Alt)
        return false;
    // Typing in the page types into the input.
    txtMessage->setFocus();
    // The key is sent as a new event, which passes this frame's filter on the input as well. Enter
    // pressed in the page therefore also sends the message.
    QKeyEvent press(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(txtMessage, &press);
    return true;
}

bool ChatFrame::HandleDrop(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls()) {
        bool sent = false;
        // Only the first five items of a drop are considered, so of seven files the last two are
        // left out. Folders, missing files and addresses that are not local are skipped but still
        // count towards the five.
        const QList<QUrl> urls = mime->urls().mid(0, 5);
        for (const QUrl &url : urls) {
            const QFileInfo info(url.toLocalFile());
            if (url.isLocalFile() && info.exists() && !info.isDir()) {
                SendFile(info.filePath());
                sent = true;
            }
        }
        // A drop that yielded a file ends here; otherwise it is read as dragged colleagues.
        if (sent)
            return true;
    }
    // The list starts with this conversation's own colleague, so a size above 1 later means that
    // somebody else joins.
    QStringList list{m_Extension};
    QStringList unavailable;
    const QStringList items = GetDraggedUsers(mime);
    for (const QString &item : items) {
        // An item reads like "user | 105", which splits into "user" and the extension 105. Other
        // kinds of dragged items are passed over.
        const QStringList parts = item.split(QStringLiteral(" | "));
        if (parts.size() != 2 || parts.at(0) != QLatin1String("user"))
            continue;
        User *user = g_pServer ? g_pServer->FindUser(parts.at(1)) : nullptr;
        if (!user)
            continue;
        if (user->IsJabberOnline()) {
            // The check keeps out an extension dragged twice, and also this tab's own colleague,
            // who is in the list from the start.
            if (!list.contains(user->GetExtension()))
                list.append(user->GetExtension());
        } else {
            unavailable.append(user->GetName(false));
        }
    }
    if (list.size() > 1) {
        if (IsXmppRunning())
            QMetaObject::invokeMethod(m_pJabberClient, "createMUC", Qt::QueuedConnection, Q_ARG(QStringList, list));
        event->acceptProposedAction();
        if (unavailable.size() == 1) {
            MsgBoxInformation(tr("%1 is not online.").arg(unavailable.first()));
        } else if (unavailable.size() > 1) {
            QString text = tr("The following users are not available:");
            for (const QString &name : qAsConst(unavailable))
                text += QLatin1Char('\n') + name;
            MsgBoxInformation(text);
        }
    }
    // Returns true even when nothing usable was dropped, so the input does not paste the dragged
    // text and the page does not open it.
    return true;
}

// ---------------------------------------------------------------------------
// File transfers

QString ChatFrame::FileSizeText(qint64 bytes)
{
    // Units go by thousands: 500 bytes give "0.50 KB" and 1500000 give "1.50 MB". The unit is
    // chosen before rounding, so 999999 bytes read "1000.00 KB". MB is the largest unit.
    double size = bytes / 1000.0;
    QString unit = QStringLiteral("KB");
    if (size >= 1000) {
        size /= 1000.0;
        unit = QStringLiteral("MB");
    }
    return QStringLiteral("%1 %2").arg(QString::number(size, 'f', 2), unit);
}

QSize ChatFrame::ThumbnailSize(int w, int h)
{
    double width = w;
    double height = h;
    // An unknown or empty size, such as the -1 x -1 of an invalid QSize, becomes a square of 26.
    if (width <= 0 || height <= 0)
        width = height = 26;
    // The width limit is tried first, and the other side follows in proportion: 256 x 100 becomes
    // 128 x 50, and 100 x 320 becomes 50 x 160. The height is then raised to at least 26, so 1000
    // x 10 gives 128 x 26 and not a strip one pixel high.
    if (width > 128) {
        height = height * 128 / width;
        width = 128;
    } else if (height > 160) {
        width = width * 160 / height;
        height = 160;
    }
    return QSize(static_cast<int>(width), qMax(26, static_cast<int>(height)));
}

void ChatFrame::SendFile(QString path)
{
    // The tab may close (a log-out closes them all) while a box or the file
    // dialog runs: after each the frame is looked at again.
    const QPointer<ChatFrame> self(this);
    const QString app = QString::fromLatin1(tavelo::kDisplayName);
    // The colleague's desktop presence decides before a file is chosen: 2 and 4 ask the user, 5
    // refuses. If the colleague is not found, these questions are left out.
    if (User *peer = g_pServer ? g_pServer->FindUser(m_Extension) : nullptr) {
        const int presence = peer->GetDesktopPresence();
        if (presence == 2 || presence == 4) {
            if (MsgBoxQuestion(tr("User is \"away\" on %1 desktop. Do you still want to send the file?").arg(app)) !=
                    QMessageBox::Yes ||
                !self)
                return;
        } else if (presence == 5) {
            if (peer->IsMobilePresence())
                MsgBoxInformation(tr("Currently you cannot send files to %1 on mobile devices. File sharing works "
                                     "only on %2 desktop.")
                                      .arg(app, app));
            else
                MsgBoxInformation(tr("You can only share files with users logged in on %1 desktop.").arg(app));
            return;
        }
    }
    if (path.isEmpty()) {
        // The conversation's page is made before the dialog opens over the
        // window. Made later (right after the tab is first shown), it would
        // come while the dialog is open: a window that holds another native
        // window then keeps the native window it was made with for plain
        // drawing, and never draws its page.
        m_webView->CreateEngine();
        // Owned by the chat window, which outlives its tabs.
        path = QFileDialog::getOpenFileName(window(), tr("Send file"), QDir::homePath());
        if (path.isEmpty() || !self)
            return;
    }
    // On macOS such a bundle is a folder that looks like a single file, so the file dialog can
    // return one although it cannot be sent as a file.
    if (path.endsWith(QLatin1String(".app")) || path.endsWith(QLatin1String(".pkg"))) {
        MsgBoxInformation(tr("You cannot send folders (packages)."));
        return;
    }
    const qint64 size = QFileInfo(path).size();
    // The limit counts in decimal units: 20000000 bytes pass and 20000001 are refused.
    if (size / 1000.0 / 1000.0 > 20) {
        MsgBoxInformation(tr("You cannot send files bigger than 20 MB."));
        return;
    }
    if (!IsXmppRunning() || !m_pJabberClient->ftHandler()) {
        MsgBoxError(tr("Your account is not connected."));
        return;
    }
    // An empty sid means that no offer is under way, either because the handler gave none or
    // because the chat thread did not answer in time. No card is made then.
    const QString sid = OfferFile(m_pJabberClient->ftHandler(), m_Extension, path, size);
    if (sid.isEmpty()) {
        MsgBoxError(tr("Failed to send file."));
        return;
    }
    if (self)
        AppendFileTransfer(sid, tr("Waiting"), path, size, false);
}

void ChatFrame::AppendFileTransfer(QString sid, QString status, QString fileName, qint64 size, bool incoming)
{
    // Every card that comes before the page is ready waits for it, not only
    // the newest: each stands for a transfer the handler holds, and a card
    // dropped here would leave its offer with nobody to accept or refuse it
    // (the sender would wait for ever, and the file offered would never be
    // answered). The page shows them in the order they came.
    if (!m_pageLoaded) {
        m_PendingFileTransfers.append({{QStringLiteral("sid"), sid},
                                       {QStringLiteral("status"), status},
                                       {QStringLiteral("file_name"), fileName},
                                       {QStringLiteral("size"), size},
                                       {QStringLiteral("incoming"), incoming}});
        return;
    }
    // fileName means two things: for an incoming file a bare name, placed in the download folder
    // here, and for an outgoing one the full path, of which the card shows only the last part.
    const QString path = incoming ? JabberClient::GetDownloadFolder() + QLatin1Char('/') + fileName : fileName;
    const QString shown = incoming ? fileName : FileNameOf(fileName);
    tagFTInfo info;
    info.FilePath = path;
    info.bSender = !incoming;
    info.bDone = false;
    info.FileSize = size;
    // The entry is made before the card is drawn; from here on the handler's signals for this sid
    // find it.
    m_FileTransfers.insert(sid, info);
    const QString avatar = GetUserAvatar(incoming ? m_Extension : QString());
    RunScript(QStringLiteral("appendFileTransfer('%1', '%2', '%3', '%4', '%5', '%6');")
                  .arg(JSEscapeString(sid), JSEscapeString(avatar), JSEscapeString(status), JSEscapeString(shown),
                       JSEscapeString(FileSizeText(size)),
                       incoming ? QStringLiteral("incomingItem") : QStringLiteral("outgoingItem")));
    m_webView->update();
    // An incoming file is not there yet, so it starts with the icon of its type; ftFinished()
    // tries for a picture once it has arrived. An outgoing file gets the icon only when it cannot
    // be read as an image.
    if (incoming || !SetThumbnail(sid, path)) {
        QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        QPixmap pixmap = icon.pixmap(32, 32);
        if (pixmap.isNull())
            pixmap = QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32);
        // The icon exists only in memory, so it is handed to the page as a PNG within a data URL
        // and needs no file on disk.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        RunScript(QStringLiteral("setThumbnail(`%1`, `%2`, `32`, `32`);")
                      .arg(JSEscapeTemplate(sid),
                           QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
    }
    // A file is recorded once it has gone whole: a received one by the chat
    // engine, a sent one when its transfer finishes.
    m_lastDirection = -1;
}

void ChatFrame::ShowPendingFileTransfer()
{
    // The list is copied and emptied first, since AppendFileTransfer() appends to the same list as
    // long as the page is not loaded.
    const QList<QVariantMap> pending = m_PendingFileTransfers;
    m_PendingFileTransfers.clear();
    for (const QVariantMap &card : pending)
        AppendFileTransfer(card.value(QStringLiteral("sid")).toString(), card.value(QStringLiteral("status")).toString(),
                           card.value(QStringLiteral("file_name")).toString(),
                           card.value(QStringLiteral("size")).toLongLong(),
                           card.value(QStringLiteral("incoming")).toBool());
}

bool ChatFrame::SetThumbnail(const QString &sid, const QString &path)
{
    // The result tells the caller whether to fall back on an icon. Only the format and size are
    // asked for here: the script receives the file's URL and the page loads the picture itself.
    QImageReader reader(path);
    if (!reader.canRead())
        return false;
    const QSize original = reader.size();
    const QSize size = ThumbnailSize(original.width(), original.height());
    RunScript(QStringLiteral("setThumbnail(`%1`, `%2`, `%3`, `%4`);")
                  .arg(JSEscapeTemplate(sid), JSEscapeTemplate(QUrl::fromLocalFile(path).toString()))
                  .arg(size.width())
                  .arg(size.height()));
    return true;
}

void ChatFrame::SetFileTransferStatus(QString sid, QString status, bool final, bool failed, QString warning)
{
    // final says the transfer is over, and failed counts only together with it. A warning stands
    // apart from both: a file with a wrong checksum is final, not failed, and carries a warning.
    RunScript(QStringLiteral("setTransferStatus('%1', '%2', '%3');")
                  .arg(JSEscapeString(sid), JSEscapeString(status), final ? QStringLiteral("1") : QStringLiteral("0")));
    if (final && failed)
        RunScript(QStringLiteral("setFailedProgress('%1');").arg(JSEscapeString(sid)));
    if (!warning.isEmpty())
        RunScript(QStringLiteral("showWarning('%1', true, '%2');").arg(JSEscapeString(sid), JSEscapeString(warning)));
    m_webView->update();
}

void ChatFrame::SetFileTransferProgress(QString sid, int percent, qint64 bytes)
{
    RunScript(QStringLiteral("setProgress('%1', '%2');").arg(JSEscapeString(sid)).arg(percent));
    RunScript(QStringLiteral("setFileSizeProgress('%1', '%2');").arg(JSEscapeString(sid), FileSizeText(bytes)));
}

// The answers to an offer are queued to the chat thread without waiting: a
// thread whose loop has ended (it still runs while it cleans up) serves no
// call, and the window must not hang on it. The card changes when the
// handler reports.
void ChatFrame::FileTransferAccept(QString sid)
{
    // The card answers the click at once: the offer is no longer waiting
    // for the user, and it can still be cancelled until it ends.
    auto it = m_FileTransfers.find(sid);
    // Only an incoming offer that is still open changes its text, so a second click does not write
    // "Accepted" again.
    if (it != m_FileTransfers.end() && !it->bSender && !it->bAccepted && !it->bEnded) {
        it->bAccepted = true;
        SetFileTransferStatus(sid, tr("Accepted"), false, false, QString());
    }
    if (IsXmppRunning() && m_pJabberClient->ftHandler())
        QMetaObject::invokeMethod(m_pJabberClient->ftHandler(), "acceptFile", Qt::QueuedConnection,
                                  Q_ARG(QString, sid));
}

void ChatFrame::FileTransferReject(QString sid)
{
    // An offer the user did not take is declined; a transfer under way is cancelled.
    auto it = m_FileTransfers.constFind(sid);
    // Worked out before the card is ended. A sid that has no card counts as a transfer and not as
    // an offer, so it reads "Cancelled".
    const bool offer = it != m_FileTransfers.constEnd() && !it->bSender && !it->bAccepted;
    EndTransfer(sid, offer ? tr("Declined") : tr("Cancelled"));
}

void ChatFrame::EndTransfer(const QString &sid, const QString &status)
{
    // A card that already ended keeps what it says.
    auto it = m_FileTransfers.find(sid);
    // A sid without an entry still has its status sent to the page. For a known card the mark is
    // set before anything else, so the handler's own report of the end, which comes later, finds
    // the card ended and EndCard() leaves the text alone.
    if (it == m_FileTransfers.end()) {
        SetFileTransferStatus(sid, status, true, true, QString());
    } else if (!it->bEnded) {
        it->bEnded = true;
        SetFileTransferStatus(sid, status, true, true, QString());
    }
    // The handler is told even when the card had already ended, because the end is decided on this
    // side and the handler has to stop the transfer.
    if (IsXmppRunning() && m_pJabberClient->ftHandler())
        QMetaObject::invokeMethod(m_pJabberClient->ftHandler(), "rejectFile", Qt::QueuedConnection,
                                  Q_ARG(QString, sid));
}

QString ChatFrame::OfferFile(FTHandler *handler, const QString &ext, const QString &path, qint64 size)
{
    // The offer needs its sid back, so the window waits for the chat thread,
    // but only so long: a thread that does not serve the call in time (its
    // loop ended, or it is busy) gets it withdrawn, so no offer goes out
    // without its card.
    struct Pending {
        // The mutex guards the three fields below, which the window and the chat thread both use.
        QMutex mutex;
        QWaitCondition answered;
        bool done = false;
        bool withdrawn = false;
        QString sid;
    };
    // Shared ownership, because the queued call may run after this method has given up and
    // returned; it must still find the withdrawn mark then.
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        handler,
        [handler, pending, ext, path, size] {
            // The lock is held through sendFile(), so withdrawing and offering cannot overlap:
            // either the call sees withdrawn and does nothing, or the offer is made and done is
            // set before the window can look.
            QMutexLocker lock(&pending->mutex);
            if (pending->withdrawn)
                return;
            // SendFile() lets at most 20000000 bytes through, which fits a long even where that
            // type has 32 bits.
            pending->sid = handler->sendFile(ext, path, long(size));
            pending->done = true;
            pending->answered.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&pending->mutex);
    // done is checked first because the chat thread may have answered before this lock was taken,
    // and its wake-up would then be missed. The wait releases the mutex so that the queued call
    // can run. If sendFile() is busy when the time ends, the wait returns only after the mutex is
    // free again, and the sid is still taken.
    if (!pending->done)
        pending->answered.wait(&pending->mutex, QDeadlineTimer(kOfferWaitMs));
    if (!pending->done)
        pending->withdrawn = true;
    return pending->sid;
}

// Three cases: an unknown sid brings a message, a finished file is opened, and a card still under
// way opens nothing. The message box runs an event loop in which the tab can be closed, so the
// frame is checked again before the page is touched.
void ChatFrame::OpenFile(QString sid)
{
    auto it = m_FileTransfers.constFind(sid);
    if (it == m_FileTransfers.constEnd()) {
        const QPointer<ChatFrame> self(this);
        MsgBoxInformation(tr("Coult not find file location."));
        if (!self)
            return;
    } else if (it->bFinished) {
        // Only a file that has arrived whole is handed to the desktop; when
        // nothing opens it, the card says so.
        const QString name = FileNameOf(it->FilePath);
        // The callback holds copies of the sid and the name, so it does not depend on the map
        // entry the iterator points to.
        OpenFileInDefaultSystemApp(it->FilePath, this, [this, sid, name] {
            RunScript(QStringLiteral("showWarning('%1', true, '%2');")
                          .arg(JSEscapeString(sid),
                               JSEscapeString(tr("No program on this computer opened \"%1\". \"Show in folder\" "
                                                 "finds the file.")
                                                  .arg(name))));
        });
    }
    m_webView->update();
}

void ChatFrame::OpenDownloadFolder(QString sid)
{
    // Unlike OpenFile() this does not ask whether the transfer has finished; a sid without a card
    // does nothing.
    auto it = m_FileTransfers.constFind(sid);
    if (it != m_FileTransfers.constEnd()) {
        // When nothing shows the folder, the card says where the file is.
        const QFileInfo file(it->FilePath);
        OpenContainingFolder(it->FilePath, this, [this, sid, file] {
            RunScript(QStringLiteral("showWarning('%1', true, '%2');")
                          .arg(JSEscapeString(sid),
                               JSEscapeString(tr("No file manager on this computer showed the folder of \"%1\". "
                                                 "The file is in %2.")
                                                  .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())))));
        });
    }
    m_webView->update();
}

void ChatFrame::OpenMailLink(QString link)
{
    // The link comes from the page, so only a well-formed mailto address is passed to the desktop;
    // a link with another scheme, such as http, is dropped without a message.
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("mailto"))
        DesktopLauncher::instance()->OpenUrl(url);
}

void ChatFrame::ftConnected(QString sid, bool bSender)
{
    // The report is queued behind other work and can arrive after the user has cancelled; an ended
    // card then keeps its text.
    auto it = m_FileTransfers.constFind(sid);
    if (it != m_FileTransfers.constEnd() && !it->bEnded)
        SetFileTransferStatus(sid, bSender ? tr("Sending...") : tr("Receiving..."), false, false, QString());
}

void ChatFrame::ftProgress(QString sid, int percent, long bytes)
{
    if (m_FileTransfers.contains(sid))
        SetFileTransferProgress(sid, percent, bytes);
}

void ChatFrame::EndCard(const QString &sid, const QString &status)
{
    // A card that already ended keeps what it says.
    auto it = m_FileTransfers.find(sid);
    if (it == m_FileTransfers.end() || it->bEnded)
        return;
    it->bEnded = true;
    SetFileTransferStatus(sid, status, true, true, QString());
}

void ChatFrame::ftDeclined(QString sid)
{
    EndCard(sid, tr("Declined"));
}

void ChatFrame::ftExpired(QString sid)
{
    // Nobody answered the offer in time: it ended, nothing failed. The
    // error that follows finds the card ended.
    EndCard(sid, tr("Expired"));
}

void ChatFrame::ftError(QString sid)
{
    // The transfer broke off (it stalled, grew past its size, found no room,
    // lost its stream): the card says it failed, not that someone cancelled it.
    EndCard(sid, tr("Failed"));
}

void ChatFrame::ftFinished(QString sid, bool bMD5Check)
{
    auto it = m_FileTransfers.find(sid);
    if (it == m_FileTransfers.end())
        return;
    // A failed checksum still counts as finished and only adds the warning, so the card does not
    // show a failed transfer.
    SetFileTransferStatus(sid, tr("Finished"), true, false, bMD5Check ? QString() : tr("MD5 checksum failed"));
    // The progress is set to the full size kept in the card, so it ends at 100 percent even if the
    // last progress report stopped short of it.
    SetFileTransferProgress(sid, 100, it->FileSize);
    // From here on OpenFile() opens the file, and the later calls that end a card leave its text
    // alone.
    it->bFinished = true;
    it->bEnded = true;
    // The steps below happen once per transfer. A repeated report stops here, and so does one for
    // a card that UpdateUserState() settled when the colleague went offline.
    if (it->bDone)
        return;
    it->bDone = true;
    // Taken out of the map entry, so the steps that follow do not depend on the iterator.
    const bool sender = it->bSender;
    const QString path = it->FilePath;
    // A sent file is recorded once it has gone whole (a received one by the
    // chat engine): a declined, cancelled or failed send leaves no record.
    if (sender)
        UpdateFileChatHistory(path, false);
    // A file whose checksum failed gets no picture made from it.
    if (!sender && bMD5Check)
        SetThumbnail(sid, path);
    SysNotification::Show(sender ? tr("File sent") : tr("File received"), FileNameOf(path), QString());
}
