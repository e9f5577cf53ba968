#pragma once

/// The proxy protocol's shared vocabulary.
namespace qnpapi {
/// Fills the static tables (call-control actions whose failures are shown).
void init();
} // namespace qnpapi
