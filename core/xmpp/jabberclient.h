#pragma once

// gloox
#include <gloox/chatstatehandler.h>
#include <gloox/connectionlistener.h>
#include <gloox/eventhandler.h>
#include <gloox/loghandler.h>
#include <gloox/messagehandler.h>
#include <gloox/jid.h>
#include <gloox/messagesessionhandler.h>
#include <gloox/presencehandler.h>

#include "core/xmpp/receipthandler.h"

// Qt
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

// std
#include <atomic>
#include <ctime>
#include <memory>
#include <string>

class BlockListHandler;
class DiagnosticLog;
class FTHandler;
class JabberRosterListener;
class MUCConfigHandler;
class MUCHandler;
class MUCInviteHandler;
class ReceiptFilter;
class QFile;
class QTimer;

namespace gloox {
class Client;
class Message;
class MessageSession;
class ChatStateFilter;
class MUCRoom;
class PrivacyManager;
} // namespace gloox

/// The chat and presence engine: the program's one XMPP connection, run in
/// its own thread. The object lives in that thread, so slots invoked queued
/// run there between two receive passes; the owner stops and joins the
/// thread before it initialises the object again or destroys it (the
/// destructor does so itself when the owner did not).
class JabberClient final : public QThread,
                           public gloox::ConnectionListener,
                           public gloox::MessageSessionHandler,
                           public gloox::MessageHandler,
                           public gloox::PresenceHandler,
                           public gloox::LogHandler,
                           public gloox::ChatStateHandler,
                           public gloox::EventHandler,
                           public ReceiptHandler
{
    Q_OBJECT

public:
    JabberClient();
    /// Stops the thread and waits for it when it still runs.
    ~JabberClient() override;

    /// Stores the account, the server, the domain, the users to watch, the own
    /// name and the tenant code (also in m_TenantCode) with the local address.
    /// Called only while the thread does not run.
    void Initialize(const QString &username, const QString &password, const QString &server, const QString &domain,
                    const QStringList &extensions, const QString &displayName, const QString &tenantCode);
    /// Sets the stop flag; the receive loop ends within one pass. Returns at once.
    void Stop();
    /// Clears the stop flag before the owner starts the thread again
    /// (only while the thread does not run).
    void PrepareRestart() { m_stop = false; }

    /// Queues the thread's traces (logMessage, logGeneralMessage, clearLog)
    /// to the diagnostic-log channels.
    void ConnectDiagnosticLog(DiagnosticLog *log);

    /// The roster listener whose presence signals the session follows.
    JabberRosterListener *rosterListener() const { return m_rosterListener.get(); }
    MUCHandler *mucHandler() const { return m_mucHandler.get(); }
    MUCConfigHandler *mucConfigHandler() const { return m_mucConfigHandler.get(); }
    /// File transfer of this connection; lives in the chat thread.
    FTHandler *ftHandler() const { return m_ftHandler.get(); }

    QString GetUsername() const;
    QString GetServer() const;
    QString GetDomain() const;
    QStringList GetExtensions() const;
    QString GetDisplayName() const;
    QString GetLocalIP() const;
    /// How many times Initialize ran (counted only while least forms record).
    int InitializeCount() const { return m_initializeCount; }

    /// The extension's node: the tenant code in front unless the extension
    /// already begins with it and is not as long as the own user.
    QString getRealExt(const QString &extension) const;
    /// "node@domain/resource" (bare without a resource) of an extension.
    gloox::JID getJID(const QString &extension, const QString &resource) const;
    /// A node or nick without the tenant code (compared ignoring case).
    static QString getTenantExt(const QString &node);
    /// The extension of a chat address: the text before "@" (all of it when
    /// there is none) without the tenant-code prefix.
    static QString getExt(const QString &address);
    /// The XMPP library's version text.
    static QString LibraryVersion();
    static QString getExt(const gloox::JID &address);
    /// True when the address is a user of the company's chat domain: a node,
    /// and the domain equal to the chat domain (ignoring case). Peers are
    /// judged by the whole address, never by the node alone.
    bool IsCompanyAddress(const gloox::JID &address) const;

    /// The global "download_folder" (default ~/Downloads) without a trailing
    /// "/"; made when missing.
    static QString GetDownloadFolder();

    /// One protocol-log entry: to "jabber.log" while a run has it open and to
    /// the diagnostic window, when the level is -1 or within the configured level.
    void Log(const QString &text, int level);
    /// A thread trace line to the General channel.
    void LogGeneral(const QString &text, int level);

    /// True when the PBX disabled the chat feature; run returns at once while set.
    static bool ChatDisabled;
    /// Tenant-code prefix of the chat addresses.
    static QString m_TenantCode;
    /// When the chat thread last started connecting (seconds since 1970).
    static std::atomic<time_t> StartTime;

    /// Called by the roster listener (XMPP thread): initial-presence bookkeeping.
    void presenceReceived(const QString &address, const QString &resource, int presence);
    /// Called by a receipt filter for each outgoing message: its id becomes
    /// the last sent id of the recipient's extension.
    void SetMsgId(const gloox::Message &msg);
    /// Called by the invitation handler (XMPP thread) for an invitation it let through.
    void handleMUCInvitation(const QString &nick, const QString &room);

public slots:
    /// Replaces the list of users whose presence is watched and, while
    /// connected, adds and subscribes the new ones.
    void updateExtensions(const QStringList &extensions);
    void subscribe(const QString &ext);
    /// Publishes the own presence; -1 re-publishes the current one.
    void setPresence(int presence = -1);
    void setPersonalMessage(const QString &msg);
    /// Blocks (directed unavailable presence, then the block list) or unblocks.
    void blockUser(const QString &ext, bool block);
    void updateLogLevel();

    void sendMessage(const QString &ext, const QString &text);
    void startNewMessageSession(const QString &ext);
    void disposeMessageSession(const QString &ext);
    void disposeAllMessageSessions();
    void setChatState(const QString &ext, int state);

    /// An ad-hoc room with these participants invited.
    void createMUC(const QStringList &participants);
    /// A named room (lower case, node-escaped) with these participants invited.
    void createMUC(const QString &name, const QStringList &participants);
    void joinMUC(const QString &name);
    void destroyMUC(const QString &name);
    void destroyAllMUCRooms();
    void sendMUCMessage(const QString &room_name, const QString &msg);
    void kickUserFromMUC(const QString &room, const QString &nick);
    void banUserFromMUC(const QString &room, const QString &nick);
    void inviteUserToMUC(const QString &room, const QString &ext);
    void getParticipants(const QString &room_name);

signals:
    void connected();
    /// The chat link is down: the reason (empty when none) and whether to retry.
    void disconnected(QString error, bool reconnect);
    /// The roster's initial presences have all arrived (or the wait timed out).
    void rosterPresenceCompleted();
    /// One XMPP protocol trace entry.
    void logMessage(QString text);
    /// A general message of the chat thread (levels 0 error, 1 warning, 2 information).
    void logGeneralMessage(QString text, int level);
    /// A new run of the chat thread starts.
    void clearLog();
    /// A conversation opened: by the user (true) or by the partner's first
    /// message that carries text (false); chat states alone open none.
    void newMessageSessionStarted(QString ext, bool bActivateChatWindow);
    void messageReceived(QString ext, QString message);
    /// The partner's chat state (1 active, 2 composing, 4 paused, 8 inactive, 16 gone).
    void chatState(QString ext, int state);
    /// The partner confirmed the latest message sent to it (event 1).
    void messageDeliveryReceipts(QString ext, int event);
    /// The chat server returned the latest message sent to the partner with
    /// an error (an unknown address, or one that is offline where the server
    /// keeps nothing): it never arrived.
    void messageNotDelivered(QString ext);
    /// A room was created or joined (its name as the room table keeps it).
    void mucRoomCreated(QString name);
    void mucInvitation(QString nick, QString room);
    /// The blocked addresses the server keeps, after each connect.
    void privacyListReceived(QStringList addresses);

protected:
    void run() override;

    // gloox::ConnectionListener
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError e) override;
    bool onTLSConnect(const gloox::CertInfo &info) override;
    // gloox::MessageSessionHandler
    void handleMessageSession(gloox::MessageSession *session) override;
    // gloox::MessageHandler
    void handleMessage(const gloox::Message &msg, gloox::MessageSession *session = nullptr) override;
    // gloox::PresenceHandler
    void handlePresence(const gloox::Presence &presence) override;
    // gloox::LogHandler
    void handleLog(gloox::LogLevel level, gloox::LogArea area, const std::string &message) override;
    // gloox::ChatStateHandler
    void handleChatState(const gloox::JID &from, gloox::ChatStateType state) override;
    // gloox::EventHandler: the server's answer to the ping that closes a
    // batch of subscription requests.
    void handleEvent(const gloox::Event &event) override;
    // ReceiptHandler
    void handleReceipt(const gloox::JID &from, gloox::Receipt::ReceiptType type, const std::string &id) override;
    /// A message of type error: the server's answer to one the user sent.
    void HandleMessageError(const gloox::Message &msg);

