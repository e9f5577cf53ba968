/*
 * Turns the asynchronous SRV query into a blocking call: a local event loop runs until the query
 * finishes or a single-shot timer fires. An error or a time-out gives an empty list, just as an
 * answer without usable targets does.
 */
#include "core/base/dnssrvresolver.h"

// Qt
#include <QDnsLookup>
#include <QEventLoop>
#include <QTimer>

QList<SrvTarget> DnsSrvResolver::Lookup(const QString &recordName, int timeoutMs)
{
    // Runs on the calling thread's own short event loop, so it works on a
    // plain worker thread.
    QDnsLookup lookup(QDnsLookup::SRV, recordName);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&lookup, &QDnsLookup::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    lookup.lookup();
    // A time-out of 0 or less becomes 1 ms.
    timeout.start(qMax(1, timeoutMs));
    if (!lookup.isFinished())
        loop.exec();

    QList<SrvTarget> targets;
    if (!lookup.isFinished()) {
        lookup.abort();
        return targets;
    }
    if (lookup.error() != QDnsLookup::NoError)
        return targets;
    const QList<QDnsServiceRecord> records = lookup.serviceRecords();
    for (const QDnsServiceRecord &record : records) {
        QString host = record.target();
        // "pbx.example.org." becomes "pbx.example.org"; a bare "." becomes empty and is skipped
        // below.
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        if (!host.isEmpty())
            targets.append(SrvTarget{host, int(record.port())});
    }
    return targets;
}
