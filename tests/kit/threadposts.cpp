#include "tests/kit/threadposts.h"

// Qt
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTest>

// std
#include <atomic>
#include <memory>

namespace testkit {

bool WaitForPostsFrom(QObject *object, int timeoutMs)
{
    // The mark goes to the application object, which outlives a wait that gives up.
    const auto back = std::make_shared<std::atomic<bool>>(false);
    QObject *here = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        object,
        [back, here] { QMetaObject::invokeMethod(here, [back] { *back = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    return QTest::qWaitFor([back] { return back->load(); }, timeoutMs);
}

} // namespace testkit
