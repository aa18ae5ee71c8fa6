// Peak memory of check-demo against hunspell -l over 4, 20 and 100 MB of varied English text:
// whatever the size, a checker that reads a text a paragraph at a time should need about the
// same memory, however many reports it makes.
// The texts are drawn, with a fixed seed, from the sentences of public-domain texts of Debian
// packages (the King James Bible of bible-kjv, Jane Austen's six novels of r-cran-janeaustenr
// read through scripts/austen_texts.py, The Devil's Dictionary of dict-devil, the licence texts
// of base-files): paragraphs of one to eight sentences drawn at random, words of the word lists
// (wamerican-huge) mixed in and about one word in twenty misspelt (two letters swapped, one
// dropped, doubled or replaced), so that there are many reports and no two stretches of the
// text are the same (a text repeated would only measure what check-demo caches). The lines of
// a paragraph are wrapped at widths that vary.
// Both programs run as children at the same time on the same file, check-demo with --dialect US
// and hunspell with -d en_US; the peak of each is its largest resident set (wait4's
// ru_maxrss).
// - BM_PeakMemory/<MB>: the peaks in MB and their ratio (ours / hunspell, goal 1.0 or less),
//   the reports of each, ours' time (the benchmark's time) and hunspell's, and floor_MB, the
//   peak that a program doing nothing shows measured the same way.
// At the end: each peak against the one at the smallest size (goal: flat, 1.1 or less).
// With --benchmark_repetitions the figures are the medians. Nothing is committed: the texts are
// written to TMPDIR and removed after each run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_scratch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSizes[] = {4, 20, 100};  // MB of text
constexpr uint64_t kSeed = 0x5EED2A7C;
constexpr int kMisspeltOneIn = 20;
constexpr int kListWordOneIn = 40;
constexpr const char* kWordList = "/usr/share/dict/american-english-huge";
constexpr const char* kAustenNovels[] = {"emma",       "mansfieldpark",  "northangerabbey",
                                         "persuasion", "prideprejudice", "sensesensibility"};
constexpr const char* kLicences[] = {"GPL-3",   "LGPL-2.1", "Apache-2.0",
                                     "MPL-2.0", "GFDL-1.3", "Artistic"};

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string Command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Bible's verse texts without the book titles ("Genesis 1" at the start of a line) and the
// verse numbers ("  1 In the beginning ...").
std::string BibleText() {
  std::string out;
  const std::string text = Command("bible Gen1:1-Rev22:21 2>/dev/null");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] != ' ') continue;  // a title, or the empty line before it
    size_t first = line.find_first_not_of(' ');
    size_t digits = first;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits > first && digits < line.size() && line[digits] == ' ') first = digits + 1;
    out += line.substr(first) + "\n";
  }
  return out;
}

std::string AustenText(const fs::path& folder) {
  std::string names;
  for (const char* n : kAustenNovels) names += std::string(" ") + n;
  Command("python3 '" BREV_SOURCE_DIR "/scripts/austen_texts.py' '" + folder.string() + "'" +
          names + " 2>/dev/null");
  std::string out;
  for (const char* n : kAustenNovels)
    out += FileText((folder / (std::string(n) + ".txt")).string());
  return out;
}

// The sentences of a text: its white space made single spaces, cut after ".", "!" or "?"
// (and a closing quote) before a space.
void AddSentences(const std::string& text, std::vector<std::string>* sentences) {
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = std::isspace(static_cast<unsigned char>(text[i])) ? ' ' : text[i];
    if (c == ' ' && (current.empty() || current.back() == ' ')) continue;
    current += c;
    auto stop = [](char k) { return k == '.' || k == '!' || k == '?'; };
    const bool end = stop(c) || ((c == '"' || c == '\'') && current.size() > 1 &&
                                 stop(current[current.size() - 2]));
    if (end && (i + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[i + 1])))) {
      if (current.size() > 12) sentences->push_back(current);
      current.clear();
    }
  }
}

struct Sources {
  std::vector<std::string> sentences, words;
  std::string missing;
  std::string problem;  // why the run cannot measure, packages aside
};

const Sources& TheSources() {
  static const Sources s = [] {
    Sources s;
    // The novels are written into a folder of this run's own, removed once read.
    brev_bench::Scratch scratch;
    std::string why;
    const bool made = scratch.Make("check_memory_bench-", &why);
    const std::string bible = BibleText(), austen = made ? AustenText(scratch.Path("")) : "";
    if (made && !scratch.Remove(&why)) s.problem = "the novels' files stay: " + why;
    if (!made) s.problem = why;
    if (bible.empty()) s.missing += " bible-kjv";
    if (made && austen.empty()) s.missing += " r-cran-janeaustenr";
    AddSentences(bible, &s.sentences);
    AddSentences(austen, &s.sentences);
    AddSentences(Command("gzip -dc /usr/share/dictd/devil.dict.dz 2>/dev/null"), &s.sentences);
    for (const char* licence : kLicences)
      AddSentences(FileText(std::string("/usr/share/common-licenses/") + licence), &s.sentences);
    std::ifstream list(kWordList);
    for (std::string w; std::getline(list, w);)
      if (!w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c));
          }))
        s.words.push_back(w);
    if (s.words.empty()) s.missing += " wamerican-huge";
    return s;
  }();
  return s;
}

