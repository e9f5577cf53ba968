#pragma once

#include "core/base/thresholdqueuefieldinfo.h"

// Qt
#include <QHash>
#include <QObject>
#include <QStringList>

/// The supervisor console's preferences: the queue-statistic catalogue with
/// each statistic's alert threshold and colour, which queues, wallboard queues
/// and agents are shown, and the alert options. Readers only read it; the
/// console's preferences dialog writes the "supervisor/" keys and reloads.
class SupervisorSettingsManager final : public QObject
{
    Q_OBJECT

public:
    /// Publishes the manager, fills the catalogue and reads the root alert keys.
    explicit SupervisorSettingsManager(QObject *parent = nullptr);
    ~SupervisorSettingsManager() override;

    /// Rebuilds the thresholds and reloads the visibility flags and lists of
    /// the current login profile and the two message alerts. Records handed
    /// out by FindThresholdQueueFieldInfo before are deleted.
    void LoadSettings();

    /// The twelve statistic ids in catalogue order.
    QStringList GetQueueFields() const { return m_fields; }
    /// The translated display name; empty for an unknown id.
    QString GetQueueFieldName(const QString &id) const { return m_fieldNames.value(id); }
    /// The record of the id (owned here, valid until the next LoadSettings), or null.
    ThresholdQueueFieldInfo *FindThresholdQueueFieldInfo(const QString &id) const { return m_thresholds.value(id); }
    /// The id's threshold; -1 without a record.
    int GetThresholdValue(const QString &id) const;

    bool IsQueueVisible(const QString &queue) const;
    bool IsWallboardQueueVisible(const QString &queue) const;
    bool IsAgentVisible(const QString &agent) const;
    /// Calls of every queue are shown with either show-all flag; else those of the visible queues.
    bool shouldQueueCallBeDisplayed(const QString &queue) const;

    QStringList GetVisibleQueues() const { return m_visibleQueues; }
    QStringList GetVisibleWallboardQueues() const { return m_visibleWallboardQueues; }
    QStringList GetVisibleAgents() const { return m_visibleAgents; }
    bool GetShowAllQueuesFlag() const { return m_showAllQueues; }
    bool GetShowAllWallboardQueuesFlag() const { return m_showAllWallboardQueues; }
    bool GetShowAllAgentsFlag() const { return m_showAllAgents; }
    // The preferences dialog shows the queue-calls flag too.
    bool GetShowAllQueueCallsFlag() const { return m_showAllQueueCalls; }

    /// Service-level time in seconds ("supervisor/ServiceLevel").
    static int ServiceLevel;
    /// More agents than this not ready raise an alert; 0 = off.
    static int AgentsNotReadyAlert;
    /// A queue service level (percent) below this raises an alert; 0 = off.
    static double ServiceLevelAlert;
    static bool bAlertSystemBeep;
    static bool bAlertBringAppToFront;
    static bool bAlertOnNewMessage;
    static bool bAlertOnNewAssistanceRequest;
    /// Supervisor actions the console enables: 0x1 hang up, 0x2 transfer or
    /// take, 0x4 log an agent out, 0x8 listen, 0x10 send a message.
    static int AllowedActions;
    /// Columns of the agents page the console enables.
    static int AllowedAgentFields;

private:
    void ClearThresholds();

    QStringList m_fields;
    QHash<QString, QString> m_fieldNames;
    QHash<QString, ThresholdQueueFieldInfo *> m_thresholds;
    bool m_showAllQueues = true;
    bool m_showAllQueueCalls = true;
    bool m_showAllWallboardQueues = true;
    bool m_showAllAgents = true;
    QStringList m_visibleQueues;
    QStringList m_visibleWallboardQueues;
    QStringList m_visibleAgents;
};

extern SupervisorSettingsManager *g_pSupervisorSettingsManager;
