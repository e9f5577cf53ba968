#pragma once

// Qt
#include <QString>

/// What the PBX session asks the user during a log-in. The windows implement
/// it and start-up installs it; without one, a forced password change counts
/// as cancelled and no role is offered.
class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;

    /// Asks for a new login password when the PBX demands a change; empty when the user cancels.
    virtual QString AskNewPassword(const QString &currentPassword) = 0;
    /// Lets the user choose one of the roles the PBX grants the account (modal).
    virtual void ChooseEdition() = 0;

    /// The prompts in use, or null.
    static SessionPrompts *Installed();
    /// Installs the prompts (null removes them); the caller keeps ownership.
    static void Install(SessionPrompts *prompts);
};
