// English word search (SpFd) on the built "US Lexique", each measurement beside its peer in the
// same run: letter patterns against glibc regexec (ERE, REG_ICASE | REG_NOSUB) of the same
// expression on every line of a plain list of the lexicon's forms (dumped once by SpFd's
// substring mode with an empty pattern); approximate search of misspellings against Hunspell's
// suggest on en_US; letter draws against Debian's `an` when it is installed. Prints the three
// ratios, the passes each approximate search ran and how often the right word is in the first
// 10 lines of each; grid, random word, FAWs and BdAL are reported alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hunspell.h>
#include <regex.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_scratch.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/pattern_search.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/word_lookup.h"
#include "platform/system/sys_path.h"

namespace {

// Passed to posix_spawn in AnSeconds so each `an` child inherits this process's environment.
extern "C" char** environ;

const std::string kLexicon = std::string(BREV_SAMPLE_LEXICON_DIR) + "/US Lexique";
const char* kAff = "/usr/share/hunspell/en_US.aff";
const char* kDic = "/usr/share/hunspell/en_US.dic";

struct PatternCase {
  const char* pattern;
  const char* regex;
};
// Each entry pairs an SpFd pattern with the ERE that regexec runs over g_forms; state.range(0)
// picks the entry, so DenseRange(0, 6) and main's loop of 7 must match the 7 entries here.
const PatternCase kPatterns[] = {
    {"c?t", "^c.t$"},    {"??ght", "^..ght$"}, {"*7c?t?", "^c.t.$"},     {"*1un", "^un"},
    {"*3tion", "tion$"}, {"*2ght", "ght"},     {"*4aeio", "a.*e.*i.*o"},
};

// Set only after a successful read and dump, so a failed Open is retried by every benchmark that
// calls it.
bool g_open = false;
std::vector<std::string> g_forms;  // the plain list of the lexicon's forms

// Keeps the text before the first tab of each line, or the whole line when it has no tab; a
// trailing newline adds no empty entry, and empty text gives an empty vector.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find('\t')));
  return out;
}

// Prefixes '/' to the pattern and runs SpFd into a fresh buffer, copying the text out before the
// buffer is freed; a pattern longer than 254 characters is cut short by snprintf.
std::string Search(const std::string& pattern, int32_t options) {
  char text[256];
  std::snprintf(text, sizeof text, "/%s", pattern.c_str());
  TextBuffer out{};
  bound::NwBP(&out);
  SpFd(0, text, &out, options);
  // A buffer that SpFd left without data yields an empty result rather than a copy from a null
  // pointer.
  std::string result = out.data != nullptr ? std::string(out.data, ENG_TextLength(&out)) : "";
  bound::FrBP(&out);
  return result;
}

// Reads the lexicon into a newly added dictionary once per process, then fills g_forms, which
// BM_Regexec, Misspellings and the `an` comparison all read.
bool Open() {
  if (g_open) return true;
  LEXB_InstallEngineCalls();
  ENG_InstallWordListServices();
  const int16_t index = DICT_Add();
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return false;
  SysPath* path = PATH_FromUtf8(kLexicon.c_str());
  const int16_t r = LEX_ReadFile(d, path, nullptr);
  PATH_Free(path);
  if (r != 0) return false;
  // The open count and state bits are set before the dump below, so that search runs on a
  // dictionary already marked open and enabled.
  d->openCount = 1;
  d->stateBits |= kDictEnabledForChecking | kDictKind0To3;
  g_forms = Words(Search("*2", kSearchUnsorted));
  g_open = true;
  return true;
}

// lines keeps the count from the last iteration only; the label puts it beside the count
// BM_Regexec reports for the same entry, so the two results can be checked for agreement.
void BM_SpFdPattern(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  const std::string pattern = kPatterns[state.range(0)].pattern;
  size_t lines = 0;
  for (auto _ : state) lines = Words(Search(pattern, kSearchUnsorted)).size();
  state.SetLabel(pattern + " " + std::to_string(lines));
}

