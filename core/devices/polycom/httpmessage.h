#pragma once

// Qt
#include <QByteArray>
#include <QString>

/// One HTTP request from the phone being assembled from the reads of its
/// connection. Each read is taken as Latin-1 text up to its first NUL byte;
/// the bytes after a NUL are dropped from the text but still count towards
/// the body's length, so a request with a NUL ends at its Content-Length.
struct HttpMessage final {
    /// The header block may be at most this long; the phone's are short.
    static constexpr int kMaxHeaderBytes = 16 * 1024;
    /// A body may be at most this long; the phone's XML documents are small.
    static constexpr qint64 kMaxBodyBytes = 256 * 1024;

    /// Everything received until the header block was complete.
    QString raw;
    /// The text after the first blank line, growing with later reads.
    QString body;
    /// The bytes received after the first blank line, dropped ones included.
    qint64 bodyBytes = 0;
    /// The first line of the request.
    QString requestLine;
    /// 1 unless the request line starts with "GET" (any case).
    int post = 0;
    /// "Content-Length"; 0 until one is read.
    qint64 declaredLength = 0;
    bool headersRead = false;
    bool complete = false;
    /// The header block or the body went past its bound: the connection is closed.
    bool tooLarge = false;
};

/// Feeds the text of one read into the request. `answer` becomes what must
/// be sent back at once ("HTTP/1.1 100 Continue\r\n\r\n" for a POST that
/// expects it), or empty.
void PrepareHTTPMessage(HttpMessage &message, const QByteArray &data, QString &answer);
