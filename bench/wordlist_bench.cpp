// Word lists: build, save and read a WordList of a real English word list (wamerican), and
// look up every word and as many misspellings, against std::unordered_set and a sorted
// std::vector with binary search. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_main.h"
#include "modules/wordlist/word_list_file.h"

namespace {

// Lines are read as UTF-8 and passed through ToWindows1252, which drops any word it cannot
// represent.
const char* kWordFile = "/usr/share/dict/american-english";

// Codes: space, apostrophe, hyphen, backslash, a-z, A-Z, then the accented letters met most.
// Siblings are kept in code order, so the letters most words use come first.
struct Alphabet {
  // Code 0 is never assigned, so any byte outside the alphabet maps to 0.
  uint8_t charToCode[256] = {};
  uint8_t codeToChar[64] = {};
  // There are 4 symbols, 26 + 26 letters and 7 accented bytes, giving codes 1 through 63. This
  // just fits codeToChar's 64 slots.
  Alphabet() {
    uint8_t code = 1;
    auto add = [&](uint8_t c) {
      charToCode[c] = code;
      codeToChar[code] = c;
      ++code;
    };
    add(' ');
    add('\'');
    add('-');
    add('\\');
    for (int c = 'a'; c <= 'z'; ++c) add(static_cast<uint8_t>(c));
    for (int c = 'A'; c <= 'Z'; ++c) add(static_cast<uint8_t>(c));
    for (uint8_t c : {0xE9, 0xE8, 0xEA, 0xE1, 0xF1, 0xF6, 0xFC}) add(c);
  }
};
Alphabet g_alphabet;

// UTF-8 to Windows-1252 for the Latin-1 range; other words are left out.
bool ToWindows1252(const std::string& utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      unsigned char d = static_cast<unsigned char>(utf8[++i]);
      out += static_cast<char>(((c & 0x03) << 6) | (d & 0x3F));
    } else {
      return false;
    }
  }
  // An empty line also counts as a failure, so empty words never enter the list.
  return !out.empty();
}

struct Data {
  std::vector<std::string> words;
  std::vector<std::string> misspellings;  // none of them a word
  std::vector<std::string> queries;       // words, then misspellings
  size_t textBytes = 0;
  Data() {
    std::ifstream in(kWordFile);
    std::string line, w;
    std::unordered_set<std::string> seen;
    while (std::getline(in, line)) {
      // Every line is counted here, including those left out and the newline itself. This gives
      // the size of the whole plain-text file that the list file is compared against.
      textBytes += line.size() + 1;
      // seen keeps the first copy of a word only, so no word appears twice in words.
      if (ToWindows1252(line, w) && seen.insert(w).second) words.push_back(w);
    }
    // Swap two letters in the middle, or double one: most such forms are not words.
    for (size_t i = 0; i < words.size(); ++i) {
      std::string m = words[i];
      // For "house", m[2] and m[1] swap, giving "huose".
      if (m.size() >= 3) std::swap(m[m.size() / 2], m[m.size() / 2 - 1]);
      // For "book", swapping the two middle 'o's changes nothing, so a 'q' is inserted instead,
      // giving "boqok".
      if (m == words[i] || seen.count(m)) m.insert(m.size() / 2, 1, 'q');
      // A form that is still a word after the 'q' is dropped, so there are at most as many
      // misspellings as words.
      if (!seen.count(m)) misspellings.push_back(m);
    }
    // Since every query after the words is a misspelling, a correct look-up finds exactly
    // words.size() of them.
    queries = words;
    queries.insert(queries.end(), misspellings.begin(), misspellings.end());
  }
};

const Data& TheData() {
  static const Data d;
  return d;
}

WordList* Build(const std::vector<std::string>& words) {
  // Each list is built with the same two alphabet tables that Read attaches later.
  WordList* l = DiCr(g_alphabet.codeToChar, g_alphabet.charToCode, 0, 1, 0, 0, 31, nullptr);
  // Every word carries the same one-byte entry, so the benchmark measures only the words
  // themselves.
  const uint8_t entry[] = {1};
  for (const std::string& w : words) WdAd(l, w.c_str(), entry, nullptr, 0);
  return l;
}

std::vector<uint8_t> Save(WordList* l) {
  WordListMemoryStream m;
  WL_WriteFile({&m, l, nullptr, 0});
  return m.bytes();
}

