#pragma once

// Qt
#include <QString>

/// Log levels of the log file and the diagnostic General channel.
enum LogLevel : int { LogError = 0, LogWarning = 1, LogInfo = 2 };

/// Size above which "tavelo.log" is emptied before the next line is written.
constexpr qint64 kLogFileLimit = 1048576;

/// Appends "dd.MM hh:mm:ss - <level>: <text>\r\n" to "tavelo.log" in the data folder.
void Log(const QString &text, int level);
