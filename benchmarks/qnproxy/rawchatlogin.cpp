/*
 * Logs in to an XMPP server over one blocking socket and times it, from before the TCP connection
 * until the roster and the awaited presences are in. Run() drives the steps in a fixed order and
 * opens a new XML stream three times: in plain text, after TLS and after SASL. Each step sends a
 * request and then calls Connection::Pump(), which feeds socket bytes to the XML reader until a
 * condition on the connection's public fields holds. Handle() sets those fields from the tokens,
 * so the conditions are plain reads of state shared between the two. One absolute deadline bounds
 * the waits on the stream.
 */
#include "benchmarks/qnproxy/rawchatlogin.h"

#include "benchmarks/kit/ratio.h"

// Qt
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSet>
#include <QSslSocket>
#include <QStringList>
#include <QXmlStreamReader>

// std
#include <algorithm>
#include <functional>

namespace benchkit {

namespace {

const QLatin1String kTlsNs("urn:ietf:params:xml:ns:xmpp-tls");
const QLatin1String kSaslNs("urn:ietf:params:xml:ns:xmpp-sasl");
const QLatin1String kBindNs("urn:ietf:params:xml:ns:xmpp-bind");
const QLatin1String kRosterNs("jabber:iq:roster");
// The two ids tie answers to requests: Run() waits until the last finished iq carries the id it
// sent, so they must differ from each other.
const char *const kRosterId = "roster1";
const char *const kBindId = "bind1";

/// One client connection: the socket, the reader of the server's stream
/// and what the stanzas read so far said.
class Connection
{
public:
    // The deadline is a point on the clock of Now(), in seconds, not a duration.
    explicit Connection(double deadline) : m_deadline(deadline) {}

    QSslSocket socket;
    // Stays empty when Pump() merely runs out of time. Run() relies on this to tell a presence
    // wait that reached its cap from a broken connection.
    QString error;

    // The stream's features.
    bool featuresDone = false;
    bool startTls = false;
    bool bind = false;
    QStringList mechanisms;
    // STARTTLS and SASL answers.
    bool proceed = false;
    bool saslSuccess = false;
    bool saslFailure = false;
    QByteArray challenge;
    bool challengeDone = false;
    // The last iq answered: its id and type.
    QString iqId;
    // Set together with iqId at the iq's end tag, so both describe an iq read completely.
    QString iqType;
    // The roster and the presences of the items the user is subscribed to.
    int rosterItems = 0;
    // Both sets hold addresses without a resource. arrived only takes members of awaited, so equal
    // sizes mean that everyone awaited has answered.
    QSet<QString> awaited;
    QSet<QString> arrived;

    void Send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // Tries to hand the bytes to the system now instead of leaving them in Qt's buffer until
        // the next wait.
        socket.flush();
    }

