#pragma once

// Qt
#include <QString>

/// Another client application logged in to the PBX with the same account.
class QNProxyClient final
{
public:
    /// Arguments in field order: "username", "agent", "client_uuid",
    /// "client_name", "client_type", "client_build_number".
    QNProxyClient(const QString &clientUsername, const QString &clientAgent, const QString &clientUid,
                  const QString &clientName, const QString &clientType, const QString &clientBuildNumber);

    QString GetUsername() const { return username; }
    QString GetAgent() const { return agent; }
    /// The id of the client's connection; the key of the session's client table.
    QString GetUID() const { return uid; }
    QString GetName() const { return name; }
    QString GetType() const { return type; }
    QString GetBuildNumber() const { return buildNumber; }

    QString username;
    QString agent;
    QString uid;
    QString name;
    QString type;
    QString buildNumber;
};
