#include "core/qnproxy/dnsthread.h"

#include "core/qnproxy/qnclient.h"
#include "core/base/settings.h"

// Qt
#include <QMap>
#include <QMutexLocker>

DNSThread::DNSThread(const QString &domain, QObject *parent)
    : QThread(parent)
    , m_domain(domain)
    , m_port(QNClient::ProxyPort())
    , m_timeoutMs(LookupTimeoutMs())
{
    // The object belongs to the creating thread, so onFinished runs there
    // after run() has returned.
    connect(this, &QThread::finished, this, &DNSThread::onFinished);
}

DNSThread::~DNSThread()
{
    // Deleted only after the run has ended (see DestroyThread); wait() covers
    // the short moment between the end of run() and the thread's exit.
    wait();
}

QString DNSThread::GetDomain() const
{
    return m_result;
}

int DNSThread::LookupTimeoutMs()
{
    const int value = GetSettingsValue(QStringLiteral("dns_lookup_timeout_ms"), kDefaultTimeoutMs).toInt();
    return value > 0 ? value : kDefaultTimeoutMs;
}

QString DNSThread::SelectLoginServer(const QList<SrvTarget> &targets, int port)
{
    // Host -> whether any of its targets uses the port; QMap orders the names.
    QMap<QString, bool> hosts;
    for (const SrvTarget &target : targets) {
        if (target.host.isEmpty())
            continue;
        hosts[target.host] = hosts.value(target.host, false) || target.port == port;
    }
    for (auto it = hosts.constBegin(); it != hosts.constEnd(); ++it) {
        if (it.value())
            return it.key();
    }
    return QString();
}

void DNSThread::run()
{
    if (m_domain.isEmpty())
        return;
    const QString recordName = QStringLiteral("_qnproxy._tcp.") + m_domain;
    const QList<SrvTarget> targets = SrvResolver::instance()->Lookup(recordName, m_timeoutMs);
    m_result = SelectLoginServer(targets, m_port);
}

void DNSThread::onFinished()
{
    QMutexLocker lock(&m_lock);
    m_finished = true;
    if (m_deleteWhenFinished)
        deleteLater();
}

void DNSThread::DestroyThread()
{
    QMutexLocker lock(&m_lock);
    if (m_finished)
        deleteLater();
    else
        m_deleteWhenFinished = true;
}
