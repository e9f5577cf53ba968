#pragma once

#include "tests/kit/waits.h"

// Qt
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// std
#include <functional>
#include <memory>

namespace testkit {

/// An XMPP client of the tests' own, written from the protocol (RFC 6120 and
/// 6121, XEP-0047, XEP-0085, XEP-0184) rather than from any library: it
/// logs in over STARTTLS (the server's certificate verified against the test
/// CA for the chat domain) with SASL PLAIN, binds a resource, records every
/// stanza it receives and sends what a test writes. Lives in the test's
/// thread; waits pump the test's event loop.
class RawXmppClient final : public QObject
{
    Q_OBJECT

public:
    /// One stanza (or stream element) as received.
    struct Stanza {
        QString name;                      ///< local name of the top element
        QMap<QString, QString> attributes; ///< attributes of the top element
        QStringList children;              ///< "namespace name" of every element below it
        QMap<QString, QString> texts;      ///< text of each element below it, by local name (last wins)
        QMap<QString, QString> childAttributes; ///< "name@attribute" of every element below it
        QString xml;                       ///< the element as received (re-serialised)

        QString attribute(const QString &key) const { return attributes.value(key); }
        bool has(const QString &ns, const QString &child) const;
    };

    explicit RawXmppClient(QObject *parent = nullptr);
    ~RawXmppClient() override;

    /// Logs in to the server on 127.0.0.1:port as user@domain/resource;
    /// false with the reason in error().
    bool LogIn(int port, const QString &domain, const QString &user, const QString &password,
               const QString &resource, int timeoutMs = testkit::kWaitMs);
    /// Closes the stream and the connection.
    void Disconnect();
    bool isLoggedIn() const { return m_loggedIn; }
    /// The bound full address.
    QString jid() const { return m_jid; }
    QString error() const { return m_error; }

    /// Sends one stanza's text as it is.
    void Send(const QString &xml);
    /// Escapes a text for XML character data and single- or double-quoted attributes.
    static QString Escape(const QString &text);

    /// Every stanza received since the log-in, in order.
    QList<Stanza> stanzas() const { return m_stanzas; }
    void clearStanzas() { m_stanzas.clear(); }
    /// Waits until a received stanza satisfies the test; true when one did.
    bool WaitFor(const std::function<bool(const Stanza &)> &test, int timeoutMs = testkit::kWaitMs);

    /// Called for every stanza as it arrives (after it is recorded); true
    /// when it was answered. An iq request nobody answers gets the error
    /// "service-unavailable"; presence subscription requests are approved.
    std::function<bool(const Stanza &)> onStanza;

private slots:
    void onReadyRead();

private:
    void OpenStream();
    void ResetParser();
    void Parse();
    void Deliver(const Stanza &stanza);
    /// Waits for the next stream element of the handshake with one of the names.
    bool WaitForElement(const QStringList &names, Stanza *element, int timeoutMs);
    bool Fail(const QString &reason);

    QSslSocket m_socket;
    std::unique_ptr<QXmlStreamReader> m_reader;
    int m_depth = 0;
    Stanza m_current;
    QString m_currentXml;
    std::unique_ptr<QXmlStreamWriter> m_writer;
    QStringList m_path;
    QList<Stanza> m_handshake;
    QList<Stanza> m_stanzas;
    QString m_domain;
    QString m_jid;
    QString m_error;
    bool m_loggedIn = false;
};

} // namespace testkit
