/*
 * Turns paired timings into the counters a benchmark reports. PairRatios divides the times pair by
 * pair and sorts the results, and ReportRatio takes the median and quartiles from that sorted
 * list, inverting them for a share goal. The overload with a plain number only builds the Goal and
 * passes it on.
 */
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
    // With an even count the two middle values are averaged: for 1, 2, 3, 4 middle is 2, giving (2
    // + 3) / 2 = 2.5.
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> PairedTimes::PairRatios() const
{
    std::vector<double> ratios;
    if (m_figure.size() != m_yardstick.size())
        return ratios;
    for (size_t i = 0; i < m_figure.size(); ++i) {
        // A yardstick of zero has no ratio and its pair is dropped, so the result can be shorter
        // than Pairs().
        if (m_yardstick[i] > 0)
            ratios.push_back(m_figure[i] / m_yardstick[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}

PairedTimes PairedTimes::Scaled(double factor) const
{
    PairedTimes scaled;
    for (double value : m_figure)
        scaled.AddFigure(value * factor);
    for (double value : m_yardstick)
        scaled.AddYardstick(value * factor);
    return scaled;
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
    // Without a positive median on both sides no counter is set, not even the goal's.
    if (figure <= 0 || yardstick <= 0)
        return;
    const std::vector<double> ratios = times.PairRatios();
    double ratio = figure / yardstick;
    if (ratios.size() > 1)
        ratio = PairedTimes::Median(ratios);
    state.counters["ratio"] = goal.kind == Goal::BoundsShare ? 1 / ratio : ratio;
    if (ratios.size() >= 4) {
        // The quartiles are picked by index without interpolation, which relies on PairRatios
        // having sorted: eight ratios give indexes 2 and 6.
        const double q1 = ratios[ratios.size() / 4];
        const double q3 = ratios[(ratios.size() * 3) / 4];
        // Inverting reverses the order, so the quartiles change places: ratios of 2 and 4 become
        // shares of 0.25 and 0.5, and ratio_q1 stays the smaller.
        state.counters["ratio_q1"] = goal.kind == Goal::BoundsShare ? 1 / q3 : q1;
        state.counters["ratio_q3"] = goal.kind == Goal::BoundsShare ? 1 / q1 : q3;
    }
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