// One word misspelt in one of four ways; words of three letters or fewer are left alone.
void Misspell(std::string* word, std::mt19937_64& random) {
  size_t letters = 0;
  while (letters < word->size() && std::isalpha(static_cast<unsigned char>((*word)[letters])))
    ++letters;
  if (letters < 4) return;
  const size_t at = 1 + random() % (letters - 2);
  switch (random() % 4) {
    case 0: std::swap((*word)[at], (*word)[at + 1]); break;
    case 1: word->erase(at, 1); break;
    case 2: word->insert(at, 1, (*word)[at]); break;
    default: (*word)[at] = char('a' + random() % 26); break;
  }
}

// Writes about megabytes MB of text drawn from the sources; false when it cannot be written.
bool WriteText(const Sources& s, int megabytes, const std::string& path) {
  std::mt19937_64 random(kSeed);
  std::ofstream out(path, std::ios::binary);
  const size_t wanted = size_t(megabytes) * 1000 * 1000;
  size_t written = 0;
  std::string paragraph, line;
  while (written < wanted && out) {
    // Short paragraphs are the commonest: one sentence in three, two in four, else up to eight.
    const uint64_t pick = random() % 12;
    const int sentences = pick < 4 ? 1 : pick < 7 ? 2 : int(3 + random() % 6);
    const size_t width = 50 + random() % 50;
    paragraph.clear();
    line.clear();
    for (int k = 0; k < sentences; ++k) {
      const std::string& sentence = s.sentences[random() % s.sentences.size()];
      size_t at = 0;
      while (at < sentence.size()) {
        size_t end = sentence.find(' ', at);
        if (end == std::string::npos) end = sentence.size();
        std::string word = sentence.substr(at, end - at);
        at = end + 1;
        if (random() % kListWordOneIn == 0) word = s.words[random() % s.words.size()];
        if (random() % kMisspeltOneIn == 0) Misspell(&word, random);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
          paragraph += line + "\n";
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
      }
    }
    paragraph += line + "\n\n";
    out << paragraph;
    written += paragraph.size();
  }
  return bool(out);
}

// The programs measured are started by a launcher forked at the start of main, while this
// process is still small: a child's ru_maxrss also counts the memory of the process it was
// started from until its exec, and this process holds the sources and the word list. The
// launcher reads requests from a pipe (NUL-terminated strings: the number of programs, then
// for each its output file, its argument count and its arguments), starts them all at once
// and answers one "<exit status> <peak KiB> <seconds>" line for each, in order.
struct Run {
  int status = -1;
  long peakKiB = 0;
  double seconds = 0;
};

struct Launcher {
  pid_t pid = -1;
  FILE* requests = nullptr;
  FILE* answers = nullptr;
};
Launcher g_launcher;

std::string ReadString(FILE* in) {
  std::string s;
  for (int c; (c = std::fgetc(in)) != EOF && c != 0;) s += char(c);
  return s;
}

