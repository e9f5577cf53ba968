#include "core/base/password.h"

// Qt
#include <QByteArray>
#include <QLatin1String>

namespace {

/// Starts a value whose bytes are UTF-8. The stored form of a Latin-1 value
/// (the only form earlier versions wrote) consists of Base64 characters
/// only, so it never starts with this.
const QLatin1String kUtf8Marker("~u8~");

bool IsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QString Scramble(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes.toBase64());
    rot13(text);
    return text;
}

QByteArray Unscramble(const QString &stored)
{
    QString text = stored;
    rot13(text);
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

} // namespace

void rot13(QString &text)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'M') || (u >= 'a' && u <= 'm'))
            c = QChar(u + 13);
        else if ((u >= 'N' && u <= 'Z') || (u >= 'n' && u <= 'z'))
            c = QChar(u - 13);
    }
}

QString EncodePassword(const QString &plain)
{
    // Latin-1 text keeps the form every reader of these files knows; other
    // text is stored as marked UTF-8, so it survives the round trip.
    if (IsLatin1(plain))
        return Scramble(plain.toLatin1());
    return kUtf8Marker + Scramble(plain.toUtf8());
}

QString DecodePassword(const QString &stored)
{
    // The form is told by the marker, never guessed from the bytes.
    if (stored.startsWith(kUtf8Marker))
        return QString::fromUtf8(Unscramble(stored.mid(kUtf8Marker.size())));
    return QString::fromLatin1(Unscramble(stored));
}
