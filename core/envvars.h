#pragma once

/// Environment variables the program reads.
class EnvVars final
{
public:
    /// Reads "TAVELO_DEVELOPER" ("1" = developer mode).
    static void init();
    static bool DevMode;
};
