#pragma once

// The PBX's lines as the benchmarks hand them to the session's line dispatch.

// Qt
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace benchkit {

/// One line of the proxy protocol (compact JSON, no line end).
inline QByteArray Line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

/// A successful reply of the first configuration load ("actionid" "tavelo_init").
inline QJsonObject Reply(const QString &action, QJsonObject keys)
{
    keys.insert(QStringLiteral("type"), QStringLiteral("response"));
    keys.insert(QStringLiteral("action"), action);
    keys.insert(QStringLiteral("actionid"), QStringLiteral("tavelo_init"));
    keys.insert(QStringLiteral("success"), 1);
    return keys;
}

} // namespace benchkit
