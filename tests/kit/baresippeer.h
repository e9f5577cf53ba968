#pragma once

#include "tests/kit/waits.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

// std
#include <functional>
#include <memory>

class QProcess;
class QTcpSocket;

namespace testkit {

/// A far end for softphone tests that is not our own SIP stack: Debian's
/// baresip, registered at the test registrar as a user of the PBX company
/// over UDP, loopback only. Its audio is a sine tone and goes to no sound
/// device. It is driven over its TCP control channel (netstring JSON) and
/// records the events that channel reports.
class BaresipPeer final
{
public:
    /// One event of the control channel ("CALL_ESTABLISHED", param "4", ...).
    struct Event {
        QString type;
        QString param;
        QString direction;
        QString peerUri;
    };

    BaresipPeer();
    ~BaresipPeer(); // kills baresip

    BaresipPeer(const BaresipPeer &) = delete;
    BaresipPeer &operator=(const BaresipPeer &) = delete;

    /// Starts baresip and waits until user/password is registered at the
    /// proxy ("host:port"); false on failure.
    bool Start(const QString &user, const QString &password, const QString &proxy);
    void Stop();
    bool IsRunning() const;

    /// Calls the number through the proxy.
    bool Dial(const QString &number);
    /// Answers the ringing call.
    bool Answer();
    bool Hangup();
    /// Sends the digits (0-9, *, #, A-D) as telephone events.
    bool SendDigits(const QString &digits);
    bool Hold();
    bool Resume();

    /// How many events of the type arrived so far.
    int Count(const QString &type) const;
    /// Spins the event loop until the condition holds; false on time-out.
    static bool WaitFor(const std::function<bool()> &condition, int timeoutMs = testkit::kWaitMs);

    /// The events in order, at most kMaxEvents.
    QList<Event> events;
    /// The digits the far end sent, in order.
    QString receivedDigits;
    /// baresip's output so far.
    QString Output() const;

    static constexpr int kMaxEvents = 2000;

private:
    /// Sends a command and waits for its answer; its "ok".
    bool Command(const QString &command, const QString &params = QString());
    void Read();
    void Handle(const QByteArray &message);

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTcpSocket> m_control;
    QByteArray m_buffer;
    QString m_proxy;
    int m_nextToken = 1;
    /// Answers by token: "ok" or the error text.
    QList<std::pair<QString, bool>> m_answers;
    mutable QString m_output;
};

} // namespace testkit
