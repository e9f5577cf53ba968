#pragma once

// Google Benchmark
#include <benchmark/benchmark.h>

// std
#include <chrono>
#include <vector>

namespace benchkit {

/// Wall-clock seconds since an arbitrary start (steady clock).
inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Times of a figure and of its yardstick, taken side by side in the same run
/// (interleaved pairs), so that the ratio survives a machine whose load
/// changes: each is summarised by its median.
class PairedTimes final
{
public:
    void AddFigure(double seconds) { m_figure.push_back(seconds); }
    void AddYardstick(double seconds) { m_yardstick.push_back(seconds); }
    double FigureMedian() const { return Median(m_figure); }
    double YardstickMedian() const { return Median(m_yardstick); }
    int Pairs() const { return int(m_figure.size()); }
    const std::vector<double> &Figures() const { return m_figure; }
    /// The ratio of each pair (figure over yardstick, the pairs taken in
    /// order), sorted; empty unless both have the same number of times.
    std::vector<double> PairRatios() const;
    /// A copy with every time scaled (e.g. a burst's time to one event's).
    PairedTimes Scaled(double factor) const;

    static double Median(std::vector<double> values);

private:
    std::vector<double> m_figure;
    std::vector<double> m_yardstick;
};

/// A benchmark's goal and the figure it bounds, reported as the counter
/// "goal_ratio" (the ratio, at most), "goal_share" (the ratio as a throughput
/// share, at least), "goal_ms" or "goal_us" (the figure's median, at most).
struct Goal final {
    enum Kind { None, BoundsRatio, BoundsShare, BoundsMs, BoundsUs };
    Kind kind = None;
    double value = 0;

    /// A value of 0 is no goal (a share without a goal still reads as a share).
    static Goal Ratio(double value) { return {BoundsRatio, value}; }
    static Goal Share(double value) { return {BoundsShare, value}; }
    static Goal Ms(double value) { return {BoundsMs, value}; }
    static Goal Us(double value) { return {BoundsUs, value}; }
    /// The counter's name ("goal_ratio" ...); null for none.
    const char *CounterName() const;
};

/// Sets the counter of the goal (nothing without one).
void ReportGoal(benchmark::State &state, const Goal &goal);

/// Sets the user counters of a benchmark with a yardstick: "ratio" (the
/// median of the pairs' own ratios, so that a moment of load that meets one
/// pair moves the figure little; with one figure or yardstick alone, the
/// figure's median over the yardstick's; with a share goal the inverse: the
/// figure's bytes per second over the yardstick's), "ratio_q1" and
/// "ratio_q3" (the quartiles of the pairs' ratios, with four pairs or more),
/// the goal's counter, and both medians in the given unit ("figure_<unit>",
/// "yardstick_<unit>"). A time goal bounds "figure_<unit>", so it is given in
/// that unit.
void ReportRatio(benchmark::State &state, const PairedTimes &times, const Goal &goal, double unitPerSecond,
                 const char *unit);

/// The same with a goal that bounds the ratio ("goal_ratio"; 0 = none), or
/// with share set the throughput share ("goal_share").
void ReportRatio(benchmark::State &state, const PairedTimes &times, double goal, double unitPerSecond,
                 const char *unit, bool share = false);

} // namespace benchkit
