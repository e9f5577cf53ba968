/*
 * Turns the session's signals into plain fields that tests read, with no window involved. A
 * finished login leads to ShowContactsView; a required or remote log-out leads to LogOut, which
 * stops the phone and disconnects the session. SetLoggedIn is called along with each change of
 * m_loggedIn, so the state outside this object follows it.
 */
#include "tests/kit/fakewindows.h"

#include "core/base/msgbox.h"
#include "core/phone/phone.h"
#include "core/qnproxy/server.h"

namespace testkit {

FakeWindows::FakeWindows(Server *server)
    : m_server(server)
{
    connect(server, &Server::connectionStatusChanged, this, [this](const QString &text) { m_statusText = text; });
    connect(server, &Server::loginFailed, this, [this](const QString &reason, bool) { m_errorText = reason; });
    connect(server, &Server::loginPasswordChanged, this,
            [this](const QString &password) { m_updatedPassword = password; });
    connect(server, &Server::logOutRequired, this, &FakeWindows::LogOut);
    connect(server, &Server::loggedOutRemotely, this, [this](const QString &message) {
        // Logs out first, so that the message is set last and a loginFailed emitted during the
        // disconnect does not replace it.
        LogOut();
        m_errorText = message;
    });
    connect(server, &Server::loginFinished, this, &FakeWindows::ShowContactsView);
    // A notice "Missed" with the text "5551234" for 5000 ms is kept as "Missed|5551234|5000".
    connect(server, &Server::notificationRequested, this,
            [this](const QString &title, const QString &text, const QString &, int msecs,
                   QSystemTrayIcon::MessageIcon) { m_lastTrayMessage = QStringLiteral("%1|%2|%3").arg(title, text).arg(msecs); });
    connect(server, &Server::commandRefused, this, [this](const QVariantMap &request, const QString &message) {
        m_lastRefusal = request.value(QStringLiteral("action")).toString() + QLatin1Char('|') + message;
    });
    connect(server, &Server::voicemailCountChanged, this, [this](int newCount, int, bool) { m_voicemailCount = newCount; });
    connect(server, &Server::callerIdNumbersChanged, this, [this](const QVariantList &numbers) { m_callerIds = numbers; });
    connect(server, &Server::ownChatStatusChanged, this, [this](int presence, const QString &text) {
        m_ownChatPresence = presence;
        m_ownChatStatusText = text;
        ++m_ownChatStatusCount;
    });
}

FakeWindows::~FakeWindows()
{
    // What SetLoggedIn sets is not a member and would outlive this object.
    SetLoggedIn(false);
}

void FakeWindows::ShowContactsView()
{
    m_connecting = false;
    m_loggedIn = true;
    m_errorText.clear();
    SetLoggedIn(true);
}

void FakeWindows::ShowLoginView()
{
    m_loggedIn = false;
    SetLoggedIn(false);
}

void FakeWindows::LogOut()
{
    // If stopping the phone or disconnecting signals a log-out again, m_logOutRunning ends the
    // nested call, so m_logOuts counts one log-out once. While neither logged in nor connecting,
    // the call does nothing.
    if (m_logOutRunning || (!m_loggedIn && !m_connecting))
        return;
    m_logOutRunning = true;
    ++m_logOuts;
    if (gPhone)
        gPhone->Uninitialize();
    m_server->Disconnect();
    m_loggedIn = false;
    m_connecting = false;
    SetLoggedIn(false);
    m_logOutRunning = false;
}

} // namespace testkit
