#pragma once

// Qt
#include <QList>
#include <QMetaType>
#include <QString>

class AstCall;

/// A call-centre agent and the PBX calls attached to it.
class Agent final
{
public:
    Agent(const QString &agentId, const QString &loggedExtension);
    ~Agent();

    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    /// Appends the call when it is not yet listed and writes the agent's id into it.
    void addCall(AstCall *call);
    /// Removes the call from the agent's calls.
    void removeCall(AstCall *call);

    /// The agent record's "id".
    QString id;
    /// The extension the agent is logged in on (empty when logged off).
    QString loggedExt;
    QList<AstCall *> calls;
};

Q_DECLARE_METATYPE(Agent *)
