#pragma once

// Qt
#include <QByteArray>

/// Whether an object in the JSON text repeats a key whose earlier value is
/// an object or an array. Qt's JSON parser keeps the last value of a repeated
/// key and never frees the earlier object or array, so such a text would
/// leak memory each time it is parsed. One pass over the text; a text that
/// is no JSON gives false or true, whichever its tokens suggest.
bool HasRepeatedContainerKey(const QByteArray &json);
