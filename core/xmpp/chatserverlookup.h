#pragma once

// Qt
#include <QString>

// std
#include <atomic>

/// Looks up the chat service of a server name: the SRV record
/// "_xmpp-client._tcp." + server, waited for in the calling thread's own
/// event loop for at most timeoutMs (or until stop is set). Fills host and
/// port from the best record and returns true; false when there is none.
/// Kept apart from the engine: gloox's headers define a macro "lookup".
bool LookUpChatServer(const QString &server, QString *host, int *port, int timeoutMs, const std::atomic<bool> &stop);
