#pragma once

// Qt
#include <QList>
#include <QString>
#include <QtGlobal>

// What a running process costs the machine, read from /proc: its resident
// memory and that of the processes it started, and how often its threads
// wake up. Used by the benchmarks' child programs about themselves, so that
// a Qt-only program can use it too (Qt Core alone).

namespace benchkit {

/// Resident bytes of a process (VmRSS); 0 when unknown.
qint64 ResidentBytes(qint64 pid);
/// The process's share of resident memory (Pss: a page shared by n
/// processes counts 1/n), so that a sum over processes counts shared pages
/// once; 0 when unknown.
qint64 ProportionalBytes(qint64 pid);
/// The processes below a process (children, their children...).
QList<qint64> Descendants(qint64 pid);

/// The voluntary context switches of every thread of this process: a thread
/// switches voluntarily each time it goes to sleep, so their count over a
/// time is the number of times the process's threads woke up in it.
struct ThreadSwitches {
    QString name; // the thread's name (comm)
    qint64 tid = 0;
    qint64 voluntary = 0;
};
QList<ThreadSwitches> ReadThreadSwitches(qint64 pid);

/// Wake-ups of the process's threads per minute while the event loop runs
/// for the time; the busiest threads and theirs go to *detail as
/// "name:count" entries (per minute), highest first.
double WakeUpsPerMinute(int msecs, QString *detail = nullptr);

} // namespace benchkit
