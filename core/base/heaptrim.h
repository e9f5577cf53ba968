#pragma once

// Qt
#include <QObject>
#include <QTimer>

/// Gives the allocator's free heap back to the system once a burst of work
/// has settled. A large parse (the directory at login) runs on the global
/// thread pool as well as on the GUI thread; each of those threads allocates
/// in an arena of its own, and what the parse frees stays resident in the
/// arenas as free chunks the program may never use again. Schedule() arms a
/// quiet interval; when it runs out with the global thread pool idle (the
/// parsed replies are torn down there), the free pages of every arena are
/// returned (malloc_trim). While the pool is busy the trim waits another
/// interval, a bounded number of times: a trim beside running work is only
/// less thorough, never unsafe. Lives on the GUI thread.
class HeapTrim final : public QObject
{
    Q_OBJECT

public:
    /// The interval of quiet before a trim, by default.
    static constexpr int kQuietMs = 2000;
    /// How many intervals a busy thread pool may postpone the trim.
    static constexpr int kMaxPostponements = 10;

    explicit HeapTrim(int quietMs = kQuietMs, QObject *parent = nullptr);

    /// Arms the trim; a trim already armed starts its quiet interval again,
    /// so a burst of calls gives one trim after the last.
    void Schedule();
    /// Whether a trim is armed and not yet run.
    bool IsPending() const { return m_timer.isActive(); }
    /// How many trims have run since this object was made.
    int TrimsRun() const { return m_trims; }
    /// How many quiet intervals a busy thread pool has added, since this
    /// object was made.
    int Postponements() const { return m_postponedTotal; }
    /// Bytes the last trim took off the process's resident memory (0 when it
    /// took nothing or none has run).
    qint64 LastReturnedBytes() const { return m_lastReturned; }

private:
    void OnQuiet();
    void Trim();

    QTimer m_timer;
    int m_postponed = 0;
    int m_postponedTotal = 0;
    int m_trims = 0;
    qint64 m_lastReturned = 0;
};
