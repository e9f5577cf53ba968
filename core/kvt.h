#pragma once

/// Addresses of the release and branding service.
class KVT final
{
public:
    /// Reads the service's base address and derives its endpoints.
    static void init();
};
