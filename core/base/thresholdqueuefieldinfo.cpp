/*
 * Judges whether one queue statistic is in alert; the field id fixes the direction once, so with
 * threshold 80 a value of 79 alerts only for the three ids listed below.
 */
#include "core/base/thresholdqueuefieldinfo.h"

ThresholdQueueFieldInfo::ThresholdQueueFieldInfo(const QString &fieldId, const QString &color, int threshold)
    : m_alertWhenLow(fieldId == QLatin1String("calls_answered") || fieldId == QLatin1String("percent_calls_answered") ||
                     fieldId == QLatin1String("percent_service_level"))
    , m_threshold(threshold)
    , m_color(color)
{
}

bool ThresholdQueueFieldInfo::Compare(const int &value) const
{
    if (m_threshold == -1)
        return false;
    return m_alertWhenLow ? value <= m_threshold : value >= m_threshold;
}
