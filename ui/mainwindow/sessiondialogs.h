#pragma once

#include "core/qnproxy/sessionprompts.h"

/// The session's questions during a log-in, answered with the windows: the
/// password-change dialog and the role chooser, both over the main window.
class SessionDialogs final : public SessionPrompts
{
public:
    QString AskNewPassword(const QString &currentPassword) override;
    void ChooseEdition() override;
};
