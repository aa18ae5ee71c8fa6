// The English text check (TeVe) on real text against the hunspell program, on three public-domain
// texts from Debian packages: the King James Bible (bible-kjv, without its chapter titles and
// verse numbers) and Jane Austen's Pride and Prejudice and Sense and Sensibility
// (r-cran-janeaustenr, read through Rscript). Ours runs in this process on the US lexicon, a
// paragraph at a time (a verse, or a run of non-empty lines), with the option bits check-demo
// uses (the preferences' defaults, without grammar and typography); hunspell -l -d en_US runs
// as a child on the same text in two layouts, the text's own lines and one paragraph per line.
// Times are CPU seconds (ours in this process, hunspell's as a child that ended, its start-up on
// an empty file taken off).
// - BM_CheckProse/<text>: the times and their ratios, words, reports (ours) and misspelled
//   words (hunspell) per 1,000 words, distinct reported words of both and their ratio (goal 1.2
//   or less), the distinct words only ours reports, and ours' reports of words whose lower-case
//   form the lexicon knows, at a sentence start and written in capitals (goal: none). The
//   words only ours reports are listed at the end, most frequent first;
// - BM_CheckGrammar/<text>: grammar mode with a grammar module that accepts every sentence:
//   sentences/s (goal 330 or more) and cost = grammar / spelling only;
// - memory: heap in use (mallinfo2) with the lexicon open and after the whole text, against
//   Hunspell's en_US heap in this process (target: ratio 0.5 or less).
// With --benchmark_repetitions every figure printed at the end is the median over the
// repetitions. The texts are read at start from the installed packages; nothing is committed.
#include <benchmark/benchmark.h>
#include <hunspell.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_scratch.h"
#include "bench/english_lexicon_bench.h"
#include "interfaces/english_check.h"
#include "modules/english/all_dicts_analysis.h"
#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"
#include "modules/english/text_check.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/user_prefs.h"
#include "modules/english/word_analysis.h"
#include "platform/system/sys_path.h"

namespace {

const char* kAff = "/usr/share/hunspell/en_US.aff";
const char* kDic = "/usr/share/hunspell/en_US.dic";
constexpr uint32_t kModuleBits = kOptGrammar | kOptTypoSpans | kOptTypoPlain;
constexpr int32_t kRecordSize = 64;
constexpr size_t kListedWords = 40;  // words only ours reports, printed at the end

double MiB(size_t bytes) { return double(bytes) / (1024.0 * 1024.0); }
// Heap in use, large blocks (mapped on their own) included.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
// CPU seconds of this process, and of the children that ended: on a loaded machine they
// compare the two checkers better than the wall clock.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ChildrenCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// The engine's side: an error line is the report's text, its code and its offset; appended
// lines answer 0.
int32_t ErrorLine(char* line, const char* word, const uint8_t* signature, const char*, int32_t,
                  intptr_t offset) {
  if (line == nullptr) return 0;
  std::snprintf(line, kErrorLineSize, "%s\t1:%d\t%ld", word, signature[3] - 0x80, long(offset));
  return 1;
}
int32_t AppendLine(TextBuffer* b, const char* format, intptr_t argument) {
  std::string text = format != nullptr ? format : "%s";
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, reinterpret_cast<const char*>(argument));
  return bound::n2BP(b, text.data(), int32_t(text.size())) >= 0 ? kA2BPAppended : -1;
}
int32_t NoStop() { return 0; }

// The grammar module of the measurement: opens every session and accepts every sentence.
int64_t g_sentences = 0;
int32_t GramOpen(int16_t, int16_t) { return 0; }
int16_t GramSession(int32_t) { return 1; }
int32_t GramEnd() { return 0; }
int32_t GramCheck(int32_t, uint8_t*, void*, int16_t, const char*, const char*, int32_t,
                  CheckRecord*) {
  ++g_sentences;
  return 0;
}

