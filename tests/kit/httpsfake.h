#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace testkit {

/// A small HTTPS/1.1 server on 127.0.0.1 with the test CA's server
/// certificate (PbxSimulator::CertificateFolder), or plain HTTP when `plain`
/// is set before Start. Every request is recorded and answered by the
/// handler; connections are kept alive. A body is sent deflate-compressed when
/// the client asked for it and the response allows it.
class HttpsFake final : public QTcpServer
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;
        /// Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Response {
        /// 0: no answer at all (the request hangs).
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=UTF-8";
        bool compress = true;
        /// Further header lines (name, value), e.g. "Location" of a redirect.
        QList<QPair<QByteArray, QByteArray>> headers = {};
    };

    explicit HttpsFake(QObject *parent = nullptr);

    /// Listens with the test certificate; false (and a warning) when it cannot.
    bool Start();
    /// "https://127.0.0.1:<port>" ("http://" when plain).
    QString Url() const;
    /// The test CA's certificate file, for the setting "extra_ca_certificates".
    static QString CaFile();

    std::function<Response(const Request &)> handler;
    QList<Request> requests;
    /// Plain HTTP, no TLS (set before Start).
    bool plain = false;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Serve(QTcpSocket *socket);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace testkit
