#pragma once

// Qt
#include <QDateTime>
#include <QString>

/// One 15-minute bucket of the supervisor's call charts.
class TimeInterval final
{
public:
    explicit TimeInterval(const QDateTime &begin)
        : start(begin)
    {
    }

    /// The start as "hh:mm".
    QString GetTime() const { return start.toString(QStringLiteral("hh:mm")); }

    QDateTime start;
    int total = 0;
    int answered = 0;
    int unanswered = 0;
    double averageWait = 0;
    double maximumWait = 0;
};
