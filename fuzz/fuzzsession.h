#pragma once

// The session the fuzz targets feed: the application object and the
// program's singletons, built once per fuzzing process.

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

class Server;

namespace fuzzsession {

/// The session, logged in as extension "101" as far as the line dispatch
/// knows, with lines taken as if the connection were up. Modal boxes that a
/// line opens are answered at once, so no input waits for a user.
Server &Session();

/// Frees the session's directory, calls and requests and loads the small
/// test directory again (users 101 to 105), so each input starts alike.
void ResetDirectory();

/// Hands one line to the session's line dispatch.
void Feed(const QByteArray &line);

/// Runs what the input left queued (deferred deletes, timers that are due).
void Settle();

/// For targets without the session: a core application over the tests'
/// environment (a HOME and settings of their own), made once, and a
/// temporary folder of the process for the files a target writes.
QString ApplicationFolder();

} // namespace fuzzsession
