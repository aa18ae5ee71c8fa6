// English morphology against Hunspell (en_US), same process, same words:
// - check: every token of WordNet's glosses through MORPH_AnalyseWord (as the text check calls
//   it) and Hunspell_spell; counters give the known and unknown tokens and the agreement;
// - suggestions: (a) common misspellings (codespell's dictionary, from Wikipedia's list) whose
//   one lower-case correction both know and that both reject, every 30th; (b) one random edit
//   (fixed seed) of each of the 1,000 commonest gloss words of 4 letters or more. Ours through
//   MORPH_FormsInOpenDicts as geDi calls it; counters give the share with the correct word
//   first, in the first 3 and in the first 10.
// The test sets are made at start from the installed packages; nothing is committed.
#include <benchmark/benchmark.h>
#include <hunspell.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/english_lexicon_bench.h"
#include "modules/english/all_dicts_analysis.h"
#include "modules/english/correction_candidates.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/word_analysis.h"
#include "platform/system/sys_path.h"

namespace {

// Paths of Hunspell's installed en_US affix and word files; when they cannot be opened,
// Hunspell_create returns null and TheWorld leaves ok false, so every benchmark skips.
const char* kAff = "/usr/share/hunspell/en_US.aff";
const char* kDic = "/usr/share/hunspell/en_US.dic";

// A2BP with a format holding one "%s".
int32_t AppendWithFormat(TextBuffer* b, const char* format, intptr_t argument) {
  // Copies the format one character at a time and puts the argument, read as a C string, in place
  // of each "%s"; a format "%s\n" with "cat" gives "cat\n". Any other "%" is copied as it stands.
  // The result is n2BP's, unchanged.
  std::string text;
  for (const char* f = format; *f != 0; ++f) {
    if (f[0] == '%' && f[1] == 's') {
      text += reinterpret_cast<const char*>(argument);
      // Steps over the 's' so that it is not copied after the argument.
      ++f;
    } else {
      text += *f;
    }
  }
  return bound::n2BP(b, text.data(), static_cast<int32_t>(text.size()));
}

// Built once by TheWorld; the benchmarks only read it afterwards.
struct World {
  Hunhandle* hunspell = nullptr;
  bool ok = false;
  std::vector<std::string> tokens;     // gloss tokens
  // A subset of tokens, kept in the same order.
  std::vector<std::string> lower;      // those in small letters only: no capitals to fold
  std::vector<std::string> commonest;  // 1,000 commonest gloss words of 4+ letters
  // Pairs of (misspelling, its one correction), as are those in edits.
  std::vector<std::pair<std::string, std::string>> misspellings;  // (a)
  std::vector<std::pair<std::string, std::string>> edits;         // (b)
};

// Copies the word into a writable buffer because MORPH_AnalyseWord takes a non-const char*. A word
// of 256 bytes or more counts as unknown without being analysed. The word is known only when the
// analysis code, masked, equals kAnalysisKnown.
bool OursKnows(const std::string& word) {
  char copy[256];
  if (word.size() >= sizeof copy) return false;
  std::strcpy(copy, word.c_str());
  uint8_t analyses[kAnalysisListSize];
  uint8_t forms[kFormBytesSize];
  return (MORPH_AnalyseWord(copy, nullptr, analyses, forms, nullptr, kAnalysisCollect) &
          kAnalysisCodeMask) == kAnalysisKnown;
}

std::vector<std::string> GlossTokens() {
  std::vector<std::string> tokens;
  // A WordNet data file that is missing opens as a failed stream, so its part adds no tokens.
  for (const char* part : {"noun", "verb", "adj", "adv"}) {
    std::ifstream in(std::string("/usr/share/wordnet/data.") + part);
    for (std::string line; std::getline(in, line);) {
      // Lines that begin with a space, and lines without a '|' (which starts the gloss), are
      // skipped.
      if (line.empty() || line[0] == ' ') continue;
      const size_t bar = line.find('|');
      if (bar == std::string::npos) continue;
      std::string token;
      // Runs one step past the end with a space, so the last token is flushed. An apostrophe joins
      // a token only after a letter, and trailing apostrophes are stripped: "dog's 'bone'" gives
      // "dog's" and "bone".
      for (size_t i = bar + 1; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ' ';
        if (std::isalpha(static_cast<unsigned char>(c)) || (c == '\'' && !token.empty())) {
          token += c;
        } else {
          while (!token.empty() && token.back() == '\'') token.pop_back();
          if (!token.empty()) tokens.push_back(token);
          token.clear();
        }
      }
    }
  }
  return tokens;
}

// The lambda runs once, on the first call. It installs the engine calls and A2BP before anything
// asks for suggestions. It returns early, with ok false, when the lexicon or Hunspell cannot be
// opened; ok depends only on those two, not on how large the test sets turn out.
World& TheWorld() {
  static World w = [] {
    World w;
    LEXB_InstallEngineCalls();
    bound::A2BP = AppendWithFormat;
    const bool read = brev_bench::OpenUsLexiconForChecking();
    w.hunspell = Hunspell_create(kAff, kDic);
    if (!read || w.hunspell == nullptr) return w;
    w.tokens = GlossTokens();
    for (const std::string& t : w.tokens)
      if (std::none_of(t.begin(), t.end(),
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }))
        w.lower.push_back(t);
    // Counts only tokens of four or more characters that begin with a lower-case letter.
    std::map<std::string, int> counts;
    for (const std::string& t : w.tokens)
      if (t.size() >= 4 && std::islower(static_cast<unsigned char>(t[0]))) ++counts[t];
    std::vector<std::pair<int, std::string>> byCount;
    // Counts are negated, so an ascending sort puts the most frequent first and breaks ties
    // alphabetically: "that" and "which", both at 500, sort as (-500,"that") before
    // (-500,"which").
    for (const auto& [word, n] : counts) byCount.push_back({-n, word});
    std::sort(byCount.begin(), byCount.end());
    for (size_t i = 0; i < byCount.size() && w.commonest.size() < 1000; ++i)
      w.commonest.push_back(byCount[i].second);
    // (a)
    std::ifstream in("/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt");
    int n = 0;
    // Lines read "wrong->right". A right-hand side holding anything but a-z (several corrections,
    // capitals) is dropped at the next step.
    for (std::string line; std::getline(in, line);) {
      const size_t arrow = line.find("->");
      if (arrow == std::string::npos) continue;
      const std::string wrong = line.substr(0, arrow), right = line.substr(arrow + 2);
      if (right.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
      // A pair is kept only when both checkers know the correction and both reject the
      // misspelling.
      if (!OursKnows(right) || OursKnows(wrong) || !Hunspell_spell(w.hunspell, right.c_str()) ||
          Hunspell_spell(w.hunspell, wrong.c_str()))
        continue;
      // n counts only the pairs that passed every filter, so the 1st, 31st, 61st and so on are
      // kept.
      if (n++ % 30 == 0) w.misspellings.push_back({wrong, right});
    }
    // (b)
    std::mt19937 random(17);
    for (const std::string& word : w.commonest) {
      std::string e = word;
      // Every word in commonest has at least four letters, so the modulus is never zero.
      const size_t at = random() % e.size();
      const char letter = static_cast<char>('a' + random() % 26);
      switch (random() % 4) {
        case 0: e.erase(at, 1); break;
        case 1: e.insert(at, 1, letter); break;
        // A drawn letter equal to the current one is moved on by one letter ('z' wraps to 'a'), so
        // a substitution always changes the word.
        case 2: e[at] = letter == e[at] ? (letter == 'z' ? 'a' : letter + 1) : letter; break;
        default:
          // A swap needs a next letter that differs; at the last position, or at a pair of equal
          // letters, the edit becomes a deletion.
          if (at + 1 < e.size() && e[at] != e[at + 1])
            std::swap(e[at], e[at + 1]);
          else
            e.erase(at, 1);
      }
      // Edits that either checker accepts, such as one that happens to spell another real word,
      // are dropped.
      if (!OursKnows(e) && !Hunspell_spell(w.hunspell, e.c_str())) w.edits.push_back({e, word});
    }
    w.ok = true;
    return w;
  }();
  return w;
}

void BM_CheckOurs(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  int64_t known = 0;
  for (auto _ : state) {
    // Reset in each iteration, so the counter holds the count from one pass.
    known = 0;
    for (const std::string& t : w.tokens) known += OursKnows(t) ? 1 : 0;
  }
  int64_t agree = 0;
  // Agreement is measured outside the timed loop; a nonzero Hunspell_spell counts as known.
  for (const std::string& t : w.tokens)
    agree += OursKnows(t) == (Hunspell_spell(w.hunspell, t.c_str()) != 0) ? 1 : 0;
  // Items are tokens times iterations, so the report gives words per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.tokens.size()));
  state.counters["known"] = static_cast<double>(known);
  state.counters["unknown"] = static_cast<double>(w.tokens.size()) - static_cast<double>(known);
  state.counters["agreement%"] = 100.0 * static_cast<double>(agree) / w.tokens.size();
}

void BM_CheckHunspell(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  int64_t known = 0;
  for (auto _ : state) {
    known = 0;
    for (const std::string& t : w.tokens) known += Hunspell_spell(w.hunspell, t.c_str()) ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.tokens.size()));
  state.counters["known"] = static_cast<double>(known);
}

