#include "core/base/settings.h"
#include "core/xmpp/fthandler.h"
#include "core/xmpp/jabberclient.h"
#include "tests/kit/prosodyserver.h"
#include "tests/kit/rawxmppclient.h"
#include "tests/kit/testenvironment.h"
#include "tests/kit/testmain.h"

// Qt
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QJsonObject>
#include <QSemaphore>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// POSIX
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// std
#include <algorithm>
#include <cerrno>
#include <vector>
#include <memory>
#include <optional>

using testkit::ProsodyServer;

namespace {

const QString kDomain = QStringLiteral("tavelo.test");

/// One chat engine and the file-transfer events it reported, as
/// "kind sid [details]", received in the test's thread.
struct FtPeer {
    std::unique_ptr<JabberClient> chat = std::make_unique<JabberClient>();
    QObject context;
    int connected = 0;
    QStringList events;
    /// The offers that ended unanswered (offerExpired), by sid.
    QStringList expired;
    QStringList offers; // "sid ext file size"
    QStringList routes; // the protocol log's lines on the bytestream chosen
    QStringList lines;  // the protocol log's lines on the local stream host
    QStringList probes; // the protocol log's lines on the sender's stream hosts

    FtPeer(const QString &user, const QString &password)
    {
        chat->Initialize(user, password, QStringLiteral("127.0.0.1"), kDomain, {}, user, QString());
        QObject::connect(chat.get(), &JabberClient::connected, &context, [this] { ++connected; });
        QObject::connect(chat.get(), &JabberClient::logMessage, &context, [this](const QString &line) {
            if (line.startsWith(QLatin1String("Received bytestream of type:"))
                || line.startsWith(QLatin1String("Candidate succeded:")))
                routes << line;
            if (line.contains(QLatin1String("SOCKS5Bytestream")))
                lines << line;
            if (line.startsWith(QLatin1String("Trying candidate")) || line.startsWith(QLatin1String("Candidate "))
                || line.startsWith(QLatin1String("All candidates")) || line.startsWith(QLatin1String("Stream-host query")))
                probes << line;
        });
        FTHandler *ft = chat->ftHandler();
        QObject::connect(ft, &FTHandler::fileRequest, &context,
                         [this](const QString &sid, const QString &ext, const QString &file, long size) {
                             offers << QStringLiteral("%1 %2 %3 %4").arg(sid, ext, file).arg(size);
                         });
        QObject::connect(ft, &FTHandler::declined, &context,
                         [this](const QString &sid) { events << QStringLiteral("declined ") + sid; });
        QObject::connect(ft, &FTHandler::error, &context,
                         [this](const QString &sid) { events << QStringLiteral("error ") + sid; });
        QObject::connect(ft, &FTHandler::offerExpired, &context, [this](const QString &sid) { expired << sid; });
        QObject::connect(ft, &FTHandler::finished, &context, [this](const QString &sid, bool md5) {
            events << QStringLiteral("finished %1 %2").arg(sid, md5 ? "md5-ok" : "md5-bad");
        });
        QObject::connect(ft, &FTHandler::connected, &context, [this](const QString &sid, bool sender) {
            events << QStringLiteral("connected %1 %2").arg(sid, sender ? "sending" : "receiving");
        });
        QObject::connect(ft, &FTHandler::fileOfferRefused, &context,
                         [this](const QString &ext, const QString &file, int reason) {
                             events << QStringLiteral("refused %1 %2 %3").arg(ext, file).arg(reason);
                         });
    }
    /// Starts the engine with the given stream-host set-up and waits for it.
    bool start(bool localServer, const std::optional<QStringList> &hosts = std::nullopt)
    {
        chat->ftHandler()->SetLocalStreamHostEnabled(localServer);
        chat->ftHandler()->SetStreamHostAddresses(hosts);
        chat->PrepareRestart();
        chat->start();
        return QTest::qWaitFor([this] { return connected == 1; }, 10000);
    }
    bool stop()
    {
        chat->Stop();
        return chat->wait(3000);
    }
    QString send(const QString &to, const QString &path)
    {
        QString sid;
        QMetaObject::invokeMethod(chat->ftHandler(), "sendFile", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(QString, sid), Q_ARG(QString, to), Q_ARG(QString, path),
                                  Q_ARG(long, long(QFileInfo(path).size())));
        return sid;
    }
    void call(const char *slot, const QString &sid)
    {
        QMetaObject::invokeMethod(chat->ftHandler(), slot, Qt::QueuedConnection, Q_ARG(QString, sid));
    }
    bool has(const QString &event) const { return events.contains(event); }
    /// The port the local stream host took (0 before it started).
    int streamHostPort() const
    {
        const QStringList started = lines.filter(QStringLiteral("Started local SOCKS5Bytestream on port: "));
        return started.isEmpty() ? 0 : started.constLast().section(QLatin1Char(' '), -1).toInt();
    }
    int sessions() const
    {
        int count = 0;
        QMetaObject::invokeMethod(chat->ftHandler(), "GetFTSessionCount", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(int, count));
        return count;
    }
};

/// Whether a TCP connection to the address and port is taken.
bool Accepts(const QString &address, int port)
{
    QTcpSocket probe;
    probe.connectToHost(address, quint16(port));
    return probe.waitForConnected(2000);
}

/// Idle TCP connections of the test's own, made without waiting (as a
/// flooding host would), closed with the object.
class Flood final
{
public:
    Flood(const char *address, int port, int count)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(quint16(port));
        inet_pton(AF_INET, address, &target.sin_addr);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target);
            m_sockets.push_back(fd);
        }
    }
    ~Flood()
    {
        for (int fd : m_sockets)
            ::close(fd);
    }
    int size() const { return int(m_sockets.size()); }
    int lowest() const { return m_sockets.empty() ? -1 : m_sockets.front(); }
    /// How many the other side has closed.
    int closedByPeer() const
    {
        int closed = 0;
        for (int fd : m_sockets) {
            char byte;
            const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN))
                ++closed;
        }
        return closed;
    }

private:
    std::vector<int> m_sockets;
};

/// Descriptors of "/dev/null" that take every free number up to the one
/// given, closed with the object (also when a check fails half-way).
class TakenDescriptors final
{
public:
    /// Up to and including the number last.
    explicit TakenDescriptors(int last)
    {
        while (m_fds.empty() || m_fds.back() < last) {
            const int fd = ::open("/dev/null", O_RDONLY);
            if (fd < 0)
                break;
            m_fds.push_back(fd);
        }
    }
    ~TakenDescriptors()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    int highest() const { return m_fds.empty() ? -1 : m_fds.back(); }

private:
    std::vector<int> m_fds;
};

QByteArray Content(int size)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; i < size; ++i)
        data.append(char((i * 7 + i / 251) % 256));
    return data;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// A receiver of another make (written from XEP-0096 and XEP-0047) that
/// takes an offer in-band and closes the stream the moment it has every
/// announced byte, before it acknowledges the last block.
class HastyReceiver final
{
public:
    /// answersOpen false: the stream's open is never answered (a peer
    /// that stopped reading).
    explicit HastyReceiver(int port, bool answersOpen = true)
        : m_answersOpen(answersOpen)
    {
        m_client.onStanza = [this](const testkit::RawXmppClient::Stanza &s) { return Answer(s); };
        m_loggedIn = m_client.LogIn(port, kDomain, QStringLiteral("102"), QStringLiteral("sip-102"),
                                    QStringLiteral("Tavelo"));
    }
    bool loggedIn() const { return m_loggedIn; }
    QString error() const { return m_client.error(); }
    QByteArray received() const { return m_data; }
    bool closed() const { return m_closed; }
    /// The stream's open came (and was left unanswered).
    bool openSeen() const { return m_openSeen; }

private:
    bool Answer(const testkit::RawXmppClient::Stanza &s)
    {
        using testkit::RawXmppClient;
        if (s.name != QLatin1String("iq") || s.attribute(QStringLiteral("type")) != QLatin1String("set"))
            return false;
        const QString to = RawXmppClient::Escape(s.attribute(QStringLiteral("from")));
        const QString ack = QStringLiteral("<iq type='result' to='%1' id='%2'/>")
                                .arg(to, RawXmppClient::Escape(s.attribute(QStringLiteral("id"))));
        const QString ibb = QStringLiteral("http://jabber.org/protocol/ibb");
        if (s.has(QStringLiteral("http://jabber.org/protocol/si"), QStringLiteral("si"))) {
            m_sid = s.childAttributes.value(QStringLiteral("si@id"));
            m_size = s.childAttributes.value(QStringLiteral("file@size")).toLongLong();
            m_client.Send(QStringLiteral("<iq type='result' to='%1' id='%2'><si xmlns='http://jabber.org/protocol/si'>"
                                         "<feature xmlns='http://jabber.org/protocol/feature-neg'>"
                                         "<x xmlns='jabber:x:data' type='submit'><field var='stream-method'>"
                                         "<value>%3</value></field></x></feature></si></iq>")
                              .arg(to, RawXmppClient::Escape(s.attribute(QStringLiteral("id"))), ibb));
            return true;
        }
        if (s.has(ibb, QStringLiteral("data"))) {
            m_data += QByteArray::fromBase64(s.texts.value(QStringLiteral("data")).toLatin1());
            if (m_data.size() >= m_size && !m_closed) {
                // Everything is here: close first, acknowledge after, in one write.
                m_closed = true;
                m_client.Send(QStringLiteral("<iq type='set' to='%1' id='close1'><close xmlns='%2' sid='%3'/></iq>")
                                  .arg(to, ibb, RawXmppClient::Escape(m_sid))
                              + ack);
                return true;
            }
        }
        if (s.has(ibb, QStringLiteral("open")) && !m_answersOpen) {
            m_openSeen = true;
            return true;
        }
        if (s.has(ibb, QStringLiteral("open")) || s.has(ibb, QStringLiteral("data")) || s.has(ibb, QStringLiteral("close"))) {
            m_client.Send(ack);
            return true;
        }
        return false;
    }

