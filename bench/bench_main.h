// Shared start of the benchmark programs that print their own comparisons: the usual
// benchmark command line, every benchmark run through one reporter that prints the usual table
// and keeps each benchmark's repetitions, so that every ratio a program prints afterwards is
// computed from the median over the repetitions (with --benchmark_repetitions, or from the one
// run without). Main thread only.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace brev_bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
      Keep(run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A benchmark is named by its full name without repetitions ("BM_Echo/64/real_time",
  // "BM_Check/iterations:1") or by its function name alone ("BM_Check", the first benchmark of
  // that function). Each figure is the median over the benchmark's repetitions, 0 when it did
  // not run (or ended with an error).
  bool Ran(const std::string& name) const { return Find(name) != nullptr; }
  // Real and CPU time per iteration, in the benchmark's unit.
  double Time(const std::string& name) const {
    return Median(name, [](const Samples& s) { return s.real; });
  }
  double CpuTime(const std::string& name) const {
    return Median(name, [](const Samples& s) { return s.cpu; });
  }
  // A user counter, as the table shows it.
  double Counter(const std::string& name, const std::string& counter) const {
    return Median(name, [&counter](const Samples& s) {
      auto it = s.counters.find(counter);
      return it == s.counters.end() ? std::vector<double>{} : it->second;
    });
  }
  // The benchmarks that could not measure (ended with an error), each with what it said.
  const std::vector<std::string>& Failed() const { return failed_; }
  // The median of values (0 for none): the middle one, or the mean of the two middle ones.
  static double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

 private:
  struct Samples {
    std::string function;
    std::vector<double> real, cpu;
    std::map<std::string, std::vector<double>> counters;
    bool fromMedian = false;  // only the median aggregate was reported
  };

  void Keep(const Run& run) {
    if (run.error_occurred) return;
    benchmark::BenchmarkName key = run.run_name;
    key.repetitions.clear();
    const bool iteration = run.run_type == Run::RT_Iteration;
    // With the aggregates only, the median aggregate stands for the repetitions.
    const bool median =
        !iteration && run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime;
    if (!iteration && !median) return;
    Samples& s = samples_[key.str()];
    if (s.function.empty()) {
      s.function = run.run_name.function_name;
      order_.push_back(key.str());
    }
    if (median) {
      if (!s.real.empty() && !s.fromMedian) return;  // the repetitions themselves are here
      s = Samples{s.function, {}, {}, {}, true};
    } else if (s.fromMedian) {
      s = Samples{s.function, {}, {}, {}, false};
    }
    s.real.push_back(run.GetAdjustedRealTime());
    s.cpu.push_back(run.GetAdjustedCPUTime());
    for (const auto& [counter, value] : run.counters) s.counters[counter].push_back(value.value);
  }

  const Samples* Find(const std::string& name) const {
    auto it = samples_.find(name);
    if (it != samples_.end()) return &it->second;
    for (const std::string& key : order_)
      if (samples_.at(key).function == name) return &samples_.at(key);
    return nullptr;
  }

  template <typename Pick>
  double Median(const std::string& name, Pick pick) const {
    const Samples* s = Find(name);
    return s == nullptr ? 0 : MedianOf(pick(*s));
  }

  std::map<std::string, Samples> samples_;
  std::vector<std::string> order_;  // names in the order the benchmarks ran
  std::vector<std::string> failed_;
};

// Runs every benchmark the command line selects through the reporter; false, with the flag
// named, when the command line holds one the library does not know.
inline bool RunAll(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return true;
}

// The program's exit status: 1, with each benchmark that could not measure named on standard
// error, when one could not; else 0.
inline int EndStatus(const MedianReporter& reporter) {
  for (const std::string& failed : reporter.Failed())
    std::fprintf(stderr, "could not measure %s\n", failed.c_str());
  return reporter.Failed().empty() ? 0 : 1;
}

}  // namespace brev_bench
