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

    int LoginFinishedCount() const { return m_loginFinishedCount; }
    /// The extensions whose avatar download was asked for, in order.
    QStringList Downloads() const { return m_downloads; }
    int UpdateAvatarCount() const { return m_updateAvatarCount; }

private:
    int m_loginFinishedCount = 0;
    QStringList m_downloads;
    int m_updateAvatarCount = 0;
};

extern AvatarManager *g_pAvatarManager;