    testkit::RawXmppClient m_client;
    bool m_loggedIn = false;
    bool m_answersOpen = true;
    QString m_sid;
    qint64 m_size = 0;
    QByteArray m_data;
    bool m_closed = false;
    bool m_openSeen = false;
};

/// A receiver of another make (written from XEP-0096 and XEP-0065) that
/// takes an offer over SOCKS5, connects to the sender's stream host with a
/// small receive window, says which host it used, and then reads nothing.
class StalledSocksReceiver final
{
public:
    explicit StalledSocksReceiver(int port)
    {
        m_client.onStanza = [this](const testkit::RawXmppClient::Stanza &s) { return Answer(s); };
        m_loggedIn = m_client.LogIn(port, kDomain, QStringLiteral("102"), QStringLiteral("sip-102"),
                                    QStringLiteral("Tavelo"));
    }
    ~StalledSocksReceiver()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool loggedIn() const { return m_loggedIn; }
    QString error() const { return m_client.error(); }
    /// The SOCKS5 negotiation went through and the sender was told.
    bool connected() const { return m_connected; }
    void Ping(const QString &to, const QString &iqId)
    {
        m_client.Send(QStringLiteral("<iq type='get' id='%1' to='%2'><ping xmlns='urn:xmpp:ping'/></iq>").arg(iqId, to));
    }
    QString answer(const QString &id) const { return m_answers.value(id); }

private:
    bool Answer(const testkit::RawXmppClient::Stanza &s)
    {
        using testkit::RawXmppClient;
        if (s.name != QLatin1String("iq"))
            return false;
        const QString type = s.attribute(QStringLiteral("type"));
        const QString from = s.attribute(QStringLiteral("from"));
        const QString id = RawXmppClient::Escape(s.attribute(QStringLiteral("id")));
        if (type == QLatin1String("result") || type == QLatin1String("error")) {
            m_answers.insert(s.attribute(QStringLiteral("id")), type);
            return true;
        }
        if (type != QLatin1String("set"))
            return false;
        if (s.has(QStringLiteral("http://jabber.org/protocol/si"), QStringLiteral("si"))) {
            m_client.Send(QStringLiteral("<iq type='result' to='%1' id='%2'><si xmlns='http://jabber.org/protocol/si'>"
                                         "<feature xmlns='http://jabber.org/protocol/feature-neg'>"
                                         "<x xmlns='jabber:x:data' type='submit'><field var='stream-method'>"
                                         "<value>http://jabber.org/protocol/bytestreams</value></field></x></feature>"
                                         "</si></iq>")
                              .arg(RawXmppClient::Escape(from), id));
            return true;
        }
        if (!s.has(QStringLiteral("http://jabber.org/protocol/bytestreams"), QStringLiteral("query")))
            return false;
        const QString sid = s.childAttributes.value(QStringLiteral("query@sid"));
        const QString host = s.childAttributes.value(QStringLiteral("streamhost@host"));
        const QString hostJid = s.childAttributes.value(QStringLiteral("streamhost@jid"));
        const int hostPort = s.childAttributes.value(QStringLiteral("streamhost@port")).toInt();
        if (!Negotiate(host, hostPort, QCryptographicHash::hash((sid + from + m_client.jid()).toUtf8(),
                                                                 QCryptographicHash::Sha1)
                                           .toHex()))
            return true;
        m_client.Send(QStringLiteral("<iq type='result' to='%1' id='%2'><query xmlns='http://jabber.org/protocol/bytestreams' "
                                     "sid='%3'><streamhost-used jid='%4'/></query></iq>")
                          .arg(RawXmppClient::Escape(from), id, RawXmppClient::Escape(sid), RawXmppClient::Escape(hostJid)));
        m_connected = true;
        return true;
    }
    /// SOCKS5 (RFC 1928) to the stream host, naming the stream's hash.
    bool Negotiate(const QString &host, int port, const QByteArray &hash)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int window = 4096;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        timeval wait{10, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
        if (::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        auto exchange = [this](const QByteArray &request, int replySize) {
            if (::send(m_socket, request.constData(), size_t(request.size()), 0) != request.size())
                return false;
            QByteArray reply(replySize, '\0');
            int got = 0;
            while (got < replySize) {
                const ssize_t n = ::recv(m_socket, reply.data() + got, size_t(replySize - got), 0);
                if (n <= 0)
                    return false;
                got += int(n);
            }
            return reply.at(0) == 5 && reply.at(1) == 0;
        };
        const QByteArray greeting("\x05\x01\x00", 3);
        QByteArray connect("\x05\x01\x00\x03", 4);
        connect.append(char(hash.size())).append(hash).append("\x00\x00", 2);
        // The reply repeats the domain name: 5 + its length + 2 bytes.
        return exchange(greeting, 2) && exchange(connect, 7 + hash.size());
    }

    testkit::RawXmppClient m_client;
    bool m_loggedIn = false;
    bool m_connected = false;
    int m_socket = -1;
    QMap<QString, QString> m_answers;
};

/// A sender of another make, written from XEP-0095, XEP-0096 and XEP-0047,
/// that sends what the test tells it: offers, the in-band stream's open and
/// its data, each an iq of its own id ("offer-<sid>", "open-<sid>",
/// "data-<sid>-<seq>"). It records the answers, answers the closes it gets
/// and keeps them.
class RawSender final
{
public:
    RawSender(int port, const QString &user, const QString &to = QStringLiteral("102@tavelo.test/Tavelo"))
        : m_to(to)
    {
        m_client.onStanza = [this](const testkit::RawXmppClient::Stanza &s) { return Answer(s); };
        m_loggedIn = m_client.LogIn(port, kDomain, user, QStringLiteral("sip-") + user, QStringLiteral("Raw"));
    }
    bool loggedIn() const { return m_loggedIn; }
    QString error() const { return m_client.error(); }
    QString jid() const { return m_client.jid(); }

