// The proper-name check (CsmPV and its look-ups) over 10,000 generated press sentences naming
// persons of the calendar data, against a reference finding the same groups with a hash map
// of surnames to first names. Both look their surnames up in memory: the check through the
// spelling module's word-list calls (answered here from a hash map of result lines), the
// reference directly. Prints the check's time per sentence over the reference's.
#include <benchmark/benchmark.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_main.h"
#include "modules/propernames/name_check.h"
#include "modules/propernames/propernames_test_support.h"

namespace {

constexpr int kSentences = 10000;

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Capitalised(std::string word) {
  bool start = true;
  for (char& c : word) {
    if (start && c >= 'a' && c <= 'z') c = char(c - 32);
    start = c == ' ' || c == '-';
  }
  return word;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t space = text.find(' ', at);
    out.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return out;
}

// The press list as the spelling module's word list answers it: result lines by key.
std::unordered_map<std::string, std::string> g_lines;
TextBuffer* g_listing = nullptr;
WordQuery g_query{};

WordQuery* InWLS(const char*, const uint8_t*, const char*, const uint8_t*, void* listing) {
  g_listing = static_cast<TextBuffer*>(listing);
  return &g_query;
}
void RdLi(WordQuery*, const WordList*, const WordList*, char* word, int32_t* hits,
          WordQueryCallback, int16_t) {
  auto it = g_lines.find(word);
  *hits = 0;
  if (it == g_lines.end()) return;
  pntest::AppendBytes(g_listing, it->second.data(), int32_t(it->second.size()));
  *hits = 1;
}
void EnWLS(WordQuery*) {}
int16_t FAWs(int16_t, const char*, FormsRequest*, int32_t, int32_t) { return 0; }

struct Corpus {
  std::unordered_map<std::string, std::vector<std::string>> reference;  // surname -> values
  std::vector<std::unique_ptr<pntest::Phrase>> phrases;
  bool ready = false;
};

Corpus& C() {
  static Corpus c;
  if (c.ready) return c;
  c.ready = true;
  const std::string dir = BREV_PROPERNAMES_SOURCES;
  std::vector<std::pair<std::string, std::string>> people;
  for (const std::string& line : ReadLines(dir + "/names.txt")) {
    const size_t bar = line.find('_'), tab = line.find('\t');
    if (bar == std::string::npos || tab == std::string::npos) continue;
    const std::string surname = line.substr(0, bar), value = line.substr(bar + 1, tab - bar - 1);
    g_lines[surname + "_"] += line.substr(0, tab) + "\t/04 42 \n";
    c.reference[surname].push_back(value);
    people.push_back({surname, value});
  }
  const std::vector<std::string> firsts = ReadLines(dir + "/firstnames.txt");
  const std::vector<std::string> lasts = ReadLines(dir + "/surnames.txt");
  std::mt19937 random(42);
  for (int i = 0; i < kSentences && !people.empty(); ++i) {
    const auto& person = people[random() % people.size()];
    std::string first = Capitalised(person.second), last = Capitalised(person.first);
    switch (random() % 4) {
      case 0: first = firsts[random() % firsts.size()]; break;  // another first name
      case 1: last = lasts[random() % lasts.size()]; break;     // an unknown surname
      default: break;
    }
    std::vector<pntest::WordShape> words = {pntest::Small("selon"), pntest::Small("le"),
                                            pntest::Small("journal")};
    for (const std::string& w : Words(first)) words.push_back(pntest::First(w.c_str()));
    words.push_back(pntest::Surname(last.c_str()));
    for (const char* w : {"le", "projet", "avance", "bien"}) words.push_back(pntest::Small(w));
    c.phrases.push_back(std::make_unique<pntest::Phrase>(words));
  }
  return c;
}

void SetUpModule() {
  pntest::SetUpModule();
  PN_State().spelling.InWLS = InWLS;
  PN_State().spelling.RdLi = RdLi;
  PN_State().spelling.EnWLS = EnWLS;
  PN_State().spelling.FAWs = FAWs;
  PN_CsmIS();
}

std::string FoldedWord(const GrammarWordRecord& r) {
  std::string w(r.word.start, r.word.end);
  for (char& ch : w) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return w;
}

// The groups the reference finds in one sentence, from the same word records: a word analysed
// as a proper name whose surname lists the one or two words before it.
int ReferenceGroups(const Corpus& c, GrammarWordRecord* words, int count) {
  int groups = 0;
  for (int i = 1; i < count; ++i) {
    const uint8_t* a = words[i].word.analysis;
    if (a[0] == 0 || a[1] < 4 || a[1] > 7 || (a[3] & 0x40) == 0) continue;
    auto it = c.reference.find(FoldedWord(words[i]));
    if (it == c.reference.end()) continue;
    const std::string one = FoldedWord(words[i - 1]);
    const std::string two = i >= 2 ? FoldedWord(words[i - 2]) + " " + one : std::string();
    for (const std::string& value : it->second) {
      if (value == one || value == two) {
        ++groups;
        break;
      }
    }
  }
  return groups;
}

void BM_CsmPV(benchmark::State& state) {
  Corpus& c = C();
  SetUpModule();
  int64_t groups = 0;
  for (auto _ : state) {
    groups = 0;
    for (auto& p : c.phrases) {
      for (int i = 0; i < p->count(); ++i) p->records()[i].ownerMark = 0;
      PN_CsmPV(0, p->records(), p->count());
      groups += PN_ItemCount() - 1;
    }
  }
  state.counters["groups"] = double(groups);
  state.SetItemsProcessed(state.iterations() * int64_t(c.phrases.size()));
  PN_CsmES();
}
BENCHMARK(BM_CsmPV)->Unit(benchmark::kMillisecond);

void BM_Reference(benchmark::State& state) {
  Corpus& c = C();
  int64_t groups = 0;
  for (auto _ : state) {
    groups = 0;
    for (auto& p : c.phrases) groups += ReferenceGroups(c, p->records(), p->count());
    benchmark::DoNotOptimize(groups);
  }
  state.counters["groups"] = double(groups);
  state.SetItemsProcessed(state.iterations() * int64_t(c.phrases.size()));
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  const double ours = reporter.CpuTime("BM_CsmPV"), reference = reporter.CpuTime("BM_Reference");
  if (ours > 0 && reference > 0)
    std::cout << "CsmPV / reference CPU time per sentence: " << ours / reference
              << " (target <= 3)\n";
  return 0;
}
