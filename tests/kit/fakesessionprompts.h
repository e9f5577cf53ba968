#pragma once

#include "core/qnproxy/sessionprompts.h"

// Qt
#include <QString>
#include <QStringList>

namespace testkit {

/// Answers the session's log-in questions for the engines' tests and keeps
/// what was asked. Installed while it lives.
class FakeSessionPrompts final : public SessionPrompts
{
public:
    FakeSessionPrompts() { SessionPrompts::Install(this); }
    ~FakeSessionPrompts() override
    {
        if (SessionPrompts::Installed() == this)
            SessionPrompts::Install(nullptr);
    }

    QString AskNewPassword(const QString &currentPassword) override
    {
        askedPasswords.append(currentPassword);
        return newPassword;
    }
    void ChooseEdition() override { ++editionChoices; }

    /// The answer to a password change; empty is a cancel.
    QString newPassword;
    /// The current passwords the changes were asked with.
    QStringList askedPasswords;
    int editionChoices = 0;
};

} // namespace testkit
