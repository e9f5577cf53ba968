/*
 * Waits for the call-centre manager to ask for an agent's card, looks the agent up by id and runs
 * the card modally until it is closed.
 */
#include "ui/supervisor/agentcardopener.h"

#include "core/callcenter/callcentermanager.h"
#include "ui/supervisor/agentdialog.h"

namespace agentcard {

void ConnectSignals()
{
    if (!g_CallCenterManager)
        return;
    // Kept between calls so that a repeated call replaces the old connection; two connections
    // would open two cards for one request.
    static QMetaObject::Connection connection;
    QObject::disconnect(connection);
    connection = QObject::connect(g_CallCenterManager, &CallCenterManager::agentInfoRequested, g_CallCenterManager,
                                  [](const QString &agentId) {
                                      Agent *agent = g_CallCenterManager->FindAgent(agentId);
                                      if (!agent)
                                          return;
                                      AgentDialog card(agent, nullptr,
                                                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
                                      card.exec();
                                  });
}

} // namespace agentcard
