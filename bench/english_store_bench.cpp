// English lexicon store: opening the built "US Lexique" with LEX_ReadFile against Hunspell
// loading en_US (the same words' source), in the same run and each in a fresh process of its
// own (what a user waits for); compiling the US sources with the module's own builder. Prints
// the ratios, the sizes and the memory each holds after opening.
#include <benchmark/benchmark.h>
#include <hunspell.h>
#include <malloc.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_main.h"
#include "bench/bench_scratch.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/tools/lexicon_builder.h"
#include "platform/system/sys_path.h"

namespace {

const std::string kLexicon = std::string(BREV_SAMPLE_LEXICON_DIR) + "/US Lexique";
const std::string kSources = std::string(BREV_LEXICON_SOURCES) + "/us";
const char* kAff = "/usr/share/hunspell/en_US.aff";
const char* kDic = "/usr/share/hunspell/en_US.dic";

// Heap in use, large blocks (mapped on their own) included: without them the figure depends
// on whether earlier opens and frees raised the allocator's threshold for mapping a block.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_LexReadFile(benchmark::State& state) {
  LEXB_InstallEngineCalls();
  SysPath* path = PATH_FromUtf8(kLexicon.c_str());
  for (auto _ : state) {
    DictDescriptor* d = DICT_New();
    if (LEX_ReadFile(d, path, nullptr) != 0) state.SkipWithError("the lexicon cannot be read");
    benchmark::DoNotOptimize(d->mainList);
    DICT_Free(d);
  }
  PATH_Free(path);
}

void BM_HunspellLoad(benchmark::State& state) {
  for (auto _ : state) {
    Hunhandle* h = Hunspell_create(kAff, kDic);
    benchmark::DoNotOptimize(h);
    Hunspell_destroy(h);
  }
}

void BM_CompileUsLexicon(benchmark::State& state) {
  LEXB_InstallEngineCalls();
  // The built lexicon goes into a folder of this run's own, removed after.
  brev_bench::Scratch scratch;
  std::string why;
  if (!scratch.Make("english_store_bench-", &why)) return state.SkipWithError(why.c_str());
  const std::string out = scratch.Path("US.lex");
  long lines = 0;
  std::ifstream main(kSources + "/main.lex");
  for (std::string l; std::getline(main, l);) ++lines;
  for (auto _ : state) {
    LexiconBuildStats stats;
    if (LEXB_Build(kSources, out, &stats) != kLexBuildDone) {
      std::fprintf(stderr, "%s: %s", kSources.c_str(), stats.report.c_str());
      state.SkipWithError("build failed");
      break;
    }
  }
  if (!scratch.Remove(&why)) state.SkipWithError(("the built lexicon stays: " + why).c_str());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
}

// One open in a process that has opened nothing before, as a user's first check meets it:
// the time of LEX_ReadFile (or of Hunspell's load) in microseconds on standard output. The
// program runs itself with --open-once=ours or --open-once=hunspell for it.
int OpenOnce(const std::string& which) {
  LEXB_InstallEngineCalls();
  const auto start = std::chrono::steady_clock::now();
  if (which == "ours") {
    DictDescriptor* d = DICT_New();
    SysPath* path = PATH_FromUtf8(kLexicon.c_str());
    const int16_t r = LEX_ReadFile(d, path, nullptr);
    PATH_Free(path);
    if (r != 0) return 1;
  } else {
    if (Hunspell_create(kAff, kDic) == nullptr) return 1;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("%lld\n", static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  return 0;
}

// The open in a fresh process each time: the child's own figure, without its start.
void FreshOpen(benchmark::State& state, const char* which) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return state.SkipWithError("no /proc/self/exe");
  self[n] = 0;
  const std::string command = std::string("'") + self + "' --open-once=" + which;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    long long micros = -1;
    if (child == nullptr || std::fscanf(child, "%lld", &micros) != 1) micros = -1;
    if (child != nullptr && pclose(child) != 0) micros = -1;
    if (micros < 0) return state.SkipWithError("the child failed");
    state.SetIterationTime(static_cast<double>(micros) / 1e6);
  }
}
void BM_LexReadFileFresh(benchmark::State& state) { FreshOpen(state, "ours"); }
void BM_HunspellLoadFresh(benchmark::State& state) { FreshOpen(state, "hunspell"); }

BENCHMARK(BM_LexReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HunspellLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexReadFileFresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_HunspellLoadFresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_CompileUsLexicon)->Unit(benchmark::kMillisecond);

// Heap bytes held after one open, the opened store kept.
void ReportMemory() {
  LEXB_InstallEngineCalls();
  size_t before = HeapInUse();
  DictDescriptor* d = DICT_New();
  SysPath* path = PATH_FromUtf8(kLexicon.c_str());
  int16_t r = LEX_ReadFile(d, path, nullptr);
  PATH_Free(path);
  size_t lexicon = HeapInUse() - before;
  DICT_Free(d);
  before = HeapInUse();
  Hunhandle* h = Hunspell_create(kAff, kDic);
  size_t hunspell = HeapInUse() - before;
  Hunspell_destroy(h);
  std::error_code ec;
  std::printf("US Lexique: %ju bytes (read answered %d); en_US.dic %ju + .aff %ju bytes\n",
              static_cast<uintmax_t>(std::filesystem::file_size(kLexicon, ec)), r,
              static_cast<uintmax_t>(std::filesystem::file_size(kDic, ec)),
              static_cast<uintmax_t>(std::filesystem::file_size(kAff, ec)));
  std::printf("heap after open: lexicon %zu bytes, Hunspell %zu bytes (%.3f)\n", lexicon, hunspell,
              hunspell > 0 ? static_cast<double>(lexicon) / static_cast<double>(hunspell) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string once = "--open-once=";
  if (argc == 2 && std::string(argv[1]).rfind(once, 0) == 0)
    return OpenOnce(std::string(argv[1]).substr(once.size()));
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  auto t = [&](const char* name) { return reporter.Time(name); };
  std::printf("\n");
  ReportMemory();
  const double lex = t("BM_LexReadFile"), hun = t("BM_HunspellLoad");
  if (lex > 0 && hun > 0)
    std::printf("open: LEX_ReadFile / Hunspell load = %.3f (target at most 0.1)\n", lex / hun);
  const double lexFresh = t("BM_LexReadFileFresh"), hunFresh = t("BM_HunspellLoadFresh");
  if (lexFresh > 0 && hunFresh > 0)
    std::printf("open in a fresh process: LEX_ReadFile %.1f ms / Hunspell load %.1f ms = %.3f "
                "(target at most 0.1)\n",
                lexFresh, hunFresh, lexFresh / hunFresh);
  return brev_bench::EndStatus(reporter);
}
