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
};

extern AvatarManager *g_pAvatarManager;