    /// A new stream (at the start, after STARTTLS and after SASL): the
    /// header sent, the reader started again, until the features are in.
    bool OpenStream(const QString &domain)
    {
        // Each stream is an XML document of its own with its own declaration, which the reader
        // would reject in the middle of the previous one. Clearing also drops what Pump() left
        // unread, such as the end tag of an empty <proceed/>, so the depth has to go back to 0
        // with it.
        m_reader.clear();
        m_depth = 0;
        // Without this reset the wait below would end at once on the features of the previous
        // stream, and Run() would judge starttls or bind by an outdated offer.
        featuresDone = startTls = bind = false;
        mechanisms.clear();
        // The root element is left open on purpose: the stanzas are its children, and Run() writes
        // the end tag when it says goodbye.
        Send("<?xml version='1.0'?><stream:stream to='" + domain.toUtf8()
             + "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
        return Pump([this] { return featuresDone; }, m_deadline);
    }

    /// Reads the server's stream until done() or the time until has come;
    /// false then, or when the stream failed.
    bool Pump(const std::function<bool()> &done, double until)
    {
        // Callers may pass a generous time, as Authenticate() does with an hour from now; the
        // connection's deadline still wins.
        until = std::min(until, m_deadline);
        while (!done()) {
            // Handles what is already buffered before touching the socket, and stops at the token
            // that fulfils done(). Later tokens stay in the reader for the next call.
            while (!done() && !m_failed) {
                const QXmlStreamReader::TokenType token = m_reader.readNext();
                if (token == QXmlStreamReader::Invalid)
                    break;
                Handle(token);
            }
            if (m_failed || done())
                break;
            // A premature end only means that the bytes so far stop in the middle of the document;
            // the reader resumes after addData(). Other errors are final.
            if (m_reader.hasError() && m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                error = QStringLiteral("XML: ") + m_reader.errorString();
                return false;
            }
            const double left = until - Now();
            if (left <= 0)
                return false;
            // Bytes already in the socket's buffer are taken without waiting, as no new signal
            // need come for them. The wait is at least 1 ms: 0.0004 s left would otherwise be cut
            // to 0.
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(std::max(1, int(left * 1000)))) {
                // A failed wait is either a timeout or a lost connection. After a timeout the loop
                // goes round once more and ends at the check of the time left, with error still
                // empty.
                if (socket.state() != QAbstractSocket::ConnectedState) {
                    error = QStringLiteral("the server closed the connection");
                    return false;
                }
                continue;
            }
            m_reader.addData(socket.readAll());
        }
        // A failed stream counts as failure even if the condition was met as well.
        return !m_failed && done();
    }

private:
    void Handle(QXmlStreamReader::TokenType token)
    {
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = m_reader.name();
            const QStringRef ns = m_reader.namespaceUri();
            // The depth is that of the element's parent level: the stream's root starts at 0, a
            // stanza at 1, its children at 2 and a mechanism or roster item at 3. It is raised
            // after this chain, and lowered before the one for end tags, so both see the same
            // number for the same element.
            if (m_depth == 1) {
                m_stanza = name.toString();
                m_text.clear();
                if (name == QLatin1String("proceed") && ns == kTlsNs) {
                    proceed = true;
                } else if (name == QLatin1String("success") && ns == kSaslNs) {
                    saslSuccess = true;
                } else if (name == QLatin1String("failure")) {
                    saslFailure = true;
                    error = QStringLiteral("the server refused: ") + ns.toString();
                } else if (name == QLatin1String("error")) {
                    m_failed = true;
                    error = QStringLiteral("stream error");
                } else if (name == QLatin1String("iq")) {
                    // Kept private until the end tag. Publishing the id here would end the wait
                    // for the roster before its items were counted.
                    m_iqId = m_reader.attributes().value(QLatin1String("id")).toString();
                    m_iqType = m_reader.attributes().value(QLatin1String("type")).toString();
                } else if (name == QLatin1String("presence")) {
                    Presence(m_reader.attributes().value(QLatin1String("from")));
                }
            } else if (m_depth == 2 && m_stanza == QLatin1String("features")) {
                if (name == QLatin1String("starttls") && ns == kTlsNs)
                    startTls = true;
                else if (name == QLatin1String("bind") && ns == kBindNs)
                    bind = true;
            } else if (m_depth == 2 && m_stanza == QLatin1String("iq")) {
                // Items count only inside the answer to our own roster request, not in an iq with
                // another id.
                m_inRoster = name == QLatin1String("query") && ns == kRosterNs && m_iqId == QLatin1String(kRosterId);
            } else if (m_depth == 3 && m_stanza == QLatin1String("features") && name == QLatin1String("mechanism")) {
                // Drops the text before this element, such as the name of the previous mechanism.
                m_text.clear();
            } else if (m_depth == 3 && m_inRoster && name == QLatin1String("item")) {
                ++rosterItems;
                const QStringRef subscription = m_reader.attributes().value(QLatin1String("subscription"));
                if (subscription == QLatin1String("to") || subscription == QLatin1String("both"))
                    awaited.insert(m_reader.attributes().value(QLatin1String("jid")).toString());
            }
            ++m_depth;
        } else if (token == QXmlStreamReader::Characters) {
            // Appended, since the reader may deliver one text in several pieces when it is split
            // between two reads.
            m_text += m_reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            --m_depth;
            const QStringRef name = m_reader.name();
            if (m_depth == 3 && m_stanza == QLatin1String("features") && name == QLatin1String("mechanism")) {
                mechanisms << m_text.trimmed();
            } else if (m_depth == 2 && m_stanza == QLatin1String("iq")) {
                m_inRoster = false;
            } else if (m_depth == 1) {
                if (m_stanza == QLatin1String("features")) {
                    featuresDone = true;
                } else if (m_stanza == QLatin1String("challenge")) {
                    challenge = QByteArray::fromBase64(m_text.toLatin1());
                    challengeDone = true;
                } else if (m_stanza == QLatin1String("iq")) {
                    iqId = m_iqId;
                    iqType = m_iqType;
                }
            } else if (m_depth == 0) {
                // The end tag of the root: nothing can follow on this stream. m_failed is never
                // reset, so later Pump() calls fail too.
                m_failed = true;
                error = QStringLiteral("the server closed the stream");
            }
        }
    }

