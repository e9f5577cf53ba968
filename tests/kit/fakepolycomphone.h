#pragma once

// Qt
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// std
#include <memory>

class QProcess;
class QTcpSocket;

namespace testkit {

/// Runs the fake Polycom desk phone (tools/fakephone) for a test: its web
/// server on loopback ports (HTTPS with the test CA's server certificate)
/// and its control channel. The phone starts with line 1 for account "101",
/// the push credential "wendel" (Digest) and the administrator login
/// "Polycom" / "456".
class FakePolycomPhone final
{
public:
    FakePolycomPhone();
    ~FakePolycomPhone(); // kills the process

    bool Start();
    /// No calls, nothing recorded, the defaults again.
    bool Reset() { return Control({{"cmd", "reset"}}).value("ok").toBool(); }
    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    /// Points the client's "polycom_http_port" and "polycom_https_port" at the phone.
    void ConfigureClient() const;
    /// One control command and its reply; blocking, 5 s time-out.
    QVariantMap Control(const QVariantMap &command);
    /// Where the phone posts its notifications: Tavelo's listener on 127.0.0.1.
    bool SetListener(int port);
    /// Options of the "set" command ("credential", "auth", "http", "https", ...).
    bool Set(const QVariantMap &options);
    /// A call rings in on the line; the phone's call reference.
    QString Ring(const QString &from, const QString &name = QString(), int line = 1);
    /// The phone's state: "calls", "scripts", "dtmf", "transfers", "dialled", "config", "requests".
    QVariantMap State();
    /// The scripts pushed so far.
    QStringList Scripts();

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTcpSocket> m_control;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_controlPort = 0;
};

} // namespace testkit
