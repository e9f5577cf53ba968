#include "core/base/localserver.h"

#include "core/base/globals.h"
#include "core/base/log.h"
#include "core/base/msgbox.h"
#include "core/base/texthelpers.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>

// POSIX
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const kIncomingData = "incoming_data";

QString displayName()
{
    return QString::fromLatin1(tavelo::kDisplayName);
}

void information(const QString &text)
{
    MsgBoxInformation(text, QMessageBox::Ok, displayName());
}

/// Bytes up to the first NUL, as UTF-8.
QString utf8UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

/// The line a client writes: the command word and its two arguments in Base64.
QByteArray requestLine(const QString &command, const QString &first, const QString &second)
{
    return command.toLatin1() + ' ' + first.toUtf8().toBase64() + ' ' + second.toUtf8().toBase64() + '\n';
}

/// A Base64 argument: characters outside the alphabet are skipped.
QString decodeArgument(const QString &argument)
{
    return utf8UpToNul(QByteArray::fromBase64(argument.toLatin1()));
}

} // namespace

QString LocalServerPath()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + QLatin1String(LOCAL_SERVER_NAME);
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(LOCAL_SERVER_NAME) + QLatin1Char('-') +
           QString::number(::getuid());
}

qint64 LocalServer::SocketPeerUid(QLocalSocket *socket)
{
    if (!socket || socket->socketDescriptor() < 0)
        return -1;
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return -1;
    return static_cast<qint64>(credentials.uid);
}

LocalServer::Hooks LocalServer::DefaultHooks()
{
    Hooks hooks;
    hooks.isLoggedIn = [] { return IsLoggedIn(); };
    hooks.placeCall = [](const QString &, bool, bool) {};
    hooks.peerUid = &LocalServer::SocketPeerUid;
    return hooks;
}

LocalServer::LocalServer(const QString &path, const Hooks &hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(hooks)
    , m_server(new QLocalServer(this))
{
    qRegisterMetaType<QHash<QString, QString>>();
    // Two copies starting at once must not both find the path free and the
    // second remove the first one's socket: the look and the listen are
    // one step for the copies of the user.
    QLockFile claim(path + QStringLiteral(".lock"));
    claim.setStaleLockTime(10000);
    claim.tryLock(10000);
    // A socket file that answers belongs to a running copy: it stays. Only a
    // stale one, where nothing listens any more, is removed.
    bool answered = false;
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        answered = probe.waitForConnected(1000);
        probe.abort();
        if (!answered)
            QLocalServer::removeServer(path);
    }
    // The socket is for the user alone.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_anotherAnswers = answered;
    if (answered) {
        Log(QStringLiteral("Failed listen() on local server. %1")
                .arg(QStringLiteral("Another instance answers on %1.").arg(path)),
            LogError);
    } else if (m_server->listen(path)) {
        Log(QStringLiteral("Local server listening on: %1").arg(QLatin1String(LOCAL_SERVER_NAME)), LogInfo);
    } else {
        Log(QStringLiteral("Failed listen() on local server. %1").arg(m_server->errorString()), LogError);
    }
    connect(m_server, &QLocalServer::newConnection, this, &LocalServer::newSocketConnection);
}

LocalServer::~LocalServer() = default;

bool LocalServer::isListening() const
{
    return m_server->isListening();
}

void LocalServer::newSocketConnection()
{
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Requests dial without confirmation and open files: another user's
    // process gets neither a greeting nor a hearing.
    const qint64 uid = m_hooks.peerUid ? m_hooks.peerUid(socket) : -1;
    if (uid != static_cast<qint64>(::getuid())) {
        Log(QStringLiteral("Local server refused a connection of user %1.").arg(uid), LogWarning);
        socket->abort();
        socket->deleteLater();
        emit connectionRefused(uid);
        return;
    }
    if (m_openConnections >= kMaxOpenConnections) {
        Log(QStringLiteral("Local server refused a connection: %1 are open already.").arg(m_openConnections),
            LogWarning);
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A connection holds its place until it is closed (not until its
    // object goes: a request that opens a box keeps that object until the
    // box is closed).
    ++m_openConnections;
    auto counted = std::make_shared<bool>(true);
    const auto release = [this, counted] {
        if (*counted) {
            *counted = false;
            --m_openConnections;
        }
    };
    connect(socket, &QLocalSocket::disconnected, this, release);
    connect(socket, &QObject::destroyed, this, release);
    socket->setProperty(kIncomingData, QByteArray());
    // A client sends its one line right after the greeting: a connection
    // that has not sent it in time is closed.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        Log(QStringLiteral("Local server closed a connection that sent no request in time."), LogWarning);
        socket->setProperty(kIncomingData, QByteArray());
        socket->disconnectFromServer();
    });
    deadline->start(m_requestTimeoutMs);
    socket->write("OK");
    connect(socket, &QLocalSocket::readyRead, this, &LocalServer::readyRead);
    // A client that wrote without waiting for the greeting is read now.
    if (socket->bytesAvailable() > 0)
        ReadSocket(socket);
}

