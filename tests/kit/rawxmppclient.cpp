/*
 * Speaks the client side of XMPP directly over a socket, so a test can look at each stanza the
 * server sends. Incoming bytes go from onReadyRead() to Parse(), which cuts the stream into
 * stanzas, and on to Deliver(), which queues them in m_handshake during LogIn() and in m_stanzas
 * afterwards. WaitForElement() takes login answers from the first list, WaitFor() searches the
 * second, and both keep the event loop running so that data can arrive meanwhile. A failed step
 * goes through Fail(), which drops the connection.
 */
#include "tests/kit/rawxmppclient.h"

#include "tests/kit/pbxsimulator.h"

// Qt
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtTest>

namespace testkit {

// Matches the "namespace name" entries Parse() makes for elements at any depth below the stanza,
// not just its direct children.
bool RawXmppClient::Stanza::has(const QString &ns, const QString &child) const
{
    return children.contains(ns + QLatin1Char(' ') + child);
}

RawXmppClient::RawXmppClient(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QSslSocket::readyRead, this, &RawXmppClient::onReadyRead);
}

RawXmppClient::~RawXmppClient()
{
    Disconnect();
}

QString RawXmppClient::Escape(const QString &text)
{
    // toHtmlEscaped() leaves the apostrophe alone, but the XML sent here quotes attributes with
    // it. It is replaced second, or the '&' of "&apos;" would itself be escaped.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return out;
}

bool RawXmppClient::Fail(const QString &reason)
{
    // The first reason is kept: after an unreadable stream the aborted socket also makes the
    // waiting login step fail, and that later message would hide the cause.
    if (m_error.isEmpty())
        m_error = reason;
    m_socket.abort();
    return false;
}

// Each XMPP stream is an XML document of its own, and a reader accepts only one root element, so a
// new stream needs a new reader and a depth of 0.
void RawXmppClient::ResetParser()
{
    m_reader = std::make_unique<QXmlStreamReader>();
    m_writer.reset();
    m_depth = 0;
    m_path.clear();
}

