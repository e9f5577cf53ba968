#pragma once

// Qt
#include <QMultiMap>
#include <QString>
#include <QStringList>

/// The contact card colleagues hand each other: a small vCard 4.0 text of
/// this program's own form, carried Base64-encoded between "<tavelo:vcard>"
/// tags.
namespace contactcard {

struct Card final {
    QString name;
    QStringList emails;
    /// Label to number; a label may hold several numbers.
    QMultiMap<QString, QString> numbers;
    bool google = false;
};

/// The card text, lines joined by "\n" without a final one: BEGIN, VERSION,
/// NOTE (the source), FN, one TEL line per number (in the map's order), one
/// EMAIL line per address, END. Nothing is escaped.
QString CardText(const Card &card);
/// The envelope of a card text: UTF-8, Base64, between the tags.
QString Envelope(const QString &cardText);
/// Reads an envelope: the name, the addresses and the numbers (a later
/// number under a label replaces an earlier one); the Google flag is set.
Card ReadEnvelope(const QString &envelope);

} // namespace contactcard
