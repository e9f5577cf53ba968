/*
 * Splits an index range into slices and hands them to the global thread pool, running on the
 * calling thread what no worker takes.
 */
#include "core/qnproxy/slicedwork.h"

// Qt
#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>

namespace {

constexpr int kSlice = 1000;

} // namespace

int SlicedWork::Slices(int count)
{
    // 2500 indexes give 2 slices of 1250 each.
    return qBound(1, count / kSlice, qMax(1, QThreadPool::globalInstance()->maxThreadCount()));
}

int SlicedWork::Start(int count, int slices, int first, const Work &work, QSemaphore *done)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int length = SliceLength(count, slices);
    int started = 0;
    for (int slice = first; slice < slices; ++slice) {
        const int begin = slice * length;
        const int end = qMin(count, begin + length);
        const bool onWorker = pool->tryStart([work, done, begin, end] {
            work(begin, end);
            done->release();
        });
        // Slices run here release nothing, so the caller acquires exactly the returned count.
        if (onWorker)
            ++started;
        else
            work(begin, end);
    }
    return started;
}
