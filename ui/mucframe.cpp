/*
 * Runs one group-chat tab: it turns room events into HTML blocks, which are added to a web page by
 * script, and sends typed text to the room. Messages and status lines that arrive before the page
 * has loaded wait in queues, which loadFinished flushes. The direction, sender and time of the
 * last message decide whether the next one continues its block. Displayed items also go to the
 * history when saving is on. Participants are kept as nicks and resolved to user names when shown.
 */
#include "ui/mucframe.h"

#include "core/appdatabase.h"
#include "core/globals.h"
#include "core/qnproxy/server.h"
#include "core/qnproxy/user.h"
#include "core/qtavelosqlquery.h"
#include "core/settings.h"
#include "core/texthelpers.h"
#include "core/xmpp/jabberclient.h"
#include "core/xmpp/muchandler.h"
#include "ui/chatframe.h"
#include "ui/chathistorydialog.h"
#include "ui/qtavelowebview.h"

// Qt
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QSplitter>
#include <QTextEdit>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

MUCFrame::MUCFrame(const QString &room, QWidget *parent)
    : BaseChatFrame(MUC, parent), m_room(room)
{
    setObjectName(QStringLiteral("MUCFrame"));
    // Fixed for the life of the frame, so its lines share one history file and its database rows
    // one number.
    m_historyNumber = static_cast<uint>(ChatFrame::Now().toSecsSinceEpoch());
    m_pJabberClient = g_pServer ? g_pServer->jabberClient() : nullptr;
    m_ownNick = g_pServer ? g_pServer->GetUsername(false) : QString();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    m_webView = new QTaveloWebView(splitter, PageProfile());
    m_webView->setObjectName(QStringLiteral("webView"));
    m_participantsList = new QListWidget(splitter);
    m_participantsList->setObjectName(QStringLiteral("treeParticipants"));
    splitter->addWidget(m_webView);
    splitter->addWidget(m_participantsList);
    splitter->setStretchFactor(0, 1);
    layout->addWidget(splitter, 1);
    widgetInput = new QWidget(this);
    widgetInput->setObjectName(QStringLiteral("widgetInput"));
    auto *inputLayout = new QHBoxLayout(widgetInput);
    inputLayout->setContentsMargins(0, 0, 5, 0);
    txtMessage = new QTextEdit(widgetInput);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setFrameShape(QFrame::NoFrame);
    // Pasted formatting is dropped at once, so the user sees the plain text that will be sent.
    txtMessage->setAcceptRichText(false);
    inputLayout->addWidget(txtMessage);
    layout->addWidget(widgetInput);
    // The filter sees Return before the text field can turn it into a line break.
    txtMessage->installEventFilter(this);
    UpdateInputTextFieldHeight();

    if (m_pJabberClient && m_pJabberClient->mucHandler()) {
        MUCHandler *handler = m_pJabberClient->mucHandler();
        connect(handler, &MUCHandler::mucParticipants, this, &MUCFrame::onParticipants);
        connect(handler, &MUCHandler::mucParticipantPresence, this, &MUCFrame::onParticipantPresence);
        connect(handler, &MUCHandler::mucStatusMessage, this, &MUCFrame::onStatusMessage);
    }
    // Connected before loading starts so that the end of the load can't be missed.
    connect(m_webView, &QWebEngineView::loadFinished, this, &MUCFrame::loadFinished);
    m_webView->loadUrl(QUrl::fromLocalFile(GetPathToResourceFile(QStringLiteral("Template.html"))).toString());
}

MUCFrame::~MUCFrame()
{
    // The view is a child widget and is destroyed only after this class's own members are gone; a
    // late signal must not reach loadFinished then.
    disconnect(m_webView, nullptr, this, nullptr);
}

void MUCFrame::RunScript(const QString &script)
{
    m_webView->page()->runJavaScript(script);
}

