/*
 * Reads the supervisor preferences in two stages and answers visibility and threshold queries from
 * memory. The constructor fills the statistic catalogue and the alert limits; LoadSettings then
 * walks that catalogue to build one threshold record per id and reads the display filters. Until
 * LoadSettings has run, threshold lookups give -1 and the show-all flags stay true. The alert
 * options are static, so they can be read without a manager.
 */
#include "core/base/supervisorsettingsmanager.h"

#include "core/base/settings.h"

// Qt
#include <QCoreApplication>

SupervisorSettingsManager *g_pSupervisorSettingsManager = nullptr;

// These values hold until a manager is constructed. The constructor replaces the first five from
// the settings and LoadSettings the two message alerts; the two masks are not written by either.
int SupervisorSettingsManager::ServiceLevel = 10;
int SupervisorSettingsManager::AgentsNotReadyAlert = 0;
double SupervisorSettingsManager::ServiceLevelAlert = 0;
bool SupervisorSettingsManager::bAlertSystemBeep = false;
bool SupervisorSettingsManager::bAlertBringAppToFront = false;
bool SupervisorSettingsManager::bAlertOnNewMessage = true;
bool SupervisorSettingsManager::bAlertOnNewAssistanceRequest = true;
int SupervisorSettingsManager::AllowedActions = 0xFFF;
int SupervisorSettingsManager::AllowedAgentFields = 0xFFF;

SupervisorSettingsManager::SupervisorSettingsManager(QObject *parent)
    : QObject(parent)
{
    g_pSupervisorSettingsManager = this;

    // QT_TRANSLATE_NOOP only marks the names for translation; the lookup happens in the loop
    // below, so a translator installed after construction does not change them. The row order is
    // the order GetQueueFields returns, which is why the ids also go into a list: a QHash keeps no
    // order.
    const std::pair<const char *, const char *> catalogue[] = {
        {"calls_offered", QT_TRANSLATE_NOOP("General", "Total Calls")},
        {"calls_answered", QT_TRANSLATE_NOOP("General", "Answered")},
        {"calls_unanswered", QT_TRANSLATE_NOOP("General", "Unanswered")},
        {"calls_waiting", QT_TRANSLATE_NOOP("General", "Waiting")},
        {"agents_idle", QT_TRANSLATE_NOOP("General", "Idle")},
        {"agents_busy", QT_TRANSLATE_NOOP("General", "Busy")},
        {"agents_paused", QT_TRANSLATE_NOOP("General", "Paused")},
        {"awt", QT_TRANSLATE_NOOP("General", "Avg Wait Time")},
        {"mwt", QT_TRANSLATE_NOOP("General", "Max Wait Time")},
        {"percent_calls_answered", QT_TRANSLATE_NOOP("General", "Answered (%)")},
        {"percent_calls_unanswered", QT_TRANSLATE_NOOP("General", "Unanswered (%)")},
        {"percent_service_level", QT_TRANSLATE_NOOP("General", "Service Level (%)")},
    };
    for (const auto &[id, name] : catalogue) {
        m_fields.append(QString::fromLatin1(id));
        m_fieldNames.insert(QString::fromLatin1(id), QCoreApplication::translate("General", name));
    }

    ServiceLevel = GetSettingsValue(QStringLiteral("supervisor/ServiceLevel"), QStringLiteral("10")).toInt();
    AgentsNotReadyAlert = GetSettingsValue(QStringLiteral("supervisor/AllAgentsNotReadyAlert"), 0).toInt();
    ServiceLevelAlert = GetSettingsValue(QStringLiteral("supervisor/ServiceLevelAlert"), 0).toDouble();
    // The switches are read as numbers: any non-zero value is on, and text that is not a number
    // converts to 0, which is off.
    bAlertSystemBeep = GetSettingsValue(QStringLiteral("supervisor/AlertSystemBeep"), 0).toInt() != 0;
    bAlertBringAppToFront = GetSettingsValue(QStringLiteral("supervisor/AlertBringAppToFront"), 0).toInt() != 0;
}

