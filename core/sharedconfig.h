#pragma once

/// The machine-wide shared configuration ("/etc/tavelo.conf").
class SharedConfig final
{
public:
    /// Copies the shared login, phone mode and role into the settings when enabled.
    static void LoadSharedConfig();
    /// Whether a machine-wide account is configured.
    static bool IsEnabled();
};
