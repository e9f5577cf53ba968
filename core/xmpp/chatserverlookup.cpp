/*
 * Waits for a DNS answer in a local event loop that the answer, the timeout or the stop flag ends;
 * the flag is polled every 100 ms.
 */
#include "core/xmpp/chatserverlookup.h"

// Qt
#include <QDnsLookup>
#include <QEventLoop>
#include <QTimer>

bool LookUpChatServer(const QString &server, QString *host, int *port, int timeoutMs, const std::atomic<bool> &stop)
{
    QDnsLookup query(QDnsLookup::SRV, QStringLiteral("_xmpp-client._tcp.") + server);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&query, &QDnsLookup::finished, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &stop] {
        if (stop)
            loop.quit();
    });
    poll.start(100);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    query.lookup();
    // A quit() that came before exec() has no effect, so a finished query must not enter the loop.
    if (!query.isFinished())
        loop.exec();
    if (!query.isFinished()) {
        query.abort();
        return false;
    }
    if (query.error() != QDnsLookup::NoError || query.serviceRecords().isEmpty())
        return false;
    const QDnsServiceRecord record = query.serviceRecords().constFirst();
    QString target = record.target();
    if (target.endsWith(QLatin1Char('.')))
        target.chop(1);
    // A target of "." means that the service is not offered; chopping leaves it empty.
    if (target.isEmpty() || target == QLatin1String("."))
        return false;
    *host = target;
    *port = record.port();
    return true;
}
