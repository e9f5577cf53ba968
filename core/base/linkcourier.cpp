/*
 * Collects requests from this start and from later ones in one queue and passes them to the copy,
 * one request per connection. Claim() takes the lock and listens; Add() and the accepted
 * connections both feed keep(), which appends to m_queue and starts a delivery. An attempt ends in
 * attemptEnded(), which removes the first line or starts the retry timer. Run() supplies the event
 * loop that sockets and timers need. The ways to end meet in finish(), which closes everything and
 * stores the outcome once.
 */
#include "core/base/linkcourier.h"

#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/placedmessagebox.h"

// Qt
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

// POSIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char *const kIncomingData = "incoming_data";

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

// Base64 contains no space or line end, so the two separators stay unambiguous even for empty
// arguments: "open_url" with "a" and "" gives "open_url YQ== " plus the line end, which partsOf()
// still splits into three parts.
QByteArray requestLine(const QString &command, const QString &first, const QString &second)
{
    return command.toLatin1() + ' ' + first.toUtf8().toBase64() + ' ' + second.toUtf8().toBase64() + '\n';
}

/// The command word of a request line.
QByteArray commandOf(const QByteArray &line)
{
    return line.left(line.indexOf(' '));
}

/// The command word and the arguments of a request line, without its line end.
QList<QByteArray> partsOf(const QByteArray &line)
{
    return (line.endsWith('\n') ? line.chopped(1) : line).split(' ');
}

/// The first argument of a request line, as the copy decodes it.
QString firstArgumentOf(const QByteArray &line)
{
    const QList<QByteArray> parts = partsOf(line);
    const QByteArray bytes = QByteArray::fromBase64(parts.value(1));
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

LinkCourier::LinkCourier(const QString &copyPath, QObject *parent)
    : QObject(parent)
    , m_copyPath(copyPath)
    , m_server(new QLocalServer(this))
    , m_retry(new QTimer(this))
{
    // One pause leads to one attempt; while the timer is active, attemptDelivery() returns at
    // once, so new requests do not cut the pause short.
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &LinkCourier::attemptDelivery);
    connect(m_server, &QLocalServer::newConnection, this, &LinkCourier::takeConnections);
}

LinkCourier::~LinkCourier()
{
    // The box has no parent, so it is deleted here; the QPointer is null if it is gone already.
    if (m_box)
        delete m_box.data();
    release();
}

QString LinkCourier::SocketPath(const QString &copyPath)
{
    return copyPath + QStringLiteral(".wait");
}

LocalServer::SendResult LinkCourier::HandTo(const QString &copyPath, const QString &command, const QString &first,
                                            const QString &second, int waitMs)
{
    const QString path = SocketPath(copyPath);
    if (!QFileInfo::exists(path))
        return LocalServer::NotRunning;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (!socket.waitForConnected(waitMs))
        return LocalServer::NotRunning;
    // Only a courier of our own user gets the link.
    if (LocalServer::SocketPeerUid(&socket) != static_cast<qint64>(::getuid()))
        return LocalServer::NotRunning;
    QByteArray answer;
    // The two bytes may come separately, so they are collected. waitMs bounds each wait, not the
    // whole call.
    while (answer.size() < 2 && socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(waitMs))
        answer += socket.read(2 - answer.size());
    if (answer != "OK")
        return LocalServer::NoGreeting;
    socket.write(requestLine(command, first, second));
    if (!socket.waitForBytesWritten(waitMs) && socket.bytesToWrite() > 0)
        return LocalServer::WriteFailed;
    // The "+" says the courier has it.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(waitMs)) {
    }
    // An empty read, after a time-out or a close without an answer, counts as not taken, so the
    // caller keeps responsibility for the request.
    const bool taken = socket.read(1) == "+";
    socket.abort();
    return taken ? LocalServer::Sent : LocalServer::WriteFailed;
}

