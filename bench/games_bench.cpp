// Word games: the letter search of a game lexicon built from the American English word list,
// for 200 random 7- and 8-letter words, against a scan of every word of that length comparing
// letter counts; and the time to build a 7-letter anagram puzzle. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "modules/games/game_lexicon.h"
#include "modules/games/games_test_support.h"
#include "modules/games/letter_games.h"
#include "modules/wordlist/word_list.h"

namespace {

const char* kWordFile = "/usr/share/dict/american-english";

struct Data {
  WordList* lexicon = nullptr;
  std::map<size_t, std::vector<std::string>> byLength;
  std::vector<std::string> probes;  // 100 of 7 letters, 100 of 8
};

// Builds the data once, on the first call, through a static initializer. Only lines of 2 to 15
// lower-case ASCII letters are kept, and the same words feed both the game lexicon and byLength,
// so both searches cover the same words.
Data& D() {
  static Data d = [] {
    Data d;
    std::ifstream in(kWordFile);
    std::vector<std::string> words;
    std::string w;
    while (std::getline(in, w)) {
      bool lower = w.size() >= 2 && w.size() <= 15;
      // Any character outside 'a'..'z' rejects the line. This guarantees Counts below always
      // indexes 0..25.
      for (char c : w) lower &= c >= 'a' && c <= 'z';
      if (!lower) continue;
      words.push_back(w);
      d.byLength[w.size()].push_back(w);
    }
    d.lexicon = BuildGameLexicon(words, nullptr);
    // The fixed seed 7 picks the same probes on every run.
    std::mt19937 random(7);
    for (size_t length : {7u, 8u}) {
      // operator[] creates an empty pool for a missing length, and the !pool.empty() guard then
      // avoids a modulo by zero.
      const auto& pool = d.byLength[length];
      for (int i = 0; i < 100 && !pool.empty(); ++i)
        d.probes.push_back(pool[random() % pool.size()]);
    }
    return d;
  }();
  return d;
}

// Letter histogram of a word. For example, "added" gives a=1, d=3, e=1. uint8_t cannot overflow
// because words are at most 15 letters.
std::array<uint8_t, 26> Counts(const std::string& w) {
  std::array<uint8_t, 26> c{};
  for (char ch : w) ++c[size_t(ch - 'a')];
  return c;
}

void BM_LetterSearch(benchmark::State& state) {
  gamestest::InstallBufferSlots();
  Data& d = D();
  if (d.lexicon == nullptr || d.probes.empty()) {
    state.SkipWithError("no word list");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& probe : d.probes) {
      gamestest::Buffer out;
      SearchLetterWords(d.lexicon, probe.c_str(), int32_t(probe.size()), out.get(), 0);
      // The output sizes are summed and passed to DoNotOptimize so the searches cannot be
      // optimized away.
      found += out.text().size();
    }
  }
  benchmark::DoNotOptimize(found);
  // kIsIterationInvariantRate multiplies the probe count by the iterations and divides by the
  // time, giving probes per second; kInvert turns that into the time per probe word.
  state.counters["per_word_ns"] =
      benchmark::Counter(double(d.probes.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_LetterSearch)->Unit(benchmark::kMillisecond);

void BM_ScanByLetterCounts(benchmark::State& state) {
  Data& d = D();
  if (d.probes.empty()) {
    state.SkipWithError("no word list");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& probe : d.probes) {
      const auto wanted = Counts(probe);
      // Equal histograms mean w is an anagram of the probe, the probe itself included. The length
      // key always exists because every probe was drawn from that pool.
      for (const std::string& w : d.byLength[probe.size()]) found += Counts(w) == wanted;
    }
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ScanByLetterCounts)->Unit(benchmark::kMillisecond);

void BM_AnagramPuzzle7(benchmark::State& state) {
  gamestest::InstallBufferSlots();
  Data& d = D();
  if (d.lexicon == nullptr) {
    state.SkipWithError("no word list");
    return;
  }
  int32_t words = 0;
  for (auto _ : state) {
    gamestest::Buffer out;
    // The returned values are summed only to keep the calls from being optimized away.
    words += PlayPuzzle(d.lexicon, 1, kPlayNewPuzzle, 7, nullptr, out.get(), nullptr);
  }
  benchmark::DoNotOptimize(words);
}
BENCHMARK(BM_AnagramPuzzle7)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  // MedianReporter looks up results by benchmark name. The ratio is printed only when both
  // benchmarks ran, so a skipped run prints nothing.
  const double search = reporter.Time("BM_LetterSearch"),
               scan = reporter.Time("BM_ScanByLetterCounts");
  if (search > 0 && scan > 0)
    std::printf("letter search is %.1fx faster than the scan by letter counts\n", scan / search);
  return 0;
}