struct Text {
  std::string name;
  std::vector<std::string> paragraphs;  // as ours checks them
  std::string linesFile;                // the text's own lines, for hunspell ("" if not written)
  std::string paragraphsFile;           // one paragraph a line, for hunspell ("" if not written)
  int64_t sentences = 0;
};

// The figures of one text that the end of the program prints beside the counters.
struct Comparison {
  std::map<std::string, int64_t> onlyOurs;  // word: reports
};
std::map<std::string, Comparison> g_comparisons;

struct World {
  bool ok = false;
  std::string missing;
  brev_bench::Scratch scratch;  // hunspell's files
  std::string problem;          // why they could not be written
  size_t heapBefore = 0, heapLexicon = 0, hunspellHeap = 0;
  size_t heapTexts = 0;  // after the texts were read (they are not the check's)
  uint32_t options = 0;
  std::vector<Text> texts;
  double hunspellStart = 0;
};

// Sentence ends as the check finds them, roughly: a full stop, "!" or "?" before a space or
// the paragraph's end.
int64_t CountSentences(const std::string& p) {
  int64_t n = 0;
  for (size_t i = 0; i < p.size(); ++i)
    if ((p[i] == '.' || p[i] == '!' || p[i] == '?') && (i + 1 == p.size() || p[i + 1] == ' ')) ++n;
  return n;
}

// A text from its own lines: paragraphs are runs of non-empty lines, their line breaks spaces.
// Hunspell's two layouts of it are written in the scratch folder; a file that could not be
// written is "", with the reason in *problem.
Text MakeText(const std::string& name, const std::vector<std::string>& lines,
              brev_bench::Scratch* scratch, std::string* problem) {
  Text t;
  t.name = name;
  std::string own, one, current;
  for (size_t i = 0; i <= lines.size(); ++i) {
    const bool blank = i == lines.size() || lines[i].find_first_not_of(" \t") == std::string::npos;
    if (i < lines.size()) own += lines[i] + "\n";
    if (!blank) {
      current += (current.empty() ? "" : " ") + lines[i];
    } else if (!current.empty()) {
      t.paragraphs.push_back(current);
      current.clear();
    }
  }
  for (const std::string& p : t.paragraphs) {
    one += p + "\n";
    t.sentences += CountSentences(p);
  }
  if (scratch->IsMade()) {
    t.linesFile = scratch->Write(name + ".lines.txt", own, problem);
    if (!t.linesFile.empty())
      t.paragraphsFile = scratch->Write(name + ".paragraphs.txt", one, problem);
  }
  return t;
}

std::vector<std::string> CommandLines(const char* command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command, "r");
  if (pipe == nullptr) return lines;
  char buffer[8192];
  std::string line;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (line.back() != '\n') continue;
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  pclose(pipe);
  return lines;
}

// The Bible's verse texts, each verse a paragraph, its lines kept. The program prints "Genesis
// 1" after an empty line, then "  1 In the beginning ..." with indented continuation lines.
std::vector<std::string> Bible() {
  std::vector<std::string> out;
  bool afterEmpty = true;
  for (const std::string& l : CommandLines("bible Gen1:1-Rev22:21 2>/dev/null")) {
    const size_t first = l.find_first_not_of(' ');
    if (first == std::string::npos) {
      afterEmpty = true;
      continue;
    }
    const bool title = afterEmpty && first == 0;
    afterEmpty = false;
    if (title) continue;
    size_t digits = first;
    while (digits < l.size() && std::isdigit(static_cast<unsigned char>(l[digits]))) ++digits;
    if (first > 0 && digits > first && digits < l.size() && l[digits] == ' ') {
      if (!out.empty()) out.push_back("");  // a verse is a paragraph
      out.push_back(l.substr(digits + 1));
    } else {
      out.push_back(l.substr(first));
    }
  }
  return out;
}