bool LinkCourier::Claim()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray lockPath = QFile::encodeName(m_copyPath + QStringLiteral(".wait.lock"));
    // O_CLOEXEC keeps the descriptor, and the lock with it, from programs this process may
    // execute; O_NOFOLLOW makes the open fail on a symbolic link. The file itself stays behind:
    // the lock on it counts, not its existence.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // Held until the courier stops listening; the system lets it go with the process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Stored before listen(), so that release() can give the lock back if listening fails and
    // another start can claim the place.
    m_lockFd = fd;
    // Under the lock, a socket file left by a courier that ended is stale.
    const QString path = SocketPath(m_copyPath);
    // Must come after the lock is won: without it, this would remove the socket file of a courier
    // that is still listening.
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        Log(QStringLiteral("Second start: cannot wait on behalf of other starts. %1").arg(m_server->errorString()),
            LogWarning);
        release();
        return false;
    }
    Log(QStringLiteral("Second start: waiting for the running copy, for the starts that come meanwhile too."),
        LogInfo);
    return true;
}

// May be called repeatedly. The server closes before the lock goes, because close() removes the
// socket file and could otherwise remove that of the next courier. Connections accepted earlier
// stay open.
void LinkCourier::release()
{
    if (m_server->isListening())
        m_server->close();
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void LinkCourier::Add(const QString &command, const QString &first, const QString &second)
{
    // Built in the same form as a line from the socket, so that keep() applies the same checks and
    // bound to it; another command is dropped without a message.
    keep(requestLine(command, first, second));
}

bool LinkCourier::keep(const QByteArray &line)
{
    const QByteArray command = commandOf(line);
    if (partsOf(line).size() != 3 ||
        (command != QByteArrayLiteral("open_url") && command != QByteArrayLiteral("show_app")))
        return false;
    // Counted before duplicates are folded: three "show_app" requests raise m_taken by 3 but leave
    // one line in the queue.
    ++m_taken;
    // The window comes to the front once, however many plain starts asked.
    if (command == QByteArrayLiteral("show_app")) {
        for (const QByteArray &kept : qAsConst(m_queue)) {
            if (commandOf(kept) == command)
                return true;
        }
    }
    // With 100 lines queued, the next one only raises m_uncarried. The result is still true, so
    // the start that sent it gets its "+" and ends.
    if (m_queue.size() >= kMaxCarried)
        ++m_uncarried;
    else
        m_queue.append(line);
    updateBox();
    attemptDelivery();
    return true;
}

void LinkCourier::takeConnections()
{
    // One signal may stand for several pending connections, so the loop runs until none is left.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (LocalServer::SocketPeerUid(socket) != static_cast<qint64>(::getuid()) ||
            m_openConnections >= LocalServer::kMaxOpenConnections || m_finished) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        // Both disconnected and destroyed call the handler below; the shared flag lets the first
        // of them lower m_openConnections and makes the second do nothing.
        auto counted = std::make_shared<bool>(true);
        const auto gone = [this, counted] {
            if (!*counted)
                return;
            *counted = false;
            --m_openConnections;
            // The queue may have emptied while this connection was open; its end is then what lets
            // the courier finish.
            checkDone();
        };
        connect(socket, &QLocalSocket::disconnected, this, gone);
        connect(socket, &QObject::destroyed, this, gone);
        socket->setProperty(kIncomingData, QByteArray());
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        deadline->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readConnection(socket); });
        socket->write("OK");
        // Data that came before readyRead was connected would raise no signal for us, so it is
        // read here.
        if (socket->bytesAvailable() > 0)
            readConnection(socket);
    }
}

void LinkCourier::readConnection(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    // A valid line has at most kMaxRequestLength bytes and a line end. Reading one byte beyond
    // that reveals trailing data, while a long sender cannot make the buffer grow further.
    QByteArray pending = socket->property(kIncomingData).toByteArray();
    const LocalServer::Request request = LocalServer::TakeRequest(
        pending, socket->read(LocalServer::kMaxRequestLength + 2 - pending.size()));
    if (request == LocalServer::Request::Waiting) {
        socket->setProperty(kIncomingData, pending);
        return;
    }
    socket->setProperty(kIncomingData, QByteArray());
    // Once the courier has ended, a start gets no "+": it waits for the copy itself.
    if (request == LocalServer::Request::Complete && socket->bytesAvailable() == 0 && !m_finished &&
        keep(pending)) {
        // Sent after keep() has accepted the line, since the start ends on it. A refused line is
        // closed without "+", which HandTo() reports as WriteFailed.
        socket->write("+");
        socket->flush();
    }
    socket->disconnectFromServer();
}

