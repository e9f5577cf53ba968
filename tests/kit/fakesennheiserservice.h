#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWebSocketServer>

class QWebSocket;

namespace testkit {

/// The Sennheiser headset service for tests: a WebSocket server on
/// 127.0.0.1 that plays the service's side of its JSON messages. A new
/// client gets the "SocketConnected" notification; every request of the
/// client is recorded and acknowledged with its event and return code 0
/// (or the code set for that event); "SystemInformation" answers with a
/// product name and version. The test sends the headset's notifications
/// and requests itself.
class FakeSennheiserService final : public QObject
{
    Q_OBJECT

public:
    explicit FakeSennheiserService(QObject *parent = nullptr);
    ~FakeSennheiserService() override;

    /// Listens on 127.0.0.1 (the port given, 0 = any free one).
    bool Start(quint16 port = 0);
    /// Closes the server and every client connection (the service is gone).
    void Stop();
    quint16 port() const { return m_port; }
    bool HasClient() const { return !m_clients.isEmpty(); }
    /// Sends a message to every client.
    void Send(const QVariantMap &message);
    /// Sends a text as it is to every client, in frames of at most
    /// `frameBytes` (0: the socket's default).
    void SendText(const QString &text, quint64 frameBytes = 0);
    /// A notification of the headset ("EventType" "Notification").
    void Notify(const QString &event, const QVariantMap &fields = {});
    /// A request of the service; the client's acknowledgement is recorded.
    void Request(const QString &event, const QVariantMap &fields = {});
    /// The return code that acknowledges requests with this event.
    void SetReturnCode(const QString &event, int code) { m_codes.insert(event, code); }
    /// Every message received, in order.
    QList<QVariantMap> Received() const { return m_received; }
    /// The "Event" of every request received (acknowledgements not included).
    QStringList RequestEvents() const;
    void Clear() { m_received.clear(); }

private:
    void OnNewConnection();

    QWebSocketServer m_server;
    QList<QWebSocket *> m_clients;
    QList<QVariantMap> m_received;
    QHash<QString, int> m_codes;
    quint16 m_port = 0;
};

} // namespace testkit
