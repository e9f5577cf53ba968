// The listener of the Polycom integration: the phone's device information
// and call-state events, posted as XML to any path.

#include "core/devices/polycom/polycomserver.h"
#include "core/devices/polycom/phonexml.h"
#include "core/base/texthelpers.h"

// Qt
#include <QDateTime>
#include <QDomDocument>
#include <QMutexLocker>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QString ChildText(const QDomElement &parent, const char *name)
{
    return parent.firstChildElement(QLatin1String(name)).text();
}

/// IPv4 addresses that come in IPv6 form are shown as IPv4.
QString AddressText(const QHostAddress &address)
{
    bool ipv4 = false;
    const quint32 v4 = address.toIPv4Address(&ipv4);
    return ipv4 ? QHostAddress(v4).toString() : address.toString();
}

int ChildNumber(const QDomElement &parent, const char *name)
{
    return ChildText(parent, name).trimmed().toInt();
}

} // namespace

void PolycomServer::incomingConnection()
{
    QTcpSocket *socket = m_listener ? m_listener->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // Nobody but the configured phone may talk to the listener.
    if (!IsPhoneAddress(socket->peerAddress())) {
        Log(QStringLiteral("WARNING: Refused a connection from %1: not the configured phone.")
                .arg(AddressText(socket->peerAddress())));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The phone sends one request at a time; a crowd of open connections is not the phone.
    if (m_requests.size() >= kMaxOpenRequests) {
        Log(QStringLiteral("WARNING: Refused a connection from %1: too many open requests.")
                .arg(AddressText(socket->peerAddress())));
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_requests.insert(socket, HttpMessage());
    connect(socket, &QTcpSocket::readyRead, this, &PolycomServer::readClient);
    connect(socket, &QTcpSocket::disconnected, this, &PolycomServer::discardClient);
    // A request not delivered in time is given up; the timer goes with the socket.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket] {
        if (!m_requests.contains(socket))
            return;
        Log(QStringLiteral("WARNING: Request from %1 took too long. Closing the connection.")
                .arg(AddressText(socket->peerAddress())));
        CloseSocket(socket);
    });
    deadline->start(m_requestTimeoutMs.loadAcquire());
}

void PolycomServer::discardClient()
{
    if (auto *socket = qobject_cast<QTcpSocket *>(sender()))
        CloseSocket(socket);
}

void PolycomServer::CloseSocket(QTcpSocket *socket)
{
    disconnect(socket, nullptr, this, nullptr);
    socket->close();
    m_requests.remove(socket);
    socket->deleteLater();
}

void PolycomServer::readClient()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || !m_requests.contains(socket))
        return;
    const QHostAddress sender = socket->peerAddress();

    // 1-2.
    Log(QStringLiteral("Got incoming data on web server, from IP: %1").arg(AddressText(sender)));
    const QByteArray bytes = socket->readAll();
    const int nul = bytes.indexOf('\0');
    LogReceived(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));

    HttpMessage &message = m_requests[socket];
    QString answer;
    PrepareHTTPMessage(message, bytes, answer);
    if (message.tooLarge) {
        Log(QStringLiteral("WARNING: Request from %1 is too large. Closing the connection.").arg(AddressText(sender)));
        CloseSocket(socket);
        return;
    }

    if (!message.complete || !message.post) {
        if (!answer.isEmpty())
            socket->write(answer.toLatin1());
        return;
    }

    const QString body = message.body;
    if (!IsPhoneAddress(sender)) {
        CloseSocket(socket);
        return;
    }

    QDomDocument document;
    if (!ParsePhoneXml(body, document)) {
        Log(QStringLiteral("WARNING: Request from %1 holds no usable XML document. Closing the connection.")
                .arg(AddressText(sender)));
        CloseSocket(socket);
        return;
    }

    // 7-8.
    const QDomElement root = document.documentElement();
    const QString kind = root.firstChild().nodeName();
    if (kind.compare(QLatin1String("DeviceInformation"), Qt::CaseInsensitive) == 0) {
        ProcessDeviceInformation(root);
    } else if (kind.compare(QLatin1String("CallStateChangeEvent"), Qt::CaseInsensitive) == 0) {
        ProcessCallStateEvent(root.firstChild().toElement(), sender);
    }
    CloseSocket(socket);
}