    void Offer(const QString &sid, const QString &name, qint64 size, const QByteArray &content = QByteArray(),
               const QString &iqId = QString())
    {
        const QString hash = content.isNull()
                                 ? QString()
                                 : QStringLiteral(" hash='%1'").arg(QString::fromLatin1(
                                       QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
        m_client.Send(QStringLiteral(
                          "<iq type='set' id='%6' to='%4'><si xmlns='http://jabber.org/protocol/si' id='%1' "
                          "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
                          "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='%2' size='%3'%5/>"
                          "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
                          "type='form'><field var='stream-method' type='list-single'><option>"
                          "<value>http://jabber.org/protocol/ibb</value></option></field></x></feature></si></iq>")
                          .arg(sid, testkit::RawXmppClient::Escape(name))
                          .arg(size)
                          .arg(m_to, hash, iqId.isEmpty() ? QStringLiteral("offer-") + sid : iqId));
    }
    void Open(const QString &sid, const QString &iqId = QString())
    {
        m_client.Send(QStringLiteral("<iq type='set' id='%3' to='%2'><open xmlns='http://jabber.org/protocol/ibb' "
                                     "block-size='4096' sid='%1' stanza='iq'/></iq>")
                          .arg(sid, m_to, iqId.isEmpty() ? QStringLiteral("open-") + sid : iqId));
    }
    void Data(const QString &sid, int seq, const QByteArray &bytes)
    {
        m_client.Send(QStringLiteral("<iq type='set' id='data-%1-%2' to='%3'><data xmlns='http://jabber.org/protocol/ibb' "
                                     "seq='%2' sid='%1'>%4</data></iq>")
                          .arg(sid)
                          .arg(seq)
                          .arg(m_to, QString::fromLatin1(bytes.toBase64())));
    }
    /// An offer of SOCKS5 and in-band that names its stream hosts
    /// ("address:port" each) in the description, as this program's clients do.
    void OfferStreamHosts(const QString &sid, const QString &name, qint64 size, const QByteArray &content,
                          const QStringList &hosts)
    {
        QJsonArray list;
        for (const QString &host : hosts)
            list.append(QJsonObject{{QStringLiteral("jid"), jid()},
                                    {QStringLiteral("ip"), host.section(QLatin1Char(':'), 0, 0)},
                                    {QStringLiteral("port"), host.section(QLatin1Char(':'), 1).toInt()}});
        const QString description =
            QString::fromLatin1(QJsonDocument(list).toJson(QJsonDocument::Compact).toBase64());
        m_client.Send(QStringLiteral(
                          "<iq type='set' id='offer-%1' to='%4'><si xmlns='http://jabber.org/protocol/si' id='%1' "
                          "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
                          "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='%2' size='%3' hash='%5'>"
                          "<desc>%6</desc></file><feature xmlns='http://jabber.org/protocol/feature-neg'><x "
                          "xmlns='jabber:x:data' type='form'><field var='stream-method' type='list-single'><option>"
                          "<value>http://jabber.org/protocol/bytestreams</value></option><option>"
                          "<value>http://jabber.org/protocol/ibb</value></option></field></x></feature></si></iq>")
                          .arg(sid, testkit::RawXmppClient::Escape(name))
                          .arg(size)
                          .arg(m_to,
                               QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()),
                               description));
    }
    /// The sender's stream-host query (XEP-0065) of the stream, naming the hosts.
    void StreamHostQuery(const QString &sid, const QStringList &hosts, const QString &iqId)
    {
        QString list;
        for (const QString &host : hosts)
            list += QStringLiteral("<streamhost jid='%1' host='%2' port='%3'/>")
                        .arg(testkit::RawXmppClient::Escape(jid()), host.section(QLatin1Char(':'), 0, 0),
                             host.section(QLatin1Char(':'), 1));
        m_client.Send(QStringLiteral("<iq type='set' id='%1' to='%2'><query xmlns='http://jabber.org/protocol/bytestreams' "
                                     "sid='%3' mode='tcp'>%4</query></iq>")
                          .arg(iqId, m_to, sid, list));
    }
    /// An XMPP ping (XEP-0199) of the receiver.
    void Ping(const QString &iqId)
    {
        m_client.Send(QStringLiteral("<iq type='get' id='%1' to='%2'><ping xmlns='urn:xmpp:ping'/></iq>").arg(iqId, m_to));
    }
    /// The type of the answer to the iq of that id ("result", "error"), or
    /// empty while none came.
    QString answer(const QString &id) const { return m_answers.value(id); }
    /// Waits for the answer to the iq of that id.
    QString waitAnswer(const QString &id)
    {
        (void)QTest::qWaitFor([&] { return !answer(id).isEmpty(); }, testkit::kWaitMs);
        return answer(id);
    }
    /// How many answers of the type came to iqs whose id starts so.
    int answers(const QString &prefix, const QString &type) const
    {
        int count = 0;
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
            count += it.key().startsWith(prefix) && it.value() == type ? 1 : 0;
        return count;
    }
    /// The in-band closes received, as "sid from".
    QStringList closes() const { return m_closes; }

private:
    bool Answer(const testkit::RawXmppClient::Stanza &s)
    {
        using testkit::RawXmppClient;
        if (s.name != QLatin1String("iq"))
            return false;
        const QString type = s.attribute(QStringLiteral("type"));
        if (type == QLatin1String("result") || type == QLatin1String("error")) {
            m_answers.insert(s.attribute(QStringLiteral("id")), type);
            return true;
        }
        if (type == QLatin1String("set") && s.has(QStringLiteral("http://jabber.org/protocol/ibb"), QStringLiteral("close"))) {
            m_closes << s.childAttributes.value(QStringLiteral("close@sid")) + QLatin1Char(' ')
                            + s.attribute(QStringLiteral("from"));
            m_client.Send(QStringLiteral("<iq type='result' to='%1' id='%2'/>")
                              .arg(RawXmppClient::Escape(s.attribute(QStringLiteral("from"))),
                                   RawXmppClient::Escape(s.attribute(QStringLiteral("id")))));
            return true;
        }
        return false;
    }

    testkit::RawXmppClient m_client;
    QString m_to;
    bool m_loggedIn = false;
    QMap<QString, QString> m_answers;
    QStringList m_closes;
};

/// A TCP listener on loopback that never accepts, its queue filled by
/// connections of its own: a further connection gets no answer at all.
class FullListener final
{
public:
    FullListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_queue = std::make_unique<Flood>("127.0.0.1", m_port, 3);
    }
    ~FullListener()
    {
        m_queue.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    /// Whether a new connection stays unanswered for a while.
    bool full() const
    {
        Flood probe("127.0.0.1", m_port, 1);
        pollfd entry{};
        entry.fd = probe.lowest();
        entry.events = POLLOUT;
        return probe.size() == 1 && ::poll(&entry, 1, 500) == 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::unique_ptr<Flood> m_queue;
};

/// Lets this process hold 4096 descriptors, as the client may (the web
/// engine raises the limit); false when the system allows fewer.
bool RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return false;
    }
    return limit.rlim_cur >= 4096;
}

/// Sends `content` (more than one block, at most two) over the open in-band
/// stream `sid` and waits until `receiver` has the whole file.
void SendInTwoBlocks(RawSender &raw, FtPeer &receiver, const QString &sid, const QByteArray &content)
{
    raw.Data(sid, 0, content.left(4096));
    raw.Data(sid, 1, content.mid(4096));
    QTRY_VERIFY2_WITH_TIMEOUT(receiver.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(receiver.events.join(QLatin1Char(','))), testkit::kWaitMs);
}

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void transferCompletes_data();
    void transferCompletes();
    void receiverClosingAtOnceMeansFinished();
    void protocolLogKeepsTransfersWhole();
    void streamHostListensOnlyForAnOffer();
    void floodOfConnectionsLeavesTransfersWorking();
    void connectionsOnDescriptorsSelectCannotTakeAreServed();
    void streamHostIsNotStartedOnADescriptorSelectCannotTake();
    void refusedOffer();
    void offeredNameCannotForgeLogLines();
    void cancelledBySender();
    void inBandCloseGoesToTheSender();
    void offerNobodyAcceptedWritesNothing();
    void offerLargerThanTheFreeSpaceIsRefused();
    void bytesBeyondTheAnnouncedSizeFailTheTransfer_data();
    void bytesBeyondTheAnnouncedSizeFailTheTransfer();
    void stalledTransferEndsAsFailed();
    void burstOfOffersIsBounded();
    void streamHostsOfAnOfferNobodyAcceptedAreNotReached_data();
    void streamHostsOfAnOfferNobodyAcceptedAreNotReached();
    void triedStreamHostsAreFewAndLeaveTheChatAnswering();
    void unansweredOfferEnds();
    void acceptedTransfersCountAgainstTheFreeSpace_data();
    void acceptedTransfersCountAgainstTheFreeSpace();
    void sendingToAPeerThatStopsReadingEnds();
    void refusedOffersAreToldOnceInAWhile();
    void fileThatGrewAfterTheOfferGoesAsAnnounced();
    void everyRequestOfAnOfferIsAnswered_data();
    void everyRequestOfAnOfferIsAnswered();
    void cancelledOffersKeepTheirSendersPlaces();
    void streamHostThatNeverAnswersEndsAsFailed();
    void sendingOverSocks5ToAPeerThatStopsReadingEnds();

private:
    QString Source(const QString &name, const QByteArray &content);
    QString Downloads() const { return m_downloads->path(); }
    /// The sender's offer as the receiver saw it; fills the sid.
    bool WaitForOffer(FtPeer &receiver, QString *sid, QString *offer);

    ProsodyServer m_prosody;
    std::unique_ptr<QTemporaryDir> m_sources;
    std::unique_ptr<QTemporaryDir> m_downloads;
};

void TestFileTransfer::initTestCase()
{
    // Two more colleagues, so that offers can come from three senders at once.
    QMap<QString, QString> accounts = ProsodyServer::BuiltInAccounts();
    accounts.insert(QStringLiteral("105"), QStringLiteral("sip-105"));
    accounts.insert(QStringLiteral("106"), QStringLiteral("sip-106"));
    QVERIFY(m_prosody.Start(kDomain, accounts));
}

void TestFileTransfer::init()
{
    testkit::TestEnvironment::ClearSettings();
    m_prosody.ConfigureClient();
    JabberClient::m_TenantCode.clear();
    m_sources = std::make_unique<QTemporaryDir>();
    m_downloads = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sources->isValid() && m_downloads->isValid());
    SetSettingsValue(QStringLiteral("download_folder"), Downloads());
}

void TestFileTransfer::cleanup()
{
    JabberClient::m_TenantCode.clear();
}

