#pragma once

// Qt
#include <QString>

/// Addresses of the release and branding service: a base address from
/// "TAVELO_KVT_SERVER" or the build's default, and the endpoints below it.
class KVT final
{
public:
    /// Reads the service's base address and derives its endpoints.
    static void init();

    /// The base address of the build when the environment names none; empty
    /// leaves every address empty (no update check).
    static const char *const kDefaultServer;

    static QString KVTServer;
    static QString UpdaterUrl;
    static QString BrandingUrl;
    static QString FeedbackUrl;
};
