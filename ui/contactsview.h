#pragma once

// Qt
#include <QWidget>

/// The contacts page: users, favourites, recents and contacts.
class ContactsView final : public QWidget
{
    Q_OBJECT

public:
    explicit ContactsView(QWidget *parent = nullptr);
    ~ContactsView() override;

    /// Stores the new voicemail count; notifies when asked and the count grew.
    void UpdateVoicemailIndicator(int newCount, int oldCount, bool notify);
    int GetVoicemailCount() const { return m_newVoicemails; }
    /// Missed calls not yet seen.
    int GetMissedCalls() const { return m_missedCalls; }

private:
    int m_newVoicemails = 0;
    int m_missedCalls = 0;
};

extern ContactsView *g_pContactsView;
