#pragma once

// Qt
#include <QObject>
#include <QStringList>

class User;

/// The avatar cache: downloads and keeps the directory users' pictures.
class AvatarManager final : public QObject
{
    Q_OBJECT

public:
    explicit AvatarManager(QObject *parent = nullptr);
    ~AvatarManager() override;

    /// Schedules the download of the avatars not yet loaded.
    void OnLoginFinished();

    /// Downloads the user's avatar file from the PBX.
    void DownloadAvatarForUser(User *user);
    /// Loads the logged-in user's avatar (or the default) into the contacts panel header.
    void UpdateAvatar();

    /// Connects the avatar cache to the session (start-up calls it once the session exists).
    void ConnectSignals();

private:
    void OnAvatarChanged(const QString &extension);
};

extern AvatarManager *g_pAvatarManager;
