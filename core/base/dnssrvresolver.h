#pragma once

#include "core/base/srvresolver.h"

/// SRV lookups through the system's resolver configuration (QDnsLookup),
/// which reads the resolver settings afresh for every query.
class DnsSrvResolver final : public SrvResolver
{
public:
    QList<SrvTarget> Lookup(const QString &recordName, int timeoutMs) override;
};
