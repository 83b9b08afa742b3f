// Times of repeated whole-process runs: the milliseconds between two
// moments of a run, and a column of the median with the extremes. The
// median and not the mean, so that a run the machine's load delays does
// not move the figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace probe {

inline double ms_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// "median min max", each right-aligned in six columns with two decimals.
inline std::string range(const std::vector<double>& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%6.2f %6.2f %6.2f", median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return text;
}

}  // namespace probe
