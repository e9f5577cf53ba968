/*
 * Reads the Headsets channel and strips the time from its entries, keeping their order; without a
 * log the list is empty.
 */
#include "tests/kit/headsetlog.h"

#include "core/base/diagnosticlog.h"

namespace testkit {

QStringList HeadsetLogLines(const QString &tag)
{
    QStringList lines;
    const DiagnosticLog *log = DiagnosticLog::instance();
    if (!log)
        return lines;
    const QString prefix = QStringLiteral("[%1] ").arg(tag);
    for (QString entry : log->Entries(DiagnosticLog::ChannelHeadsets)) {
        entry = entry.trimmed();
        // "[TAG] hh:mm:ss: text"
        const QString device = entry.left(entry.indexOf(QLatin1Char(' ')));
        // The first ": " ends the time, whose own colons have no space after them: "[JABRA]
        // 10:11:12: Mute on" gives "Mute on".
        const QString text = entry.mid(entry.indexOf(QLatin1String(": ")) + 2);
        if (tag.isEmpty())
            lines << device + QLatin1Char(' ') + text;
        else if (entry.startsWith(prefix))
            lines << text;
    }
    return lines;
}

} // namespace testkit