void PolycomServer::ProcessDeviceInformation(const QDomElement &root)
{
    // 1-2.
    Log(QStringLiteral("Processing device information..."));
    m_lineByAccount.clear();
    QString pairedLine = QStringLiteral("error (not found)");
    QString model = tr("Unknown");

    const QDomElement info = root.firstChildElement(QStringLiteral("DeviceInformation"));
    if (info.isNull()) {
        Log(QStringLiteral("Error: could not find device information node."));
    } else {
        model = ChildText(info, "ModelNumber");
        m_pairedMac = ChildText(info, "MACAddress");
        const QStringList entries = ChildText(info, "PhoneDN").split(QLatin1Char(','));
        for (const QString &entry : entries) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            if (parts.size() != 2 || parts.at(1) != m_account)
                continue;
            QString line = parts.at(0);
            line.remove(QStringLiteral("Line"), Qt::CaseInsensitive);
            m_lineByAccount.insert(m_account, line.toInt());
            pairedLine = line;
            break;
        }
        Log(QStringLiteral("Connected to Polycom model %1. MAC address: %2. Paired account line: %3")
                .arg(EscapeControlCharacters(model), EscapeControlCharacters(m_pairedMac),
                     EscapeControlCharacters(pairedLine)));
    }

    SetConnectionState(Connected, QStringLiteral("%1 (MAC: %2)").arg(model, m_pairedMac));
}

void PolycomServer::ProcessCallStateEvent(const QDomElement &event, const QHostAddress &sender)
{
    const QString mac = ChildText(event, "MACAddress");
    if (mac.compare(m_pairedMac, Qt::CaseInsensitive) != 0) {
        Log(QStringLiteral("WARNING: Got incoming data from non-paired device (IP: %1, MAC: %2). Ignoring...")
                .arg(AddressText(sender), EscapeControlCharacters(mac)));
        return;
    }

    // 2-3.
    Log(QStringLiteral("Processing call state event from paired device with MAC address: %1")
            .arg(EscapeControlCharacters(m_pairedMac)));
    QDomElement line = event.firstChildElement(QStringLiteral("CallLineInfo"));
    if (line.isNull())
        return;

    // The whole rebuild under the lock: readers see one event or the next.
    QMutexLocker locker(&m_lock);
    m_focusedCall.clear();
    QSet<QString> seen;
    QHash<int, int> countByLine;
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());

    for (; !line.isNull(); line = line.nextSiblingElement(QStringLiteral("CallLineInfo"))) {
        // a-b.
        const int lineKey = ChildNumber(line, "LineKeyNum");
        const QString account = ChildText(line, "LineDirNum");
        if (account != m_account) {
            Log(QStringLiteral("Skip account: %1").arg(EscapeControlCharacters(account)));
            continue;
        }
        // c.
        Log(QStringLiteral("Processing account line: %1").arg(EscapeControlCharacters(account)));
        int callsOnLine = 0;
        for (QDomElement info = line.firstChildElement(QStringLiteral("CallInfo")); !info.isNull();
             info = info.nextSiblingElement(QStringLiteral("CallInfo"))) {
            ++callsOnLine;
            const bool incoming =
                ChildText(info, "CallType").compare(QLatin1String("Incoming"), Qt::CaseInsensitive) == 0;
            QString index = ChildText(info, "UIAppearanceIndex");
            const QString reference = ChildText(info, "CallReference");
            seen.insert(reference);
            if (index.endsWith(QLatin1Char('*'))) {
                m_focusedCall = reference;
                index.chop(1);
            }
            const int appearance = index.trimmed().toInt();
            const QString calling = ChildText(info, "CallingPartyDirNum");
            const QString called = ChildText(info, "CalledPartyDirNum");
            const QString local = incoming ? called : calling;
            const QString remote = incoming ? calling : called;
            const QString callerName = incoming ? ChildText(info, "CallingPartyName") : QString();
            const bool supervised =
                m_lastAction.PushedWithin(now, kDuplicateActionSeconds) && !m_lastAction.transferTarget.isEmpty() &&
                remote.startsWith(QStringLiteral("sip:%1@").arg(m_lastAction.transferTarget), Qt::CaseInsensitive);
            const QString state = ChildText(info, "CallState");
            auto it = m_calls.find(reference);
            if (it == m_calls.end()) {
                it = m_calls.insert(reference,
                                    PolycomCall(reference, lineKey, local, state, incoming, appearance, remote,
                                                supervised));
            } else {
                it->UpdateCallInfo(lineKey, local, state, incoming, appearance, remote, supervised);
            }
            it->SetCallerName(callerName);
        }
        // d.
        countByLine.insert(lineKey, callsOnLine);
    }

    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (!seen.contains(it.key())) {
            it = m_calls.erase(it);
            continue;
        }
        if (countByLine.contains(it->GetLine()))
            it->SetLineCallCount(countByLine.value(it->GetLine()));
        ++it;
    }

    emit callsChanged();
}
