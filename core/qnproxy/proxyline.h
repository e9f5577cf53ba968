#pragma once

#include "core/base/json.h"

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

    /// How Parse reads a long line (a large directory) while workers of the
    /// global thread pool are free: the line's largest array is cut between
    /// its elements and the parts are parsed side by side. The object is the
    /// one QJsonDocument::fromJson gives; false (object untouched) when the
    /// line is not an object of that form or a part does not parse.
    static bool ParseSliced(const QByteArray &bytes, QJsonObject *object);

    /// How many values the JSON text holds, counted by the bytes that open or
    /// separate them outside strings ("[", "{", ",", ":"), so an upper bound
    /// of the elements and members a parse makes; counting stops once it
    /// passes `stopAfter`. A text that is no JSON is counted all the same.
    static qint64 CountValues(const QByteArray &bytes, qint64 stopAfter);

    QJsonObject object;
    /// The line is a JSON object (Parse was true and the value is no array or scalar).
    bool isObject = false;
    /// "type" is not "response".
    bool event = false;
    /// The event's "event", or the reply's "action".
    QString name;
    /// The reply's "actionid"; empty for an event.
    QString actionId;
};
