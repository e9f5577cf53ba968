#pragma once

// Qt
#include <QString>

/// Opening a library of the program at run time (a module: the SIP stack, the
/// web engine, the SMS window's scene), each into a scope of its own so that
/// its libraries are not searched for the program's symbols and its symbols
/// stay its own.
class RuntimeModule final
{
public:
    RuntimeModule() = delete;

    /// The path of fileName in the folder of the loaded library that holds
    /// the code at `anchor` (modules are built and installed beside the
    /// library that loads them); fileName alone when that is not known.
    static QString Beside(const void *anchor, const char *fileName);

    /// Opens the library at path and finds its entry point; null, with a
    /// reason naming `what` ("the SIP module") in *errorText, when the file
    /// cannot be loaded or has no such entry point (it is then closed again).
    static void *EntryPoint(const QString &path, const char *entryPoint, const QString &what, QString *errorText);
};
