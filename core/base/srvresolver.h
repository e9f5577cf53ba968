#pragma once

// Qt
#include <QList>
#include <QString>

/// One target of a DNS SRV record set.
struct SrvTarget final {
    QString host;
    int port = 0;
};

/// Looks up DNS SRV records. Lookup() blocks the calling thread (a worker
/// thread, never the GUI thread) for at most the given time; a failed,
/// empty or timed-out query gives an empty list.
class SrvResolver
{
public:
    virtual ~SrvResolver();

    /// The targets of the SRV records named recordName ("_service._proto.domain").
    virtual QList<SrvTarget> Lookup(const QString &recordName, int timeoutMs) = 0;

    /// The resolver in use: the installed one, else the system resolver (QDnsLookup).
    static SrvResolver *instance();
    /// Installs a resolver (not owned); nullptr restores the system resolver.
    static void setInstance(SrvResolver *resolver);
};
