#pragma once

// Qt
#include <QObject>

/// The contact store; it also opens the application database.
class ContactManager final : public QObject
{
    Q_OBJECT

public:
    explicit ContactManager(QObject *parent = nullptr);
    ~ContactManager() override;
};

extern ContactManager *g_pContactManager;
