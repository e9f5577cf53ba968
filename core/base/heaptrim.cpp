/*
 * Waits for a quiet interval, then has malloc_trim release free heap and records how far resident
 * memory fell. Schedule() starts a single-shot timer whose time-out reaches OnQuiet(), which
 * re-arms it while the global pool is busy and otherwise runs Trim().
 */
#include "core/base/heaptrim.h"

#include "core/base/diagnosticlog.h"

// Qt
#include <QElapsedTimer>
#include <QThreadPool>

// glibc
#include <malloc.h>
#include <unistd.h>

// std
#include <cstdio>

namespace {

/// The process's resident bytes (/proc/self/statm), 0 when unknown.
qint64 ResidentBytes()
{
    FILE *statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    long long pages = 0;
    long long resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &pages, &resident);
    std::fclose(statm);
    // The second field counts pages: 25600 pages of 4096 bytes give 104857600 bytes.
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

} // namespace

HeapTrim::HeapTrim(int quietMs, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(quietMs);
    connect(&m_timer, &QTimer::timeout, this, &HeapTrim::OnQuiet);
}

void HeapTrim::Schedule()
{
    // A new request gets the full allowance of postponements again.
    m_postponed = 0;
    m_timer.start();
}

void HeapTrim::OnQuiet()
{
    // The pool still tearing down or reading what the burst left: wait for it.
    if (QThreadPool::globalInstance()->activeThreadCount() > 0 && m_postponed < kMaxPostponements) {
        // With the defaults, a pool that stays busy delays the trim to about 22 s after the last
        // Schedule().
        ++m_postponed;
        ++m_postponedTotal;
        m_timer.start();
        return;
    }
    Trim();
}

void HeapTrim::Trim()
{
    QElapsedTimer took;
    took.start();
    const qint64 before = ResidentBytes();
    malloc_trim(0);
    const qint64 after = ResidentBytes();
    ++m_trims;
    // Other threads may allocate meanwhile; growth is recorded as 0, not as a negative amount.
    m_lastReturned = before > after ? before - after : 0;
    LogGeneral(QStringLiteral("Returned %1 KiB of free heap to the system (%2 ms).")
                   .arg(m_lastReturned / 1024)
                   .arg(took.elapsed()),
               LogInfo);
}
