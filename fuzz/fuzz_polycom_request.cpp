// The Polycom listener's side of a request: any bytes as what one phone
// connection delivers, cut into reads, assembled into a request, and its
// body parsed as the phone's XML. The assembly keeps its bounds (no text
// past a NUL, the byte count never behind the text), stops at the first
// bound it passes, and a document that parses nests no deeper than the
// bound, without the parser ever recursing deeper.

#include "core/devices/polycom/httpmessage.h"
#include "core/devices/polycom/phonexml.h"
#include "fuzz/fuzzsession.h"

// Qt
#include <QDomDocument>

// std
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int Depth(const QDomDocument &document)
{
    int deepest = 0;
    std::vector<std::pair<QDomNode, int>> pending{{document.documentElement(), 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (node.isNull() || !node.isElement())
            continue;
        deepest = std::max(deepest, depth);
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
            pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsession::ApplicationFolder();
    // The first byte picks the read size (1 to 256 bytes); the rest is the connection's bytes.
    if (size == 0)
        return 0;
    const int readBytes = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));

    HttpMessage message;
    QString answer;
    for (int at = 0; at < bytes.size() && !message.complete && !message.tooLarge; at += readBytes) {
        PrepareHTTPMessage(message, bytes.mid(at, readBytes), answer);
        if (message.raw.contains(QChar(0)) || message.body.contains(QChar(0)))
            std::abort();
        if (message.bodyBytes < message.body.size())
            std::abort();
        if (message.raw.size() > HttpMessage::kMaxHeaderBytes + readBytes)
            std::abort();
        if (!answer.isEmpty() && answer != QLatin1String("HTTP/1.1 100 Continue\r\n\r\n"))
            std::abort();
    }
    if (message.complete && message.post && !message.tooLarge) {
        if (message.declaredLength > message.bodyBytes)
            std::abort();
        QDomDocument document;
        if (ParsePhoneXml(message.body, document) && Depth(document) > kMaxPhoneXmlDepth)
            std::abort();
    }
    // The body alone, as if it had come whole.
    QDomDocument direct;
    if (ParsePhoneXml(QString::fromLatin1(bytes), direct) && Depth(direct) > kMaxPhoneXmlDepth)
        std::abort();
    return 0;
}
