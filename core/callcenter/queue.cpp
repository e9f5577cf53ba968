#include "core/callcenter/queue.h"

#include "core/callcenter/callcenterclock.h"
#include "core/callcenter/callcentermanager.h"
#include "core/base/globals.h"
#include "core/base/settings.h"
#include "core/base/supervisorsettingsmanager.h"
#include "core/base/texthelpers.h"

// Qt
#include <QVariantList>

// std
#include <algorithm>

namespace {

/// Whether the supervisor shows the queue in the queue table or on the
/// wallboard (the alerts follow both).
bool ShownBySupervisor(const QString &name)
{
    if (!g_pSupervisorSettingsManager)
        return true;
    return g_pSupervisorSettingsManager->IsQueueVisible(name) ||
           g_pSupervisorSettingsManager->IsWallboardQueueVisible(name);
}

} // namespace

Queue::Queue(const QVariantMap &record)
{
    update(record);
    if (!isCallCenter())
        return;
    resetStats();
    pausedAlertActive = false;
    serviceLevelAlertActive = false;
    if (!IsSupervisorEdition())
        return;
    const QVariantList records = record.value(QStringLiteral("calls")).toList();
    for (const QVariant &value : records) {
        const QVariantMap map = value.toMap();
        auto *call = new Call;
        call->uid = map.value(QStringLiteral("uid")).toString();
        call->callerid = map.value(QStringLiteral("callerid")).toString();
        call->queue = map.value(QStringLiteral("queue")).toString();
        call->agent = map.value(QStringLiteral("agent")).toString();
        call->answered = map.value(QStringLiteral("answered")).toInt() != 0;
        call->time = map.value(QStringLiteral("time"), 0).toUInt();
        calls.append(call);
    }
    updatePositions();
}

Queue::Queue(const QString &queueName, const QString &queueNumber)
    : name(queueName)
    , escapedName(JSEscapeString(queueName))
    , number(queueNumber)
{
}

Queue::~Queue()
{
    qDeleteAll(calls);
}

void Queue::update(const QVariantMap &record)
{
    name = record.value(QStringLiteral("name")).toString();
    number = record.value(QStringLiteral("number")).toString();
    if (!isCallCenter())
        return;
    const QStringList ids = record.value(QStringLiteral("members")).toStringList();
    members = QSet<QString>(ids.begin(), ids.end());
    // Page scripts get the name through the full escape: a backslash or a
    // line break in a queue name must not end or change the literal.
    escapedName = JSEscapeString(name);
    updateRealTimeInfo(record);
}

void Queue::updateRealTimeInfo(const QVariantMap &record)
{
    loggedin = record.value(QStringLiteral("loggedin"), 0).toInt();
    busy = record.value(QStringLiteral("busy"), 0).toInt();
    paused = record.value(QStringLiteral("paused"), 0).toInt();
    available = std::max(0, loggedin - busy - paused);
    waiting = record.value(QStringLiteral("waiting"), 0).toInt();
    mwt_current = record.value(QStringLiteral("mwt_current"), 0).toUInt();
    const quint32 now = CallCenterNow();
    if (mwt_current > now)
        mwt_current = now;
    awt = record.value(QStringLiteral("awt"), 0).toInt();
}

void Queue::updatePositions()
{
    int counter = 0;
    for (Call *call : qAsConst(calls))
        call->position = call->answered ? 0 : ++counter;
}

Queue::Call *Queue::findCall(const QString &uid) const
{
    for (Call *call : calls) {
        if (call->uid == uid)
            return call;
    }
    return nullptr;
}

bool Queue::takeCall(Call *call)
{
    return calls.removeOne(call);
}

void Queue::resetStats()
{
    total = 0;
    answered = 0;
    maxwt = 0;
    dailyAwt = 0;
    serviceLevels.clear();
}

void Queue::updateDailyStats(const QString &field, int value, const QString &secs, bool absolute)
{
    if (!IsSupervisorEdition())
        return;
    if (secs.isEmpty()) {
        if (field == QLatin1String("total"))
            total = value;
        else if (field == QLatin1String("answered"))
            answered = value;
        else if (field == QLatin1String("maxwt"))
            maxwt = value;
        else if (field == QLatin1String("awt"))
            dailyAwt = value;
        return;
    }
    if (absolute)
        serviceLevels.insert(secs.toInt(), value);
    else
        updateServiceLevels(secs.toInt(), value);
}

void Queue::updateServiceLevels(int secs, int value)
{
    if (secs <= 120) {
        serviceLevels.insert(secs, value);
        for (int k = secs + 10; k <= 120; k += 10)
            serviceLevels.insert(k, serviceLevels.value(k, 0) + 1);
    }
    updateAlertState();
}

QString Queue::updateAlertState()
{
    if (!IsSupervisorEdition() || !g_CallCenterManager || !g_CallCenterManager->statsLoaded)
        return QString();
    const double threshold = SupervisorSettingsManager::ServiceLevelAlert;
    const int notReady = SupervisorSettingsManager::AgentsNotReadyAlert;
    if (threshold == 0.0 && notReady == 0)
        return QString();

    const double level = getServiceLevelInPercents(serviceLevels.value(SupervisorSettingsManager::ServiceLevel, 0));
    const bool slCondition = threshold > 0 && level < threshold;
    const bool pausedCondition = notReady > 0 && paused > notReady;

    QString alert;
    if ((slCondition || pausedCondition) && ShownBySupervisor(name)) {
        if (slCondition && !serviceLevelAlertActive) {
            alert = QStringLiteral("Service level in queue %1 went below %2 %. Current service level is: %3 %")
                        .arg(name, QString::number(threshold, 'g', 6), QString::number(level, 'g', 6));
        } else if (pausedCondition && !pausedAlertActive) {
            alert = QStringLiteral("Number of paused agents in queue %1 is above %2. Total number of paused agents is: %3")
                        .arg(name)
                        .arg(notReady)
                        .arg(paused);
        }
    }
    pausedAlertActive = pausedCondition;
    serviceLevelAlertActive = slCondition;
    if (!alert.isEmpty())
        g_CallCenterManager->RaiseSupervisorAlert(alert);
    return alert;
}

double Queue::getServiceLevelInPercents(int count) const
{
    if (answered == 0)
        return 100.0;
    return double(qint64(count) * 100) / answered;
}

double Queue::getAnswCallsInPercents() const
{
    const int d = total - waiting;
    if (d != 0 && waiting <= total)
        return double(answered) / d * 100;
    return 0;
}

double Queue::getUnAnswCallsInPercents() const
{
    const int d = total - waiting;
    if (d != 0 && waiting <= total)
        return double(d - answered) / d * 100;
    return 0;
}