void MUCFrame::loadFinished(bool ok)
{
    Q_UNUSED(ok)
    if (m_pageLoaded || m_webView->url() == QUrl(QStringLiteral("about:blank")))
        return;
    // Must be set before the queues are flushed, or the calls below would put each entry back into
    // its queue.
    m_pageLoaded = true;
    UpdateStyle();
    m_lastDirection = -1;
    // Works on a copy, so the member queue is already empty while its entries are being shown.
    const QStringList pending = m_pendingMessages;
    m_pendingMessages.clear();
    for (const QString &entry : pending) {
        // The first bar ends the nick: "anna|a|b" gives nick "anna" and message "a|b".
        const int bar = entry.indexOf(QLatin1Char('|'));
        AppendIncomingMessage(entry.mid(bar + 1), entry.left(bar));
    }
    const QStringList statuses = m_pendingStatusMessages;
    m_pendingStatusMessages.clear();
    for (const QString &status : statuses)
        ShowStatus(status);
}

void MUCFrame::UpdateStyle()
{
    const QString family = GetSettingsValue(QStringLiteral("font_family2"), QStringLiteral("Helvetica Neue")).toString();
    // The script passes its arguments in backticks, so a backtick in the font name is escaped too;
    // otherwise it would end the literal.
    RunScript(QStringLiteral("setFont(`%1`, %2, ``, ``, ``);")
                  .arg(JSEscapeString(family).replace(QLatin1Char('`'), QStringLiteral("\\`")))
                  .arg(GetSettingsValue(QStringLiteral("font_size2"), 13).toInt()));
    RunScript(QStringLiteral("setNewStylesheet(`mainStyle`, `Variants/New Design.css`);"));
}

void MUCFrame::AppendIncomingMessage(const QString &message, const QString &nick)
{
    // The room repeats the user's own messages: they are on the page already.
    if (nick == m_ownNick)
        return;
    // Only queued here, not recorded: ShowMessage writes the history when the entry is flushed, so
    // it is stored once.
    if (!m_pageLoaded) {
        m_pendingMessages.append(nick + QLatin1Char('|') + message);
        return;
    }
    ShowMessage(message, nick, false);
}

void MUCFrame::ShowMessage(const QString &text, const QString &nick, bool outgoing)
{
    User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
    const QString name = user ? user->GetName(false) : nick;
    // Gets the raw text, before the page's links and emoticons are put in; Record does its own
    // formatting.
    if (ChatHistoryDialog::bSaveChatHistory)
        Record(text, name, outgoing, false);
    QString html = text;
    FormatTextLinksAndEmoticons(html, true, false);
    const int direction = outgoing ? 1 : 0;
    // Two messages in a row from "anna" share a block. A status line in between sets the direction
    // to -1, which matches neither 0 nor 1, so the second one starts a new block.
    const bool next = m_lastDirection == direction && m_lastSender == nick;
    const QString time = ChatFrame::Now().toString(QStringLiteral("hh:mm"));
    QString block;
    if (outgoing) {
        block = next ? m_outgoingNextContent : m_outgoingContent;
        // Swapping the class name in the template hides the sender's name on the user's own
        // messages.
        block.replace(QStringLiteral("groupChatName"), QStringLiteral("groupChatNameHidden"));
    } else {
        block = next ? m_incomingNextContent : m_incomingContent;
        block.replace(QStringLiteral("groupChatName"), QStringLiteral("groupChatName groupChatNameMargin"));
    }
    // The avatar path is escaped for HTML first and then for the script string that carries the
    // markup, matching the order in which the two are decoded.
    block.replace(QStringLiteral("%userIconPath%"), JSEscapeString(GetUserAvatar(outgoing ? QString() : nick).toHtmlEscaped()));
    block.replace(QStringLiteral("%sender%"), FormatName(name));
    block.replace(QStringLiteral("%groupChatSender%"), FormatName(name));
    // Refers to the previous time for this direction, so it must be read before that member is
    // updated below. A continued block repeats no equal time: after 10:42, another 10:42 is left
    // blank and 10:43 is shown.
    const QString &lastTime = outgoing ? m_lastOutgoingTime : m_lastIncomingTime;
    block.replace(QStringLiteral("%time%"), next && lastTime == time ? QString() : JSEscapeString(time));
    // Replaced last, so a placeholder such as "%time%" typed in a message is not filled in by the
    // replacements above.
    block.replace(QStringLiteral("%message%"), html);
    FormatHTML(block);
    RunScript((next ? QStringLiteral("appendNextMessage('%1');") : QStringLiteral("appendMessage('%1');")).arg(block));
    (outgoing ? m_lastOutgoingTime : m_lastIncomingTime) = time;
    m_lastDirection = direction;
    m_lastSender = nick;
}