QString TestFileTransfer::Source(const QString &name, const QByteArray &content)
{
    QDir().mkpath(m_sources->path() + QStringLiteral("/sub"));
    const QString path = m_sources->path() + QStringLiteral("/sub/") + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

bool TestFileTransfer::WaitForOffer(FtPeer &receiver, QString *sid, QString *offer)
{
    if (!QTest::qWaitFor([&] { return !receiver.offers.isEmpty(); }, 10000))
        return false;
    *offer = receiver.offers.constFirst();
    *sid = offer->section(QLatin1Char(' '), 0, 0);
    return true;
}

void TestFileTransfer::transferCompletes_data()
{
    QTest::addColumn<bool>("localServer");
    QTest::addColumn<int>("size");
    // In-band: no local stream host, so the offer allows in-band only.
    QTest::newRow("in-band, several blocks") << false << 20000;
    QTest::newRow("in-band, zero bytes") << false << 0;
    // SOCKS5 from the sender's own stream host on loopback.
    QTest::newRow("SOCKS5 on loopback") << true << 300000;
    QTest::newRow("SOCKS5, zero bytes") << true << 0;
}

void TestFileTransfer::transferCompletes()
{
    QFETCH(bool, localServer);
    QFETCH(int, size);
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    const QStringList loopback{QStringLiteral("127.0.0.2")};
    QVERIFY(alice.start(localServer, loopback));
    QVERIFY(bob.start(localServer, loopback));

    const QByteArray content = Content(size);
    // A file of that name is already in the download folder: the new one gets
    // a numbered name, and the old one is left alone.
    QFile existing(Downloads() + QStringLiteral("/report.tar.gz"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();

    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("report.tar.gz"), content));
    QVERIFY(!sid.isEmpty());
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    QCOMPARE(offerSid, sid);
    QCOMPARE(offer, QStringLiteral("%1 101 report-1.tar.gz %2").arg(sid).arg(size));
    // Nothing is made before the user accepts.
    const QString received = Downloads() + QStringLiteral("/report-1.tar.gz");
    QTest::qWait(300);
    QVERIFY(!QFile::exists(received));

    bob.call("acceptFile", sid);
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(bob.events.join(QLatin1Char(','))), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(alice.events.join(QLatin1Char(','))), 10000);
    QVERIFY(alice.has(QStringLiteral("connected %1 sending").arg(sid)));
    QVERIFY(bob.has(QStringLiteral("connected %1 receiving").arg(sid)));
    QVERIFY(!alice.events.join(QLatin1Char(',')).contains(QLatin1String("error")));
    QVERIFY(!bob.events.join(QLatin1Char(',')).contains(QLatin1String("error")));
    // The data took the route the set-up allows: in-band through the chat
    // server, or SOCKS5 from the sender's loopback stream host.
    const QStringList route = localServer ? QStringList{QStringLiteral("Received bytestream of type: s5b"),
                                                        QStringLiteral("Candidate succeded: 127.0.0.2")}
                                          : QStringList{QStringLiteral("Received bytestream of type: ibb")};
    QCOMPARE(bob.routes, route);
    QCOMPARE(alice.routes, QStringList{route.constFirst()});
    QVERIFY(QFile::exists(received));
    QCOMPARE(ReadAll(received), content);
    QCOMPARE(ReadAll(existing.fileName()), QByteArray("old"));
    // Both sides let go of the transfer.
    QTRY_COMPARE_WITH_TIMEOUT(alice.sessions(), 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, 5000);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::receiverClosingAtOnceMeansFinished()
{
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    QVERIFY(alice.start(false));
    HastyReceiver bob(m_prosody.port());
    QVERIFY2(bob.loggedIn(), qPrintable(bob.error()));
    const QByteArray content = Content(20000);
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("quick.bin"), content));
    QVERIFY(!sid.isEmpty());
    // Every byte went out and the receiver has them all: the sender's
    // transfer is finished, however early the receiver's close comes.
    QTRY_VERIFY2_WITH_TIMEOUT(alice.events.join(QLatin1Char(',')).contains(QStringLiteral("finished ") + sid)
                                  || alice.has(QStringLiteral("error ") + sid),
                              qPrintable(alice.events.join(QLatin1Char(','))), 15000);
    // The sender is done once its last block is handed to the server; the
    // receiver reads it (and closes) in its own time.
    QTRY_COMPARE_WITH_TIMEOUT(bob.received(), content, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(bob.closed(), 30000);
    QVERIFY2(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)), qPrintable(alice.events.join(QLatin1Char(','))));
    QVERIFY(!alice.has(QStringLiteral("error ") + sid));
    QTRY_COMPARE_WITH_TIMEOUT(alice.sessions(), 0, 5000);
    QVERIFY(alice.stop());
}

void TestFileTransfer::protocolLogKeepsTransfersWhole()
{
    // Everything, the XML traffic included.
    SetSettingsValue(QStringLiteral("jabber_log_level_2"), 3);
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    QStringList window;
    QObject::connect(alice.chat.get(), &JabberClient::logMessage, &alice.context,
                     [&window](const QString &line) { window << line; });
    QVERIFY(alice.start(false));
    HastyReceiver bob(m_prosody.port());
    QVERIFY2(bob.loggedIn(), qPrintable(bob.error()));
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("log.bin"), Content(20000)));
    QTRY_VERIFY_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)), 15000);
    QVERIFY(alice.stop());

    // The diagnostic window got the in-band blocks cut short...
    const QStringList blocks = window.filter(QStringLiteral("http://jabber.org/protocol/ibb"));
    const QStringList shortened = window.filter(QRegularExpression(QStringLiteral("^.{300}\\.\\.\\.$")));
    QVERIFY2(!shortened.isEmpty(), qPrintable(QString::number(blocks.size())));
    for (const QString &line : window)
        QVERIFY2(line.size() <= 1000 || !line.contains(QLatin1String("<data ")), qPrintable(line.left(200)));
    // ...while the file, for the user alone, keeps them whole.
    const QString path = testkit::TestEnvironment::dataFolder() + QStringLiteral("/jabber.log");
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = log.readAll().split('\n');
    const auto whole = std::count_if(entries.cbegin(), entries.cend(), [](const QByteArray &entry) {
        return entry.size() > 5000 && entry.contains("<data ") && entry.contains("</data>");
    });
    QVERIFY2(whole >= 4, qPrintable(QString::number(whole)));
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestFileTransfer::streamHostListensOnlyForAnOffer()
{
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    const QStringList loopback{QStringLiteral("127.0.0.2")};
    QVERIFY(alice.start(true, loopback));
    QVERIFY(bob.start(true, loopback));
    // Connected, nothing offered: nothing listens.
    QTest::qWait(300);
    QCOMPARE(alice.streamHostPort(), 0);

    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("a.bin"), Content(50000)));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    const int port = alice.streamHostPort();
    QVERIFY(port >= 6000 && port <= 9999);
    // The offer waits: the host listens on the address it names, and only there.
    QVERIFY(Accepts(QStringLiteral("127.0.0.2"), port));
    QVERIFY(!Accepts(QStringLiteral("127.0.0.1"), port));

    bob.call("acceptFile", sid);
    QTRY_VERIFY_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)), 30000);
    QCOMPARE(bob.routes.constFirst(), QStringLiteral("Received bytestream of type: s5b"));
    // Nothing waits any more: the host is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!Accepts(QStringLiteral("127.0.0.2"), port), 5000);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::floodOfConnectionsLeavesTransfersWorking()
{
    // The process may hold thousands of descriptors (the web engine raises
    // the limit): so does this one.
    QVERIFY2(RaiseDescriptorLimit(), "the test needs a descriptor limit of 4096");

    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    const QStringList loopback{QStringLiteral("127.0.0.2")};
    QVERIFY(alice.start(true, loopback));
    QVERIFY(bob.start(true, loopback));
    const QByteArray content = Content(300000);
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("flood.bin"), content));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    const int port = alice.streamHostPort();
    QVERIFY(port > 0);

    {
        // Connections on descriptors select() cannot take: a few wait, the
        // rest are refused, and the program lives on.
        TakenDescriptors filler(FD_SETSIZE + 50);
        QVERIFY(filler.highest() >= FD_SETSIZE + 50);
        Flood high("127.0.0.2", port, 300);
        QVERIFY(high.lowest() > FD_SETSIZE);
        QTRY_VERIFY_WITH_TIMEOUT(high.closedByPeer() >= 20, 10000);
    }

    // Connections that never say a word: a few wait, the rest are refused,
    // and the ones that wait are closed when their time is up.
    Flood idle("127.0.0.2", port, 40);
    QTRY_VERIFY_WITH_TIMEOUT(idle.closedByPeer() >= 40 - 16, 10000);
    QVERIFY2(idle.closedByPeer() < 40, qPrintable(QString::number(idle.closedByPeer())));
    QTRY_COMPARE_WITH_TIMEOUT(idle.closedByPeer(), 40, 20000);

    // The client lives, and the offer goes through the stream host.
    QCOMPARE(alice.connected, 1);
    bob.call("acceptFile", sid);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(alice.events.join(QLatin1Char(','))), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(bob.has(QStringLiteral("finished %1 md5-ok").arg(sid)), 10000);
    QCOMPARE(bob.routes, (QStringList{QStringLiteral("Received bytestream of type: s5b"),
                                      QStringLiteral("Candidate succeded: 127.0.0.2")}));
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/flood.bin")), content);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::connectionsOnDescriptorsSelectCannotTakeAreServed()
{
    // select() takes descriptors below FD_SETSIZE only (glibc aborts the
    // program on any other). A process with many files open gets higher
    // ones for new connections: the transfer still goes through the stream
    // host, on connections of descriptors above that.
    QVERIFY2(RaiseDescriptorLimit(), "the test needs a descriptor limit of 4096");
    // The protocol log names the descriptor of each connection the stream host takes.
    SetSettingsValue(QStringLiteral("jabber_log_level_2"), 3);

    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QStringList hostLines;
    QObject::connect(alice.chat.get(), &JabberClient::logMessage, &alice.context, [&hostLines](const QString &line) {
        if (line.contains(QLatin1String("stream host:")))
            hostLines << line;
    });
    const QStringList loopback{QStringLiteral("127.0.0.2")};
    QVERIFY(alice.start(true, loopback));
    QVERIFY(bob.start(true, loopback));
    const QByteArray content = Content(100000);
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("edge.bin"), content));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    QVERIFY(alice.streamHostPort() > 0);

    // Every descriptor up to FD_SETSIZE + 20 taken: the partner's probe and
    // connection, and the one the stream host accepts, all come above it.
    {
        TakenDescriptors filler(FD_SETSIZE + 20);
        QVERIFY(filler.highest() >= FD_SETSIZE + 20);
        bob.call("acceptFile", sid);
        QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                                  qPrintable(alice.events.join(QLatin1Char(',')) + QLatin1Char(' ')
                                             + bob.events.join(QLatin1Char(','))),
                                  testkit::kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(bob.has(QStringLiteral("finished %1 md5-ok").arg(sid)), testkit::kWaitMs);
    }
    QCOMPARE(bob.routes, (QStringList{QStringLiteral("Received bytestream of type: s5b"),
                                      QStringLiteral("Candidate succeded: 127.0.0.2")}));
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/edge.bin")), content);
    const QStringList taken = hostLines.filter(QStringLiteral("stream host: connection taken on descriptor "));
    QVERIFY2(!taken.isEmpty(), qPrintable(hostLines.join(QLatin1Char('\n'))));
    for (const QString &line : taken)
        QVERIFY2(line.section(QLatin1Char(' '), -1).toInt() > FD_SETSIZE, qPrintable(line));
    QVERIFY2(hostLines.filter(QStringLiteral("refused")).isEmpty(), qPrintable(hostLines.join(QLatin1Char('\n'))));
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::streamHostIsNotStartedOnADescriptorSelectCannotTake()
{
    // gloox's listener waits with select(): a stream host whose listening
    // descriptor would be FD_SETSIZE is not started, and the offer goes
    // in-band. The chat thread makes the offer and then waits for the
    // test's check, so that a listener on that descriptor is reported
    // before anything waits on it.
    QVERIFY2(RaiseDescriptorLimit(), "the test needs a descriptor limit of 4096");
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    const QStringList loopback{QStringLiteral("127.0.0.2")};
    QVERIFY(alice.start(true, loopback));
    QVERIFY(bob.start(true, loopback));
    const QByteArray content = Content(20000);
    const QString path = Source(QStringLiteral("listen.bin"), content);
    FTHandler *ft = alice.chat->ftHandler();
    QString sid;
    QStringList hostLines;
    QSemaphore offered;
    QSemaphore checked;
    {
        QVERIFY(::fcntl(FD_SETSIZE, F_GETFD) == -1);
        TakenDescriptors filler(FD_SETSIZE - 1);
        QCOMPARE(filler.highest(), FD_SETSIZE - 1);
        QMetaObject::invokeMethod(
            ft,
            [&] {
                QObject listener;
                QObject::connect(alice.chat.get(), &JabberClient::logMessage, &listener,
                                 [&hostLines](const QString &line) {
                                     if (line.contains(QLatin1String("SOCKS5Bytestream")))
                                         hostLines << line;
                                 },
                                 Qt::DirectConnection);
                sid = ft->sendFile(QStringLiteral("102"), path, long(content.size()));
                offered.release();
                checked.tryAcquire(1, 60000);
            },
            Qt::QueuedConnection);
        QVERIFY(offered.tryAcquire(1, testkit::kWaitMs));
        struct Release {
            QSemaphore &semaphore;
            ~Release() { semaphore.release(); }
        } release{checked};
        QVERIFY(!sid.isEmpty());
        QVERIFY2(hostLines.filter(QStringLiteral("Started local SOCKS5Bytestream")).isEmpty(),
                 qPrintable(hostLines.join(QLatin1Char('\n'))));
        QVERIFY2(hostLines.contains(QStringLiteral("Failed to start local SOCKS5Bytestream")),
                 qPrintable(hostLines.join(QLatin1Char('\n'))));
    }
    // The offer went in-band, and the file comes.
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    bob.call("acceptFile", sid);
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(bob.events.join(QLatin1Char(','))), testkit::kWaitMs);
    QCOMPARE(bob.routes, QStringList{QStringLiteral("Received bytestream of type: ibb")});
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/listen.bin")), content);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::refusedOffer()
{
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(alice.start(false));
    QVERIFY(bob.start(false));
    // A name with folders is reduced to its last part inside the download folder.
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("notes"), Content(5000)));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    QCOMPARE(offer, QStringLiteral("%1 101 notes 5000").arg(sid));
    bob.call("rejectFile", sid);
    QTRY_COMPARE_WITH_TIMEOUT(alice.events, QStringList{QStringLiteral("declined ") + sid}, 10000);
    QCOMPARE(alice.sessions(), 0);
    QCOMPARE(bob.sessions(), 0);
    QTest::qWait(300);
    QCOMPARE(alice.events, QStringList{QStringLiteral("declined ") + sid});
    QVERIFY(bob.events.isEmpty());
    QVERIFY(QDir(Downloads()).entryList(QDir::Files).isEmpty());
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::offeredNameCannotForgeLogLines()
{
    // A peer names its file with line breaks, in the name field and in the
    // Base64 date field this program's peers use: the protocol log shows
    // the name in one line, escaped, and no line of the peer's making.
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    testkit::RawXmppClient mallory;
    QVERIFY2(mallory.LogIn(m_prosody.port(), kDomain, QStringLiteral("101"), QStringLiteral("sip-101"),
                           QStringLiteral("Raw")),
             qPrintable(mallory.error()));
    const QString name = QStringLiteral("a.txt\r\n2031-01-01 FORGED entry\r\n");
    const QString offer = QStringLiteral(
        "<iq type='set' id='%1' to='102@tavelo.test/Tavelo'><si xmlns='http://jabber.org/protocol/si' id='%1' "
        "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
        "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='%2' size='10'%3/><feature "
        "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' type='form'><field "
        "var='stream-method' type='list-single'><option><value>http://jabber.org/protocol/ibb</value></option>"
        "</field></x></feature></si></iq>");
    const QString escapedName = QStringLiteral("a.txt&#13;&#10;2031-01-01 FORGED entry&#13;&#10;");
    mallory.Send(offer.arg(QStringLiteral("crlf1"), escapedName, QString()));
    mallory.Send(offer.arg(QStringLiteral("crlf2"), QStringLiteral("plain.txt"),
                           QStringLiteral(" date='%1'").arg(QString::fromLatin1(name.toUtf8().toBase64()))));
    const QString path = testkit::TestEnvironment::dataFolder() + QStringLiteral("/jabber.log");
    const QByteArray logged = QByteArray("No usable local name for offered file a.txt\\r\\n2031-01-01 FORGED entry"
                                         "\\r\\n");
    QByteArray text;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile log(path);
            text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
            return text.count(logged) == 2;
        }(),
        30000);
    for (const QByteArray &line : text.split('\n'))
        QVERIFY2(!line.startsWith("2031-01-01") && !line.startsWith("\r2031"), line.constData());
    QVERIFY(bob.offers.isEmpty());
    QVERIFY(QDir(Downloads()).entryList(QDir::Files).isEmpty());
    mallory.Disconnect();
    QVERIFY(bob.stop());
}

