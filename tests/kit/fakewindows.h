#pragma once

// Qt
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Server;

namespace testkit {

/// Plays the windows' part for the engines' tests: follows the session's
/// signals the way the main window, its login page and contacts page and the
/// phone window do, and keeps what they would show. A log-out does to the
/// engines what the main window's log-out does (phone stopped, session
/// disconnected).
class FakeWindows final : public QObject
{
    Q_OBJECT

public:
    explicit FakeWindows(Server *server);
    ~FakeWindows() override;

    /// As the login page once a login's checks passed: the connecting page shows.
    void SetLoginInProgress(bool inProgress) { m_connecting = inProgress; }
    /// Whether the contacts page shows.
    bool IsLoggedIn() const { return m_loggedIn; }
    /// The log-out of the main window; runs only while logged in or connecting.
    void LogOut();
    /// As the main window's switches to the contacts page and back to the login page.
    void ShowContactsView();
    void ShowLoginView();

    /// What the login page shows: the progress text and the failure (empty when none).
    QString StatusText() const { return m_statusText; }
    QString ErrorText() const { return m_errorText; }
    /// The last desktop notice, as "title|text|msecs".
    QString LastTrayMessage() const { return m_lastTrayMessage; }
    /// The last refusal of a command the windows would show, as "action|message".
    QString LastRefusal() const { return m_lastRefusal; }
    /// Log-outs that ran.
    int LogOutCount() const { return m_logOuts; }
    /// The voicemail count and the caller-ID numbers the windows show.
    int VoicemailCount() const { return m_voicemailCount; }
    QVariantList CallerIDs() const { return m_callerIds; }
    /// The own chat status the contacts page shows, and how often it was set.
    int OwnChatPresence() const { return m_ownChatPresence; }
    QString OwnChatStatusText() const { return m_ownChatStatusText; }
    int OwnChatStatusCount() const { return m_ownChatStatusCount; }
    /// A password the login page was told to take.
    QString UpdatedPassword() const { return m_updatedPassword; }

private:
    Server *m_server;
    bool m_connecting = false;
    bool m_loggedIn = false;
    bool m_logOutRunning = false;
    int m_logOuts = 0;
    QString m_statusText;
    QString m_errorText;
    QString m_lastTrayMessage;
    QString m_lastRefusal;
    int m_voicemailCount = 0;
    QVariantList m_callerIds;
    int m_ownChatPresence = 5;
    QString m_ownChatStatusText;
    int m_ownChatStatusCount = 0;
    QString m_updatedPassword;
};

} // namespace testkit
