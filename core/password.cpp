#include "core/password.h"

// Qt
#include <QByteArray>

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
    // UTF-8 bytes: identical to the Latin-1 bytes for ASCII passwords, and a
    // password outside Latin-1 survives the round trip.
    QString text = QString::fromLatin1(plain.toUtf8().toBase64());
    rot13(text);
    return text;
}

QString DecodePassword(const QString &stored)
{
    QString text = stored;
    rot13(text);
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Values written by earlier versions hold Latin-1 bytes; those are rarely
    // valid UTF-8 once they contain a letter above U+007F.
    const QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes && !utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    return QString::fromLatin1(bytes);
}