void MUCFrame::ShowStatus(const QString &text)
{
    if (!m_pageLoaded) {
        m_pendingStatusMessages.append(text);
        return;
    }
    if (ChatHistoryDialog::bSaveChatHistory)
        Record(text, QString(), false, true);
    QString status = m_statusContent;
    status.replace(QStringLiteral("%message%"), FormatName(text));
    status.replace(QStringLiteral("%time%"), JSEscapeString(ChatFrame::Now().toString(QStringLiteral("hh:mm"))));
    FormatHTML(status);
    RunScript(QStringLiteral("appendMessage('%1');").arg(status));
    // Ends the current run, so the next message starts a new block even if its sender is the same.
    m_lastDirection = -1;
}

void MUCFrame::Record(const QString &text, const QString &name, bool outgoing, bool status)
{
    const QString server = g_pServer ? g_pServer->GetServer() : QString();
    // The server name becomes a folder name below; one that fails this check leaves no history at
    // all, neither file nor row.
    if (!ChatFrame::IsPlainName(server))
        return;
    const QString folder = g_AppSettingsFolderPath + QStringLiteral("/chat_history/") + server + QStringLiteral("/muc");
    QDir().mkpath(folder);
    // A frame created at second 1700000000 writes to "muc/1700000000.gch" below the server's
    // folder.
    m_historyFile = folder + QLatin1Char('/') + QString::number(m_historyNumber) + QStringLiteral(".gch");
    const QString time = ChatFrame::Now().toString(QStringLiteral("hh:mm"));
    QString line;
    if (status) {
        line = QStringLiteral("<font color=#808080>%1 <font color=#000000>%2<br>").arg(time, FormatName(text));
    } else {
        QString body = text;
        FormatTextLinksAndEmoticons(body, false, true);
        // All three values go in at once, so "%1" inside a message is not taken for a placeholder.
        line = QLatin1String(outgoing ? "<font color=#808080>%1 <font color=#1588C9>%2: <font color=#000000>%3<br>"
                                      : "<font color=#808080>%1 <font color=#FF9226>%2: <font color=#000000>%3<br>")
                   .arg(time, FormatName(name), body);
    }
    QFile file(m_historyFile);
    // If the file can't be opened, its line is skipped, but a message still goes to the database.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        QTextStream stream(&file);
        // Has to precede the first write so that the file is UTF-8 whatever the system's locale.
        // The stream is destroyed before the file, which flushes the line.
        stream.setCodec("UTF-8");
        stream << line << '\n';
    }
    // Status lines are kept in the file only; the table holds messages.
    if (status)
        return;
    QSqlDatabase db = appDatabase();
    if (db.isOpen()) {
        QTaveloSqlQuery query(db);
        // The text is bound as a value, so quotes in a message can't alter the statement. It is
        // stored raw, unlike the formatted line in the file.
        query.execPrepared(QStringLiteral("INSERT INTO chat_history (file, data, ext, server) "
                                          "VALUES (:file, :data, :ext, :server)"),
                           {{QStringLiteral(":file"), static_cast<qlonglong>(m_historyNumber)},
                            {QStringLiteral(":data"), text},
                            {QStringLiteral(":ext"), 0},
                            {QStringLiteral(":server"), server}});
    }
}

void MUCFrame::sendMessage()
{
    const QString text = txtMessage->toPlainText();
    // Returning before the field is cleared leaves the typed text in place for another try.
    if (text.isEmpty() || !m_pageLoaded || !m_pJabberClient || !m_pJabberClient->isRunning())
        return;
    // Shown right away, because AppendIncomingMessage drops the room's echo by comparing nicks.
    ShowMessage(text, m_ownNick, true);
    txtMessage->clear();
    // Queued, so the call runs in the client's own thread and returns here at once, with no
    // result. The method is looked up by name at run time, so renaming it would not fail to
    // compile.
    QMetaObject::invokeMethod(m_pJabberClient, "sendMUCMessage", Qt::QueuedConnection, Q_ARG(QString, m_room),
                              Q_ARG(QString, text));
}

