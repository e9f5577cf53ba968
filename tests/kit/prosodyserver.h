#pragma once

// Qt
#include <QMap>
#include <QString>

// std
#include <memory>

class QProcess;

namespace testkit {

/// Runs a throw-away prosody (tools/prosody/run-prosody.sh) for one test
/// program: its own folder in the test HOME, a free loopback port, the chat
/// domain with its group-chat service "c1." + domain, and the given accounts.
/// Its certificate is signed by the PBX simulator's test CA, or, for
/// untrusted-server tests, self-signed.
class ProsodyServer final
{
public:
    /// Where the server keeps the users' stores (rosters ...): SQLite through
    /// prosody's SQL storage (the default), or prosody's own files (a server
    /// left at its defaults), for the next Start or Restart.
    enum class Storage { Sql, Files };

    ProsodyServer();
    ~ProsodyServer(); // stops the server

    /// Starts the server and waits until its port accepts; false on failure.
    bool Start(const QString &domain, const QMap<QString, QString> &accounts, bool trustedCertificate = true);
    void Stop();
    /// Stops the server and starts it again on the same port with the same
    /// domain and accounts (fresh data); false on failure.
    bool Restart();
    void SetStorage(Storage storage) { m_storage = storage; }
    int port() const { return m_port; }
    /// The server process's id (0 while none runs).
    qint64 processId() const;
    QString domain() const { return m_domain; }
    /// The server's data folder (its SQLite store "prosody.sqlite" with the
    /// SQL storage); empty while none runs.
    QString dataFolder() const { return m_process ? m_dataFolder : QString(); }
    /// Sets "chat_server_port" and "extra_ca_certificates" in the client's settings.
    void ConfigureClient() const;

    /// The chat accounts of a PBX simulator company file: node (tenant code
    /// and extension) -> SIP secret, as the client logs in to chat.
    static QMap<QString, QString> CompanyAccounts(const QString &companyFile);
    /// The built-in test company's accounts ("101" -> "sip-101", "102" -> "sip-102").
    static QMap<QString, QString> BuiltInAccounts();
    /// A free loopback port outside the range the system hands out by itself
    /// (nothing holds it when this returns).
    static int FreePort();

private:
    bool StartOnPort(const QString &script, const QString &authority);
    std::unique_ptr<QProcess> m_process;
    QString m_domain;
    QMap<QString, QString> m_accounts;
    bool m_trusted = true;
    Storage m_storage = Storage::Sql;
    int m_port = 0;
    QString m_dataFolder;
    /// Set while Restart() starts the server on its old port.
    bool m_samePort = false;
};

} // namespace testkit
