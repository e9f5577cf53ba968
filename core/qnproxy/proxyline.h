#pragma once

#include "core/json.h"

// Qt
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

/// One line of the proxy connection as the session's dispatch reads it:
/// parsed once from its UTF-8 bytes, with the header fields that route it.
/// The object becomes a variant map (json_parse's form) only for consumers
/// that take one; large replies are read from the parsed object itself.
struct ProxyLine final {
    /// Parses the bytes of a line (bytes that are not UTF-8 read as U+FFFD, as
    /// in the text of the line). False when the line is not JSON. A JSON value
    /// that is not an object reads as an empty object.
    bool Parse(const QByteArray &bytes);
    /// The object in json_parse's form.
    QVariantMap Map() const { return json_map(object); }

    QJsonObject object;
    /// "type" is not "response".
    bool event = false;
    /// The event's "event", or the reply's "action".
    QString name;
    /// The reply's "actionid"; empty for an event.
    QString actionId;
};
