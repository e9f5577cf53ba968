#pragma once

// Qt
#include <QtGlobal>

namespace testkit {

/// Bytes of the heap the process has in use now: the sanitizer's count under
/// AddressSanitizer (freed memory it holds back is not counted), else the
/// allocator's. For tests that check what a run keeps.
qint64 HeapInUse();

} // namespace testkit
