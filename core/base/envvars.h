#pragma once

/// Environment variables the program reads.
class EnvVars final
{
public:
    /// Reads "TAVELO_DEVELOPER" (exactly "1" = developer mode) and, in
    /// developer mode, says so in the diagnostic log.
    static void init();
    static bool DevMode;
};