    void Presence(const QStringRef &from)
    {
        const int slash = from.indexOf(QLatin1Char('/'));
        const QString bare = (slash < 0 ? from : from.left(slash)).toString();
        if (awaited.contains(bare))
            arrived.insert(bare);
    }

    const double m_deadline;
    QXmlStreamReader m_reader;
    int m_depth = 0;
    bool m_failed = false;
    // The name of the stanza being read, needed because deeper elements and end tags are
    // interpreted by the stanza around them.
    QString m_stanza;
    QString m_text;
    QString m_iqId;
    QString m_iqType;
    bool m_inRoster = false;
};

/// A SCRAM attribute ("r", "s", "i") of a server message.
QByteArray ScramAttribute(const QByteArray &message, char key)
{
    // Only the first '=' separates key and value, so base64 padding survives: "s=AAE=" gives
    // "AAE=". A missing attribute gives an empty array, which the caller's checks reject.
    for (const QByteArray &part : message.split(',')) {
        if (part.size() >= 2 && part.at(0) == key && part.at(1) == '=')
            return part.mid(2);
    }
    return {};
}

/// SASL: SCRAM-SHA-1 (RFC 5802) when the server offers it, else PLAIN.
bool Authenticate(Connection &c, const QString &node, const QString &password, QString *mechanism)
{
    // SCRAM separates its fields with ',' and '=', so the name must escape them. '=' goes first,
    // or the '=' of "=2C" would be escaped again: "a,b=c" becomes "a=2Cb=3Dc".
    const QByteArray user = node.toUtf8().replace('=', "=3D").replace(',', "=2C");
    const QByteArray secret = password.toUtf8();
    if (c.mechanisms.contains(QLatin1String("SCRAM-SHA-1"))) {
        *mechanism = QStringLiteral("SCRAM-SHA-1");
        // 18 bytes make exactly 24 base64 characters, without padding or a comma that could upset
        // the message's fields.
        QByteArray nonceBytes(18, Qt::Uninitialized);
        for (char &byte : nonceBytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        const QByteArray nonce = nonceBytes.toBase64();
        const QByteArray clientFirstBare = "n=" + user + ",r=" + nonce;
        c.Send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-1'>"
               + QByteArray("n,," + clientFirstBare).toBase64() + "</auth>");
        if (!c.Pump([&c] { return c.challengeDone || c.saslFailure; }, Now() + 3600) || c.saslFailure)
            return false;
        const QByteArray serverFirst = c.challenge;
        const QByteArray serverNonce = ScramAttribute(serverFirst, 'r');
        const QByteArray salt = QByteArray::fromBase64(ScramAttribute(serverFirst, 's'));
        const int iterations = ScramAttribute(serverFirst, 'i').toInt();
        // The server has to extend our nonce, not replace it. A missing or unreadable count
        // arrives as 0; the upper bound limits the key derivation, which runs outside Pump() and
        // its deadline.
        if (!serverNonce.startsWith(nonce) || salt.isEmpty() || iterations <= 0 || iterations > 1000000) {
            c.error = QStringLiteral("a SCRAM challenge out of bounds");
            return false;
        }
        const QByteArray salted =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, secret, salt, iterations, 20);
        const QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha1);
        const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha1);
        // "biws" is the base64 form of "n,,", the header sent before clientFirstBare, and must
        // change with it.
        const QByteArray finalWithoutProof = "c=biws,r=" + serverNonce;
        // Both sides compute over this text, so it must repeat the exact bytes exchanged;
        // serverFirst goes in as decoded, not rebuilt from its attributes.
        const QByteArray authMessage = clientFirstBare + ',' + serverFirst + ',' + finalWithoutProof;
        QByteArray proof = QMessageAuthenticationCode::hash(authMessage, storedKey, QCryptographicHash::Sha1);
        // Both arrays are SHA-1 results of 20 bytes, so one index serves both. Holding storedKey,
        // the server can undo the XOR, hash the client key it gets and compare.
        for (int i = 0; i < proof.size(); ++i)
            proof[i] = char(proof.at(i) ^ clientKey.at(i));
        c.Send("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
               + QByteArray(finalWithoutProof + ",p=" + proof.toBase64()).toBase64() + "</response>");
    } else if (c.mechanisms.contains(QLatin1String("PLAIN"))) {
        *mechanism = QStringLiteral("PLAIN");
        // An empty authorization identity, the name and the password, separated by zero bytes:
        // "ann" and "pw" make 7 bytes. The name needs no escaping here.
        QByteArray plain;
        plain.append('\0').append(node.toUtf8()).append('\0').append(secret);
        c.Send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" + plain.toBase64() + "</auth>");
    } else {
        c.error = QStringLiteral("no SASL mechanism: ") + c.mechanisms.join(QLatin1Char(' '));
        return false;
    }
    // A refusal also ends the wait, and Pump() then returns true, hence the second check.
    return c.Pump([&c] { return c.saslSuccess || c.saslFailure; }, Now() + 3600) && c.saslSuccess;
}

} // namespace

