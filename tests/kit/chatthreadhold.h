#pragma once

// Qt
#include <QMetaObject>

// std
#include <atomic>
#include <memory>

class JabberClient;

namespace testkit {

/// Keeps every run of a chat thread at its start, as a chat server that
/// accepts the connection and never answers would, until the thread is
/// asked to stop (JabberClient::Stop or QThread::requestInterruption) or the
/// hold is released. The chat thread then reports nothing on its own: the
/// test emits the thread's signals as the chat engine would.
class ChatThreadHold final
{
public:
    explicit ChatThreadHold(JabberClient *chat);
    /// Releases a held run and stops holding further ones.
    ~ChatThreadHold();

    ChatThreadHold(const ChatThreadHold &) = delete;
    ChatThreadHold &operator=(const ChatThreadHold &) = delete;

private:
    QMetaObject::Connection m_connection;
    std::shared_ptr<std::atomic<bool>> m_released;
};

} // namespace testkit
