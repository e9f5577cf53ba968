#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QStringList>

#include "core/qnproxy/qnclient.h"

// std
#include <memory>

class User;

/// The keeper of avatar pictures: downloads the colleagues' avatars from the
/// PBX's HTTPS server into the local cache ("<data>/avatars/<hash>.qz"), shows
/// the own avatar in the contacts panel header and uploads a new own avatar
/// over a short restricted session of the proxy protocol.
class AvatarManager final : public QObject
{
    Q_OBJECT

public:
    explicit AvatarManager(QObject *parent = nullptr);
    ~AvatarManager() override;

    /// Queues every directory user whose avatar file is named but not loaded,
    /// starts the downloads and shows the own avatar.
    void OnLoginFinished();
    /// Starts the HTTPS download of one user's avatar.
    void DownloadAvatarForUser(User *user);
    /// Shows the own avatar, or the default picture, in the panel header.
    void UpdateAvatar();
    /// The own avatar's cache file when it exists; else empty.
    QString GetOurAvatarPath() const;
    /// Stores the picture as the new own avatar and uploads it.
    void ChangeAvatar(const QPixmap &picture);
    /// Closes the upload session, forgets the previous own hash and empties the queue (log-out).
    void Disconnect();
    /// The file-dialog filter of pictures an avatar can be made from.
    static QString GetImageFilters();

    /// The hash of an uploaded picture: MD5 hex of the user name (tenant code
    /// and extension) followed by the MD5 hex of the JPEG bytes.
    static QString UploadHash(const QString &usernameWithTenant, const QByteArray &jpeg);
    /// Whether a hash may name a cache file: letters, digits, "-" and "_" only.
    static bool IsPlainName(const QString &hash);
    /// The download address of a server file name on the PBX host.
    static QString DownloadUrl(const QString &host, const QString &serverFileName);

    /// The own avatar's hash now shown (empty: the default picture).
    QString CurrentOwnHash() const { return m_currentHash; }
    /// Extensions still waiting for their download.
    int QueuedCount() const { return m_queue.size(); }
    /// Failures of the avatar server in a row (see downloadAvatars).
    int ServiceFailures() const { return m_serviceFailures; }
    /// The pause before the next burst of downloads: 250 ms, longer while the server fails.
    int NextBurstPauseMs() const;

    /// Connects the avatar cache to the session (start-up calls it once the session exists).
    void ConnectSignals();

public slots:
    void downloadAvatars();
    void replyFinished();
    void connectionStateChanged(QNClient::ConnectionState oldState, QNClient::ConnectionState newState,
                                QString description, int error);
    void connectionFailed(QString reason, int error);
    void dataReceived(QString data);

signals:
    /// A desktop notice (the main window shows it): title, text, user, duration, icon.
    void notificationRequested(const QString &title, const QString &text, const QString &extension, int msecs,
                               int icon);
    /// The picture the panel header shows now. Nothing listens: the manager sets
    /// the header itself; the signal lets the tests see the picture.
    void ownAvatarShown(const QPixmap &picture);

private:
    void OnAvatarChanged(const QString &extension);
    void showError(const QString &text);
    /// Detaches the upload session from this object and closes it.
    void CloseUploadSession();

    /// The upload's own PBX session, made at the first upload (its TLS
    /// socket is not needed at start-up).
    std::unique_ptr<QNClient> m_upload;
    QString m_currentHash;
    QString m_previousHash;
    QStringList m_queue;
    /// Server file names whose download failed: not asked for again in this run.
    QSet<QString> m_missing;
    int m_serviceFailures = 0;
};

extern AvatarManager *g_pAvatarManager;
