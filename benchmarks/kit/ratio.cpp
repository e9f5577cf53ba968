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

void ReportRatio(benchmark::State &state, const PairedTimes &times, double goal, double unitPerSecond,
                 const char *unit, bool share)
{
    const double figure = times.FigureMedian();
    const double yardstick = times.YardstickMedian();
    if (figure <= 0 || yardstick <= 0)
        return;
    state.counters["ratio"] = share ? yardstick / figure : figure / yardstick;
    if (goal > 0)
        state.counters["goal"] = goal;
    state.counters[std::string("figure_") + unit] = figure * unitPerSecond;
    state.counters[std::string("yardstick_") + unit] = yardstick * unitPerSecond;
}

} // namespace benchkit