void BM_Regexec(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  // Compiled once outside the timed loop, so only matching is measured; on a regcomp failure there
  // is nothing to free.
  regex_t re;
  if (regcomp(&re, kPatterns[state.range(0)].regex, REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
    return state.SkipWithError("regcomp");
  size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    // regexec returns 0 on a match, so each form adds 1 or 0 to the count.
    for (const std::string& f : g_forms) lines += regexec(&re, f.c_str(), 0, nullptr, 0) == 0;
  }
  regfree(&re);
  state.SetLabel(std::string(kPatterns[state.range(0)].regex) + " " + std::to_string(lines));
}

// 200 misspellings: forms of the list with one random edit (deterministic).
std::vector<std::pair<std::string, std::string>> Misspellings() {
  // The fixed seed gives BM_SpFdApproximate and BM_HunspellSuggest the same 200 cases, although
  // each builds its own copy.
  std::vector<std::pair<std::string, std::string>> out;
  std::mt19937 random(18);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  while (out.size() < 200 && !g_forms.empty()) {
    const std::string& right = g_forms[random() % g_forms.size()];
    // Only all-lowercase forms of at least 4 letters are edited, so every misspelling keeps at
    // least 3 letters.
    if (right.size() < 4 || right.find_first_not_of(letters) != std::string::npos) continue;
    std::string wrong = right;
    const size_t at = random() % wrong.size();
    switch (random() % 3) {
      case 0: wrong.erase(at, 1); break;
      case 1: wrong[at] = letters[random() % 26]; break;
      default: wrong.insert(at, 1, letters[random() % 26]); break;
    }
    // A replacement by the same letter leaves the word unchanged; for example, "cart" with its 'a'
    // replaced by 'a' is dropped and another form is drawn.
    if (wrong != right) out.emplace_back(wrong, right);
  }
  return out;
}

// Shared by both approximate benchmarks and read by main after RunAll: BM_SpFdApproximate resets
// the whole report, so BM_HunspellSuggest must be registered after it, or foundHunspell would be
// wiped.
struct ApproxReport {
  int searches = 0, foundSpFd = 0, foundHunspell = 0;
  // Maps a search's line count, capped at 11, to the number of searches that found that many
  // lines.
  std::map<int, int> lines;
  std::map<int, int> passes;  // passes over the list: searches that ran that many
};
ApproxReport g_approx;

void BM_SpFdApproximate(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  const auto cases = Misspellings();
  for (auto _ : state) {
    g_approx = ApproxReport{};
    for (const auto& [wrong, right] : cases) {
      const std::vector<std::string> found = Words(Search("*6" + wrong, 0));
      ++g_approx.searches;
      // A search that finds 25 lines is counted under 11, one that finds 3 under 3.
      ++g_approx.lines[std::min<int>(static_cast<int>(found.size()), 11)];
      // Read straight after the search, so the figure belongs to this misspelling.
      ++g_approx.passes[SRCH_LastSearchPasses()];
      for (size_t i = 0; i < found.size() && i < 10; ++i)
        if (found[i] == right) ++g_approx.foundSpFd;
    }
  }
  // With Iterations(1) and 200 cases this reports 200 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cases.size()));
}

void BM_HunspellSuggest(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  const auto cases = Misspellings();
  // Created outside the timed loop, so Hunspell's load time is not part of the suggest time.
  Hunhandle* h = Hunspell_create(kAff, kDic);
  for (auto _ : state) {
    // Only Hunspell's own field is reset, leaving BM_SpFdApproximate's figures for main.
    g_approx.foundHunspell = 0;
    for (const auto& [wrong, right] : cases) {
      char** list = nullptr;
      const int n = Hunspell_suggest(h, &list, wrong.c_str());
      for (int i = 0; i < n && i < 10; ++i)
        if (right == list[i]) ++g_approx.foundHunspell;
      // The count returned by Hunspell_suggest is passed back so Hunspell frees every suggestion
      // it allocated.
      Hunspell_free_list(h, &list, n);
    }
  }
  Hunspell_destroy(h);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cases.size()));
}

std::vector<std::string> Draws() {
  std::vector<std::string> out;
  // The same seed is used again when main calls Draws for `an`, so both tools get the same 50
  // racks.
  std::mt19937 random(50);
  // Letters are weighted by repetition: 'e' appears 4 times among the 35 characters, so each drawn
  // letter is 'e' with probability 4/35.
  const std::string letters = "eeeeaaaiiioonnrrttlssuudgbcmpfhvwyk";
  for (int i = 0; i < 50; ++i) {
    std::string d;
    for (int k = 0; k < 7; ++k) d += letters[random() % letters.size()];
    out.push_back(d);
  }
  return out;
}

void BM_SpFdDraw(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  const auto draws = Draws();
  for (auto _ : state)
    for (const std::string& d : draws) benchmark::DoNotOptimize(Search("*8" + d + "/<4", 0));
}

