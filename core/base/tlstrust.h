#pragma once

// Extra certificate authorities the program trusts besides the system's:
// a PEM file named by the environment variable "TAVELO_EXTRA_CA_FILE" and
// one named by the global setting "extra_ca_certificates". Peers are always
// verified; these files only add trust anchors.

/// Adds the certificates of both files to the default TLS configuration's CA
/// list, keeping the system CAs; returns how many were new.
int AddTrustedCertificatesFromSettings();
