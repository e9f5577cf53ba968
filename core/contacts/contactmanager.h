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

    /// Starts the contact synchronisation when idle; with onlyIfIncomplete only
    /// when none completed yet or the last one was interrupted.
    void RefreshContacts(bool onlyIfIncomplete);

    int RefreshCount() const { return m_refreshCount; }

private:
    int m_refreshCount = 0;
};

extern ContactManager *g_pContactManager;
