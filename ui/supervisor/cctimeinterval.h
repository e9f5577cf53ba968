#pragma once

// Qt
#include <QDateTime>
#include <QString>

/// One 10-second sample of the concurrent-calls chart.
class CCTimeInterval final
{
public:
    CCTimeInterval(const QDateTime &at, int calls)
        : time(at)
        , count(calls)
    {
    }

    /// The time as "hh:mm".
    QString GetTime() const { return time.toString(QStringLiteral("hh:mm")); }

    QDateTime time;
    int count = 0;
};