void LinkCourier::attemptDelivery()
{
    // One attempt at a time keeps the requests in order, and makes it safe to call this after
    // every change of the queue.
    if (m_finished || m_attempt || m_queue.isEmpty() || m_retry->isActive())
        return;
    m_attemptWritten = false;
    m_attempt = new QLocalSocket(this);
    // The handlers compare this pointer with m_attempt, so that a late signal from an earlier
    // socket cannot affect the current attempt.
    QLocalSocket *socket = m_attempt;
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        // A socket of another user at the copy's path is not our copy.
        if (socket == m_attempt && LocalServer::SocketPeerUid(socket) != static_cast<qint64>(::getuid()))
            finish(Outcome::CopyGone);
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket != m_attempt || m_attemptWritten || socket->bytesAvailable() < 2)
            return;
        socket->readAll();
        // The copy has answered, so the next pause starts from the short value again.
        m_retryMs = 20;
        socket->write(m_queue.first());
        socket->flush();
        m_attemptWritten = true;
        // Closes once the buffered bytes are out; the disconnected handler then judges the attempt
        // by whether the line was written completely.
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        if (socket == m_attempt)
            attemptEnded(m_attemptWritten && socket->bytesToWrite() == 0);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket](QLocalSocket::LocalSocketError error) {
        if (socket != m_attempt)
            return;
        // Before anything is written, these two errors mean that nobody listens, and the queue
        // stays whole for Links(). Other errors lead to a retry.
        if (!m_attemptWritten &&
            (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)) {
            finish(Outcome::CopyGone);
            return;
        }
        attemptEnded(m_attemptWritten && socket->bytesToWrite() == 0);
    });
    // Comes last because an error may be reported before this call returns; m_attempt and the
    // handlers must be in place by then.
    socket->connectToServer(m_copyPath, QIODevice::ReadWrite);
}

