#pragma once

// Qt
#include <QProcess>
#include <QString>

namespace testkit {

/// A D-Bus session bus of the test's own (dbus-daemon on a socket in the
/// temporary HOME), so tests can offer and call desktop services without the
/// user's session. Stopped when the object goes.
class PrivateSessionBus final
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();

    /// Starts the daemon; false with a reason (dbus-daemon missing, no address).
    bool Start(QString *error);
    /// Ends the daemon (also done by the destructor).
    void Stop();
    /// The bus address ("unix:path=..."), empty before Start.
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace testkit
