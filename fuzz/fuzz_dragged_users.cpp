// The drag-and-drop payload: GetDraggedUsers of any HTML and plain text.
//
// Input: the HTML bytes, a zero byte, then the plain text as UTF-8.

#include "core/base/texthelpers.h"

// Qt
#include <QMimeData>

// std
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int zero = input.indexOf('\0');
    QMimeData mime;
    mime.setData(QStringLiteral("text/html"), zero < 0 ? input : input.left(zero));
    if (zero >= 0)
        mime.setText(QString::fromUtf8(input.mid(zero + 1)));
    const QStringList items = GetDraggedUsers(&mime);
    for (const QString &item : items) {
        if (item.isEmpty() || item.contains(QStringLiteral(" || ")))
            std::abort();
    }
    if (!GetDraggedUsers(nullptr).isEmpty())
        std::abort();
    return 0;
}
