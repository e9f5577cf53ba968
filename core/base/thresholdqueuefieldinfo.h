#pragma once

// Qt
#include <QString>

/// The alert threshold and colour of one queue statistic of the supervisor console.
class ThresholdQueueFieldInfo final
{
public:
    ThresholdQueueFieldInfo(const QString &fieldId, const QString &color, int threshold);

    /// The threshold; -1 = no alert for this statistic.
    int GetThreshold() const { return m_threshold; }
    /// The alert colour as stored (e.g. "#FF0000").
    QString GetThresholdHeaderColor() const { return m_color; }
    /// Whether the alert fires when the value falls to the threshold (rather than reaches it).
    bool IsAlertWhenLow() const { return m_alertWhenLow; }
    /// True when the value is in alert: a threshold is set and the value is at
    /// or below it (alert-when-low statistics) or at or above it (the others).
    bool Compare(const int &value) const;

private:
    bool m_alertWhenLow = false;
    int m_threshold = -1;
    QString m_color;
};
