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

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

} // namespace benchkit
