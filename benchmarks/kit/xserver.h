#pragma once

// Qt
#include <QProcess>
#include <QString>

namespace benchkit {

/// A virtual X server (Xvfb) of the benchmark's own, for the programs it
/// starts: what they show is drawn by a real X server, as on a desktop,
/// rather than by Qt's offscreen platform. Stopped with the object.
class XServer final
{
public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer();

    /// Starts Xvfb on a free display and waits until it answers; false (with
    /// the reason in Error()) when it is not installed or did not start.
    bool Start();
    /// The display name (":N") for the DISPLAY of the programs started on it.
    QString Display() const { return m_display; }
    QString Error() const { return m_error; }
    /// Makes the programs this process starts from now on use the server
    /// through Qt's X11 platform (DISPLAY, QT_QPA_PLATFORM).
    void UseForChildren() const;

    /// For a benchmark whose own windows are to be drawn by an X server: starts
    /// Xvfb before any Qt object exists (no Qt is used for it), for the rest
    /// of the process's life, and sets DISPLAY and QT_QPA_PLATFORM ("xcb") so
    /// that the application object made next draws on it. False, with the
    /// reason in *error, when it did not start. The server ends with the
    /// process.
    static bool StartForThisProcess(QString *error);

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

/// Once a paint has been flushed: waits until the X server has taken in what
/// the program sent it (a round trip), so that a figure "until painted" ends
/// on the screen. Nothing to wait for on Qt's offscreen platform.
void WaitForScreen();

} // namespace benchkit
