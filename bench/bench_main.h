// Shared start of the benchmark programs that print their own comparisons: the usual
// benchmark command line, every benchmark run through the program's reporter.
#pragma once
#include <benchmark/benchmark.h>

namespace brev_bench {

// False, with the flag named, when the command line holds one the library does not know.
inline bool RunAll(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace brev_bench
