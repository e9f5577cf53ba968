#include "tests/kit/chatthreadhold.h"

#include "core/xmpp/jabberclient.h"

// Qt
#include <QThread>

namespace testkit {

ChatThreadHold::ChatThreadHold(JabberClient *chat)
    : m_released(std::make_shared<std::atomic<bool>>(false))
{
    // "clearLog" is emitted by the run itself, in the chat thread, before it
    // connects: a direct connection keeps the run there.
    const std::shared_ptr<std::atomic<bool>> released = m_released;
    m_connection = QObject::connect(
        chat, &JabberClient::clearLog, chat,
        [chat, released]() {
            while (!released->load() && !chat->isInterruptionRequested())
                QThread::msleep(2);
        },
        Qt::DirectConnection);
}

ChatThreadHold::~ChatThreadHold()
{
    QObject::disconnect(m_connection);
    m_released->store(true);
}

} // namespace testkit