// The same on the tokens in small letters alone, where both do the same work.
void BM_CheckOursLower(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  int64_t known = 0;
  for (auto _ : state) {
    known = 0;
    for (const std::string& t : w.lower) known += OursKnows(t) ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.lower.size()));
  state.counters["known"] = static_cast<double>(known);
}

void BM_CheckHunspellLower(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  int64_t known = 0;
  for (auto _ : state) {
    known = 0;
    for (const std::string& t : w.lower) known += Hunspell_spell(w.hunspell, t.c_str()) ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.lower.size()));
  state.counters["known"] = static_cast<double>(known);
}

std::vector<std::string> OurSuggestions(const std::string& word) {
  char copy[256];
  std::strcpy(copy, word.c_str());
  // Collects suggestions as newline-separated lines; the last byte counted in used is left out,
  // and empty lines are skipped. The buffer is freed only after its text has been copied.
  TextBuffer out{};
  bound::NwBP(&out);
  int32_t count = 0;
  MORPH_FormsInOpenDicts(copy, "", kFormsRunEdits, 7, &count, &out);
  std::vector<std::string> lines;
  std::string all = out.data != nullptr && out.used > 1 ? std::string(out.data, out.used - 1) : "";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  bound::FrBP(&out);
  return lines;
}
std::vector<std::string> HunspellSuggestions(Hunhandle* h, const std::string& word) {
  char** list = nullptr;
  const int n = Hunspell_suggest(h, &list, word.c_str());
  // Copies the n strings before Hunspell_free_list releases the list.
  std::vector<std::string> lines(list, list + n);
  Hunspell_free_list(h, &list, n);
  return lines;
}