// A novel of r-cran-janeaustenr by its data set's name (prideprejudice, sensesensibility).
std::vector<std::string> AustenNovel(const std::string& dataSet) {
  const std::string command = "Rscript -e 'writeLines(janeaustenr::" + dataSet + ")' 2>/dev/null";
  return CommandLines(command.c_str());
}

// CPU seconds hunspell -l takes over a file, and the words it printed.
double RunHunspell(const std::string& file, std::vector<std::string>* words) {
  const std::string command = "hunspell -l -d en_US '" + file + "' 2>/dev/null";
  const double start = ChildrenCpuSeconds();
  std::vector<std::string> lines = CommandLines(command.c_str());
  const double seconds = ChildrenCpuSeconds() - start;
  if (words != nullptr) *words = std::move(lines);
  return seconds;
}

World& TheWorld() {
  // Made in place: it holds the scratch folder, which is not copied.
  static World w;
  static const bool made = [] {
    LEXB_InstallEngineCalls();
    bound::A2BP = AppendLine;
    bound::mEL = reinterpret_cast<BoundFunction>(&ErrorLine);
    bound::IdTm = NoStop;
    CharTableSet& tables = ENG_CharTables();
    ENG_BuildCharTables(&tables);
    tables.classes[uint8_t{'&'}] = tables.classes[uint8_t{'/'}] = kClassAmpersandSlash;
    const uint8_t tags[5] = {0x81, 0x82, 0x83, 0x80, 0x80};
    std::memcpy(ENG_State().errorTags, tags, sizeof tags);
    w.heapBefore = HeapInUse();
    const bool read = brev_bench::OpenUsLexiconForChecking();
    w.heapLexicon = HeapInUse();
    const size_t beforeHunspell = HeapInUse();
    Hunhandle* h = Hunspell_create(kAff, kDic);
    w.hunspellHeap = HeapInUse() - beforeHunspell;
    if (h != nullptr) Hunspell_destroy(h);
    // The options of an ordinary check from the preferences' defaults, as check-demo runs it.
    UP_SetDefaults(&UP_Prefs());
    w.options = uint32_t(ENG_OptionBits(0, 0)) & ~kModuleBits;
    w.scratch.Make("english_check_bench-", &w.problem);
    w.texts.push_back(MakeText("kjv", Bible(), &w.scratch, &w.problem));
    w.texts.push_back(MakeText("pride", AustenNovel("prideprejudice"), &w.scratch, &w.problem));
    w.texts.push_back(MakeText("sense", AustenNovel("sensesensibility"), &w.scratch, &w.problem));
    w.heapTexts = HeapInUse();
    const std::string empty = w.problem.empty() ? w.scratch.Write("empty.txt", "", &w.problem) : "";
    if (!empty.empty()) w.hunspellStart = RunHunspell(empty, nullptr);
    if (!read) w.missing += " the US lexicon";
    if (h == nullptr) w.missing += " hunspell-en-us";
    if (w.texts[0].paragraphs.empty()) w.missing += " bible-kjv";
    if (w.problem.empty() && w.hunspellStart <= 0) w.missing += " hunspell";
    w.ok = w.missing.empty() && w.problem.empty();
    return true;
  }();
  (void)made;
  return w;
}

struct Report {
  std::string word;
  int code = 0;
  size_t paragraph = 0, offset = 0;
};

struct Totals {
  int64_t words = 0, errors = 0;
  std::vector<Report> reports;
};

