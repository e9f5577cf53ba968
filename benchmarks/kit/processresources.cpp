/*
 * Reads a process's memory, descendants and thread switches from the text files under Linux's
 * /proc. ReadProcFile fetches a whole file and StatusValue picks one number out of it by key; an
 * unreadable file becomes empty text, then -1, which the callers turn into 0 bytes or a skipped
 * thread. Nothing is kept between calls, so each result is a snapshot of processes that may end
 * while it is taken. WakeUpsPerMinute subtracts two such snapshots taken around a nested event
 * loop, so it needs the application object to exist.
 */
#include "benchmarks/kit/processresources.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTimer>

// std
#include <algorithm>

namespace benchkit {

namespace {

QByteArray ReadProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The number after "key:" in a /proc status text; -1 when absent.
qint64 StatusValue(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        // The colon is part of the match, so "Pss" does not take a line such as "Pss_Anon:". For
        // "VmRSS:   2048 kB" the text after the colon is trimmed to "2048 kB" and its first word
        // gives 2048.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

qint64 ResidentBytes(qint64 pid)
{
    // The kernel gives this value in units of 1024 bytes: 2048 becomes 2097152. A process without
    // the line, such as a kernel thread, or one that has ended gives -1 and so 0.
    const qint64 kib = StatusValue(ReadProcFile(QStringLiteral("/proc/%1/status").arg(pid)), "VmRSS");
    return kib > 0 ? kib * 1024 : 0;
}

qint64 ProportionalBytes(qint64 pid)
{
    const qint64 kib = StatusValue(ReadProcFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)), "Pss");
    return kib > 0 ? kib * 1024 : 0;
}

QList<qint64> Descendants(qint64 pid)
{
    // Parent of every process, from /proc/<pid>/stat (the field after the name).
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 child = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // A process can end between the listing and this read; its text is then empty, has no
        // parenthesis and is skipped below.
        const QByteArray stat = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(child));
        // The name stands in parentheses and may itself hold spaces or parentheses, so only the
        // last one ends it. From "42 (a) b) S 7 ..." the cut leaves "S 7 ...", where field 1 is
        // the parent, 7.
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()].append(child);
    }
    QList<qint64> found;
    // Breadth first from pid: children come before grandchildren, and pid itself is not in the
    // result.
    QList<qint64> open{pid};
    while (!open.isEmpty()) {
        const qint64 next = open.takeFirst();
        for (qint64 child : children.value(next)) {
            found.append(child);
            open.append(child);
        }
    }
    return found;
}

QList<ThreadSwitches> ReadThreadSwitches(qint64 pid)
{
    QList<ThreadSwitches> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &entry : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSwitches thread;
        thread.tid = entry.toLongLong();
        thread.name = QString::fromLocal8Bit(ReadProcFile(folder + QLatin1Char('/') + entry + QStringLiteral("/comm")).trimmed());
        thread.voluntary =
            StatusValue(ReadProcFile(folder + QLatin1Char('/') + entry + QStringLiteral("/status")), "voluntary_ctxt_switches");
        // A thread that ended since the folder was listed reads as -1 and is left out, rather than
        // spoiling the sums.
        if (thread.voluntary >= 0)
            threads.append(thread);
    }
    return threads;
}

double WakeUpsPerMinute(int msecs, QString *detail)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const QList<ThreadSwitches> before = ReadThreadSwitches(pid);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    // The measured time is used, not msecs, because a slow event handler can hold the loop past
    // its timer.
    const double minutes = clock.elapsed() / 60000.0;
    const QList<ThreadSwitches> after = ReadThreadSwitches(pid);
    QHash<qint64, qint64> start;
    for (const ThreadSwitches &thread : before)
        start.insert(thread.tid, thread.voluntary);
    // A thread that came and went in the time is not seen; the reading of
    // the counters itself is one wake-up of the main thread, not counted.
    QList<QPair<qint64, QString>> perThread;
    qint64 total = 0;
    for (const ThreadSwitches &thread : after) {
        // A thread that started during the wait has no earlier count, so all its switches belong
        // to this span.
        const qint64 woke = thread.voluntary - start.value(thread.tid, 0);
        total += woke;
        if (woke > 0)
            perThread.append({woke, thread.name});
    }
    // Only the eight busiest threads are listed, while the returned total covers them all. A
    // thread with 30 switches in 30 seconds shows as 60.
    if (detail) {
        std::sort(perThread.begin(), perThread.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList parts;
        for (int i = 0; i < perThread.size() && i < 8; ++i)
            parts << QStringLiteral("%1:%2").arg(perThread.at(i).second).arg(perThread.at(i).first / minutes, 0, 'f', 0);
        *detail = parts.join(QLatin1Char(' '));
    }
    return total / minutes;
}

} // namespace benchkit
