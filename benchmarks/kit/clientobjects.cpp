#include "benchmarks/kit/clientobjects.h"

#include "app/singletons.h"
#include "app/windowwiring.h"
#include "core/base/diagnosticlog.h"
#include "core/qnproxy/sessionprompts.h"
#include "ui/calls/phonedialog.h"
#include "ui/chat/chatwindow.h"
#include "ui/common/laterwindows.h"
#include "ui/contacts/contactsview.h"
#include "ui/mainwindow/debuginfodialog.h"
#include "ui/mainwindow/sessiondialogs.h"

namespace benchkit {

ClientObjects::ClientObjects()
    : m_log(std::make_unique<DiagnosticLog>())
    , m_debugInfo(std::make_unique<DebugInfoDialog>())
    , m_singletons(std::make_unique<startup::Singletons>())
{
    // As start-up wires them (app/startup.cpp).
    startup::ConnectWindows();
    m_sessionDialogs = std::make_unique<SessionDialogs>();
    SessionPrompts::Install(m_sessionDialogs.get());
    m_singletons->phone.SetNotifier(&m_singletons->mainWindow);
    m_singletons->callEvents.SetNotifier(&m_singletons->mainWindow);
    m_debugInfo->Initialize();
    g_pChatWindow->onStartup();
    g_pMainWindow->show();
    g_pMainWindow->RepositionModuleWindows();
    // The windows start-up makes after the first paint: all there before a
    // benchmark's first login, as in the running program soon after start.
    laterwindows::BuildNow();
}

ClientObjects::~ClientObjects()
{
    SessionPrompts::Install(nullptr);
    m_sessionDialogs.reset();
    m_singletons.reset();
    m_debugInfo.reset();
    m_log.reset();
}

Server &ClientObjects::server() const
{
    return m_singletons->server;
}

MainWindow &ClientObjects::mainWindow() const
{
    return m_singletons->mainWindow;
}

} // namespace benchkit
