#pragma once

// The median of a benchmark's timed rounds: steadier than the mean against one slow round.

#include <algorithm>
#include <vector>

namespace nevral::bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace nevral::bench
