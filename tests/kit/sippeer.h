#pragma once

#include "core/sip/sipstack.h"
#include "tests/kit/waits.h"

// Qt
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// std
#include <functional>
#include <memory>

namespace testkit {

/// A far end for softphone tests: a second SIP stack in the test process,
/// registered at the test registrar as another user of the PBX company
/// (audio from files, loopback only). It records what happens to its calls
/// and answers incoming calls when asked to.
class SipPeer final
{
public:
    SipPeer();
    ~SipPeer();

    /// Starts its own stack and registers user/password at the proxy ("host:port"); false on failure.
    bool Start(const QString &user, const QString &password, const QString &proxy);
    void Stop();
    SipStack &stack() { return *m_stack; }

    /// Calls the number through the proxy, with extra headers; the call id or -1.
    int Dial(const QString &number, const QList<std::pair<QString, QString>> &headers = {});
    /// The newest call of the peer (-1 when none).
    int LastCall() const;
    /// Spins the event loop until the condition holds; false on time-out.
    static bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs);

    /// Answer every incoming call at once.
    bool autoAnswer = false;
    /// The registration's lifetime in seconds (set before Start).
    int expires = 300;
    /// Video calls (set before Start): the peer's camera (the stack's static
    /// picture) sends, it dials and answers with video and draws what it receives.
    bool video = false;
    /// Subscribes, as a participant, to the events of a conference the other
    /// end hosts (set before Start).
    bool conferenceEvents = false;
    /// The digits the far end received, in order.
    QString receivedDigits;
    /// "incoming <id>", "state <id> <invite> <media>" in order.
    QStringList events;
    /// The status code each ended call ended with (486 for a busy far end).
    QHash<int, int> endCodes;

private:
    std::unique_ptr<SipStack> m_stack;
    QString m_proxy;
    int m_account = -1;
};

} // namespace testkit
