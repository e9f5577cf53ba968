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

    static double Median(std::vector<double> values);

private:
    std::vector<double> m_figure;
    std::vector<double> m_yardstick;
};

/// Sets the user counters of a benchmark with a yardstick: "ratio" (the
/// figure's median over the yardstick's), "goal" (the bound; 0 = none) and
/// both medians in the given unit ("figure_<unit>", "yardstick_<unit>").
/// With share set the ratio is the yardstick's time over the figure's (a
/// throughput share: the figure's bytes per second over the yardstick's),
/// which reads "at least the goal"; every other ratio reads "at most".
void ReportRatio(benchmark::State &state, const PairedTimes &times, double goal, double unitPerSecond,
                 const char *unit, bool share = false);

} // namespace benchkit