void RawXmppClient::OpenStream()
{
    ResetParser();
    // The stream element stays open on purpose: stanzas are its children, and Disconnect() sends
    // the closing tag.
    Send(QStringLiteral("<?xml version='1.0'?><stream:stream to='%1' xmlns='jabber:client' "
                        "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
             .arg(Escape(m_domain)));
}

void RawXmppClient::Send(const QString &xml)
{
    m_socket.write(xml.toUtf8());
    m_socket.flush();
}

void RawXmppClient::onReadyRead()
{
    if (!m_reader)
        return;
    m_reader->addData(m_socket.readAll());
    Parse();
}

void RawXmppClient::Parse()
{
    // The reader is checked on each pass because an onStanza handler run by Deliver() may call
    // Disconnect(), which deletes it.
    while (m_reader && !m_reader->atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader->readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of data is normal here. Depth, path and the half-built stanza are kept,
            // and parsing goes on with the next addData().
            if (m_reader->error() != QXmlStreamReader::PrematureEndOfDocumentError)
                Fail(QStringLiteral("unreadable stream: ") + m_reader->errorString());
            return;
        }
        // m_depth counts the open elements. For <iq><query/></iq> inside the stream it goes 1, 2,
        // 3, 2, 1, and the return to 1 completes the stanza.
        switch (token) {
        case QXmlStreamReader::StartElement:
            if (m_depth == 0) {
                m_depth = 1; // the stream itself
                break;
            }
            if (m_depth == 1) {
                m_current = Stanza();
                m_current.name = m_reader->name().toString();
                for (const QXmlStreamAttribute &attribute : m_reader->attributes())
                    m_current.attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
                m_currentXml.clear();
                m_writer = std::make_unique<QXmlStreamWriter>(&m_currentXml);
            } else {
                // Descendants are recorded flat: <item jid='a'/> adds its namespace and name to
                // children and "item@jid" to childAttributes.
                const QString name = m_reader->name().toString();
                m_current.children << m_reader->namespaceUri().toString() + QLatin1Char(' ') + name;
                for (const QXmlStreamAttribute &attribute : m_reader->attributes())
                    m_current.childAttributes.insert(name + QLatin1Char('@') + attribute.qualifiedName().toString(),
                                                     attribute.value().toString());
            }
            m_writer->writeCurrentToken(*m_reader);
            m_path << m_reader->name().toString();
            ++m_depth;
            break;
        case QXmlStreamReader::Characters:
            // Text directly in the stream, such as whitespace between stanzas, comes while there
            // is no writer and m_path is empty, so it has to be skipped.
            if (m_depth >= 2) {
                m_writer->writeCurrentToken(*m_reader);
                // Text is joined under the name of its innermost element: <a>x</a><a>y</a> gives
                // "xy" for "a".
                m_current.texts[m_path.constLast()] += m_reader->text().toString();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (m_depth <= 1) {
                m_depth = 0; // the server closed its stream
                break;
            }
            m_writer->writeCurrentToken(*m_reader);
            m_path.removeLast();
            if (--m_depth == 1) {
                m_writer.reset();
                m_current.xml = m_currentXml;
                Deliver(m_current);
            }
            break;
        default:
            break;
        }
    }
}

void RawXmppClient::Deliver(const Stanza &stanza)
{
    // Before login is complete nothing is answered automatically; LogIn() reads these elements in
    // order.
    if (!m_loggedIn) {
        m_handshake << stanza;
        return;
    }
    m_stanzas << stanza;
    // The stanza is already stored, so WaitFor() finds it even if the handler returns true, which
    // only holds back the automatic answer.
    if (onStanza && onStanza(stanza))
        return;
    const QString type = stanza.attribute(QStringLiteral("type"));
    const QString from = Escape(stanza.attribute(QStringLiteral("from")));
    if (stanza.name == QLatin1String("presence") && type == QLatin1String("subscribe")) {
        // Subscription requests are accepted unasked. Requests by iq get an error because XMPP
        // demands a reply to each get or set; results and errors get none.
        Send(QStringLiteral("<presence to='%1' type='subscribed'/>").arg(from));
    } else if (stanza.name == QLatin1String("iq") && (type == QLatin1String("get") || type == QLatin1String("set"))) {
        Send(QStringLiteral("<iq type='error' to='%1' id='%2'><error type='cancel'><service-unavailable "
                            "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>")
                 .arg(from, Escape(stanza.attribute(QStringLiteral("id")))));
    }
}

// Takes exactly one element, and one with another name fails the login. A closed socket ends the
// wait early, but an element that came before the closing is still used.
bool RawXmppClient::WaitForElement(const QStringList &names, Stanza *element, int timeoutMs)
{
    const bool arrived = QTest::qWaitFor(
        [&] {
            return !m_handshake.isEmpty() || m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    if (!arrived || m_handshake.isEmpty())
        return Fail(QStringLiteral("no answer waiting for %1").arg(names.join(QLatin1Char('/'))));
    *element = m_handshake.takeFirst();
    if (!names.contains(element->name))
        return Fail(QStringLiteral("%1 instead of %2").arg(element->name, names.join(QLatin1Char('/'))));
    return true;
}

// Goes through plain stream, STARTTLS, TLS, new stream, SASL PLAIN, new stream and resource
// binding. The timeout holds for each of the eight waits, not for the whole: 5000 ms may add up to
// about 40 s.
bool RawXmppClient::LogIn(int port, const QString &domain, const QString &user, const QString &password,
                          const QString &resource, int timeoutMs)
{
    m_domain = domain;
    m_error.clear();
    m_loggedIn = false;
    m_handshake.clear();
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!m_socket.waitForConnected(timeoutMs))
        return Fail(QStringLiteral("no connection: ") + m_socket.errorString());

    Stanza element;
    OpenStream();
    if (!WaitForElement({QStringLiteral("features")}, &element, timeoutMs))
        return false;
    if (!element.has(QStringLiteral("urn:ietf:params:xml:ns:xmpp-tls"), QStringLiteral("starttls")))
        return Fail(QStringLiteral("no STARTTLS offered"));
    Send(QStringLiteral("<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"));
    if (!WaitForElement({QStringLiteral("proceed")}, &element, timeoutMs))
        return false;
    ResetParser();
    QSslConfiguration tls = m_socket.sslConfiguration();
    // Only the simulator's test authority is accepted, so a certificate signed by another one
    // fails the handshake.
    tls.setCaCertificates(QSslCertificate::fromPath(PbxSimulator::CertificateFolder() + QStringLiteral("/ca.crt")));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setSslConfiguration(tls);
    m_socket.setPeerVerifyName(domain);
    m_socket.startClientEncryption();
    if (!QTest::qWaitFor([this] { return m_socket.isEncrypted() || m_socket.state() != QAbstractSocket::ConnectedState; },
                         timeoutMs)
        || !m_socket.isEncrypted())
        return Fail(QStringLiteral("TLS failed: ") + m_socket.errorString());

    OpenStream();
    if (!WaitForElement({QStringLiteral("features")}, &element, timeoutMs))
        return false;
    // PLAIN is an empty authorization identity, the user and the password, separated by NUL bytes.
    // User "ab" with password "cd" becomes "AGFiAGNk" in base64.
    const QByteArray plain = QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
    Send(QStringLiteral("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>%1</auth>")
             .arg(QString::fromLatin1(plain.toBase64())));
    // "failure" is an expected name too, so that a refusal is reported as such and not as a wrong
    // element.
    if (!WaitForElement({QStringLiteral("success"), QStringLiteral("failure")}, &element, timeoutMs))
        return false;
    if (element.name != QLatin1String("success"))
        return Fail(QStringLiteral("authentication refused"));

    OpenStream();
    if (!WaitForElement({QStringLiteral("features")}, &element, timeoutMs))
        return false;
    Send(QStringLiteral("<iq type='set' id='bind1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                        "<resource>%1</resource></bind></iq>")
             .arg(Escape(resource)));
    if (!WaitForElement({QStringLiteral("iq")}, &element, timeoutMs))
        return false;
    // The server has the last word on the address, so the one it returns is kept, not one built
    // from user and resource.
    m_jid = element.texts.value(QStringLiteral("jid"));
    if (element.attribute(QStringLiteral("type")) != QLatin1String("result") || m_jid.isEmpty())
        return Fail(QStringLiteral("resource not bound"));
    // Must be set before the loop below, or Deliver() would put the early stanzas back into
    // m_handshake.
    m_loggedIn = true;
    // What came after the bind answer is a stanza already.
    const QList<Stanza> early = m_handshake;
    m_handshake.clear();
    for (const Stanza &stanza : early)
        Deliver(stanza);
    return true;
}

bool RawXmppClient::WaitFor(const std::function<bool(const Stanza &)> &test, int timeoutMs)
{
    // Starts at the first stored stanza, so one that arrived before the call counts. The index
    // lives across polls, so each stanza is tested once per call. A lost connection does not end
    // the wait early.
    int checked = 0;
    return QTest::qWaitFor(
        [&] {
            for (; checked < m_stanzas.size(); ++checked) {
                if (test(m_stanzas.at(checked)))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

void RawXmppClient::Disconnect()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        // The closing tag is sent only for a stream that finished its login.
        if (m_loggedIn)
            Send(QStringLiteral("</stream:stream>"));
        m_socket.flush();
        m_socket.disconnectFromHost();
        // Gives pending data up to a second to go out; abort() then drops whatever is left.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(1000);
    }
    m_socket.abort();
    m_loggedIn = false;
    // Without a reader onReadyRead() ignores data. Stored stanzas and the error text stay
    // available to the test.
    m_reader.reset();
}

} // namespace testkit