void LinkCourier::attemptEnded(bool delivered)
{
    QLocalSocket *socket = m_attempt;
    m_attempt = nullptr;
    if (socket) {
        // Disconnected first, as abort() can emit signals that would end the same attempt twice.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_finished)
        return;
    if (delivered) {
        // The line leaves the queue only now, so a failed attempt sends the same one again and the
        // order holds.
        m_queue.removeFirst();
        ++m_delivered;
        updateBox();
        if (m_queue.isEmpty()) {
            checkDone();
            return;
        }
        attemptDelivery();
        return;
    }
    // Closed unanswered: the copy holds as many connections as it takes
    // for now. Again, a little later.
    m_retry->start(m_retryMs);
    // The pauses run 20, 40, 80, 160 and 320 ms, then stay at 320.
    m_retryMs = qMin(m_retryMs * 2, 320);
}

void LinkCourier::checkDone()
{
    // The m_delivered test keeps a courier with an empty queue from ending before it has handed
    // over anything.
    if (m_finished || !m_queue.isEmpty() || m_attempt || m_delivered == 0)
        return;
    // The copy answers now: later starts reach it themselves.
    release();
    // An open connection may still bring a line. That refills the queue, and its delivery leads
    // back here; otherwise the closing connection does.
    if (m_openConnections > 0)
        return;
    // Links past the bound were not carried: the box tells how many, and
    // the courier ends when it is answered.
    if (m_uncarried > 0) {
        showBox();
        return;
    }
    finish(Outcome::Delivered);
}

int LinkCourier::waitingLinks() const
{
    // Two "open_url" lines and one "show_app" in the queue, with 3 requests past the bound, give
    // 5.
    int links = m_uncarried;
    for (const QByteArray &line : m_queue)
        links += commandOf(line) == QByteArrayLiteral("open_url") ? 1 : 0;
    return links;
}

QString LinkCourier::boxText() const
{
    const int links = waitingLinks();
    if (links == 0)
        return QCoreApplication::translate("main", "%1 is running but does not answer.").arg(displayName());
    if (links == 1)
        return QCoreApplication::translate("main", "%1 is running but does not answer: the link was not handed over "
                                                   "to it.")
            .arg(displayName());
    return QCoreApplication::translate("main", "%1 is running but does not answer: %2 links were not handed over to "
                                               "it.")
        .arg(displayName())
        .arg(links);
}

void LinkCourier::showBox()
{
    if (m_finished || m_box || (m_queue.isEmpty() && m_uncarried == 0))
        return;
    Log(QStringLiteral("The running copy did not take the %1 in time (%2 links wait for it).")
            .arg(waitingLinks() > 0 ? QStringLiteral("link") : QStringLiteral("request to come to the front"))
            .arg(waitingLinks()),
        LogWarning);
    auto *box = new PlacedMessageBox(QMessageBox::Information, displayName(), boxText(), QMessageBox::Ok);
    // finish() still uses the box after it closes and deletes it itself.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    m_box = box;
    connect(box, &QDialog::finished, this, [this] {
        // The signal also comes when finish() closes the box; the flag tells that from the user's
        // answer.
        if (!m_closingBox)
            finish(Outcome::GivenUp);
    });
    // open() returns at once, so deliveries go on behind the box.
    box->open();
}

void LinkCourier::updateBox()
{
    if (m_box && !m_closingBox)
        m_box->setText(boxText());
}

void LinkCourier::finish(Outcome outcome)
{
    if (m_finished)
        return;
    // Set before the cleanup, whose signals can call back into this class; the first outcome
    // stands.
    m_finished = true;
    m_outcome = outcome;
    release();
    m_retry->stop();
    if (m_attempt) {
        QLocalSocket *socket = m_attempt;
        m_attempt = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_box) {
        m_closingBox = true;
        m_box->done(QMessageBox::Ok);
        m_box->deleteLater();
    }
    if (m_loop)
        m_loop->quit();
}

LinkCourier::Outcome LinkCourier::Run(int patienceMs, const std::function<bool()> &stop)
{
    // Add() can already start an attempt that finds the copy gone, so the outcome may be settled
    // before this call.
    if (m_finished)
        return m_outcome;
    QEventLoop loop;
    m_loop = &loop;
    QTimer patience;
    patience.setSingleShot(true);
    connect(&patience, &QTimer::timeout, this, &LinkCourier::showBox);
    patience.start(qMax(0, patienceMs));
    QTimer stopCheck;
    stopCheck.setInterval(200);
    connect(&stopCheck, &QTimer::timeout, this, [this, &stop] {
        if (stop && stop())
            finish(Outcome::Stopped);
    });
    stopCheck.start();
    attemptDelivery();
    checkDone();
    // A quit() before exec() would have no effect, so a finish in the two calls above must be
    // noticed here.
    if (!m_finished)
        loop.exec();
    // The loop is a local object; finish() must not reach it once this method returns.
    m_loop = nullptr;
    // The application was told to quit (a termination signal).
    if (!m_finished)
        finish(Outcome::Stopped);
    switch (m_outcome) {
    case Outcome::Delivered:
        Log(QStringLiteral("Second start: %1 requests handed over to the running copy.").arg(m_delivered), LogInfo);
        break;
    case Outcome::CopyGone:
        // Links() covers the kept lines alone, so requests past the bound are not in this number.
        Log(QStringLiteral("Second start: the running copy is gone; %1 links are left to this start.")
                .arg(Links().size()),
            LogInfo);
        break;
    case Outcome::GivenUp:
        Log(QStringLiteral("Second start: %1 links were not handed over to the running copy.").arg(waitingLinks()),
            LogWarning);
        break;
    case Outcome::Stopped:
        Log(QStringLiteral("Second start: ended by a signal; %1 links were not handed over.").arg(waitingLinks()),
            LogWarning);
        break;
    }
    return m_outcome;
}

QStringList LinkCourier::Links() const
{
    QStringList links;
    // A line whose delivery is under way is still in the queue, so it is listed too until
    // attemptEnded() removes it.
    for (const QByteArray &line : m_queue) {
        if (commandOf(line) == QByteArrayLiteral("open_url"))
            links.append(firstArgumentOf(line));
    }
    return links;
}
