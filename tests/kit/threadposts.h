#pragma once

#include "tests/kit/waits.h"

class QObject;

namespace testkit {

/// Waits until what the thread of `object` (an object living in a thread
/// that runs an event loop) has posted to this thread so far has been
/// delivered here: a call queued to that thread posts a mark back to this
/// one, behind what it posted before. False when the mark did not come in
/// time.
bool WaitForPostsFrom(QObject *object, int timeoutMs = kWaitMs);

} // namespace testkit
