#pragma once

// Qt
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace testkit {

/// A small HTTPS/1.1 server on 127.0.0.1 with the test CA's server
/// certificate (PbxSimulator::CertificateFolder), or plain HTTP when `plain`
/// is set before Start. Every request is recorded
/// and answered by the handler; connections are kept alive. A body is sent
/// deflate-compressed when the client asked for it and the response allows it.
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
        /// When the whole request had arrived (ms since the epoch).
        qint64 receivedMs = 0;
    };
    struct Response {
        /// 0: no answer at all (the request hangs); kDeferred: answered later
        /// by AnswerDeferred.
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=UTF-8";
        bool compress = true;
        /// Further header lines (name, value), e.g. "Location" of a redirect.
        QList<QPair<QByteArray, QByteArray>> headers = {};
        /// Only half the body is sent (the full length is announced) and the
        /// connection stays open: a transfer that stalls half-way.
        bool stall = false;
    };

    static constexpr int kDeferred = -1;

    explicit HttpsFake(QObject *parent = nullptr);

    /// Listens with the test certificate; false (and a warning) when it cannot.
    bool Start();
    /// "https://127.0.0.1:<port>".
    QString Url() const;
    /// The test CA's certificate file, for the setting "extra_ca_certificates".
    static QString CaFile();

    std::function<Response(const Request &)> handler;
    QList<Request> requests;
    /// Plain HTTP, no TLS (set before Start).
    bool plain = false;

    /// The requests the handler deferred, waiting for their answer.
    int DeferredCount() const { return m_deferred.size(); }
    /// Answers every deferred request, in arrival order, with what the
    /// function gives for it.
    void AnswerDeferred(const std::function<Response(const Request &)> &answer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Serve(QTcpSocket *socket);
    static void Write(QTcpSocket *socket, const Request &request, const Response &response);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<QPair<QPointer<QTcpSocket>, Request>> m_deferred;
};

} // namespace testkit
