#pragma once

// Qt
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

// std
#include <atomic>
#include <ctime>

class RosterListener;

/// The chat and presence engine's thread.
class JabberClient final : public QThread
{
    Q_OBJECT

public:
    explicit JabberClient(QObject *parent = nullptr);
    /// Releases the members; the owner stops the thread before.
    ~JabberClient() override;

    /// Stores the account, the server, the domain, the users to watch, the own
    /// name and the tenant code (also in m_TenantCode) with the local address.
    /// Called before the thread is started.
    void Initialize(const QString &username, const QString &password, const QString &server, const QString &domain,
                    const QStringList &extensions, const QString &displayName, const QString &tenantCode);
    /// Sets the stop flag; the thread's loop ends on its next turn. Returns at once.
    void Stop();
    /// Clears the stop flag before the owner starts the thread again
    /// (only while the thread does not run).
    void PrepareRestart() { m_stop = false; }

    /// The roster listener whose presence signals the session follows.
    RosterListener *rosterListener() const { return m_rosterListener; }

    QString GetUsername() const;
    QString GetServer() const;
    QString GetDomain() const;
    QStringList GetExtensions() const;
    QString GetDisplayName() const;
    QString GetLocalIP() const;
    /// How many times Initialize ran.
    int InitializeCount() const { return m_initializeCount; }

    /// The extension of a chat address: the text before "@" (all of it when
    /// there is none) without the tenant-code prefix.
    static QString getExt(const QString &address);

    /// True when the PBX disabled the chat feature; run returns at once while set.
    static bool ChatDisabled;
    /// Tenant-code prefix of the chat addresses.
    static QString m_TenantCode;
    /// When the chat thread last started (seconds since 1970).
    static time_t StartTime;

public slots:
    /// Replaces the list of users whose presence is watched.
    void updateExtensions(const QStringList &extensions);

signals:
    void connected();
    /// The chat link is down: the reason (empty when none) and whether to retry.
    void disconnected(QString error, bool reconnect);
    /// The roster's initial presences have all arrived.
    void rosterPresenceCompleted();
    /// One XMPP protocol trace entry.
    void logMessage(QString text);
    /// A general message of the chat thread (levels 0 error, 1 warning, 2 information).
    void logGeneralMessage(QString text, int level);
    /// A new run of the chat thread starts.
    void clearLog();

protected:
    void run() override;

private:
    RosterListener *m_rosterListener = nullptr;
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
};