// One check of every paragraph of a text; the reports kept when asked.
Totals CheckText(const Text& text, uint32_t options, bool keep) {
  Totals t;
  CheckRecord record{};
  record.version = kCheckVersionTypo;
  bound::NwBP(&record.output);
  std::vector<char> span;
  for (size_t p = 0; p < text.paragraphs.size(); ++p) {
    span.assign(text.paragraphs[p].begin(), text.paragraphs[p].end());
    bound::ClBP(&record.output);
    record.errorCount = 0;
    record.wordCount = 0;
    uint32_t cell = options;
    TeVe(span.data(), span.data(), int32_t(span.size()), &record, &cell, 0);
    t.words += record.wordCount;
    t.errors += record.errorCount;
    if (!keep || record.output.data == nullptr) continue;
    std::istringstream lines(record.output.data);
    for (std::string line; std::getline(lines, line);) {
      const size_t tab = line.find('\t'), colon = line.find(':', tab),
                   tab2 = line.find('\t', tab + 1);
      if (tab == std::string::npos || colon == std::string::npos || tab2 == std::string::npos)
        continue;
      t.reports.push_back({line.substr(0, tab), std::atoi(line.c_str() + colon + 1), p,
                           size_t(std::strtoul(line.c_str() + tab2 + 1, nullptr, 10))});
    }
  }
  bound::FrBP(&record.output);
  return t;
}

void UseGrammar(bool on) {
  GrammarBinding& g = ENG_State().grammar;
  g = GrammarBinding{};
  if (!on) return;
  g.oDLL = reinterpret_cast<void*>(&GramOpen);
  g.GrIS = reinterpret_cast<void*>(&GramSession);
  g.GrES = reinterpret_cast<void*>(&GramEnd);
  g.GrVe = reinterpret_cast<void*>(&GramCheck);
  g.wordRecordSize = kRecordSize;
}

// The text the benchmark's argument names, labelling the run; none, with the run skipped, when
// the world or the text lacks a part.
const Text* ChosenText(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) {
    state.SkipWithError((w.problem.empty() ? "needs" + w.missing : w.problem).c_str());
    return nullptr;
  }
  const Text& text = w.texts[size_t(state.range(0))];
  if (text.paragraphs.empty()) {
    state.SkipWithError(
        ("no text " + text.name + " (r-cran-janeaustenr: scripts/setup.sh)").c_str());
    return nullptr;
  }
  state.SetLabel(text.name);
  return &text;
}

bool KnownInLowerCase(const std::string& word) {
  char copy[256];
  if (word.size() >= sizeof copy) return false;
  for (size_t i = 0; i <= word.size(); ++i)
    copy[i] = char(ENG_CharTables().lowerCase[uint8_t(word.c_str()[i])]);
  uint8_t analyses[kAnalysisListSize];
  uint8_t forms[kFormBytesSize];
  return (MORPH_AnalyseWord(copy, nullptr, analyses, forms, nullptr, kAnalysisCollect) &
          kAnalysisCodeMask) == kAnalysisKnown;
}

bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

// Whether the text at offset begins a sentence: nothing but spaces and opening marks between
// it and the paragraph's start or a full stop, "!" or "?".
bool AtSentenceStart(const std::string& paragraph, size_t offset) {
  size_t i = std::min(offset, paragraph.size());
  while (i > 0 && std::strchr(" \"'([`", paragraph[i - 1]) != nullptr) --i;
  return i == 0 || std::strchr(".!?", paragraph[i - 1]) != nullptr;
}

