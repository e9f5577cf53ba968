/*
 * Keeps one process-wide pointer to the installed prompts, null until Install is called.
 */
#include "core/qnproxy/sessionprompts.h"

namespace {
SessionPrompts *g_sessionPrompts = nullptr;
} // namespace

SessionPrompts *SessionPrompts::Installed()
{
    return g_sessionPrompts;
}

void SessionPrompts::Install(SessionPrompts *prompts)
{
    g_sessionPrompts = prompts;
}
