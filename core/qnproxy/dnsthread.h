#pragma once

#include "core/base/srvresolver.h"

// Qt
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

/// Finds the login server of a mail domain by its DNS SRV record
/// "_qnproxy._tcp.<domain>" on a short-lived worker thread.
///
/// Owners start it and either connect to finished() or poll isFinished();
/// then they give it up with DestroyThread() and never touch it again. The
/// object deletes itself on the GUI thread once both the owner has given it
/// up and the lookup has ended, whichever comes last.
class DNSThread final : public QThread
{
    Q_OBJECT

public:
    /// How long one lookup may take unless the setting "dns_lookup_timeout_ms" says otherwise.
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit DNSThread(const QString &domain, QObject *parent = nullptr);
    ~DNSThread() override;

    /// The login server found (empty when none); meaningful once the thread has finished.
    QString GetDomain() const;
    /// The owner gives the thread up; it deletes itself once its run has ended.
    void DestroyThread();

    /// The first host, in ascending order of host names, with a target on
    /// the port; SRV priority and weight play no part. Empty when none.
    static QString SelectLoginServer(const QList<SrvTarget> &targets, int port);
    /// The lookup time-out in milliseconds (setting "dns_lookup_timeout_ms", default 10000).
    static int LookupTimeoutMs();

protected:
    void run() override;

private slots:
    void onFinished();

private:
    QString m_result;
    const QString m_domain;
    const int m_port;
    const int m_timeoutMs;
    QMutex m_lock;
    bool m_finished = false;
    bool m_deleteWhenFinished = false;
};