std::string AnPath() {
  // An empty result means neither path is executable; main then prints no draw ratio.
  for (const char* p : {"/usr/games/an", "/usr/bin/an"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// `an -w -m 3` on the plain list, spawned once per draw; -1 when one did not run or did not end
// well (the list could not be read, say).
double AnSeconds(const std::vector<std::string>& draws, const std::string& list) {
  // Each spawn and wait falls inside the timed span, so the total includes process start; main
  // subtracts a run on /dev/null to remove it.
  const std::string an = AnPath();
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& d : draws) {
    std::vector<std::string> args = {an, "-w", "-m", "3", "-d", list, d};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null so `an`'s words stay out of the report; standard error is
    // still inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // If the spawn fails, status stays -1, which WIFEXITED rejects, so the whole measurement
    // returns -1.
    int status = -1;
    if (posix_spawn(&pid, an.c_str(), &actions, nullptr, argv.data(), environ) == 0)
      waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // A single failed draw voids the total, so no partial time is ever returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SpFdGrid(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  for (auto _ : state) benchmark::DoNotOptimize(Search("*<etaoinshrdlucmf/:b", 0));
}
void BM_SpFdRandomWord(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  for (auto _ : state) benchmark::DoNotOptimize(Search("*>", 0));
}
void BM_FAWs(benchmark::State& state) {
  if (!Open()) return state.SkipWithError("the US lexicon cannot be read");
  for (auto _ : state) {
    // The buffers are made and freed inside the loop, so their cost is timed along with FAWs.
    TextBuffer forms{}, beginning{};
    bound::NwBP(&forms);
    bound::NwBP(&beginning);
    FormsRequest request{};
    request.beginning = &beginning;
    request.forms = &forms;
    benchmark::DoNotOptimize(FAWs(0, "walking", &request, 0, kLookupIntoRequest));
    bound::FrBP(&forms);
    bound::FrBP(&beginning);
  }
}

// Produces the names BM_SpFdPattern/0 through /6 that main looks up.
BENCHMARK(BM_SpFdPattern)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regexec)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
// Iterations(1) adds "/iterations:1" to the name, which main must include when it looks the time
// up.
BENCHMARK(BM_SpFdApproximate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HunspellSuggest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpFdDraw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpFdGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpFdRandomWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FAWs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  auto t = [&](const std::string& name) { return reporter.Time(name); };
  double logSum = 0;
  int n = 0;
  for (int i = 0; i < 7; ++i) {
    const double a = t("BM_SpFdPattern/" + std::to_string(i)),
                 b = t("BM_Regexec/" + std::to_string(i));
    // The geometric mean of the ratios: ratios of 2 and 8 give exp((ln 2 + ln 8) / 2) = 4; a pair
    // with a missing or zero time is left out.
    if (a > 0 && b > 0) logSum += std::log(a / b), ++n;
  }
  std::printf("\nforms in the plain list: %zu\n", g_forms.size());
  if (n > 0)
    std::printf("patterns: SpFd / regexec = %.3f (geometric mean, target at most 3)\n",
                std::exp(logSum / n));
  const double approx = t("BM_SpFdApproximate/iterations:1"),
               hun = t("BM_HunspellSuggest/iterations:1");
  if (approx > 0 && hun > 0)
    std::printf("approximate: SpFd / Hunspell suggest = %.3f (target at most 1.5)\n", approx / hun);
  std::printf("right word in the first 10 lines: SpFd %d of %d, Hunspell %d\n", g_approx.foundSpFd,
              g_approx.searches, g_approx.foundHunspell);
  std::printf("lines found (11 = more than 10):");
  for (const auto& [lines, count] : g_approx.lines) std::printf(" %d:%d", lines, count);
  std::printf("\n");
  int passes = 0;
  std::printf("passes over the list per approximate search (passes:searches):");
  for (const auto& [n, count] : g_approx.passes) {
    std::printf(" %d:%d", n, count);
    // With passes {1:150, 2:50}, the total is 250, and 250 / 200 searches gives 1.25 on average.
    passes += n * count;
  }
  if (g_approx.searches > 0)
    std::printf(", %.2f on average", static_cast<double>(passes) / g_approx.searches);
  std::printf("\n");
  if (AnPath().empty()) {
    std::printf("draws: an is not installed (scripts/setup.sh installs it); no ratio\n");
  } else {
    // an reads the plain list from a file of this run's own.
    brev_bench::Scratch scratch;
    std::string forms, why;
    for (const std::string& f : g_forms) forms += f + "\n";
    std::string list;
    if (scratch.Make("english_search_bench-", &why)) list = scratch.Write("forms.txt", forms, &why);
    const auto draws = Draws();
    // The /dev/null run is tried only once the list file exists, and the full run only if that run
    // succeeded.
    const double empty = list.empty() ? -1 : AnSeconds(draws, "/dev/null");
    const double full = empty < 0 ? -1 : AnSeconds(draws, list);
    // Converted from milliseconds to seconds to match AnSeconds.
    const double spfd = t("BM_SpFdDraw/iterations:1") / 1000.0;
    if (why.empty() && (g_forms.empty() || full < 0)) why = "an did not read the plain list";
    // With full 0.40 s, empty 0.30 s and SpFd 0.05 s, the ratio printed below is 0.05 / 0.10 =
    // 0.5.
    if (why.empty() && full <= empty) why = "an took no time over the plain list";
    if (why.empty())
      std::printf("draws: SpFd / an = %.3f (target at most 1)\n", spfd / (full - empty));
    std::string kept;
    // The scratch folder is removed even when measuring failed; a removal problem is appended
    // after any earlier reason, joined by "; ".
    if (!scratch.Remove(&kept)) why += (why.empty() ? "" : "; ") + kept;
    if (!why.empty()) {
      std::fprintf(stderr, "draws: could not measure: %s\n", why.c_str());
      // Returns 1 before EndStatus, so a failed draw measurement fails the run whatever the other
      // benchmarks report.
      return 1;
    }
  }
  return brev_bench::EndStatus(reporter);
}
