#pragma once

// std
#include <functional>

class QSemaphore;

/// Work over the indexes [0, count) cut into slices of about a thousand for
/// the global thread pool: the directory's reads and records.
class SlicedWork final
{
public:
    using Work = std::function<void(int begin, int end)>;

    /// How many slices count indexes take: 1 for a small count, at most one
    /// for each of the pool's threads.
    static int Slices(int count);
    /// The length of each slice but the last.
    static int SliceLength(int count, int slices) { return (count + slices - 1) / slices; }
    /// Starts slices first .. slices-1 of [0, count) on the global pool, each
    /// releasing *done once when it has run; a slice no worker takes at once
    /// runs here. Returns how many slices the workers took.
    static int Start(int count, int slices, int first, const Work &work, QSemaphore *done);
};
