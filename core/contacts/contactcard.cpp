#include "core/contacts/contactcard.h"

// Qt
#include <QByteArray>

namespace contactcard {

namespace {

const char *const kOpen = "<tavelo:vcard>";
const char *const kClose = "</tavelo:vcard>";

} // namespace

QString CardText(const Card &card)
{
    QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:4.0"),
                      QStringLiteral("NOTE:") + (card.google ? QStringLiteral("Google") : QStringLiteral("Address Book")),
                      QStringLiteral("FN:") + card.name};
    for (auto it = card.numbers.constBegin(); it != card.numbers.constEnd(); ++it)
        lines.append(QStringLiteral("TEL;TYPE=%1;VALUE=%2").arg(it.key(), it.value()));
    for (const QString &email : card.emails)
        lines.append(QStringLiteral("EMAIL:") + email);
    lines.append(QStringLiteral("END:VCARD"));
    return lines.join(QLatin1Char('\n'));
}

QString Envelope(const QString &cardText)
{
    return QString::fromLatin1(kOpen) + QString::fromLatin1(cardText.toUtf8().toBase64()) + QString::fromLatin1(kClose);
}

Card ReadEnvelope(const QString &envelope)
{
    QString data = envelope;
    data.remove(QString::fromLatin1(kOpen));
    data.remove(QString::fromLatin1(kClose));
    QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes);

    Card card;
    card.google = true;
    const QString tel = QStringLiteral("TEL;TYPE=");
    const QString value = QStringLiteral(";VALUE=");
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("NOTE:"))) {
            continue;
        } else if (line.startsWith(QLatin1String("FN:"))) {
            card.name = line.remove(QStringLiteral("FN:"));
        } else if (line.startsWith(tel)) {
            const int at = line.indexOf(value, tel.size());
            if (at < 0)
                continue;
            const QString label = line.mid(tel.size(), at - tel.size());
            card.numbers.replace(label, line.mid(at + value.size()));
        } else if (line.startsWith(QLatin1String("EMAIL:"))) {
            card.emails.append(line.remove(QStringLiteral("EMAIL:")));
        }
    }
    return card;
}

} // namespace contactcard
