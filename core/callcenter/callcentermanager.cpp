#include "core/callcenter/callcentermanager.h"

#include "core/globals.h"

CallCenterManager *g_CallCenterManager = nullptr;

CallCenterManager::CallCenterManager(QObject *parent)
    : QObject(parent)
{
    g_CallCenterManager = this;
}

CallCenterManager::~CallCenterManager() = default;

void CallCenterManager::init()
{
    ++m_initCount;
}

void CallCenterManager::doCleanup()
{
    ++m_cleanupCount;
}

void CallCenterManager::onLoginFinished()
{
    ++m_loginFinishedCount;
}

QVariantList CallCenterManager::getConfigActions(bool full) const
{
    QVariantList actions;
    actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("queues")}});
    if (full && isCallCenter()) {
        actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("agents")}});
        actions.append(QVariantMap{{QStringLiteral("action"), QStringLiteral("agent_pause_reason_codes")}});
    }
    return actions;
}

void CallCenterManager::load(const QVariantList &replies, bool full)
{
    ++m_loadCount;
    m_lastLoadedReplies = replies;
    m_lastLoadFull = full;
}

void CallCenterManager::processEvent(const QVariantMap &event, const QString &name)
{
    Q_UNUSED(event)
    m_processedEvents.append(name);
}

void CallCenterManager::LoadStatistics(const QVariantMap &reply)
{
    Q_UNUSED(reply)
    ++m_statisticsCount;
}