private slots:
    void onInitializationTimer();
    void onPingTimer();
    void onConnectionTimeout();

private:
    struct Account {
        QString user;
        QString password;
        QString server;
        QString domain;
        QStringList extensions;
    };
    Account account() const;
    /// Host and port to connect to: the "chat_server_port" setting, else the
    /// SRV record of the server, else the server on 5222.
    bool ResolveServer(const QString &server, QString *host, int *port);
    void SubscribeToAllExtensions(bool initial);
    /// Sends the next batch of queued subscription requests, closed by a
    /// ping to the server, unless a batch still waits for its answer.
    void SendSubscriptionBatch();
    void OnInitialPresenceReceived();
    /// getRealExt for this own user.
    static QString RealExt(const QString &extension, const QString &user);
    gloox::MessageSession *InsertNewMessageSession(const QString &ext);
    void AttachSession(const QString &ext, gloox::MessageSession *session);
    gloox::MUCRoom *CreateMUCRoom(const QString &name);
    void OpenRoom(const QString &name, const QStringList &participants);
    /// Sends the invitations a room keeps until the own entry is confirmed.
    void SendPendingInvitations(gloox::MUCRoom *room);

    std::unique_ptr<JabberRosterListener> m_rosterListener;
    std::unique_ptr<MUCHandler> m_mucHandler;
    std::unique_ptr<MUCConfigHandler> m_mucConfigHandler;
    std::unique_ptr<FTHandler> m_ftHandler;
    mutable QMutex m_mutex;
    QString m_username;
    QString m_password;
    QString m_server;
    QString m_domain;
    QStringList m_extensions;
    QString m_displayName;
    QString m_localIP;
    int m_initializeCount = 0;
    std::atomic<bool> m_stop{false};

    // Used in the XMPP thread only.
    gloox::Client *m_client = nullptr;
    QFile *m_logFile = nullptr;
    std::atomic<int> m_logLevel{2};
    /// The colleagues (as the directory writes them) whose initial presence
    /// the login still waits for; a set, as each of a roster of thousands
    /// is taken out when its presence arrives.
    QSet<QString> m_initialPresenceWait;
    /// Colleagues still to be asked for their presence, in directory order;
    /// each is in m_subscriptionsPending until the server has taken its request.
    QList<gloox::JID> m_subscriptionQueue;
    QSet<QString> m_subscriptionsPending;
    /// A batch of requests the server has not answered yet: its colleagues
    /// (bare addresses), whether it was as large as the batch size then, and
    /// when it went out (m_subscriptionClock's milliseconds).
    struct SubscriptionBatch {
        QStringList bares;
        bool full = false;
        qint64 sentAt = 0;
    };
    /// Oldest first, as the server answers them.
    QList<SubscriptionBatch> m_subscriptionsInFlight;
    int m_subscriptionBatch = 10;
    /// Runs from the connection's first batch; when the last answer came.
    QElapsedTimer m_subscriptionClock;
    qint64 m_subscriptionAnsweredAt = 0;
    QTimer *m_initialPresenceTimer = nullptr;
    QTimer *m_pingTimer = nullptr;
    QTimer *m_connectionTimer = nullptr;
    QString m_errorText;
    bool m_reconnect = true;
    QHash<QString, gloox::MessageSession *> m_sessions;
    QHash<QString, gloox::ChatStateFilter *> m_chatStateFilters;
    QHash<QString, ReceiptFilter *> m_receiptFilters;
    QHash<QString, std::string> m_lastSentIds;
    /// Conversations the partner's gloox offered whose first message with
    /// text has not come yet (the windows have not been told of them).
    QSet<QString> m_unannouncedSessions;
    /// Conversations offered by addresses outside the company, disposed of
    /// after the pass that offered them.
    QList<gloox::MessageSession *> m_foreignSessions;
    int m_lastOwnChatState = 0;
    QHash<QString, gloox::MUCRoom *> m_rooms;
    /// Who is to be invited to a room once the server has let the user in.
    QHash<gloox::MUCRoom *, QStringList> m_pendingInvitations;
    MUCInviteHandler *m_inviteHandler = nullptr;
    gloox::PrivacyManager *m_privacyManager = nullptr;
    BlockListHandler *m_blockListHandler = nullptr;
};
