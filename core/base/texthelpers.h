#pragma once

// Text helpers shared by the windows: the drag-and-drop payload of people and
// calls, time formatting, escaping for page script and for logs, accent folding for name
// searches, hashing, the operating-system name and the program's URL schemes.

// Qt
#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

/// Items of a people or call drag ("kind | id"), from its HTML, else its plain text.
QStringList GetDraggedUsers(const QMimeData *mime);

/// "hh:mm:ss" (or "mm:ss" below an hour when shortBelowHour), "hh:mm" without
/// seconds; a non-empty format is printf-style and receives hours, minutes and seconds.
QString FormatTime(int seconds, bool withSeconds = true, const QString &format = QString(),
                   bool shortBelowHour = false);

/// Escapes a text for a single-quoted string literal of page script.
QString JSEscapeString(const QString &text);

/// Appends the text as the conversation pages and the chat history's day
/// files escape it: & < > " ' as character references, backslashes doubled.
/// Safe on any thread.
void AppendPageEscaped(QString &out, QStringView text);

/// The text with every control character (C0, DEL, C1 and the Unicode line
/// and paragraph separators) written as an escape ("\\r", "\\n", "\\t",
/// "\\x1b", "\\u2028") and every backslash doubled: what a peer names can
/// never start a line of its own in a log. Safe on any thread.
QString EscapeControlCharacters(const QString &text);

/// Folds accented letters to their base letters; the result has the same length.
/// Safe on any thread.
QString NormalizeUnicode(const QString &text);

/// Lower-case hexadecimal SHA-1 digest of the text's UTF-8 bytes (40 characters).
QByteArray SHA1Hash(const QString &text);

/// The macOS version value of QSysInfo; 0 on other systems.
int GetOSVersion();
/// The operating system's name and version, as the system describes itself.
QString GetOSVersionName();

/// Whether the text begins with one of the program's URL schemes (any case).
bool HasSupportedURLProtocol(const QString &text);
/// The text without its URL scheme ("tel:+1 555 0100" gives "+1 555 0100").
QString StripURLProtocol(const QString &text);