[[noreturn]] void Serve(FILE* requests, FILE* answers) {
  for (;;) {
    const std::string count = ReadString(requests);
    if (count.empty()) _exit(0);
    const int n = std::atoi(count.c_str());
    std::vector<pid_t> pids(size_t(n), -1);
    std::vector<double> started(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
      const std::string output = ReadString(requests);
      const int argc = std::atoi(ReadString(requests).c_str());
      std::vector<std::string> arguments;
      for (int k = 0; k < argc; ++k) arguments.push_back(ReadString(requests));
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      started[size_t(i)] = Seconds();
      if (posix_spawnp(&pids[size_t(i)], argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pids[size_t(i)] = -1;
      posix_spawn_file_actions_destroy(&actions);
    }
    for (int i = 0; i < n; ++i) {
      Run r;
      rusage usage{};
      int status = 0;
      if (pids[size_t(i)] > 0) {
        while (wait4(pids[size_t(i)], &status, 0, &usage) < 0 && errno == EINTR) {
        }
        r.seconds = Seconds() - started[size_t(i)];
        r.peakKiB = usage.ru_maxrss;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::fprintf(answers, "%d %ld %.3f\n", r.status, r.peakKiB, r.seconds);
    }
    std::fflush(answers);
  }
}

bool StartLauncher() {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return false;
  std::fflush(nullptr);
  g_launcher.pid = fork();
  if (g_launcher.pid < 0) return false;
  if (g_launcher.pid == 0) {
    close(down[1]);
    close(up[0]);
    Serve(fdopen(down[0], "r"), fdopen(up[1], "w"));
  }
  close(down[0]);
  close(up[1]);
  g_launcher.requests = fdopen(down[1], "w");
  g_launcher.answers = fdopen(up[0], "r");
  return g_launcher.requests != nullptr && g_launcher.answers != nullptr;
}

void StopLauncher() {
  if (g_launcher.requests == nullptr) return;
  std::fclose(g_launcher.requests);  // an empty request ends it
  std::fclose(g_launcher.answers);
  int status = 0;
  while (waitpid(g_launcher.pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_launcher = Launcher{};
}

// Runs the programs at the same time, each with its standard output to its file.
struct Program {
  std::vector<std::string> arguments;
  std::string output;
};
std::vector<Run> RunAtOnce(const std::vector<Program>& programs) {
  std::vector<Run> runs(programs.size());
  if (g_launcher.requests == nullptr) return runs;
  auto put = [](const std::string& text) {
    std::fwrite(text.c_str(), 1, text.size() + 1, g_launcher.requests);
  };
  put(std::to_string(programs.size()));
  for (const Program& p : programs) {
    put(p.output);
    put(std::to_string(p.arguments.size()));
    for (const std::string& a : p.arguments) put(a);
  }
  std::fflush(g_launcher.requests);
  for (Run& r : runs)
    if (std::fscanf(g_launcher.answers, "%d %ld %lf", &r.status, &r.peakKiB, &r.seconds) != 3)
      r = Run{};
  return runs;
}

long Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  long n = 0;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    n += std::count(buffer, buffer + in.gcount(), '\n');
    if (!in) break;
  }
  return n;
}

void BM_PeakMemory(benchmark::State& state) {
  const Sources& s = TheSources();
  if (!s.problem.empty()) return state.SkipWithError(s.problem.c_str());
  if (!s.missing.empty()) {
    state.SkipWithError(("needs" + s.missing + " (scripts/setup.sh)").c_str());
    return;
  }
  const int megabytes = int(state.range(0));
  // The text and the outputs go into a folder of this run's own (no other user can put a file
  // at their names there), removed after.
  brev_bench::Scratch folder;
  std::string why;
  if (!folder.Make("check_memory_bench-", &why)) return state.SkipWithError(why.c_str());
  const std::string text = folder.Path("text.txt");
  if (!WriteText(s, megabytes, text)) {
    state.SkipWithError("the text could not be written");
    return;
  }
  const std::string oursOut = folder.Path("ours.out");
  const std::string hunspellOut = folder.Path("hunspell.out");
  Run ours, hunspell, floor;
  for (auto _ : state) {
    const std::vector<Run> runs = RunAtOnce({{{CHECK_DEMO_PATH, "--dialect", "US", text}, oursOut},
                                             {{"hunspell", "-l", "-d", "en_US", text}, hunspellOut},
                                             {{"true"}, "/dev/null"}});
    ours = runs[0];
    hunspell = runs[1];
    floor = runs[2];
    if (ours.status < 0 || ours.status > 1 || hunspell.status != 0) {
      state.SkipWithError("check-demo or hunspell failed");
      break;
    }
    state.SetIterationTime(ours.seconds);
  }
  if (ours.peakKiB > 0 && hunspell.peakKiB > 0) {
    state.counters["ours_MB"] = double(ours.peakKiB) / 1024;
    state.counters["hunspell_MB"] = double(hunspell.peakKiB) / 1024;
    state.counters["ratio"] = double(ours.peakKiB) / double(hunspell.peakKiB);
    state.counters["reports"] = double(Lines(oursOut));
    state.counters["hunspell_reports"] = double(Lines(hunspellOut));
    state.counters["hunspell_s"] = hunspell.seconds;
    // What a program that does nothing shows: the least this way of measuring can tell.
    state.counters["floor_MB"] = double(floor.peakKiB) / 1024;
  }
  state.SetLabel(std::to_string(megabytes) + " MB");
  if (!folder.Remove(&why)) state.SkipWithError(("its files stay: " + why).c_str());
}

BENCHMARK(BM_PeakMemory)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  const bool launched = StartLauncher();
  brev_bench::MedianReporter reporter;
  const bool ran = brev_bench::RunAll(argc, argv, &reporter);
  StopLauncher();
  if (!launched) std::fprintf(stderr, "check_memory_bench: the launcher could not be started\n");
  if (!ran) return 1;
  double first = 0;
  for (int megabytes : kSizes) {
    const std::string run =
        "BM_PeakMemory/" + std::to_string(megabytes) + "/iterations:1/manual_time";
    if (!reporter.Ran(run)) continue;
    auto c = [&](const char* counter) { return reporter.Counter(run, counter); };
    if (first == 0) first = c("ours_MB");
    std::printf(
        "%3d MB: check-demo %.1f MB, hunspell -l %.1f MB: ours / hunspell %.2f (goal 1.0 or "
        "less); against the smallest size %.2f (goal 1.1 or less); reports %.0f, hunspell's "
        "%.0f\n",
        megabytes, c("ours_MB"), c("hunspell_MB"), c("ratio"), c("ours_MB") / first, c("reports"),
        c("hunspell_reports"));
  }
  return brev_bench::EndStatus(reporter);
}
