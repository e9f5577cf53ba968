#pragma once

// Qt
#include <QObject>

/// The avatar cache: downloads and keeps the directory users' pictures.
class AvatarManager final : public QObject
{
    Q_OBJECT

public:
    explicit AvatarManager(QObject *parent = nullptr);
    ~AvatarManager() override;

    /// Schedules the download of the avatars not yet loaded.
    void OnLoginFinished();

    int LoginFinishedCount() const { return m_loginFinishedCount; }

private:
    int m_loginFinishedCount = 0;
};

extern AvatarManager *g_pAvatarManager;
