#include "benchmarks/kit/ratio.h"

// std
#include <algorithm>
#include <string>

namespace benchkit {

double PairedTimes::Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char *Goal::CounterName() const
{
    switch (kind) {
    case BoundsRatio: return "goal_ratio";
    case BoundsShare: return "goal_share";
    case BoundsMs: return "goal_ms";
    case BoundsUs: return "goal_us";
    case None: break;
    }
    return nullptr;
}

void ReportGoal(benchmark::State &state, const Goal &goal)
{
    const char *name = goal.CounterName();
    if (name && goal.value > 0)
        state.counters[name] = goal.value;
}

void ReportRatio(benchmark::State &state, const PairedTimes &times, const Goal &goal, double unitPerSecond,
                 const char *unit)
{
    const double figure = times.FigureMedian();
    const double yardstick = times.YardstickMedian();
    if (figure <= 0 || yardstick <= 0)
        return;
    state.counters["ratio"] = goal.kind == Goal::BoundsShare ? yardstick / figure : figure / yardstick;
    ReportGoal(state, goal);
    state.counters[std::string("figure_") + unit] = figure * unitPerSecond;
    state.counters[std::string("yardstick_") + unit] = yardstick * unitPerSecond;
}

void ReportRatio(benchmark::State &state, const PairedTimes &times, double goal, double unitPerSecond,
                 const char *unit, bool share)
{
    ReportRatio(state, times, share ? Goal::Share(goal) : Goal::Ratio(goal), unitPerSecond, unit);
}

} // namespace benchkit