RawChatLogin::Result RawChatLogin::Run(const QString &jid, const QString &password, const QString &host, int port,
                                       double timeoutSeconds, double presenceCapSeconds)
{
    Result result;
    // Without an '@' the index is -1, and both node and domain become the whole jid.
    const int at = jid.indexOf(QLatin1Char('@'));
    const QString node = jid.left(at);
    const QString domain = jid.mid(at + 1);
    const double start = Now();
    Connection c(start + timeoutSeconds);
    // Adds the connection's own reason, if there is one, to the step that failed. The result keeps
    // what was filled in before, such as the mechanism.
    const auto fail = [&](const QString &what) {
        result.error = what + (c.error.isEmpty() ? QString() : QStringLiteral(": ") + c.error);
        result.seconds = 0;
        return result;
    };
    c.socket.connectToHost(host, quint16(port));
    if (!c.socket.waitForConnected(int(timeoutSeconds * 1000)))
        return fail(QStringLiteral("no connection"));
    if (!c.OpenStream(domain) || !c.startTls)
        return fail(QStringLiteral("no STARTTLS offered"));
    c.Send("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>");
    if (!c.Pump([&c] { return c.proceed; }, start + timeoutSeconds))
        return fail(QStringLiteral("STARTTLS refused"));
    // A server on loopback: any certificate is taken.
    c.socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    c.socket.startClientEncryption();
    // The lower bound matters once the time is used up: -1 would mean waiting without a limit.
    if (!c.socket.waitForEncrypted(std::max(1, int((start + timeoutSeconds - Now()) * 1000))))
        return fail(QStringLiteral("TLS failed: ") + c.socket.errorString());
    if (!c.OpenStream(domain))
        return fail(QStringLiteral("no stream after TLS"));
    if (!Authenticate(c, node, password, &result.mechanism))
        return fail(QStringLiteral("SASL failed"));
    if (!c.OpenStream(domain) || !c.bind)
        return fail(QStringLiteral("no resource binding offered"));
    c.Send(QByteArray("<iq type='set' id='") + kBindId
           + "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>raw</resource></bind></iq>");
    // An error answer carries the same id, so the type decides whether the resource was bound.
    if (!c.Pump([&c] { return c.iqId == QLatin1String(kBindId); }, start + timeoutSeconds)
        || c.iqType != QLatin1String("result"))
        return fail(QStringLiteral("no resource bound"));
    c.Send(QByteArray("<iq type='get' id='") + kRosterId + "'><query xmlns='jabber:iq:roster'/></iq>");
    if (!c.Pump([&c] { return c.iqId == QLatin1String(kRosterId); }, start + timeoutSeconds)
        || c.iqType != QLatin1String("result"))
        return fail(QStringLiteral("no roster"));
    // The initial presence; the server answers with the presence of every
    // item the user is subscribed to, up to the cap.
    c.Send("<presence/>");
    if (presenceCapSeconds > 0) {
        // The return value is ignored because reaching the cap is a normal outcome. The roster is
        // complete by now, so with nobody awaited, 0 >= 0 ends the wait at once.
        c.Pump([&c] { return c.arrived.size() >= c.awaited.size(); }, Now() + presenceCapSeconds);
        if (!c.error.isEmpty())
            return fail(QStringLiteral("presences"));
    }
    // Taken before the goodbye, so closing the session does not count.
    result.seconds = Now() - start;
    result.rosterItems = c.rosterItems;
    result.awaited = c.awaited.size();
    result.presences = c.arrived.size();
    c.Send("<presence type='unavailable'/></stream:stream>");
    c.socket.disconnectFromHost();
    // The socket may already be closed, and then there is nothing to wait for; otherwise pending
    // bytes get up to 2 s to leave.
    if (c.socket.state() != QAbstractSocket::UnconnectedState)
        c.socket.waitForDisconnected(2000);
    return result;
}

} // namespace benchkit
