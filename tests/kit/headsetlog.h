#pragma once

// Qt
#include <QString>
#include <QStringList>

namespace testkit {

/// The Headsets channel of the process's diagnostic log without the times:
/// the texts of one device's lines ("JABRA", "PLANTRONICS", "SENNHEISER"),
/// or with an empty tag every line as "[TAG] text".
QStringList HeadsetLogLines(const QString &tag);

} // namespace testkit
