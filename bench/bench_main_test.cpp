// The benchmark programs' reporter: each figure is the median over a benchmark's repetitions,
// aggregate rows never stand for a repetition, failed runs count for nothing but a failure.
#include "bench/bench_main.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

// Builds one repetition of function/args with one iteration in seconds, so its real time per
// iteration is `seconds`, its CPU time half that, plus the counter "found".
BenchRun Repetition(const std::string& function, const std::string& args, double seconds,
                    double counter) {
  BenchRun r;
  r.run_name.function_name = function;
  r.run_name.args = args;
  r.iterations = 1;
  r.real_accumulated_time = seconds;
  r.cpu_accumulated_time = seconds / 2;
  r.time_unit = benchmark::kSecond;
  r.counters["found"] = benchmark::Counter(counter);
  return r;
}

// Marks a copy as an aggregate row in the time unit; the reporter keeps only one named "median",
// and only while none of that benchmark's repetitions are kept.
BenchRun Aggregate(BenchRun r, const char* name, double seconds, double counter) {
  r.run_type = BenchRun::RT_Aggregate;
  r.aggregate_name = name;
  r.aggregate_unit = benchmark::kTime;
  r.real_accumulated_time = seconds;
  r.cpu_accumulated_time = seconds / 2;
  r.counters["found"] = benchmark::Counter(counter);
  return r;
}

// Its table goes into a string, so the tests print no table.
class Reporter : public brev_bench::MedianReporter {
 public:
  Reporter() {
    SetOutputStream(&out_);
    SetErrorStream(&out_);
  }

 private:
  std::ostringstream out_;
};

TEST(MedianReporter, FiguresAreTheMedianOverRepetitions) {
  Reporter reporter;
  // Real times 1, 5, 3 sort to 1, 3, 5: median 3, CPU 1.5, counter 30.
  const std::vector<BenchRun> runs = {Repetition("BM_Check", "0", 1, 10),
                                      Repetition("BM_Check", "0", 5, 50),
                                      Repetition("BM_Check", "0", 3, 30)};
  std::vector<BenchRun> aggregates = {Aggregate(runs[0], "mean", 3, 30),
                                      Aggregate(runs[0], "median", 3, 30),
                                      Aggregate(runs[0], "stddev", 2, 20)};
  // Repetitions come first; the median aggregate then finds them kept and is ignored.
  reporter.ReportRuns(runs);
  reporter.ReportRuns(aggregates);
  EXPECT_EQ(reporter.Time("BM_Check/0"), 3);
  EXPECT_EQ(reporter.CpuTime("BM_Check/0"), 1.5);
  EXPECT_EQ(reporter.Counter("BM_Check/0", "found"), 30) << "not the last row (an aggregate)";
  EXPECT_EQ(reporter.Time("BM_Check"), 3) << "by its function name";
  // A counter the benchmark lacks gives no values, hence 0.
  EXPECT_EQ(reporter.Counter("BM_Check/0", "none"), 0);
  EXPECT_FALSE(reporter.Ran("BM_Other"));
  EXPECT_EQ(reporter.Time("BM_Other"), 0);
}

TEST(MedianReporter, TwoRepetitionsGiveTheirMean) {
  Reporter reporter;
  // An even count takes the mean of the two middle values: (2 + 4) / 2 = 3, (1 + 3) / 2 = 2.
  reporter.ReportRuns({Repetition("BM_Pair", "", 2, 1), Repetition("BM_Pair", "", 4, 3)});
  EXPECT_EQ(reporter.Time("BM_Pair"), 3);
  EXPECT_EQ(reporter.Counter("BM_Pair", "found"), 2);
}

TEST(MedianReporter, TheMedianAggregateStandsInWhenOnlyAggregatesAreReported) {
  Reporter reporter;
  const BenchRun base = Repetition("BM_Only", "", 9, 9);
  // The mean row is dropped; the median row, with nothing kept yet, becomes the only sample.
  reporter.ReportRuns({Aggregate(base, "mean", 6, 60), Aggregate(base, "median", 4, 40)});
  EXPECT_EQ(reporter.Time("BM_Only"), 4);
  EXPECT_EQ(reporter.Counter("BM_Only", "found"), 40);
}

TEST(MedianReporter, FailedRunsCountForNothing) {
  Reporter reporter;
  BenchRun failed = Repetition("BM_Fails", "", 7, 7);
  failed.error_occurred = true;
  failed.error_message = "needs its text";
  // The failed run becomes a failure, not a sample, so only the 2-second run counts.
  reporter.ReportRuns({failed, Repetition("BM_Fails", "", 2, 2)});
  EXPECT_EQ(reporter.Time("BM_Fails"), 2);
  // The program still says it could not measure, and fails.
  EXPECT_EQ(reporter.Failed(), std::vector<std::string>{"BM_Fails: needs its text"});
  // Also prints "could not measure BM_Fails: needs its text" to standard error.
  EXPECT_EQ(brev_bench::EndStatus(reporter), 1);
  // A fresh reporter has no failures.
  EXPECT_EQ(brev_bench::EndStatus(Reporter()), 0);
}

}  // namespace
