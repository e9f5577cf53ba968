#pragma once

#include "core/base/localserver.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QEventLoop;
class QLocalServer;
class QLocalSocket;
class QMessageBox;
class QTimer;

/// A second start that waits for a running copy that does not answer, on
/// behalf of the starts that come after it: they hand their request to it
/// over a socket of its own beside the copy's ("<copy's path>.wait") and
/// end at once, so that a burst of starts leaves one process waiting, not
/// one each. It hands every request on to the copy, in the order they came,
/// as soon as the copy answers. When the copy has not answered in time, one
/// box says how many links wait; the courier keeps trying meanwhile, and the
/// box closes by itself once they are handed over. Pressing its OK gives
/// them up. One start at a time is the courier (a lock file beside the
/// socket, held while it listens).
///
/// Its socket speaks the copy's protocol (the greeting "OK", one request
/// line), and answers a request line it took with one byte, "+": a start
/// ends only when its request is in the courier's hands.
class LinkCourier final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        /// Every request went to the copy.
        Delivered,
        /// Nothing listens on the copy's path any more: Links() are left
        /// for this start, which becomes the client.
        CopyGone,
        /// The user pressed OK on the box: the links are given up.
        GivenUp,
        /// stop() said so.
        Stopped,
    };

    /// Requests carried at most; more are counted, and told in the box.
    static constexpr int kMaxCarried = 100;
    /// Time a start has to send its request line after the greeting.
    static constexpr int kRequestTimeoutMs = 2000;
    /// How long a start waits for the courier's greeting and its "+".
    static constexpr int kHandToWaitMs = 2000;

    explicit LinkCourier(const QString &copyPath, QObject *parent = nullptr);
    ~LinkCourier() override;

    /// The courier's socket beside the copy's.
    static QString SocketPath(const QString &copyPath);

    /// The client half: hands a request to the courier that waits now. Sent
    /// once it has taken it; NotRunning when no courier listens; NoGreeting
    /// or WriteFailed when one did not take it in time.
    static LocalServer::SendResult HandTo(const QString &copyPath, const QString &command, const QString &first,
                                          const QString &second, int waitMs = kHandToWaitMs);

    /// Takes the courier's place: true when this start is the courier now
    /// and listens; false when another start is.
    bool Claim();
    /// Adds a request of this start itself ("open_url" or "show_app").
    void Add(const QString &command, const QString &first, const QString &second);
    /// Carries the requests until one of the outcomes. The box shows once
    /// patienceMs have passed with requests left; stop() is asked a few
    /// times a second.
    Outcome Run(int patienceMs, const std::function<bool()> &stop = {});

    /// The links (of "open_url") not handed over, in the order they came.
    QStringList Links() const;
    /// Requests taken, this start's own included, delivered or not.
    int Taken() const { return m_taken; }
    /// Requests handed on to the copy.
    int Delivered() const { return m_delivered; }

private:
    void takeConnections();
    void readConnection(QLocalSocket *socket);
    /// A request line from a start or from this one: kept, or counted past
    /// the bound; false for a line that is no such request.
    bool keep(const QByteArray &line);
    void attemptDelivery();
    void attemptEnded(bool delivered);
    /// Everything handed over: the courier stops listening, takes what its
    /// open connections still bring, and ends.
    void checkDone();
    void showBox();
    void updateBox();
    QString boxText() const;
    int waitingLinks() const;
    void finish(Outcome outcome);
    void release();

    const QString m_copyPath;
    QLocalServer *m_server = nullptr;
    int m_lockFd = -1;
    /// The request lines not handed over yet, oldest first.
    QList<QByteArray> m_queue;
    /// Requests past kMaxCarried: not kept, told in the box.
    int m_uncarried = 0;
    int m_taken = 0;
    int m_delivered = 0;
    int m_openConnections = 0;
    /// The connection to the copy under way.
    QLocalSocket *m_attempt = nullptr;
    bool m_attemptWritten = false;
    QTimer *m_retry = nullptr;
    int m_retryMs = 20;
    QPointer<QMessageBox> m_box;
    bool m_closingBox = false;
    QEventLoop *m_loop = nullptr;
    bool m_finished = false;
    Outcome m_outcome = Outcome::Delivered;
};
