#pragma once

// Qt
#include <QObject>

class JabberClient;

/// The PBX session: the proxy connection, the directory and the chat thread.
class Server final : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    /// Ends the session: DND off, call-centre clean-up, proxy and chat disconnect, directory freed.
    void Disconnect();

    /// The chat thread object the session owns.
    JabberClient *jabberClient() const { return m_jabberClient; }

private:
    JabberClient *m_jabberClient = nullptr;
};

extern Server *g_pServer;
