#pragma once

#include "core/base/json.h"
#include "core/qnproxy/flatjsonline.h"

// Qt
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

/// One line of the proxy connection as the session's dispatch reads it:
/// parsed once from its UTF-8 bytes, with the header fields that route it.
/// The object becomes a variant map (json_parse's form) only for consumers
/// that take one; large replies are read from the parsed object itself.
///
/// A short line of the common event form (see FlatJsonLine) is read straight
/// from its bytes: its header fields and the values Text and Integer give
/// come from there, and its object is made (by the general parser, as for
/// any other line) only when someone asks for it.
struct ProxyLine final {
    /// Parses the bytes of a line (bytes that are not UTF-8 read as U+FFFD, as
    /// in the text of the line). False when the line is not JSON. A JSON value
    /// that is not an object reads as an empty object.
    bool Parse(const QByteArray &bytes);
    /// The parsed object.
    const QJsonObject &Object() const;
    /// The object in json_parse's form.
    QVariantMap Map() const { return json_map(Object()); }
    /// The member `key` as json_text reads it from the object.
    QString Text(QLatin1String key) const;
    /// The member `key` as json_int reads it from the object.
    int Integer(QLatin1String key, int defaultValue = 0) const;

    /// How Parse reads a long line (a large directory) while workers of the
    /// global thread pool are free: the line's largest array is cut between
    /// its elements and the parts are parsed side by side. The object is the
    /// one QJsonDocument::fromJson gives; false (object untouched) when the
    /// line is not an object of that form or a part does not parse.
    /// Takes an object read from the line by a reader of its own form (the
    /// directory's header fields) as if Parse had read it: the header fields
    /// come from the object.
    void Adopt(QJsonObject object);

    static bool ParseSliced(const QByteArray &bytes, QJsonObject *object);

    /// How many values the JSON text holds, counted by the bytes that open or
    /// separate them outside strings ("[", "{", ",", ":"), so an upper bound
    /// of the elements and members a parse makes; counting stops once it
    /// passes `stopAfter`. A text that is no JSON is counted all the same.
    static qint64 CountValues(const QByteArray &bytes, qint64 stopAfter);

    /// The line is a JSON object (Parse was true and the value is no array or scalar).
    bool isObject = false;
    /// "type" is not "response".
    bool event = false;
    /// The event's "event", or the reply's "action".
    QString name;
    /// The reply's "actionid"; empty for an event.
    QString actionId;

private:
    void ReadHeader();

    mutable QJsonObject m_object;
    /// The line was read by m_flat; m_object is made from its bytes when first asked for.
    bool m_flatRead = false;
    mutable bool m_objectMade = false;
    FlatJsonLine m_flat;
};