bool MUCFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtMessage && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift+Return falls through and inserts a line break; Key_Enter is the one on the numeric
        // keypad.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            sendMessage();
            return true;
        }
    }
    return BaseChatFrame::eventFilter(watched, event);
}

void MUCFrame::onParticipants(QString room, QStringList participants, int role)
{
    Q_UNUSED(role)
    if (room != m_room)
        return;
    // Replaces the whole list without status lines; joins and departures are announced only from
    // single presence events.
    m_participants = participants;
    RefreshParticipants();
}

void MUCFrame::onParticipantPresence(QString room, QString nick, QString newNick, QString actor, int flags, int role,
                                     int presence)
{
    Q_UNUSED(newNick)
    Q_UNUSED(actor)
    Q_UNUSED(flags)
    Q_UNUSED(role)
    if (room != m_room || nick.isEmpty())
        return;
    User *user = g_pServer ? g_pServer->FindUser(nick) : nullptr;
    const QString name = user ? user->GetName(false) : nick;
    // gloox: subtype 5 (Unavailable) is the occupant leaving.
    if (presence == 5) {
        // The count of removed entries guards the announcement: a repeated departure, or one of an
        // unknown nick, removes nothing and stays silent.
        if (m_participants.removeAll(nick) > 0)
            ShowStatus(tr("%1 has left the conversation").arg(name));
    } else if (!m_participants.contains(nick)) {
        m_participants.append(nick);
        // The user's own arrival is added to the list but not announced.
        if (nick != m_ownNick)
            ShowStatus(tr("%1 has joined the conversation").arg(name));
    }
    RefreshParticipants();
}

void MUCFrame::onStatusMessage(QString room, QString message)
{
    if (room == m_room)
        ShowStatus(message);
}

void MUCFrame::RefreshParticipants()
{
    // Rebuilds the list from scratch, which also drops any selection.
    m_participantsList->clear();
    for (const QString &ext : qAsConst(m_participants)) {
        User *user = g_pServer ? g_pServer->FindUser(ext) : nullptr;
        auto *item = new QListWidgetItem(user ? user->GetName(false) : ext, m_participantsList);
        // The visible text may be a user's name, so the nick is kept as item data.
        item->setData(Qt::UserRole, ext);
    }
}

void MUCFrame::UpdatePresence(const QString &ext)
{
    if (m_participants.contains(ext))
        RefreshParticipants();
}

bool MUCFrame::IsParticipantsListVisible() const
{
    // Asks relative to this frame, so the answer is right even while the tab itself is not on
    // screen.
    return m_participantsList->isVisibleTo(const_cast<MUCFrame *>(this));
}

void MUCFrame::ShowParticipantsList(bool show)
{
    m_participantsList->setVisible(show);
}

void MUCFrame::UpdateInputTextFieldHeight()
{
    const int h = static_cast<int>(txtMessage->document()->size().height() + 4);
    // In a frame 600 high the limit is 200: a text needing 21 gives 30 + 10 = 40, one needing 300
    // gives 200 + 10 = 210. The inner qMax keeps the upper bound from falling below 30 in frames
    // lower than 90.
    widgetInput->setFixedHeight(qBound(30, h, qMax(30, height() / 3)) + 10);
}

void MUCFrame::SetFocusOnMessageField()
{
    txtMessage->setFocus();
}

QTextEdit *MUCFrame::inputTextBox()
{
    return txtMessage;
}

void MUCFrame::AppendOutgoingMessage(const QString &text)
{
    txtMessage->setPlainText(txtMessage->toPlainText() + text);
    txtMessage->setFocus();
    // setPlainText puts the cursor at the start, so it is moved behind the added text for typing
    // to go on.
    txtMessage->moveCursor(QTextCursor::End);
}

void MUCFrame::OnDisconnectedFromJabber()
{
    txtMessage->setEnabled(false);
    // Zero lets the next SetJoined record a new time.
    m_joinedAt = 0;
    ShowStatus(tr("You have disconnected"));
}

void MUCFrame::SetJoined()
{
    // Repeated calls during one stay keep the first time.
    if (m_joinedAt == 0)
        m_joinedAt = ChatFrame::Now().toSecsSinceEpoch();
    txtMessage->setEnabled(true);
}
