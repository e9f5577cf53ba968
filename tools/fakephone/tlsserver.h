#pragma once

// Qt
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

/// A TCP server whose connections are TLS server sockets with the given
/// certificate; a connection is handed out once its handshake has begun.
class TlsServer final : public QTcpServer
{
    Q_OBJECT

public:
    explicit TlsServer(QObject *parent = nullptr)
        : QTcpServer(parent)
    {
    }
    void SetIdentity(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
