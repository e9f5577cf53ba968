#include "core/sip/sipkeymasking.h"

// Qt
#include <QRegularExpression>

QString MaskSrtpKeys(const QString &line)
{
    // The key parameter is "inline:" and the Base64 key and salt, then
    // optionally "|lifetime" and "|MKI:length" (RFC 4568); the stack's own
    // records of an offer write it the same way.
    if (!line.contains(QLatin1String("inline:"), Qt::CaseInsensitive))
        return line;
    static const QRegularExpression key(QStringLiteral("(inline:)[^|\\s]*"), QRegularExpression::CaseInsensitiveOption);
    QString masked = line;
    masked.replace(key, QStringLiteral("\\1*****"));
    return masked;
}
