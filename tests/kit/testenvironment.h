#pragma once

// Qt
#include <QString>

namespace testkit {

/// A private HOME and XDG folders for one test process, and the headless Qt
/// settings. Call Prepare() before the application object exists and
/// AfterApplication() once it does.
class TestEnvironment final
{
public:
    /// Puts the test program under the kit's supervisor (SuperviseTestProgram:
    /// everything it starts ends with it), then creates the temporary folders
    /// and sets HOME, XDG_*, the Qt platform, the software Quick backend and
    /// (only as root) WebEngine's sandbox switch. The first call of main().
    static void Prepare();
    /// Sets the data folder of the program inside the temporary HOME and
    /// installs the watch that fails a test on a message box nobody answers.
    static void AfterApplication();
    /// The temporary HOME of this process.
    static QString home();
    /// The program's data folder inside it.
    static QString dataFolder();
    /// Removes every key of the settings store.
    static void ClearSettings();
    /// A new empty folder inside the temporary HOME.
    static QString NewFolder(const QString &name);
    /// Path of a program of the build, relative to the build folder
    /// (TAVELO_BUILD_DIR), e.g. "app/tavelo".
    static QString BuiltProgram(const QString &relativePath);
    /// Called once the test object is gone, before the application object:
    /// runs the pending deferred deletions, then counts what is still alive
    /// that the leak checker cannot see because Qt still holds it (any widget,
    /// and any child of the application object that Qt did not make itself).
    /// Each one is printed; the result is the tests' own result, or 1 when
    /// something was left.
    static int Finish(int testResult);
};

} // namespace testkit