// Shares of the set with the correct word first, in the first 3 and in the first 10.
template <typename Suggest>
void Suggestions(benchmark::State& state,
                 const std::vector<std::pair<std::string, std::string>>& set, size_t limit,
                 Suggest suggest) {
  // Uses the first limit pairs, or the whole set when it is smaller; with an empty set the run is
  // skipped.
  const size_t n = std::min(limit, set.size());
  if (n == 0) return state.SkipWithError("no test set");
  int64_t first[3] = {0, 0, 0};
  for (auto _ : state) {
    std::fill(first, first + 3, 0);
    for (size_t i = 0; i < n; ++i) {
      const std::vector<std::string> lines = suggest(set[i].first);
      // The correct word's position, or lines.size() when it is absent, in which case nothing is
      // counted.
      const auto at = std::find(lines.begin(), lines.end(), set[i].second) - lines.begin();
      if (at < static_cast<long>(lines.size())) {
        // The counts are cumulative: position 0 counts in all three, position 2 in the first 3 and
        // first 10, position 5 only in the first 10.
        first[0] += at < 1;
        first[1] += at < 3;
        first[2] += at < 10;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.counters["words"] = static_cast<double>(n);
  state.counters["first1%"] = 100.0 * first[0] / n;
  state.counters["first3%"] = 100.0 * first[1] / n;
  state.counters["first10%"] = 100.0 * first[2] / n;
}

// Hunspell's suggestions are slow: it runs on the first 200 words of each set.
constexpr size_t kHunspellWords = 200;

void BM_SuggestOursMisspellings(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.misspellings, w.misspellings.size(), OurSuggestions);
}
// Ours on exactly the words Hunspell gets, so their times compare word for word.
void BM_SuggestOursMisspellingsFirst200(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.misspellings, kHunspellWords, OurSuggestions);
}
void BM_SuggestHunspellMisspellingsFirst200(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.misspellings, kHunspellWords,
              [&](const std::string& s) { return HunspellSuggestions(w.hunspell, s); });
}
void BM_SuggestOursEdits(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.edits, w.edits.size(), OurSuggestions);
}
void BM_SuggestOursEditsFirst200(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.edits, kHunspellWords, OurSuggestions);
}
void BM_SuggestHunspellEditsFirst200(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) return state.SkipWithError("lexicon, Hunspell or WordNet missing");
  Suggestions(state, w.edits, kHunspellWords,
              [&](const std::string& s) { return HunspellSuggestions(w.hunspell, s); });
}

