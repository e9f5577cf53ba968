#include "benchmarks/kit/clientobjects.h"

#include "app/singletons.h"
#include "core/diagnosticlog.h"
#include "ui/chatwindow.h"
#include "ui/contactsview.h"
#include "ui/debuginfodialog.h"

namespace benchkit {

ClientObjects::ClientObjects()
    : m_log(std::make_unique<DiagnosticLog>())
    , m_debugInfo(std::make_unique<DebugInfoDialog>())
    , m_singletons(std::make_unique<startup::Singletons>())
{
    m_debugInfo->Initialize();
    g_pChatWindow->onStartup();
    g_pMainWindow->show();
    g_pMainWindow->RepositionModuleWindows();
}

ClientObjects::~ClientObjects()
{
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

qint64 ClientObjects::LeastFormRecords() const
{
    qint64 records = 0;
    if (g_pContactsView)
        records += g_pContactsView->Calls().size();
    if (g_pChatWindow)
        records += g_pChatWindow->Calls().size();
    return records;
}

} // namespace benchkit
