/*
 * Keeps the conversations and the messages of the selected number in two lists and hands them to
 * the models the scene draws from. The lists are filled from the database, then changed in memory
 * as the SMS core reports messages or the user sends, deletes and reads. The models share the
 * lists' objects, so what findConversation() returns can be looked up in m_conversations by
 * pointer. After a list is changed its model has to be told, or the scene goes on showing the old
 * state.
 */
#include "ui/sms/smsmodulewidget.h"

#include "core/base/appdatabase.h"
#include "core/base/msgbox.h"
#include "core/phone/phoneutils.h"
#include "core/base/qtavelosqlquery.h"
#include "core/base/log.h"
#include "core/sms/sms.h"
#include "ui/common/webenginegraphics.h"
#include "ui/sms/smsscene.h"

// Qt
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

SmsModuleWidget *g_pSmsModuleWidget = nullptr;

namespace {

uint Now()
{
    // Unsigned 32-bit seconds, the type the message times use, last until the year 2106.
    return static_cast<uint>(QDateTime::currentSecsSinceEpoch());
}

// False when the connection is missing or closed; the callers then go on with an empty list.
bool OpenDatabase(QSqlDatabase *db)
{
    *db = appDatabase();
    return db->isValid() && db->isOpen();
}

} // namespace

SmsModuleWidget::SmsModuleWidget(QWidget *parent)
    : QWidget(parent)
{
    g_pSmsModuleWidget = this;
    setWindowTitle(tr("SMS"));
    resize(903, 642);
    setMinimumSize(615, 450);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_viewRow = new QHBoxLayout;
    m_viewRow->setSpacing(0);
    outer->addLayout(m_viewRow);
    // The scene (and with it the QML engine) is made when the window opens.
}

QWidget *SmsModuleWidget::view()
{
    // May still return null: EnsureView() logs a failure and leaves m_view unset.
    EnsureView();
    return m_view;
}

void SmsModuleWidget::EnsureView()
{
    // A failed attempt leaves m_view null, so the next call tries again; a failed module load,
    // however, is remembered by smsscene::Make() and fails again with the same text.
    if (m_view)
        return;
    // The models keep the state: the scene reads it when it is made.
    // The scene draws with the web engine's graphics.
    WebEngineGraphics::Ensure(this);
    // Qt Quick loads with the scene's module, the first time.
    QString error;
    m_view = smsscene::Make(this, &m_conversationModel, &m_messagesModel, &error);
    if (!m_view) {
        Log(QStringLiteral("SMS window: %1.").arg(error), LogError);
        return;
    }
    m_viewRow->addWidget(m_view);
}

SmsModuleWidget::~SmsModuleWidget()
{
    // Cleared only while it still points here, so destroying an older window does not take away a
    // newer one.
    if (g_pSmsModuleWidget == this)
        g_pSmsModuleWidget = nullptr;
}

void SmsModuleWidget::ConnectSignals()
{
    if (!g_pSMS)
        return;
    // UniqueConnection makes a repeated call harmless; a second connection would append each
    // received message twice.
    connect(g_pSMS, &SMS::smsReceived, this, &SmsModuleWidget::onSmsReceived, Qt::UniqueConnection);
    connect(g_pSMS, &SMS::smsDelivered, this, &SmsModuleWidget::onSmsDelivered, Qt::UniqueConnection);
    connect(g_pSMS, &SMS::smsFailed, this, &SmsModuleWidget::onSmsFailed, Qt::UniqueConnection);
    connect(g_pSMS, &SMS::unreadChanged, this, &SmsModuleWidget::onUnreadMsgsChanged, Qt::UniqueConnection);
}

void SmsModuleWidget::Show()
{
    if (!g_pSMS || !g_pSMS->isEnabled()) {
        MsgBoxError(tr("SMS is not enabled. Please contact your Administrator."));
        return;
    }
    // The scene comes before the signals below, because a signal emitted with no scene connected
    // is lost.
    EnsureView();
    emit m_conversationModel.setSMSNumber(g_pSMS->getSmsNumber());
    emit m_messagesModel.changedSMSNumber(g_pSMS->getSmsNumber());
    GetConversationsFromDB();
    showNormal();
    activateWindow();
    raise();
}

void SmsModuleWidget::setVisible(bool visible)
{
    if (visible)
        EnsureView();
    QWidget::setVisible(visible);
}

void SmsModuleWidget::showEvent(QShowEvent *event)
{
    EnsureView();
    QWidget::showEvent(event);
    // The window is still in the middle of being shown, so closing waits for the next turn of the
    // event loop.
    if (!g_pSMS || !g_pSMS->isEnabled())
        QTimer::singleShot(0, this, &QWidget::close);
}

void SmsModuleWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // ActivationChange comes both when the window gains and when it loses activation;
    // isActiveWindow() keeps only the gain. The messages on display then count as read, except
    // while the list shows search results.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_conversationModel.IsSearchMode()) {
        const QSharedPointer<Conversation> shown =
            m_conversationModel.findConversation(m_messagesModel.SelectedNumber());
        MarkConversationAsRead(shown);
    }
}

void SmsModuleWidget::GetConversationsFromDB()
{
    // Cleared before the database is tried, so a failed read shows an empty list and not a stale
    // one. Conversations that exist only in memory are dropped here too.
    m_conversations.clear();
    QSqlDatabase db;
    if (OpenDatabase(&db)) {
        QTaveloSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT * FROM sms_conversations ORDER BY datetime DESC"))) {
            while (query.next()) {
                // Columns are read by position from SELECT *, so the table's column order is part
                // of this code.
                m_conversations.append(QSharedPointer<Conversation>::create(
                    query.value(0).toString(), QString(), query.value(1).toString(), query.value(2).toInt(),
                    query.value(3).toInt(), 1, query.value(4).toUInt()));
            }
        }
    }
    m_conversationModel.updateConversationsList(m_conversations);
    // The query sorts newest first, so this selects the most recent conversation.
    if (!m_conversations.isEmpty())
        emit m_conversationModel.selectFirstConversation(m_conversations.constFirst()->number,
                                                         m_conversations.constFirst()->name);
    emit m_conversationModel.updateUnreadMessages(g_pSMS ? g_pSMS->getUnreadCount() : 0);
}

void SmsModuleWidget::GetMessagesForSelectedNumber(const QString &number)
{
    m_messages.clear();
    QSqlDatabase db;
    if (OpenDatabase(&db)) {
        QTaveloSqlQuery query(db);
        // The number is bound as a value, so quotes in it cannot change the query. Ascending id
        // puts the oldest message first, which the appending of new messages elsewhere continues.
        if (query.execPrepared(QStringLiteral("SELECT * FROM sms_history WHERE number = :number ORDER BY id ASC"),
                               {{QStringLiteral(":number"), number}})) {
            while (query.next()) {
                m_messages.append(QSharedPointer<SmsMessage>::create(
                    query.value(2).toString(), query.value(3).toString(), query.value(4).toUInt(),
                    query.value(5).toUInt(), query.value(6).toInt(), query.value(0).toInt()));
            }
        }
    }
    m_messagesModel.setSelectedNumber(number);
    m_messagesModel.updateMessagesList(m_messages);
}

void SmsModuleWidget::StartNewConversation(const QSharedPointer<Conversation> &conversation)
{
    m_conversations.prepend(conversation);
    m_conversationModel.updateConversationsList(m_conversations);
}

// A null conversation is allowed: nothing is marked, and the list is only shown again.
void SmsModuleWidget::MarkConversationAsRead(const QSharedPointer<Conversation> &conversation)
{
    if (conversation) {
        conversation->read = 1;
        if (g_pSMS)
            g_pSMS->markAsRead(conversation->number);
    }
    m_conversationModel.updateConversationsList(m_conversations);
}

void SmsModuleWidget::MarkAllConversationsAsRead()
{
    // The loop runs over a copy, so it stays valid even if something called on the way changes
    // m_conversations.
    const QList<QSharedPointer<Conversation>> all = m_conversations;
    for (const QSharedPointer<Conversation> &conversation : all) {
        if (conversation->read == 0)
            MarkConversationAsRead(conversation);
    }
}

void SmsModuleWidget::ChangeConversationLastMessage(const QString &number, const QString &text, bool outgoing)
{
    for (int i = 0; i < m_conversations.size(); ++i) {
        if (m_conversations.at(i)->number == number) {
            // Moves the conversation to the top and keeps the order of the rest: with A, B, C and
            // a message for C the list becomes C, A, B. An unknown number moves nothing.
            m_conversations.move(i, 0);
            break;
        }
    }
    m_conversationModel.changeConversationLastMessage(number, text, outgoing);
}

void SmsModuleWidget::DeleteConversation(const QString &number)
{
    // An empty number stands for all conversations.
    if (number.isEmpty()) {
        m_conversations.clear();
    } else if (const QSharedPointer<Conversation> conversation = m_conversationModel.findConversation(number)) {
        m_conversations.removeAll(conversation);
    }
    m_conversationModel.updateConversationsList(m_conversations);
    // The message pane is emptied whichever conversation was deleted; the first one left, if there
    // is one, is then selected.
    m_messages.clear();
    m_messagesModel.updateMessagesList(m_messages);
    m_messagesModel.setSelectedNumber(QString());
    if (!m_conversations.isEmpty())
        emit m_conversationModel.selectFirstConversation(m_conversations.constFirst()->number,
                                                         m_conversations.constFirst()->name);
    if (g_pSMS)
        g_pSMS->deleteConversation(number);
}

