#include "tests/kit/fakesennheiserservice.h"

#include "core/base/json.h"

// Qt
#include <QHostAddress>
#include <QWebSocket>

namespace testkit {

FakeSennheiserService::FakeSennheiserService(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("Sennheiser headset service"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeSennheiserService::OnNewConnection);
}

FakeSennheiserService::~FakeSennheiserService()
{
    Stop();
}

bool FakeSennheiserService::Start(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void FakeSennheiserService::Stop()
{
    m_server.close();
    const QList<QWebSocket *> clients = m_clients;
    m_clients.clear();
    for (QWebSocket *client : clients) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

void FakeSennheiserService::OnNewConnection()
{
    while (QWebSocket *client = m_server.nextPendingConnection()) {
        m_clients << client;
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString &text) {
            bool ok = false;
            const QVariantMap message = json_parse(text.toUtf8(), &ok).toMap();
            m_received << message;
            if (message.value(QStringLiteral("EventType")).toString() != QLatin1String("Request"))
                return;
            const QString event = message.value(QStringLiteral("Event")).toString();
            QVariantMap ack{{QStringLiteral("Event"), event},
                            {QStringLiteral("EventType"), QStringLiteral("Acknowledgement")},
                            {QStringLiteral("ReturnCode"), m_codes.value(event, 0)}};
            if (event == QLatin1String("SystemInformation")) {
                ack.insert(QStringLiteral("ProductName"), QStringLiteral("HeadSetup"));
                ack.insert(QStringLiteral("ProductVersion"), QStringLiteral("8.3"));
            }
            client->sendTextMessage(QString::fromUtf8(json_serialize(ack)));
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_clients.removeAll(client);
            client->deleteLater();
        });
        client->sendTextMessage(QString::fromUtf8(json_serialize(
            QVariantMap{{QStringLiteral("Event"), QStringLiteral("SocketConnected")},
                        {QStringLiteral("EventType"), QStringLiteral("Notification")},
                        {QStringLiteral("ReturnCode"), 0}})));
    }
}

void FakeSennheiserService::Send(const QVariantMap &message)
{
    const QString text = QString::fromUtf8(json_serialize(message));
    for (QWebSocket *client : qAsConst(m_clients))
        client->sendTextMessage(text);
}

void FakeSennheiserService::SendText(const QString &text, quint64 frameBytes)
{
    for (QWebSocket *client : qAsConst(m_clients)) {
        const quint64 before = client->outgoingFrameSize();
        if (frameBytes > 0)
            client->setOutgoingFrameSize(frameBytes);
        client->sendTextMessage(text);
        client->setOutgoingFrameSize(before);
    }
}

void FakeSennheiserService::Notify(const QString &event, const QVariantMap &fields)
{
    QVariantMap message = fields;
    message.insert(QStringLiteral("Event"), event);
    message.insert(QStringLiteral("EventType"), QStringLiteral("Notification"));
    Send(message);
}

void FakeSennheiserService::Request(const QString &event, const QVariantMap &fields)
{
    QVariantMap message = fields;
    message.insert(QStringLiteral("Event"), event);
    message.insert(QStringLiteral("EventType"), QStringLiteral("Request"));
    Send(message);
}

QStringList FakeSennheiserService::RequestEvents() const
{
    QStringList events;
    for (const QVariantMap &message : m_received) {
        if (message.value(QStringLiteral("EventType")).toString() == QLatin1String("Request"))
            events << message.value(QStringLiteral("Event")).toString();
    }
    return events;
}

} // namespace testkit
