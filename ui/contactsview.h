#pragma once

#include "core/badgecounter.h"
#include "core/qnproxy/recent.h"

// Qt
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

/// The contacts page: users, favourites, recents and contacts.
class ContactsView final : public QWidget, public BadgeCounter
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
    /// The missed calls count on the application's badge.
    int BadgeCount() const override { return m_missedCalls; }

    /// Prepares the panel for a new login.
    void OnLoginFinished();
    /// Clears the panel at log-out.
    void OnLogout();
    /// Shows or hides the controls of features the PBX switched off.
    void disableFeaturesOnLogin();
    /// Rebuilds the users list from the session's directory.
    void UpdateUsers();
    /// Rebuilds the contacts list from the contact store.
    void UpdateContacts();
    /// Rebuilds the favourites list.
    void UpdateFavorites();
    /// Rebuilds the department choices; reload is true after a PBX reload.
    void UpdateDepartments(bool reload);
    /// Shows the own name and extension in the header.
    void SetName();
    /// Refreshes the rows of one user; with resort the users list is sorted again.
    void UpdateUser(const QString &extension, bool resort);
    /// Takes the rows of the user with this extension out of the users and favourites lists.
    void RemoveUser(const QString &extension);

    /// Shows the own chat status in the header (5 to 8 offline, with the text when one is given).
    void SetJabberStatus(int presence, const QString &text);
    /// The chat presence the user chose in the own-status control.
    int GetOurJabberStatus() const { return m_jabberPresence; }
    QString JabberStatusText() const { return m_jabberStatusText; }
    /// Brings the phone DND action and icons in line with the phone's DND state.
    void UpdatePhoneDNDState();
    /// Animates the fax module icon (true: a new fax).
    void UpdateFaxModuleIcon(bool newFax);
    /// Connects the page to the engines it shows (start-up calls it once they all exist).
    void ConnectSignals();

    /// The entries of the recent-calls list, newest last.
    QList<Recent> Recents() const { return m_recents; }

public slots:
    /// A contact card sent by a user.
    void OnContactVCardReceived(QString extension, QString contactData);
    /// Adds a finished call's entry to the recent-calls list.
    void InsertNewRecent(const Recent &recent);
    /// Rebuilds the call-device menus from the phone's devices.
    void UpdatePhoneAccounts();

private:
    void OnSessionLoginFinished();
    void OnDirectoryLoaded(bool reload);
    void OnUserChanged(const QString &extension);
    void OnUsersChanged();
    void OnFaxReceived();

    QList<Recent> m_recents;
    int m_newVoicemails = 0;
    int m_missedCalls = 0;
    int m_jabberPresence = 5;
    QString m_jabberStatusText;
};

extern ContactsView *g_pContactsView;