// Iteration counts are fixed: three passes for checking, one for the slower suggestion runs.
BENCHMARK(BM_CheckOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckHunspell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckOursLower)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckHunspellLower)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SuggestOursMisspellings)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestOursMisspellingsFirst200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestHunspellMisspellingsFirst200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestOursEdits)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestOursEditsFirst200)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestHunspellEditsFirst200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  // Run times and counters from the reporter, medians over any repetitions.
  auto time = [&](const char* name) { return reporter.Time(name); };
  auto counter = [&](const char* name, const char* c) { return reporter.Counter(name, c); };
  std::printf("\n");
  // Both runs go over the same tokens with the same iteration count, so Hunspell's time over ours
  // is our speed over Hunspell's: ours at 50 ms and Hunspell at 100 ms print 2.00. The line
  // appears only when both times are positive.
  const double ours = time("BM_CheckOurs"), hunspell = time("BM_CheckHunspell");
  if (ours > 0 && hunspell > 0) {
    std::printf("check: ours / Hunspell words per second = %.2f (target at least 1.0)\n",
                hunspell / ours);
    std::printf("check: tokens known %.0f, unknown %.0f (Hunspell knows %.0f); agreement %.1f%%\n",
                counter("BM_CheckOurs", "known"), counter("BM_CheckOurs", "unknown"),
                counter("BM_CheckHunspell", "known"), counter("BM_CheckOurs", "agreement%"));
  }
  const double oursLower = time("BM_CheckOursLower"), hunspellLower = time("BM_CheckHunspellLower");
  if (oursLower > 0 && hunspellLower > 0)
    std::printf("check, words in small letters: ours / Hunspell words per second = %.2f "
                "(target at least 1.0)\n",
                hunspellLower / oursLower);
  // Names the three runs that are compared for one test set; target is the first-10 share printed
  // as that set's goal.
  struct Set {
    const char* label;
    const char* ours;
    const char* all;
    const char* hunspell;
    double target;
  };
  const Set sets[] = {
      {"(a) misspellings", "BM_SuggestOursMisspellingsFirst200", "BM_SuggestOursMisspellings",
       "BM_SuggestHunspellMisspellingsFirst200", 80},
      {"(b) random edits", "BM_SuggestOursEditsFirst200", "BM_SuggestOursEdits",
       "BM_SuggestHunspellEditsFirst200", 92},
  };
  for (const Set& s : sets) {
    // Both runs cover the same first words of the set, so the ratio of their times is the ratio of
    // their time per word.
    const double o = time(s.ours), h = time(s.hunspell);
    if (o > 0 && h > 0)
      std::printf("suggest %s: ours / Hunspell time per word = %.3f (target at most 0.25)\n",
                  s.label, o / h);
    std::printf(
        "suggest %s: correct word first / first 3 / first 10: ours %.1f / %.1f / %.1f%% of %.0f "
        "(target first 10 at least %.0f%%); Hunspell on the first %.0f: %.1f / %.1f / %.1f%%\n",
        s.label, counter(s.all, "first1%"), counter(s.all, "first3%"), counter(s.all, "first10%"),
        counter(s.all, "words"), s.target, counter(s.hunspell, "words"),
        counter(s.hunspell, "first1%"), counter(s.hunspell, "first3%"),
        counter(s.hunspell, "first10%"));
  }
  return 0;
}
