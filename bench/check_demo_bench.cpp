// check-demo over one unbroken line of 900 KB of each kind a run can be made of, against a line
// of prose of the same size: its time should grow with the length of a run, never with its
// square. The program check_demo runs as a user meets it, on a file, in a private temporary
// folder; the time is the processor time it took (user and system, as a child that ended), which
// a busy machine disturbs less than the wall clock.
// - BM_CheckDemoLine/prose: Jane Austen's Pride and Prejudice and Sense and Sensibility
//   (r-cran-janeaustenr, read by scripts/austen_texts.py), their words one space apart;
// - /slash_pairs: "teh/" repeated, a slash pair at every word;
// - /full_stops: "ab." repeated, a full stop in a word at every third character;
// - /hyphens: the same words as the prose joined by hyphens.
// At the end each line's time is given against the prose line's (goal: at most 2). A run that
// has not ended after kMostSeconds is ended and reported as such. With --benchmark_repetitions
// every figure is the median over the repetitions.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kLineBytes = 900000;
constexpr int kMostSeconds = 300;
constexpr double kGoal = 2.0;

const char* const kKinds[] = {"prose", "slash_pairs", "full_stops", "hyphens"};

// The private folder of the runs and the line of each kind, made once.
struct Lines {
  fs::path folder;
  std::string missing;  // what could not be read, when the prose is missing
};

// `piece` repeated to kLineBytes.
std::string Repeated(const std::string& piece) {
  std::string out;
  while (out.size() + piece.size() <= kLineBytes) out += piece;
  return out;
}

// The words joined by `glue`, to at most kLineBytes, cut after a whole word.
std::string Joined(const std::vector<std::string>& words, char glue) {
  std::string out;
  for (const std::string& w : words) {
    if (out.size() + w.size() + 1 > kLineBytes) break;
    if (!out.empty()) out += glue;
    out += w;
  }
  return out;
}

void WriteLine(const fs::path& file, const std::string& line) {
  std::ofstream(file, std::ios::binary) << line << '\n';
}

bool g_made = false;  // the folder of the lines is there

const Lines& TheLines() {
  static const Lines lines = [] {
    g_made = true;
    Lines l;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/checkdemobench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      l.missing = "a temporary folder";
      return l;
    }
    l.folder = pattern;
    for (const char* sub : {"run", "data", "tmp", "novels"}) fs::create_directories(l.folder / sub);
    fs::permissions(l.folder / "run", fs::perms::owner_all);
    const std::string command = "python3 '" AUSTEN_SCRIPT "' '" + (l.folder / "novels").string() +
                                "' prideprejudice sensesensibility >/dev/null 2>&1";
    std::vector<std::string> words, letters;
    if (std::system(command.c_str()) == 0) {
      for (const char* novel : {"prideprejudice", "sensesensibility"}) {
        std::ifstream in(l.folder / "novels" / (std::string(novel) + ".txt"));
        for (std::string w; in >> w;) {
          words.push_back(w);
          std::string bare;
          for (char c : w)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) bare += c;
          if (!bare.empty()) letters.push_back(bare);
        }
      }
    }
    if (Joined(words, ' ').size() + 100 < kLineBytes) {
      l.missing = "the novels of r-cran-janeaustenr";
      return l;
    }
    WriteLine(l.folder / "prose.txt", Joined(words, ' '));
    WriteLine(l.folder / "slash_pairs.txt", Repeated("teh/"));
    WriteLine(l.folder / "full_stops.txt", Repeated("ab."));
    WriteLine(l.folder / "hyphens.txt", Joined(letters, '-'));
    return l;
  }();
  return lines;
}

// What one run of check_demo over a line gave.
struct Run {
  bool ended = false;  // within kMostSeconds
  int status = -1;
  double cpuSeconds = 0;
  size_t reports = 0;
};

Run CheckDemo(const Lines& l, const std::string& kind) {
  Run run;
  const std::string out = (l.folder / "out").string();
  std::vector<std::string> args = {CHECK_DEMO_PATH, (l.folder / (kind + ".txt")).string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + (l.folder / "tmp").string(),
                                  "XDG_RUNTIME_DIR=" + (l.folder / "run").string(),
                                  "XDG_DATA_HOME=" + (l.folder / "data").string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.rfind("TMPDIR=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
        v.rfind("XDG_DATA_HOME=", 0) != 0)
      env.push_back(v);
  }
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kMostSeconds);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, WNOHANG, &usage) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.ended = true;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::ifstream reports(out);
  for (std::string line; std::getline(reports, line);) ++run.reports;
  return run;
}

// Kinds whose run was ended once: their repetitions are not waited for again.
std::set<std::string> g_tooLong;

void BM_CheckDemoLine(benchmark::State& state, const char* kind) {
  const Lines& l = TheLines();
  if (!l.missing.empty()) return state.SkipWithError(("needs " + l.missing).c_str());
  if (g_tooLong.count(kind) != 0) {
    return state.SkipWithError("did not end within the bound before");
  }
  size_t reports = 0;
  for (auto _ : state) {
    const Run run = CheckDemo(l, kind);
    if (!run.ended) {
      g_tooLong.insert(kind);
      state.SkipWithError(("did not end within " + std::to_string(kMostSeconds) + " s").c_str());
      break;
    }
    if (run.status != 0 && run.status != 1) {
      state.SkipWithError(("check_demo ended with status " + std::to_string(run.status) +
                           " (are the lexicons built?)")
                              .c_str());
      break;
    }
    state.SetIterationTime(run.cpuSeconds);
    reports = run.reports;
  }
  state.counters["reports"] = double(reports);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLineBytes));
}
BENCHMARK_CAPTURE(BM_CheckDemoLine, prose, kKinds[0])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckDemoLine, slash_pairs, kKinds[1])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckDemoLine, full_stops, kKinds[2])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckDemoLine, hyphens, kKinds[3])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  const bool ran = brev_bench::RunAll(argc, argv, &reporter);
  if (g_made && !TheLines().folder.empty()) {
    std::error_code ignored;
    fs::remove_all(TheLines().folder, ignored);
  }
  if (!ran) return 1;
  const std::string prose = "BM_CheckDemoLine/prose/iterations:1/manual_time";
  if (!reporter.Ran(prose)) return 0;
  const double base = reporter.Time(prose);
  std::printf(
      "\nA line of %zu bytes, its time against the prose line's (%.0f ms; goal: at most "
      "%.0f):\n",
      kLineBytes, base, kGoal);
  for (const char* kind : kKinds) {
    const std::string name = std::string("BM_CheckDemoLine/") + kind + "/iterations:1/manual_time";
    if (!reporter.Ran(name)) {
      std::printf("  %-12s did not run, or did not end\n", kind);
      continue;
    }
    const double ratio = reporter.Time(name) / base;
    std::printf("  %-12s %8.0f ms  %6.2f x prose  %s  (%.0f reports)\n", kind, reporter.Time(name),
                ratio, ratio <= kGoal ? "within the goal" : "OVER the goal",
                reporter.Counter(name, "reports"));
  }
  return 0;
}