void LocalServer::readyRead()
{
    if (auto *socket = qobject_cast<QLocalSocket *>(sender()))
        ReadSocket(socket);
}

LocalServer::Request LocalServer::TakeRequest(QByteArray &pending, const QByteArray &received)
{
    pending.append(received);
    const int lineEnd = pending.indexOf('\n');
    if (lineEnd < 0)
        return pending.size() > kMaxRequestLength ? Request::Refused : Request::Waiting;
    if (lineEnd > kMaxRequestLength || lineEnd != pending.size() - 1 || pending.contains('\0'))
        return Request::Refused;
    return Request::Complete;
}

void LocalServer::ReadSocket(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    QByteArray pending = socket->property(kIncomingData).toByteArray();
    // Never more than a request and a byte: what follows cannot make it valid.
    const Request request = TakeRequest(pending, socket->read(kMaxRequestLength + 2 - pending.size()));
    if (request == Request::Waiting) {
        socket->setProperty(kIncomingData, pending);
        return;
    }
    socket->setProperty(kIncomingData, QByteArray());
    socket->disconnectFromServer();
    if (request == Request::Refused || socket->bytesAvailable() > 0) {
        Log(pending.contains('\n') ? QStringLiteral("Local server dropped a request that is not one line of text.")
                                   : QStringLiteral("Local server dropped a request without line end."),
            LogWarning);
        return;
    }
    HandleRequest(QString::fromUtf8(pending));
}

void LocalServer::HandleRequest(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return;
    const QString &command = parts.at(0);
    // The word comes from another program: one line of the log, of bounded length.
    constexpr int kLoggedCommandChars = 32;
    QString logged = EscapeControlCharacters(command.left(kLoggedCommandChars));
    if (command.size() > kLoggedCommandChars)
        logged += QStringLiteral("... (%1 characters)").arg(command.size());
    Log(QStringLiteral("Local server request: %1").arg(logged), LogInfo);
    if (command == QLatin1String("send_fax"))
        HandleSendFax(decodeArgument(parts.at(1)), decodeArgument(parts.at(2)));
    else if (command == QLatin1String("outlook_call"))
        HandleOutlookCall(decodeArgument(parts.at(1)), decodeArgument(parts.at(2)));
    else if (command == QLatin1String("open_url"))
        HandleUrl(decodeArgument(parts.at(1)));
    else if (command == QLatin1String("show_app"))
        emit showApplicationRequested();
}

void LocalServer::HandleSendFax(const QString &documentName, const QString &filePath)
{
    emit showApplicationRequested();
    if (!m_hooks.isLoggedIn()) {
        Inform(tr("%1 is not logged in.\nPlease log in and try sending the fax again.").arg(displayName()));
        return;
    }
    if (!QFileInfo::exists(filePath)) {
        Inform(tr("Unable to send fax.\n%1 does not exist.").arg(filePath));
        return;
    }
    emit sendFaxRequested(documentName, filePath);
}

void LocalServer::HandleOutlookCall(const QString &first, const QString &second)
{
    const bool browser = first.compare(QLatin1String("browser call"), Qt::CaseInsensitive) == 0;
    const QStringList items = second.split(QStringLiteral(" | "), Qt::SkipEmptyParts);
    const bool quiet = browser && !items.isEmpty() &&
                       (items.first().contains(QLatin1String("pauserec")) ||
                        items.first().contains(QLatin1String("resumerec")));
    if (!quiet)
        emit showApplicationRequested();
    if (!m_hooks.isLoggedIn()) {
        if (!quiet)
            Inform(tr("%1 is not logged in.\nPlease log in and try calling the contact again.").arg(displayName()));
        return;
    }

    if (browser) {
        if (items.isEmpty()) {
            Inform(tr("Phone number not available."));
            return;
        }
        QString number = items.first();
        const int colon = number.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            number = number.mid(colon + 1);
        m_hooks.placeCall(number, true, true);
        return;
    }

    QStringList emails;
    QStringList numberItems;
    for (const QString &item : items) {
        if (item.startsWith(QLatin1String("email:"), Qt::CaseInsensitive))
            emails.append(item.mid(item.indexOf(QLatin1Char(':')) + 1));
        else
            numberItems.append(item);
    }

    const Person *matched = nullptr;
    const QList<Person> people = m_hooks.people ? m_hooks.people() : QList<Person>();
    for (const QString &email : qAsConst(emails)) {
        for (const Person &person : people) {
            if (person.emails.contains(email)) {
                matched = &person;
                break;
            }
        }
        if (matched)
            break;
    }

    QMultiHash<QString, QString> numbers;
    QStringList matchedNumbers;
    if (matched) {
        for (auto it = matched->numbers.constBegin(); it != matched->numbers.constEnd(); ++it) {
            numbers.insert(it.key(), it.value());
            matchedNumbers.append(it.value());
        }
    }
    for (const QString &item : qAsConst(numberItems)) {
        const QStringList pair = item.split(QLatin1Char(':'));
        if (pair.size() != 2 || matchedNumbers.contains(pair.at(1)))
            continue;
        numbers.insert(pair.at(0), pair.at(1));
    }

    QString name = matched ? matched->name : first;
    if (name.isEmpty())
        name = tr("Unknown");

    if (numbers.size() == 1)
        m_hooks.placeCall(numbers.begin().value(), false, false);
    else if (numbers.isEmpty())
        Inform(tr("%1 could not find any phone numbers for the selected contact.").arg(displayName()));
    else
        emit numberChoiceRequested(name, numbers, -1);
}

