/*
 * Adds one stamped line per call to a text file that is opened and closed each time, so no handle
 * stays open between calls.
 */
#include "core/base/log.h"

#include "core/base/globals.h"
#include "core/base/privatefiles.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

void Log(const QString &text, int level)
{
    const QString path = g_AppSettingsFolderPath + QStringLiteral("/tavelo.log");
    QFile file(path);
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    // A file of exactly 1048576 bytes is still appended to, so it can pass the limit by one line.
    const QIODevice::OpenMode mode = size <= kLogFileLimit ? (QIODevice::WriteOnly | QIODevice::Append)
                                                           : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!EnsurePrivateFile(path) || !file.open(mode))
        return;
    QString word;
    switch (level) {
    case LogError: word = QStringLiteral("Error"); break;
    case LogWarning: word = QStringLiteral("Warning"); break;
    case LogInfo: word = QStringLiteral("Information"); break;
    // Another level leaves the word empty, giving " - : " before the text.
    default: break;
    }
    // One arg() call fills all three places in a single pass, so a "%1" inside the text stays as
    // it is.
    const QString line = QStringLiteral("%1 - %2: %3\r\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM hh:mm:ss")), word, text);
    file.write(line.toLatin1());
    file.close();
}