void SmsModuleWidget::SendSmsAndAddIntoMessagesView(const QString &number, const QString &text)
{
    if (!g_pSMS || g_pSMS->getSmsNumber().isEmpty()) {
        MsgBoxError(tr("Your account does not have associated SMS number, you cannot send SMS messages. Please "
                       "contact your Administrator."));
        return;
    }
    // The core sends first and gives the id; on -1 nothing is added, so the pane does not show a
    // message that was never accepted.
    const int id = g_pSMS->sendSMS(number, text);
    if (id == -1) {
        MsgBoxError(tr("Failed to send sms"));
        return;
    }
    // Status 1 is sent and the delivery time is 0 for now. The id must be the core's, since
    // setMessageStatus() finds the message by it when the delivery or failure is reported.
    m_messages.append(QSharedPointer<SmsMessage>::create(number, text, Now(), 0u, 1, id));
    m_messagesModel.updateMessagesList(m_messages);
    ChangeConversationLastMessage(number, text, true);
}

QString SmsModuleWidget::getDefaultAvatarPath(bool advance)
{
    // The counter is shared by all callers and runs from 1 to 6. After avatar6 with advance it
    // stands at 7, and the next call wraps it to avatar1; without advance the same path is
    // returned again.
    static int count = 1;
    if (count >= 7)
        count = 1;
    const QString path = QStringLiteral("qrc:/images3/avatar%1.png").arg(count);
    if (advance)
        ++count;
    return path;
}

void SmsModuleWidget::onSmsReceived(QString number, QString text, int id, uint sent_date)
{
    // Taken before the lists change, because updating the models may let the scene alter the
    // selection.
    const QString shown = m_messagesModel.SelectedNumber();
    if (const QSharedPointer<Conversation> conversation = m_conversationModel.findConversation(number)) {
        ChangeConversationLastMessage(number, text, false);
        if (number == shown) {
            // Status 0 makes the message inbound, so its date line goes by the delivery time,
            // which is the moment of arrival here.
            m_messages.append(QSharedPointer<SmsMessage>::create(number, text, sent_date, Now(), 0, id));
            m_messagesModel.updateMessagesList(m_messages);
            // Marked as read only when the user can be looking at it; otherwise changeEvent() does
            // it once the window becomes active.
            if (isActiveWindow() && isVisible())
                MarkConversationAsRead(conversation);
        }
    } else {
        PhoneUtils::preparePhoneNumber(number);
        m_conversations.prepend(QSharedPointer<Conversation>::create(number, QString(), text, 1, 0, 1, sent_date));
        m_conversationModel.updateConversationsList(m_conversations);
    }
    // The shown conversation may have moved: if it was at row 0 and a message for another one
    // arrives, it is now at row 1. The scene gets the new row so that the highlight can follow.
    if (const QSharedPointer<Conversation> kept = m_conversationModel.findConversation(shown))
        emit m_conversationModel.conversationUpdatedAferSelection(shown, m_conversations.indexOf(kept));
}

void SmsModuleWidget::setMessageStatus(const QString &number, int id, int status)
{
    // Only the selected number's messages are in memory; those of other conversations get their
    // status from the database when they are loaded.
    if (number != m_messagesModel.SelectedNumber())
        return;
    for (const QSharedPointer<SmsMessage> &message : qAsConst(m_messages)) {
        if (message->id == id)
            message->status = status;
    }
    m_messagesModel.updateMessagesList(m_messages);
}

void SmsModuleWidget::onSmsDelivered(QString number, int id)
{
    setMessageStatus(number, id, 3);
}

void SmsModuleWidget::onSmsFailed(QString number, int id)
{
    setMessageStatus(number, id, 2);
}

void SmsModuleWidget::onUnreadMsgsChanged(int count)
{
    emit m_conversationModel.updateUnreadMessages(count);
}

void SmsModuleWidget::SendSmsToSelectedContact(QString number)
{
    Show();
    // Show() has already told the user why SMS is unavailable, so this only stops the rest.
    if (!g_pSMS || !g_pSMS->isEnabled())
        return;
    // Changes the number in place, which is why it is taken by value; it has to come before the
    // lookup.
    PhoneUtils::preparePhoneNumber(number);
    if (const QSharedPointer<Conversation> conversation = m_conversationModel.findConversation(number)) {
        emit m_conversationModel.conversationUpdatedAferSelection(number, m_conversations.indexOf(conversation));
        GetMessagesForSelectedNumber(number);
        return;
    }
    // This conversation exists only in memory, so the next GetConversationsFromDB() drops it
    // unless the database has a row for it by then.
    auto conversation = QSharedPointer<Conversation>::create(number, QString(), QString(), 0, 1, 1, Now());
    m_conversations.prepend(conversation);
    m_conversationModel.updateConversationsList(m_conversations);
    emit m_conversationModel.selectFirstConversation(number, conversation->name);
}