void TestFileTransfer::cancelledBySender()
{
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(alice.start(false));
    QVERIFY(bob.start(false));
    // In-band moves one block per pass, so a large file is still running
    // when the sender cancels.
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("big.bin"), Content(4 * 1024 * 1024)));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    bob.call("acceptFile", sid);
    QTRY_VERIFY_WITH_TIMEOUT(bob.has(QStringLiteral("connected %1 receiving").arg(sid)), 10000);
    alice.call("rejectFile", sid);
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("error ") + sid), qPrintable(bob.events.join(QLatin1Char(','))),
                              10000);
    QCOMPARE(alice.sessions(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, 5000);
    // The sender's own cancel reports nothing to itself; the partial file stays.
    QVERIFY(!alice.events.join(QLatin1Char(',')).contains(QLatin1String("error")));
    QVERIFY(!alice.events.join(QLatin1Char(',')).contains(QLatin1String("finished")));
    const QByteArray partial = ReadAll(Downloads() + QStringLiteral("/big.bin"));
    QVERIFY(partial.size() > 0 && partial.size() < 4 * 1024 * 1024);
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::inBandCloseGoesToTheSender()
{
    // A sender of another make: once the last block is in, the receiver
    // closes the stream towards the sender (not towards its own address).
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    const QByteArray content = Content(6000);
    const QString sid = QStringLiteral("close1");
    raw.Offer(sid, QStringLiteral("plain.bin"), content.size(), content);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    QCOMPARE(offerSid, sid);
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-") + sid), QStringLiteral("result"));
    raw.Open(sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("open-") + sid), QStringLiteral("result"));
    SendInTwoBlocks(raw, bob, sid, content);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(raw.closes(), QStringList{sid + QStringLiteral(" 102@tavelo.test/Tavelo")},
                              testkit::kWaitMs);
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/plain.bin")), content);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, testkit::kWaitMs);
    QVERIFY(bob.stop());
}

void TestFileTransfer::offerNobodyAcceptedWritesNothing()
{
    // A colleague offers a file, offers it again with the same stream id and
    // sends the stream's open and data as though the user had accepted.
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    const QByteArray content = Content(5000);
    const QString sid = QStringLiteral("dup");
    raw.Offer(sid, QStringLiteral("dup.txt"), content.size(), content);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    raw.Offer(sid, QStringLiteral("dup.txt"), content.size(), content, QStringLiteral("again-") + sid);
    raw.Open(sid);
    constexpr int kBlocks = 20;
    for (int seq = 0; seq < kBlocks; ++seq)
        raw.Data(sid, seq, QByteArray(4096, 'x'));
    // Everything after the offer is refused; nothing reaches the folder and
    // the user still has one offer to answer.
    QTRY_COMPARE_WITH_TIMEOUT(raw.answers(QStringLiteral("data-") + sid, QStringLiteral("error")), kBlocks,
                              testkit::kWaitMs);
    QCOMPARE(raw.answer(QStringLiteral("open-") + sid), QStringLiteral("error"));
    QVERIFY(raw.answer(QStringLiteral("offer-") + sid).isEmpty());
    QVERIFY(raw.answer(QStringLiteral("again-") + sid).isEmpty());
    QCOMPARE(bob.offers.size(), 1);
    QVERIFY2(bob.events.isEmpty(), qPrintable(bob.events.join(QLatin1Char(','))));
    QCOMPARE(QDir(Downloads()).entryList(QDir::Files), QStringList());
    QCOMPARE(bob.sessions(), 1);

    // The user's own accept still decides: the file then comes in-band.
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("again-") + sid), QStringLiteral("result"));
    raw.Open(sid, QStringLiteral("reopen-") + sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("reopen-") + sid), QStringLiteral("result"));
    SendInTwoBlocks(raw, bob, sid, content);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/dup.txt")), content);
    QVERIFY(bob.stop());
}

