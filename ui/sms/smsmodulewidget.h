#pragma once

#include "ui/sms/conversation.h"
#include "ui/sms/conversationmodel.h"
#include "ui/sms/messagesmodel.h"
#include "ui/sms/smsmessage.h"

// Qt
#include <QList>
#include <QSharedPointer>
#include <QWidget>

class QHBoxLayout;

/// The SMS window: a QML scene over the conversations (left) and the
/// messages of the shown conversation (right), kept current from the SMS
/// core's signals; sends through the core. Made once at start-up, hidden;
/// closing only hides it.
class SmsModuleWidget final : public QWidget
{
    Q_OBJECT

public:
    explicit SmsModuleWidget(QWidget *parent = nullptr);
    ~SmsModuleWidget() override;

    /// Connects the SMS core's signals (start-up calls it once the core exists).
    void ConnectSignals();

    /// Opens the window when SMS is enabled, else explains why not.
    void Show();
    void GetConversationsFromDB();
    void GetMessagesForSelectedNumber(const QString &number);
    void StartNewConversation(const QSharedPointer<Conversation> &conversation);
    void MarkConversationAsRead(const QSharedPointer<Conversation> &conversation);
    void MarkAllConversationsAsRead();
    void ChangeConversationLastMessage(const QString &number, const QString &text, bool outgoing);
    void DeleteConversation(const QString &number);
    void SendSmsAndAddIntoMessagesView(const QString &number, const QString &text);
    /// The next of the six default avatar images; advance moves the rotation on.
    static QString getDefaultAvatarPath(bool advance);

    const QList<QSharedPointer<Conversation>> &Conversations() const { return m_conversations; }
    const QList<QSharedPointer<SmsMessage>> &Messages() const { return m_messages; }
    ConversationModel &conversationModel() { return m_conversationModel; }
    MessagesModel &messagesModel() { return m_messagesModel; }
    /// The window's scene (a QQuickWidget, made by the scene's module), made
    /// now if the window has not been opened yet; null when the module is missing.
    QWidget *view();
    /// The scene is made before the window's native window, so that the
    /// window is made able to show it.
    void setVisible(bool visible) override;

public slots:
    void onSmsReceived(QString number, QString text, int id, uint sent_date);
    void onSmsDelivered(QString number, int id);
    void onSmsFailed(QString number, int id);
    void onUnreadMsgsChanged(int count);
    /// Opens the window on the conversation with that number.
    void SendSmsToSelectedContact(QString number);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setMessageStatus(const QString &number, int id, int status);
    /// Makes the scene the first time the window opens.
    void EnsureView();

    ConversationModel m_conversationModel;
    MessagesModel m_messagesModel;
    QHBoxLayout *m_viewRow = nullptr;
    QWidget *m_view = nullptr; // the scene module's QQuickWidget
    QList<QSharedPointer<Conversation>> m_conversations;
    QList<QSharedPointer<SmsMessage>> m_messages;
};

extern SmsModuleWidget *g_pSmsModuleWidget;