void LocalServer::HandleUrl(const QString &url)
{
    if (!HasSupportedURLProtocol(url))
        return;
    const QString number = StripURLProtocol(url);
    const bool quiet = number.startsWith(QLatin1String("pauserec")) || number.startsWith(QLatin1String("resumerec"));
    if (m_hooks.isLoggedIn())
        m_hooks.placeCall(number, true, true);
    else if (!quiet)
        Inform(tr("%1 is not logged in.").arg(displayName()));
}

void LocalServer::Inform(const QString &text)
{
    if (m_openBoxes.contains(text)) {
        Log(QStringLiteral("Local server: the same notice is open already."), LogInfo);
        return;
    }
    m_openBoxes.append(text);
    information(text);
    m_openBoxes.removeOne(text);
}

LocalServer::SendResult LocalServer::SendRequest(const QString &path, const QString &command, const QString &first,
                                                 const QString &second)
{
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    SendResult result = Sent;
    if (!socket.waitForConnected(2000)) {
        result = NotRunning;
    } else if (SocketPeerUid(&socket) != static_cast<qint64>(::getuid())) {
        // A socket of another user at our path is not our running copy: it
        // gets nothing, not even a file path.
        result = NotRunning;
    } else if (!socket.waitForReadyRead(2000)) {
        result = NoGreeting;
    } else {
        socket.write(requestLine(command, first, second));
        if (!socket.waitForBytesWritten(2000))
            result = WriteFailed;
    }
    socket.disconnectFromServer();
    socket.close();
    return result;
}

LocalServer::SendResult LocalServer::HandOver(const QString &path, const QString &command, const QString &first,
                                              const QString &second, int patienceMs,
                                              const std::function<bool()> &stop)
{
    // The waits are cut into steps, so that stop() is heard within one.
    constexpr int kStepMs = 200;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&clock, patienceMs] { return int(qMax<qint64>(0, patienceMs - clock.elapsed())); };
    const auto stopped = [&stop] { return stop && stop(); };
    int pauseMs = 20;
    for (;;) {
        if (stopped())
            return Stopped;
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::ReadWrite);
        // A copy that runs takes the connection at once, into its queue even
        // while it is busy; only a full queue keeps it waiting.
        while (socket.state() == QLocalSocket::ConnectingState && left() > 0 && !stopped())
            socket.waitForConnected(qMin(kStepMs, left()));
        if (stopped())
            return Stopped;
        if (socket.state() == QLocalSocket::UnconnectedState)
            return NotRunning;
        if (socket.state() != QLocalSocket::ConnectedState)
            return NoGreeting;
        // A socket of another user at our path is not our running copy: it
        // gets nothing, not even a file path.
        if (SocketPeerUid(&socket) != static_cast<qint64>(::getuid()))
            return NotRunning;
        // The greeting comes when the copy is free to take the request.
        while (socket.bytesAvailable() < 2 && socket.state() == QLocalSocket::ConnectedState && left() > 0 &&
               !stopped())
            socket.waitForReadyRead(qMin(kStepMs, left()));
        if (stopped())
            return Stopped;
        if (socket.bytesAvailable() >= 2) {
            socket.write(requestLine(command, first, second));
            const bool written = socket.waitForBytesWritten(2000) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            return written ? Sent : WriteFailed;
        }
        if (left() <= 0)
            return NoGreeting;
        // Closed unanswered: the copy holds as many connections as it takes
        // for now. Again, a little later.
        socket.abort();
        QThread::msleep(static_cast<unsigned long>(qMin(pauseMs, left())));
        pauseMs = qMin(pauseMs * 2, 320);
    }
}
