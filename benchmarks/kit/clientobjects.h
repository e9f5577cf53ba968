#pragma once

// Qt
#include <QtGlobal>

#include <memory>

class DebugInfoDialog;
class DiagnosticLog;
class MainWindow;
class Server;
class SessionDialogs;

namespace startup {
struct Singletons;
}

namespace benchkit {

/// The objects of the running client, built as start-up builds them: the
/// diagnostic log and its window (hidden, as at start-up; "debug_info" keeps
/// its default, on), the singletons in their order, the chat thread's trace
/// connections, and the main window shown on its login page. Destroyed in
/// the reverse order. The windows are wired to the engines and answer the
/// session's questions as at start-up.
class ClientObjects final
{
public:
    ClientObjects();
    ~ClientObjects();

    Server &server() const;
    MainWindow &mainWindow() const;
    DebugInfoDialog &debugInfo() const { return *m_debugInfo; }
    DiagnosticLog &log() const { return *m_log; }

private:
    std::unique_ptr<DiagnosticLog> m_log;
    std::unique_ptr<DebugInfoDialog> m_debugInfo;
    std::unique_ptr<startup::Singletons> m_singletons;
    std::unique_ptr<SessionDialogs> m_sessionDialogs;
};

} // namespace benchkit