void TestFileTransfer::offerLargerThanTheFreeSpaceIsRefused()
{
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    // A petabyte: no download folder has room for it.
    raw.Offer(QStringLiteral("huge"), QStringLiteral("huge.bin"), 1000000000000000LL);
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-huge")), QStringLiteral("error"));
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, QStringList{QStringLiteral("refused 101 huge.bin %1").arg(FTHandler::RefusedNoSpace)},
                              testkit::kWaitMs);
    QVERIFY(bob.offers.isEmpty());
    QCOMPARE(bob.sessions(), 0);
    QCOMPARE(QDir(Downloads()).entryList(QDir::Files), QStringList());
    QVERIFY(bob.stop());
}

void TestFileTransfer::bytesBeyondTheAnnouncedSizeFailTheTransfer_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("reoffered"); // the size of a repeated offer after the accept; 0: none
    QTest::addColumn<int>("kept");      // bytes left in the folder; -1: no file
    QTest::newRow("one block past a small file") << 10 << 4096 << 0 << 0 << -1;
    QTest::newRow("the last block runs past the end") << 5000 << 4096 << 4096 << 0 << 4096;
    QTest::newRow("a repeated offer announces more") << 10 << 4096 << 0 << 1000000 << -1;
}

void TestFileTransfer::bytesBeyondTheAnnouncedSizeFailTheTransfer()
{
    QFETCH(int, announced);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, reoffered);
    QFETCH(int, kept);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    const QString sid = QStringLiteral("over");
    raw.Offer(sid, QStringLiteral("over.bin"), announced);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-") + sid), QStringLiteral("result"));
    if (reoffered > 0)
        raw.Offer(sid, QStringLiteral("over.bin"), reoffered, QByteArray(), QStringLiteral("again-") + sid);
    raw.Open(sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("open-") + sid), QStringLiteral("result"));
    raw.Data(sid, 0, QByteArray(first, 'a'));
    if (second > 0)
        raw.Data(sid, 1, QByteArray(second, 'b'));
    // The transfer fails; the sender is told with the stream's close.
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("error ") + sid), qPrintable(bob.events.join(QLatin1Char(','))),
                              testkit::kWaitMs);
    QVERIFY(!bob.events.join(QLatin1Char(',')).contains(QLatin1String("finished")));
    QTRY_COMPARE_WITH_TIMEOUT(raw.closes(), QStringList{sid + QStringLiteral(" 102@tavelo.test/Tavelo")},
                              testkit::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, testkit::kWaitMs);
    const QString path = Downloads() + QStringLiteral("/over.bin");
    if (kept < 0)
        QVERIFY2(!QFile::exists(path), qPrintable(QString::number(QFileInfo(path).size())));
    else
        QCOMPARE(ReadAll(path), QByteArray(kept, 'a'));
    QVERIFY(bob.stop());
}

void TestFileTransfer::stalledTransferEndsAsFailed()
{
    // Transfers here end after a second without data.
    SetSettingsValue(QStringLiteral("file_transfer_idle_seconds"), 1);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    // One accepted transfer the sender never opens, one it opens, sends a
    // block of and then forgets.
    raw.Offer(QStringLiteral("silent"), QStringLiteral("silent.bin"), 20000);
    raw.Offer(QStringLiteral("stalled"), QStringLiteral("stalled.bin"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(bob.offers.size(), 2, testkit::kWaitMs);
    bob.call("acceptFile", QStringLiteral("silent"));
    bob.call("acceptFile", QStringLiteral("stalled"));
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-stalled")), QStringLiteral("result"));
    raw.Open(QStringLiteral("stalled"));
    QCOMPARE(raw.waitAnswer(QStringLiteral("open-stalled")), QStringLiteral("result"));
    raw.Data(QStringLiteral("stalled"), 0, QByteArray(4096, 's'));
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("error silent")) && bob.has(QStringLiteral("error stalled")),
                              qPrintable(bob.events.join(QLatin1Char(','))), testkit::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, testkit::kWaitMs);
    // The opened stream is closed towards its sender; what came stays, as
    // with any transfer that failed half-way, and the other leaves nothing.
    QTRY_COMPARE_WITH_TIMEOUT(raw.closes(), QStringList{QStringLiteral("stalled 102@tavelo.test/Tavelo")},
                              testkit::kWaitMs);
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/stalled.bin")), QByteArray(4096, 's'));
    QVERIFY(!QFile::exists(Downloads() + QStringLiteral("/silent.bin")));
    // Accepted transfers that broke off failed; they did not expire.
    QCOMPARE(bob.expired, QStringList());
    QVERIFY(bob.stop());
}

void TestFileTransfer::burstOfOffersIsBounded()
{
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender zoe(m_prosody.port(), QStringLiteral("101"));
    RawSender emma(m_prosody.port(), QStringLiteral("105"));
    RawSender ivan(m_prosody.port(), QStringLiteral("106"));
    for (RawSender *sender : {&zoe, &emma, &ivan})
        QVERIFY2(sender->loggedIn(), qPrintable(sender->error()));
    const int perSender = FTHandler::kMaxPendingOffersPerSender;
    const int inAll = FTHandler::kMaxPendingOffers;
    QVERIFY(inAll > 2 * perSender && inAll < 3 * perSender);
    // Each sender offers five more than one sender may have waiting.
    auto burst = [](RawSender &sender, const QString &tag, int count) {
        for (int i = 0; i < count; ++i)
            sender.Offer(tag + QString::number(i), tag + QStringLiteral("%1.txt").arg(i), 100);
    };
    burst(zoe, QStringLiteral("z"), perSender + 5);
    QTRY_COMPARE_WITH_TIMEOUT(zoe.answers(QStringLiteral("offer-z"), QStringLiteral("error")), 5, testkit::kWaitMs);
    QCOMPARE(bob.offers.size(), perSender);
    burst(emma, QStringLiteral("e"), perSender + 5);
    QTRY_COMPARE_WITH_TIMEOUT(emma.answers(QStringLiteral("offer-e"), QStringLiteral("error")), 5, testkit::kWaitMs);
    QCOMPARE(bob.offers.size(), 2 * perSender);
    // The third finds only what is left of the bound for all.
    burst(ivan, QStringLiteral("i"), perSender + 5);
    const int refused = perSender + 5 - (inAll - 2 * perSender);
    QTRY_COMPARE_WITH_TIMEOUT(ivan.answers(QStringLiteral("offer-i"), QStringLiteral("error")), refused,
                              testkit::kWaitMs);
    QCOMPARE(bob.offers.size(), inAll);
    QCOMPARE(bob.sessions(), inAll);
    // The refused were refused first: the last offer of each sender.
    QCOMPARE(zoe.answer(QStringLiteral("offer-z%1").arg(perSender + 4)), QStringLiteral("error"));
    QVERIFY(zoe.answer(QStringLiteral("offer-z0")).isEmpty());

    // An answer of the user's frees a place.
    bob.call("rejectFile", QStringLiteral("z0"));
    QCOMPARE(zoe.waitAnswer(QStringLiteral("offer-z0")), QStringLiteral("error"));
    ivan.Offer(QStringLiteral("late"), QStringLiteral("late.txt"), 100);
    QTRY_VERIFY_WITH_TIMEOUT(bob.offers.constLast().startsWith(QStringLiteral("late ")), testkit::kWaitMs);
    QVERIFY(ivan.answer(QStringLiteral("offer-late")).isEmpty());
    QVERIFY(bob.stop());
}

void TestFileTransfer::streamHostsOfAnOfferNobodyAcceptedAreNotReached_data()
{
    QTest::addColumn<bool>("listening"); // whether anything listens on the named host
    QTest::newRow("a host that listens") << true;
    QTest::newRow("a host nobody listens on") << false;
}

void TestFileTransfer::streamHostsOfAnOfferNobodyAcceptedAreNotReached()
{
    // A colleague offers a file over SOCKS5 and, before anybody accepted,
    // asks the receiver to connect to its stream host, then offers the same
    // transfer again in-band, as a sender does whose SOCKS5 route failed.
    QFETCH(bool, listening);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    int reached = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++reached;
            socket->deleteLater();
        }
    });
    const int port = listener.serverPort();
    if (!listening)
        listener.close();
    const QStringList hosts{QStringLiteral("127.0.0.1:%1").arg(port)};
    const QByteArray content = Content(6000);
    const QString sid = QStringLiteral("early");
    raw.OfferStreamHosts(sid, QStringLiteral("early.bin"), content.size(), content, hosts);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    raw.StreamHostQuery(sid, hosts, QStringLiteral("query-") + sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("query-") + sid), QStringLiteral("error"));
    raw.Offer(sid, QStringLiteral("early.bin"), content.size(), content, QStringLiteral("again-") + sid);
    // The receiver answers in order: the repeat was handled before the ping.
    raw.Ping(QStringLiteral("ping"));
    QCOMPARE(raw.waitAnswer(QStringLiteral("ping")), QStringLiteral("result"));
    // A connection the query had started would have arrived by now.
    QTest::qWait(300);
    QCOMPARE(reached, 0);
    QVERIFY2(raw.answer(QStringLiteral("again-") + sid).isEmpty(), qPrintable(raw.answer(QStringLiteral("again-") + sid)));
    QVERIFY(raw.answer(QStringLiteral("offer-") + sid).isEmpty());
    QVERIFY2(bob.probes.filter(QStringLiteral("andidate")).isEmpty(), qPrintable(bob.probes.join(QLatin1Char('\n'))));
    QVERIFY2(bob.events.isEmpty(), qPrintable(bob.events.join(QLatin1Char(','))));
    QCOMPARE(QDir(Downloads()).entryList(QDir::Files), QStringList());

    // The user's accept still decides, and the file comes in-band.
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("again-") + sid), QStringLiteral("result"));
    raw.Open(sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("open-") + sid), QStringLiteral("result"));
    SendInTwoBlocks(raw, bob, sid, content);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/early.bin")), content);
    QCOMPARE(reached, 0);
    QVERIFY(bob.stop());
}