// Spelling only, against hunspell on the same text in both layouts.
void BM_CheckProse(benchmark::State& state) {
  World& w = TheWorld();
  const Text* chosen = ChosenText(state);
  if (chosen == nullptr) return;
  const Text& text = *chosen;
  UseGrammar(false);
  Totals t;
  double seconds = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    t = CheckText(text, w.options, false);
    seconds = CpuSeconds() - start;
    state.SetIterationTime(seconds);
  }
  // Taken before hunspell's output is read in: those words are the benchmark's, not the check's.
  const size_t after = w.heapLexicon - w.heapBefore + (HeapInUse() - w.heapTexts);
  std::vector<std::string> byLines, byParagraphs;
  const double lines = RunHunspell(text.linesFile, &byLines) - w.hunspellStart;
  const double paragraphs = RunHunspell(text.paragraphsFile, &byParagraphs) - w.hunspellStart;

  // What each reports (outside the timed runs).
  const Totals kept = CheckText(text, w.options, true);
  std::map<std::string, int64_t> ours;
  int64_t knownAtStart = 0, knownInCapitals = 0;
  for (const Report& r : kept.reports) {
    ++ours[r.word];
    const bool capitals = r.word.size() > 1 && std::none_of(r.word.begin(), r.word.end(), IsLower);
    const bool capitalFirst = !r.word.empty() && IsUpper(r.word[0]);
    // A repeated word ("For for") is reported for the repetition, not for its capital.
    if (r.code == kCodeRepeated || !capitalFirst || !KnownInLowerCase(r.word)) continue;
    if (capitals)
      ++knownInCapitals;
    else if (AtSentenceStart(text.paragraphs[r.paragraph], r.offset))
      ++knownAtStart;
  }
  const std::set<std::string> theirs(byLines.begin(), byLines.end());
  const std::set<std::string> theirsByParagraphs(byParagraphs.begin(), byParagraphs.end());
  Comparison& c = g_comparisons[text.name];
  c.onlyOurs.clear();
  for (const auto& [word, n] : ours)
    if (theirs.count(word) == 0) c.onlyOurs[word] = n;

  const double perThousand = t.words > 0 ? 1000.0 / double(t.words) : 0;
  state.counters["options"] = double(w.options);
  state.counters["words"] = double(t.words);
  state.counters["teve_s"] = seconds;
  state.counters["hunspell_lines_s"] = lines;
  state.counters["hunspell_paragraphs_s"] = paragraphs;
  state.counters["ratio_lines"] = lines > 0 ? seconds / lines : 0;
  state.counters["ratio_paragraphs"] = paragraphs > 0 ? seconds / paragraphs : 0;
  state.counters["teve_words_per_s"] = double(t.words) / seconds;
  state.counters["teve_sentences_per_s"] = double(text.sentences) / seconds;
  state.counters["reports_per_1000"] = double(kept.reports.size()) * perThousand;
  state.counters["hunspell_per_1000"] = double(byLines.size()) * perThousand;
  state.counters["hunspell_paragraphs_per_1000"] = double(byParagraphs.size()) * perThousand;
  state.counters["distinct"] = double(ours.size());
  state.counters["hunspell_distinct"] = double(theirs.size());
  state.counters["hunspell_paragraphs_distinct"] = double(theirsByParagraphs.size());
  state.counters["distinct_ratio"] = theirs.empty() ? 0 : double(ours.size()) / theirs.size();
  state.counters["only_ours"] = double(c.onlyOurs.size());
  state.counters["known_at_sentence_start"] = double(knownAtStart);
  state.counters["known_in_capitals"] = double(knownInCapitals);
  state.counters["heap_lexicon_MiB"] = MiB(w.heapLexicon - w.heapBefore);
  state.counters["heap_after_text_MiB"] = MiB(after);
  state.counters["hunspell_heap_MiB"] = MiB(w.hunspellHeap);
  state.counters["heap_ratio"] = w.hunspellHeap > 0 ? double(after) / double(w.hunspellHeap) : 0;
}
BENCHMARK(BM_CheckProse)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Grammar mode with a grammar module that accepts every sentence, against spelling only.
void BM_CheckGrammar(benchmark::State& state) {
  World& w = TheWorld();
  const Text* chosen = ChosenText(state);
  if (chosen == nullptr) return;
  const Text& text = *chosen;
  UseGrammar(false);
  double start = CpuSeconds();
  CheckText(text, w.options, false);
  const double spelling = CpuSeconds() - start;
  UseGrammar(true);
  double seconds = 0;
  for (auto _ : state) {
    g_sentences = 0;
    start = CpuSeconds();
    CheckText(text, w.options | kOptGrammar, false);
    seconds = CpuSeconds() - start;
    state.SetIterationTime(seconds);
  }
  UseGrammar(false);
  state.counters["grammar_s"] = seconds;
  state.counters["sentences"] = double(g_sentences);
  state.counters["sentences_per_s"] = double(g_sentences) / seconds;
  state.counters["cost_over_spelling"] = spelling > 0 ? seconds / spelling : 0;
}
BENCHMARK(BM_CheckGrammar)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  // Hunspell's files go with the world when nothing ran to the end (its destructor).
  if (!reporter.Ran("BM_CheckProse") && !reporter.Ran("BM_CheckGrammar"))
    return brev_bench::EndStatus(reporter);
  World& w = TheWorld();
  for (size_t i = 0; i < w.texts.size(); ++i) {
    const std::string run = "BM_CheckProse/" + std::to_string(i) + "/iterations:1/manual_time";
    if (!reporter.Ran(run)) continue;
    auto c = [&](const char* counter) { return reporter.Counter(run, counter); };
    const std::string& name = w.texts[i].name;
    std::printf("\n%s, option bits 0x%X, %.0f words:\n", name.c_str(), unsigned(c("options")),
                c("words"));
    std::printf(
        "  time: ours %.2f s; hunspell -l %.2f s on the text's lines (ours / hunspell "
        "%.2f), %.2f s on a paragraph a line (%.2f)\n",
        reporter.Time(run), c("hunspell_lines_s"), c("ratio_lines"), c("hunspell_paragraphs_s"),
        c("ratio_paragraphs"));
    std::printf(
        "  per 1,000 words: ours %.2f reports; hunspell %.2f misspelled words (%.2f on a "
        "paragraph a line)\n",
        c("reports_per_1000"), c("hunspell_per_1000"), c("hunspell_paragraphs_per_1000"));
    std::printf(
        "  distinct reported words: ours %.0f, hunspell %.0f (%.0f on a paragraph a line); "
        "ours / hunspell %.2f (goal 1.2 or less)\n",
        c("distinct"), c("hunspell_distinct"), c("hunspell_paragraphs_distinct"),
        c("distinct_ratio"));
    std::printf(
        "  reports of words known in lower case (goal none): %.0f at a sentence start, "
        "%.0f in capitals\n",
        c("known_at_sentence_start"), c("known_in_capitals"));
    std::printf(
        "  heap: lexicon %.1f MiB, after the text %.1f MiB; Hunspell %.1f MiB (ratio "
        "%.2f, target 0.5 or less)\n",
        c("heap_lexicon_MiB"), c("heap_after_text_MiB"), c("hunspell_heap_MiB"), c("heap_ratio"));
    auto found = g_comparisons.find(name);
    if (found == g_comparisons.end()) continue;
    std::vector<std::pair<int64_t, std::string>> only;
    for (const auto& [word, n] : found->second.onlyOurs) only.push_back({-n, word});
    std::sort(only.begin(), only.end());
    std::printf("  words only ours reports: %zu distinct; the commonest (reports):", only.size());
    for (size_t k = 0; k < only.size() && k < kListedWords; ++k)
      std::printf("%s %s (%lld)", k == 0 ? "" : ",", only[k].second.c_str(),
                  static_cast<long long>(-only[k].first));
    std::printf("\n");
  }
  for (size_t i = 0; i < w.texts.size(); ++i) {
    const std::string run = "BM_CheckGrammar/" + std::to_string(i) + "/iterations:1/manual_time";
    if (!reporter.Ran(run)) continue;
    std::printf("%s, grammar mode: %.0f sentences/s (goal 330 or more), %.2f times spelling only\n",
                w.texts[i].name.c_str(), reporter.Counter(run, "sentences_per_s"),
                reporter.Counter(run, "cost_over_spelling"));
  }
  std::string why;
  if (!w.scratch.Remove(&why)) {
    std::fprintf(stderr, "hunspell's files stay: %s\n", why.c_str());
    return 1;
  }
  return brev_bench::EndStatus(reporter);
}
