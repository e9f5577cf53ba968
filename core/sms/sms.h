#pragma once

// Qt
#include <QObject>
#include <QSqlDatabase>
#include <QSystemTrayIcon>
#include <QString>
#include <QVariantMap>

// std
#include <functional>

/// The SMS core: the PBX's SMS events (live and the backlog fetched after
/// login) stored in the application database's "sms_history" and
/// "sms_conversations" tables, every event acknowledged to the PBX, outgoing
/// messages, the SMS permission and number the PBX grants, the count of
/// unread conversations and the length counting of a text. Lives on the GUI
/// thread; the SMS window and its models read the same tables and call in.
class SMS final : public QObject
{
    Q_OBJECT

public:
    /// The PBX's SMS permission; only 2 means SMS is enabled.
    enum Permissions : int { NoPermissions = 0, Enabled = 2 };

    explicit SMS(QObject *parent = nullptr);
    ~SMS() override;

    /// Handles one SMS event; live is true for events of the session, false
    /// for those of the backlog.
    void processEvent(const QVariantMap &event, bool live);
    /// Handles the reply to "cmd_get_sms" (the backlog).
    void loadSMSFromServer(const QVariantMap &reply);
    /// Stores and sends one message; its local row id, or -1 when nothing was sent.
    int sendSMS(QString number, QString text);
    /// Marks the conversation with that number read.
    void markAsRead(QString number);
    /// Deletes one conversation and its messages; everything when the number is empty.
    void deleteConversation(QString number);
    /// The display name and avatar file of a number (both emptied first).
    void findContactByNumber(const QString &number, QString &name, QString &avatar);
    /// Recounts the unread conversations.
    void updateUnreadCount();

    int getUnreadCount() const { return m_unreadCount; }
    bool isEnabled() const { return m_permissions == Enabled; }
    Permissions getPermissions() const { return m_permissions; }
    QString getSmsNumber() const { return m_smsNumber; }
    /// Stores the permission and the SMS number of the PBX configuration.
    void setPermissions(int permissions, const QString &smsNumber);

    /// How many SMS parts the text needs and how many positions are still
    /// free in the last part (GSM 03.38 default alphabet, its extension
    /// table, else UCS-2).
    static void getCount(const QString &text, int &parts, int &remaining);

    /// Writes one line to the General channel (0 Error, 1 Warning, 2 Information).
    void log(const QString &text, int level);

    /// Where requests to the PBX go; by default the session's SendCommand.
    /// Tests install their own sender.
    using CommandSender = std::function<bool(QVariantMap &)>;
    void SetCommandSender(CommandSender sender) { m_sender = std::move(sender); }

signals:
    void smsReceived(QString number, QString text, int id, uint sent_date);
    void smsDelivered(QString number, int id);
    void smsFailed(QString number, int id);
    void unreadChanged(int count);
    /// A desktop notification for the main window: a received message while SMS is enabled.
    void notificationRequested(const QString &title, const QString &text, const QString &extension, int msecs,
                               QSystemTrayIcon::MessageIcon icon);

private:
    /// processEvent; false when a received message could not be stored (then nothing is acknowledged).
    bool handleEvent(const QVariantMap &event, bool live);
    /// Stores a received message and its conversation; true when it is stored (now or before).
    bool storeReceived(QSqlDatabase &db, uint id, uint timestamp, const QString &number, const QString &text);
    bool sendCommand(QVariantMap &request);
    /// The desktop notice of a received message.
    void notifyReceived(const QString &number);

    int m_unreadCount = 0;
    Permissions m_permissions = NoPermissions;
    QString m_smsNumber;
    CommandSender m_sender;
};

extern SMS *g_pSMS;