void TestFileTransfer::triedStreamHostsAreFewAndLeaveTheChatAnswering()
{
    // An accepted offer names 40 stream hosts, all at a listener that
    // answers no connection: a few are tried, the chat answers meanwhile,
    // and the transfer goes on in-band once they failed.
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    FullListener silent;
    QVERIFY(silent.port() > 0);
    QVERIFY(silent.full());
    QStringList hosts;
    for (int i = 0; i < 40; ++i)
        hosts << QStringLiteral("127.0.0.1:%1").arg(silent.port());
    const QByteArray content = Content(6000);
    const QString sid = QStringLiteral("many");
    raw.OfferStreamHosts(sid, QStringLiteral("many.bin"), content.size(), content, hosts);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-") + sid), QStringLiteral("result"));
    raw.StreamHostQuery(sid, hosts, QStringLiteral("query-") + sid);
    QTRY_VERIFY_WITH_TIMEOUT(!bob.probes.filter(QStringLiteral("Trying candidate")).isEmpty(), testkit::kWaitMs);
    raw.Ping(QStringLiteral("ping"));
    QCOMPARE(raw.waitAnswer(QStringLiteral("ping")), QStringLiteral("result"));
    // Answered while the hosts were still being tried.
    QVERIFY2(bob.probes.filter(QStringLiteral("All candidates")).isEmpty(), qPrintable(bob.probes.join(QLatin1Char('\n'))));
    QTRY_VERIFY_WITH_TIMEOUT(!bob.probes.filter(QStringLiteral("All candidates")).isEmpty(), testkit::kWaitMs);
    QCOMPARE(raw.waitAnswer(QStringLiteral("query-") + sid), QStringLiteral("error"));
    QCOMPARE(bob.probes.filter(QStringLiteral("Trying candidate")).size(), 3);
    QCOMPARE(bob.probes.filter(QStringLiteral("Candidate failed")).size(), 3);

    // The accepted transfer is taken over in-band at once.
    raw.Offer(sid, QStringLiteral("many.bin"), content.size(), content, QStringLiteral("again-") + sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("again-") + sid), QStringLiteral("result"));
    raw.Open(sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("open-") + sid), QStringLiteral("result"));
    SendInTwoBlocks(raw, bob, sid, content);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/many.bin")), content);
    QVERIFY(bob.stop());
}

void TestFileTransfer::unansweredOfferEnds()
{
    // Offers end here after a second without the user's answer.
    SetSettingsValue(QStringLiteral("file_transfer_offer_seconds"), 1);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    raw.Offer(QStringLiteral("left"), QStringLiteral("left.bin"), 100);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    // The sender hears the offer was not accepted; the card ends.
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-left")), QStringLiteral("error"));
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, QStringList{QStringLiteral("error left")}, testkit::kWaitMs);
    // It is told apart from a transfer that failed: expired, before the error.
    QCOMPARE(bob.expired, QStringList{QStringLiteral("left")});
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, testkit::kWaitMs);
    // A late accept finds nothing to answer.
    bob.call("acceptFile", QStringLiteral("left"));
    QCOMPARE(bob.sessions(), 0);
    QCOMPARE(QDir(Downloads()).entryList(QDir::Files), QStringList());
    QVERIFY(bob.stop());
}

void TestFileTransfer::acceptedTransfersCountAgainstTheFreeSpace_data()
{
    // Each offer takes three fifths of the download folder's free space.
    QTest::addColumn<bool>("acceptFirst"); // the first accepted before the second is offered
    QTest::newRow("the second offered after the first was accepted") << true;
    QTest::newRow("both offered, then both accepted") << false;
}

void TestFileTransfer::acceptedTransfersCountAgainstTheFreeSpace()
{
    QFETCH(bool, acceptFirst);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    const qint64 free = QStorageInfo(Downloads()).bytesAvailable();
    QVERIFY(free > 0);
    const qint64 size = free / 5 * 3;
    raw.Offer(QStringLiteral("big1"), QStringLiteral("big1.bin"), size);
    QTRY_COMPARE_WITH_TIMEOUT(bob.offers.size(), 1, testkit::kWaitMs);
    if (acceptFirst) {
        bob.call("acceptFile", QStringLiteral("big1"));
        QCOMPARE(raw.waitAnswer(QStringLiteral("offer-big1")), QStringLiteral("result"));
        // No room is left for the second: refused at once, and told.
        raw.Offer(QStringLiteral("big2"), QStringLiteral("big2.bin"), size);
        QCOMPARE(raw.waitAnswer(QStringLiteral("offer-big2")), QStringLiteral("error"));
        QTRY_COMPARE_WITH_TIMEOUT(bob.events,
                                  QStringList{QStringLiteral("refused 101 big2.bin %1").arg(FTHandler::RefusedNoSpace)},
                                  testkit::kWaitMs);
        QCOMPARE(bob.offers.size(), 1);
    } else {
        raw.Offer(QStringLiteral("big2"), QStringLiteral("big2.bin"), size);
        QTRY_COMPARE_WITH_TIMEOUT(bob.offers.size(), 2, testkit::kWaitMs);
        bob.call("acceptFile", QStringLiteral("big1"));
        QCOMPARE(raw.waitAnswer(QStringLiteral("offer-big1")), QStringLiteral("result"));
        // The second accept finds the room taken by the first.
        bob.call("acceptFile", QStringLiteral("big2"));
        QCOMPARE(raw.waitAnswer(QStringLiteral("offer-big2")), QStringLiteral("error"));
        QTRY_COMPARE_WITH_TIMEOUT(bob.events, QStringList{QStringLiteral("error big2")}, testkit::kWaitMs);
    }
    QCOMPARE(bob.sessions(), 1);
    QCOMPARE(QDir(Downloads()).entryList(QDir::Files), QStringList{QStringLiteral("big1.bin")});
    QVERIFY(bob.stop());
}

void TestFileTransfer::sendingToAPeerThatStopsReadingEnds()
{
    // Transfers here end after a second without data.
    SetSettingsValue(QStringLiteral("file_transfer_idle_seconds"), 1);
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    QVERIFY(alice.start(false));
    // The receiver accepts in-band and then reads nothing more: the stream's
    // open stays unanswered.
    HastyReceiver bob(m_prosody.port(), false);
    QVERIFY2(bob.loggedIn(), qPrintable(bob.error()));
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("unread.bin"), Content(20000)));
    QVERIFY(!sid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(bob.openSeen(), testkit::kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("error ") + sid), qPrintable(alice.events.join(QLatin1Char(','))),
                              testkit::kWaitMs);
    QVERIFY(!alice.events.join(QLatin1Char(',')).contains(QLatin1String("finished")));
    QTRY_COMPARE_WITH_TIMEOUT(alice.sessions(), 0, testkit::kWaitMs);
    QVERIFY(bob.received().isEmpty());
    QVERIFY(alice.stop());
}

void TestFileTransfer::refusedOffersAreToldOnceInAWhile()
{
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender zoe(m_prosody.port(), QStringLiteral("101"));
    RawSender emma(m_prosody.port(), QStringLiteral("105"));
    for (RawSender *sender : {&zoe, &emma})
        QVERIFY2(sender->loggedIn(), qPrintable(sender->error()));
    // Offers no folder has room for, one after the other's refusal, spaced
    // a little (far less than the time between two notices).
    constexpr int kOffers = 4;
    for (int i = 0; i < kOffers; ++i) {
        const QString sid = QStringLiteral("huge%1").arg(i);
        zoe.Offer(sid, sid + QStringLiteral(".bin"), 1000000000000000LL);
        QCOMPARE(zoe.waitAnswer(QStringLiteral("offer-") + sid), QStringLiteral("error"));
        QTest::qWait(100);
    }
    emma.Offer(QStringLiteral("other"), QStringLiteral("other.bin"), 1000000000000000LL);
    QCOMPARE(emma.waitAnswer(QStringLiteral("offer-other")), QStringLiteral("error"));
    // One notice for each sender; the ping orders it after every refusal.
    zoe.Ping(QStringLiteral("ping"));
    QCOMPARE(zoe.waitAnswer(QStringLiteral("ping")), QStringLiteral("result"));
    const QStringList told{QStringLiteral("refused 101 huge0.bin %1").arg(FTHandler::RefusedNoSpace),
                           QStringLiteral("refused 105 other.bin %1").arg(FTHandler::RefusedNoSpace)};
    QTRY_COMPARE_WITH_TIMEOUT(bob.events, told, testkit::kWaitMs);
    QVERIFY(bob.offers.isEmpty());
    QVERIFY(bob.stop());
}