WordList* Read(const std::vector<uint8_t>& bytes) {
  WordListMemoryStream m(bytes.data(), bytes.size());
  int16_t error = 0;
  // The result is null on failure, in which case the tables are not set.
  WordList* l = WL_ReadFile({&m, nullptr, 0, 28, nullptr, &error});
  if (l) {
    // Only pointers to g_alphabet's arrays are stored, so g_alphabet must outlive every list that
    // has been read.
    l->charToCode = g_alphabet.charToCode;
    l->codeToChar = g_alphabet.codeToChar;
  }
  return l;
}

// The list under test: built, saved and read back once.
struct Loaded {
  std::vector<uint8_t> file;
  WordList* list = nullptr;
  Loaded() {
    // The built list is freed after saving, so every look-up runs against a list that has gone
    // through the file format.
    WordList* built = Build(TheData().words);
    file = Save(built);
    DiFr(built);
    list = Read(file);
  }
};
// The list is made on first use and never freed.
const Loaded& TheList() {
  static const Loaded l;
  return l;
}

void BM_WordList_Build(benchmark::State& state) {
  const Data& d = TheData();
  for (auto _ : state) {
    WordList* l = Build(d.words);
    // Reading dataSize keeps the build from being optimised away.
    benchmark::DoNotOptimize(l->dataSize);
    DiFr(l);
  }
  state.counters["words"] = static_cast<double>(d.words.size());
}

void BM_WordList_Save(benchmark::State& state) {
  WordList* l = TheList().list;
  for (auto _ : state) {
    std::vector<uint8_t> bytes = Save(l);
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_WordList_Read(benchmark::State& state) {
  const std::vector<uint8_t>& file = TheList().file;
  for (auto _ : state) {
    WordList* l = Read(file);
    benchmark::DoNotOptimize(l);
    DiFr(l);
  }
  const Data& d = TheData();
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["text_bytes"] = static_cast<double>(d.textBytes);
  state.counters["bytes_per_word"] =
      static_cast<double>(file.size()) / static_cast<double>(d.words.size());
  state.counters["size_vs_text"] =
      static_cast<double>(file.size()) / static_cast<double>(d.textBytes);
}

void BM_Lookup_WordList(benchmark::State& state) {
  const Data& d = TheData();
  const WordList* l = TheList().list;
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& q : d.queries)
      found += RxFd(l, q.c_str(), nullptr, nullptr, nullptr, kRxFdEntriesStart) == kWLWordFound;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.queries.size()));
  // found should be the same for all three look-ups. Comparing the counters checks that the list
  // agrees with the two standard containers.
  state.counters["found"] = static_cast<double>(found);
}

void BM_Lookup_UnorderedSet(benchmark::State& state) {
  const Data& d = TheData();
  // The set is built once, outside any timing, and kept for later runs.
  static const std::unordered_set<std::string> set(d.words.begin(), d.words.end());
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& q : d.queries) found += set.count(q);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.queries.size()));
  state.counters["found"] = static_cast<double>(found);
}

void BM_Lookup_SortedVector(benchmark::State& state) {
  const Data& d = TheData();
  static const std::vector<std::string> sorted = [&] {
    std::vector<std::string> v = d.words;
    // std::sort and std::binary_search both use std::string's default ordering, so the search is
    // valid.
    std::sort(v.begin(), v.end());
    return v;
  }();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& q : d.queries)
      found += std::binary_search(sorted.begin(), sorted.end(), q);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.queries.size()));
  state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_WordList_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordList_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordList_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_WordList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_UnorderedSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_SortedVector)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  const Data& d = TheData();
  // These are times per run, so a ratio above 1 means the list is slower. For example, 4 ms
  // against 2 ms prints 2.00.
  auto t = [&](const char* name) { return reporter.Time(name); };
  const double list = t("BM_Lookup_WordList"), set = t("BM_Lookup_UnorderedSet"),
               vec = t("BM_Lookup_SortedVector");
  std::printf(
      "\nwords %zu, misspellings %zu, text %zu bytes, list file %zu bytes (%.2f bytes/word)\n",
      d.words.size(), d.misspellings.size(), d.textBytes, TheList().file.size(),
      static_cast<double>(TheList().file.size()) / static_cast<double>(d.words.size()));
  std::printf("size: list / plain text = %.3f (target at most 0.40)\n",
              static_cast<double>(TheList().file.size()) / static_cast<double>(d.textBytes));
  if (set > 0) std::printf("look-up: list / unordered_set = %.2f (target at most 2)\n", list / set);
  if (vec > 0) std::printf("look-up: list / sorted vector = %.2f\n", list / vec);
  return 0;
}