SupervisorSettingsManager::~SupervisorSettingsManager()
{
    ClearThresholds();
    if (g_pSupervisorSettingsManager == this)
        g_pSupervisorSettingsManager = nullptr;
}

void SupervisorSettingsManager::ClearThresholds()
{
    // The hash holds raw pointers, so clearing it alone would leak the records, and deleting
    // without clearing would leave dangling pointers for the next lookup.
    qDeleteAll(m_thresholds);
    m_thresholds.clear();
}

void SupervisorSettingsManager::LoadSettings()
{
    // Needed before the refill: inserting under an existing id would overwrite the old pointer
    // without deleting its record.
    ClearThresholds();
    for (const QString &id : qAsConst(m_fields)) {
        const QString color =
            GetSettingsValue(QStringLiteral("supervisor/queues/field_threshold_color_%1").arg(id), QStringLiteral("#FF0000"))
                .toString();
        // An unset threshold reads as -1, the same answer GetThresholdValue gives when there is no
        // record.
        const int threshold =
            GetSettingsValue(QStringLiteral("supervisor/queues/field_threshold_value_%1").arg(id), -1).toInt();
        m_thresholds.insert(id, new ThresholdQueueFieldInfo(id, color, threshold));
    }

    // A profile with nothing stored shows everything, because the flags default to true. With a
    // flag off and its list empty, nothing of that kind is shown.
    const auto flag = [](const char *key) {
        return GetProfileSettingsValue(QString::fromLatin1(key), true).toBool();
    };
    const auto list = [](const char *key) {
        return GetProfileSettingsValue(QString::fromLatin1(key), QStringList()).toStringList();
    };
    m_showAllQueues = flag("supervisor/queues/show_all_queues");
    m_showAllQueueCalls = flag("supervisor/queues/show_all_queue_calls");
    m_visibleQueues = list("supervisor/queues/visible_queues");
    m_showAllWallboardQueues = flag("supervisor/queues/show_all_wallboard_queues");
    m_visibleWallboardQueues = list("supervisor/queues/visible_wallboard_queues");
    m_showAllAgents = flag("supervisor/agents/show_all_agents");
    m_visibleAgents = list("supervisor/agents/visible_agents");

    // Unlike the filters above, these two are not read through the profile function; a missing key
    // counts as on.
    bAlertOnNewMessage = GetSettingsValue(QStringLiteral("supervisor/AlertOnNewMessage"), 1).toInt() != 0;
    bAlertOnNewAssistanceRequest =
        GetSettingsValue(QStringLiteral("supervisor/AlertOnNewAssistanceRequest"), 1).toInt() != 0;
}

int SupervisorSettingsManager::GetThresholdValue(const QString &id) const
{
    // value() yields a null pointer for an id that is not in the hash, so unknown ids and calls
    // before LoadSettings both end at -1.
    const ThresholdQueueFieldInfo *info = m_thresholds.value(id);
    return info ? info->GetThreshold() : -1;
}

bool SupervisorSettingsManager::IsQueueVisible(const QString &queue) const
{
    // Queue names must match a list entry exactly, letter case included, unlike agent ids.
    return m_showAllQueues || m_visibleQueues.contains(queue);
}

bool SupervisorSettingsManager::IsWallboardQueueVisible(const QString &queue) const
{
    return m_showAllWallboardQueues || m_visibleWallboardQueues.contains(queue);
}

bool SupervisorSettingsManager::IsAgentVisible(const QString &agent) const
{
    // Agent ids are compared without regard to letter case.
    return m_showAllAgents || m_visibleAgents.contains(agent, Qt::CaseInsensitive);
}

bool SupervisorSettingsManager::shouldQueueCallBeDisplayed(const QString &queue) const
{
    return m_showAllQueueCalls || m_showAllQueues || m_visibleQueues.contains(queue);
}
