// Durations of one kind of event, reported as benchmark counters. The mean
// hides the slow ones, and the longest of a few hundred thousand is mostly
// the scheduler taking the CPU away, so the tail is given as percentiles too.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tonmira::bench {

class Durations {
 public:
  Durations() { ns_.reserve(1 << 20); }

  void add(std::int64_t ns) { ns_.push_back(ns); }
  void clear() { ns_.clear(); }
  bool empty() const { return ns_.empty(); }

  // Counters <prefix>_mean_us, _p50_us, _p99_us, _p999_us and _max_us.
  void report(benchmark::State& state, const std::string& prefix) {
    if (ns_.empty()) return;
    std::sort(ns_.begin(), ns_.end());
    double sum = 0;
    for (std::int64_t v : ns_) sum += static_cast<double>(v);
    auto at = [&](double q) {
      const auto i = static_cast<std::size_t>(q * static_cast<double>(ns_.size() - 1));
      return static_cast<double>(ns_[i]) / 1e3;
    };
    state.counters[prefix + "_mean_us"] = sum / static_cast<double>(ns_.size()) / 1e3;
    state.counters[prefix + "_p50_us"] = at(0.5);
    state.counters[prefix + "_p99_us"] = at(0.99);
    state.counters[prefix + "_p999_us"] = at(0.999);
    state.counters[prefix + "_max_us"] = static_cast<double>(ns_.back()) / 1e3;
  }

 private:
  std::vector<std::int64_t> ns_;
};

}  // namespace tonmira::bench
