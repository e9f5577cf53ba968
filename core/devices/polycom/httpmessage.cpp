/*
 * Builds one HTTP request out of the pieces in which it is read. PrepareHTTPMessage is called with
 * each new piece and keeps its progress in the message: text gathers in raw until the blank line,
 * then the headers are parsed once, and later pieces go to the body.
 */
#include "core/devices/polycom/httpmessage.h"

// Qt
#include <QStringList>

namespace {

void CheckComplete(HttpMessage &message)
{
    if (message.bodyBytes > HttpMessage::kMaxBodyBytes || message.declaredLength > HttpMessage::kMaxBodyBytes)
        message.tooLarge = true;
    // A GET is complete with its headers. Otherwise, with 10 bytes declared, 6 received are not
    // enough and 4 more complete it. Being too large does not prevent this flag.
    message.complete = !message.post || message.bodyBytes >= message.declaredLength;
}

} // namespace

void PrepareHTTPMessage(HttpMessage &message, const QByteArray &bytes, QString &answer)
{
    answer.clear();
    const int nul = bytes.indexOf('\0');
    const QString data = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    // Counts the NUL and all after it: 10 bytes with a NUL at index 6 give 6 characters of text
    // and 4 dropped. They still count towards the declared length, which otherwise might never be
    // reached.
    const qint64 dropped = nul < 0 ? 0 : bytes.size() - nul;

    if (message.headersRead) {
        if (message.post) {
            message.body += data;
            // Latin-1 turns each byte into one character, so the text's size is also its byte
            // count.
            message.bodyBytes += data.size() + dropped;
            CheckComplete(message);
        }
        return;
    }

    message.raw += data;
    // Searches all the text gathered so far, because the blank line may be split between two
    // reads.
    const int end = message.raw.indexOf(QLatin1String("\r\n\r\n"));
    if (end < 0) {
        if (message.raw.size() > HttpMessage::kMaxHeaderBytes)
            message.tooLarge = true;
        return;
    }
    if (end > HttpMessage::kMaxHeaderBytes) {
        message.tooLarge = true;
        return;
    }

    const QStringList lines = message.raw.split(QStringLiteral("\r\n"));
    message.requestLine = lines.value(0);
    // Every request that does not start with GET is treated as having a body.
    message.post = message.requestLine.startsWith(QLatin1String("GET"), Qt::CaseInsensitive) ? 0 : 1;

    message.body = message.raw.mid(end + 4);
    // The header block ended before this read's NUL (the raw text stops
    // there), so whatever the NUL cut off belongs to the body.
    message.bodyBytes = message.body.size() + dropped;

    // Stops at the empty line that ends the headers, since the split also cut up any body text
    // behind it.
    for (int i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QString &line = lines.at(i);
        const int colon = line.indexOf(QLatin1String(": "));
        if (colon < 0 || !message.post)
            continue;
        const QString name = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.trimmed().toLongLong(&ok);
            // A length that is unreadable or negative counts as 0, so the message is complete
            // without waiting for a body.
            message.declaredLength = ok && length > 0 ? length : 0;
        } else if (name.compare(QLatin1String("Expect"), Qt::CaseInsensitive) == 0 &&
                   value.compare(QLatin1String("100-continue"), Qt::CaseInsensitive) == 0) {
            answer = QStringLiteral("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }

    message.headersRead = true;
    CheckComplete(message);
}