void TestFileTransfer::fileThatGrewAfterTheOfferGoesAsAnnounced()
{
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(alice.start(false));
    QVERIFY(bob.start(false));
    const QByteArray content = Content(5000);
    const QString path = Source(QStringLiteral("growing.log"), content);
    const QString sid = alice.send(QStringLiteral("102"), path);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    QCOMPARE(offer, QStringLiteral("%1 101 growing.log 5000").arg(sid));
    // The file grows before the receiver accepts.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(QByteArray(6000, 'g')), 6000);
    file.close();
    bob.call("acceptFile", sid);
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(bob.events.join(QLatin1Char(','))), testkit::kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("finished %1 md5-ok").arg(sid)),
                              qPrintable(alice.events.join(QLatin1Char(','))), testkit::kWaitMs);
    QCOMPARE(ReadAll(Downloads() + QStringLiteral("/growing.log")), content);
    QVERIFY(!bob.events.join(QLatin1Char(',')).contains(QLatin1String("error")));
    QVERIFY(alice.stop());
    QVERIFY(bob.stop());
}

void TestFileTransfer::everyRequestOfAnOfferIsAnswered_data()
{
    // Two offers with one stream id: the second from another colleague or
    // from the same one again; then the user accepts or declines.
    QTest::addColumn<bool>("sameSender");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("firstAnswer");
    QTest::addColumn<QString>("secondAnswer");
    QTest::newRow("another sender, accepted") << false << true << "result" << "error";
    QTest::newRow("another sender, declined") << false << false << "error" << "error";
    QTest::newRow("the same sender again, accepted") << true << true << "error" << "result";
    QTest::newRow("the same sender again, declined") << true << false << "error" << "error";
}

void TestFileTransfer::everyRequestOfAnOfferIsAnswered()
{
    QFETCH(bool, sameSender);
    QFETCH(bool, accept);
    QFETCH(QString, firstAnswer);
    QFETCH(QString, secondAnswer);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender zoe(m_prosody.port(), QStringLiteral("101"));
    RawSender emma(m_prosody.port(), QStringLiteral("105"));
    for (RawSender *sender : {&zoe, &emma})
        QVERIFY2(sender->loggedIn(), qPrintable(sender->error()));
    RawSender &second = sameSender ? zoe : emma;
    const QString sid = QStringLiteral("twice");
    zoe.Offer(sid, QStringLiteral("twice.txt"), 100, QByteArray(), QStringLiteral("first"));
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    second.Offer(sid, QStringLiteral("other.txt"), 200, QByteArray(), QStringLiteral("second"));
    if (sameSender) {
        // Both wait for the user's answer; the ping comes back after the
        // repeat was handled.
        zoe.Ping(QStringLiteral("ping"));
        QCOMPARE(zoe.waitAnswer(QStringLiteral("ping")), QStringLiteral("result"));
        QVERIFY(zoe.answer(QStringLiteral("first")).isEmpty());
        QVERIFY(zoe.answer(QStringLiteral("second")).isEmpty());
    } else {
        // The stream id is taken: refused at once.
        QCOMPARE(emma.waitAnswer(QStringLiteral("second")), QStringLiteral("error"));
        QVERIFY(zoe.answer(QStringLiteral("first")).isEmpty());
    }
    QCOMPARE(bob.offers.size(), 1);
    bob.call(accept ? "acceptFile" : "rejectFile", sid);
    QCOMPARE(zoe.waitAnswer(QStringLiteral("first")), firstAnswer);
    QCOMPARE(second.waitAnswer(QStringLiteral("second")), secondAnswer);
    // Each got one answer, and only the one that asked.
    if (!sameSender)
        QVERIFY(emma.answer(QStringLiteral("first")).isEmpty() && zoe.answer(QStringLiteral("second")).isEmpty());
    QCOMPARE(bob.offers.size(), 1);
    QVERIFY(bob.stop());
}

void TestFileTransfer::cancelledOffersKeepTheirSendersPlaces()
{
    // A colleague the client shows offline (the test's senders send no
    // presence): the chat window cancels each of its offers as it comes.
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    QObject::connect(bob.chat->ftHandler(), &FTHandler::fileRequest, &bob.context,
                     [&bob](const QString &sid) { bob.call("rejectFile", sid); });
    RawSender zoe(m_prosody.port(), QStringLiteral("101"));
    RawSender emma(m_prosody.port(), QStringLiteral("105"));
    for (RawSender *sender : {&zoe, &emma})
        QVERIFY2(sender->loggedIn(), qPrintable(sender->error()));
    const int perSender = FTHandler::kMaxPendingOffersPerSender;
    constexpr int kOffers = 60;
    for (int i = 0; i < kOffers; ++i)
        zoe.Offer(QStringLiteral("z%1").arg(i), QStringLiteral("z%1.txt").arg(i), 100);
    // Every offer is refused, but only as many reach the user as one sender
    // may have waiting.
    QTRY_COMPARE_WITH_TIMEOUT(zoe.answers(QStringLiteral("offer-z"), QStringLiteral("error")), kOffers,
                              testkit::kWaitMs);
    QCOMPARE(bob.offers.size(), perSender);
    QCOMPARE(bob.sessions(), 0);
    // Another colleague's offers are not held up by them.
    emma.Offer(QStringLiteral("e0"), QStringLiteral("e0.txt"), 100);
    QCOMPARE(emma.waitAnswer(QStringLiteral("offer-e0")), QStringLiteral("error"));
    QCOMPARE(bob.offers.size(), perSender + 1);
    QVERIFY(bob.offers.constLast().startsWith(QStringLiteral("e0 ")));
    QVERIFY(bob.stop());
}

void TestFileTransfer::streamHostThatNeverAnswersEndsAsFailed()
{
    // Transfers here end after a second without data.
    SetSettingsValue(QStringLiteral("file_transfer_idle_seconds"), 1);
    FtPeer bob(QStringLiteral("102"), QStringLiteral("sip-102"));
    QVERIFY(bob.start(false));
    RawSender raw(m_prosody.port(), QStringLiteral("101"));
    QVERIFY2(raw.loggedIn(), qPrintable(raw.error()));
    // The stream host takes the connection and never says a word.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QStringList hosts{QStringLiteral("127.0.0.1:%1").arg(mute.serverPort())};
    const QString sid = QStringLiteral("mute");
    raw.OfferStreamHosts(sid, QStringLiteral("mute.bin"), 6000, Content(6000), hosts);
    QString offerSid, offer;
    QVERIFY(WaitForOffer(bob, &offerSid, &offer));
    bob.call("acceptFile", sid);
    QCOMPARE(raw.waitAnswer(QStringLiteral("offer-") + sid), QStringLiteral("result"));
    raw.StreamHostQuery(sid, hosts, QStringLiteral("query-") + sid);
    QTRY_VERIFY_WITH_TIMEOUT(mute.hasPendingConnections(), testkit::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(bob.probes.contains(QStringLiteral("Candidate succeded: 127.0.0.1")), testkit::kWaitMs);
    // The card ends, and nothing is kept of the transfer.
    QTRY_VERIFY2_WITH_TIMEOUT(bob.has(QStringLiteral("error ") + sid), qPrintable(bob.events.join(QLatin1Char(','))),
                              testkit::kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bob.sessions(), 0, testkit::kWaitMs);
    QVERIFY(!QFile::exists(Downloads() + QStringLiteral("/mute.bin")));
    QVERIFY(bob.stop());
}

void TestFileTransfer::sendingOverSocks5ToAPeerThatStopsReadingEnds()
{
    // Transfers here end after a second without data.
    SetSettingsValue(QStringLiteral("file_transfer_idle_seconds"), 1);
    FtPeer alice(QStringLiteral("101"), QStringLiteral("sip-101"));
    QVERIFY(alice.start(true, QStringList{QStringLiteral("127.0.0.2")}));
    StalledSocksReceiver bob(m_prosody.port());
    QVERIFY2(bob.loggedIn(), qPrintable(bob.error()));
    // Far more than the connection's buffers hold.
    const QString sid = alice.send(QStringLiteral("102"), Source(QStringLiteral("big.bin"), QByteArray(16 << 20, 'b')));
    QVERIFY(!sid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(bob.connected(), testkit::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(alice.has(QStringLiteral("connected %1 sending").arg(sid)), testkit::kWaitMs);
    // The chat goes on meanwhile, and the transfer ends.
    const QString alicesAddress = QStringLiteral("101@tavelo.test/Tavelo");
    bob.Ping(alicesAddress, QStringLiteral("ping"));
    QTRY_COMPARE_WITH_TIMEOUT(bob.answer(QStringLiteral("ping")), QStringLiteral("result"), testkit::kWaitMs);
    QTRY_VERIFY2_WITH_TIMEOUT(alice.has(QStringLiteral("error ") + sid), qPrintable(alice.events.join(QLatin1Char(','))),
                              testkit::kWaitMs);
    QVERIFY(!alice.events.join(QLatin1Char(',')).contains(QLatin1String("finished")));
    QTRY_COMPARE_WITH_TIMEOUT(alice.sessions(), 0, testkit::kWaitMs);
    QVERIFY(alice.stop());
}

TAVELO_TEST_MAIN(TestFileTransfer)

#include "tst_filetransfer.moc"
