// The fastest of a benchmark's repetitions, as a statistic beside the mean
// and median: on a machine shared with other work it is the steadiest figure.
// Register with ->ComputeStatistics("min", fastestRun) and run with
// --benchmark_repetitions=N. Depends on Google Benchmark.
#pragma once

#include <algorithm>
#include <vector>

inline double fastestRun(const std::vector<double>& runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}
