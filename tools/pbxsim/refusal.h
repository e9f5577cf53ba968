#pragma once

#include "tools/pbxsim/company.h"

// Qt
#include <QJsonObject>
#include <QString>

/// The reply refusing a request: the company's reply frame with "success" 0,
/// the error code and the message.
inline QJsonObject Refusal(const Company &company, const QString &action, const QJsonObject &request, int code,
                           const QString &text)
{
    QJsonObject reply = company.Reply(action, request, QJsonObject());
    reply.insert(QStringLiteral("success"), 0);
    reply.insert(QStringLiteral("error_code"), code);
    reply.insert(QStringLiteral("message"), text);
    return reply;
}
