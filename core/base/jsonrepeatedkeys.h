#pragma once

// Qt
#include <QByteArray>

/// Whether an object in the JSON text repeats a key one of whose values is
/// an object or an array. Qt's JSON parser keeps one value of a repeated key
/// and never frees an object or array it drops, so such a text would leak
/// memory each time it is parsed. One pass over the text; a text that is no
/// JSON gives false or true, whichever its tokens suggest.
bool HasRepeatedContainerKey(const QByteArray &json);
