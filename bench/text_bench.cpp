// Conversion speed on about 1 MB of French prose: UTF-8 -> UTF-16, UTF-16 -> UTF-8 and
// Windows-1252 -> UTF-8, each against ICU on the same text in the same run. Prints the
// throughput ratio (ours / ICU; above 1 is faster) after the table.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "platform/text/text_convert.h"

namespace {

// French prose in Windows-1252 (kept as written: a hex escape ends before the next literal).
// clang-format off
const char kParagraph[] =
    "Il \xE9tait une fois, au bord d'une rivi\xE8re paisible, un petit village o\xF9 "
    "les habitants se r\xE9unissaient chaque soir pour \xE9""changer les nouvelles de la "
    "journ\xE9""e. Les enfants jouaient pr\xE8s de la fontaine, tandis que les anciens, "
    "assis sur des bancs de pierre, \xE9voquaient les hivers d'autrefois, la r\xE9""colte "
    "des ch\xE2taignes et les f\xEAtes de la Saint-Jean. \xC0 l'\xE9""cole, le ma\xEEtre "
    "apprenait aux \xE9l\xE8ves \xE0 \xE9""crire sans faute : \xAB On n'\xE9""crit pas "
    "\x93 pr\xE9""f\xE9rer \x94 sans accents, ni \x93 na\xEFvet\xE9 \x94 sans tr\xE9ma. \xBB "
    "Le boulanger, c\xE9l\xE8""bre pour ses cro\xFBtes dor\xE9""es et son pain de seigle, "
    "ouvrait d\xE8s l'aube ; la m\xE8re Fran\xE7oise vendait \xE0 c\xF4t\xE9 ses \x9C""ufs "
    "frais et son fromage de ch\xE8vre, \xE0 deux euros (2 \x80) la pi\xE8""ce.\n";
// clang-format on

struct Texts {
  // Each Windows-1252 byte gives exactly one UTF-16 unit, so all three fields describe the same
  // characters; only their encodings differ.
  std::string cp1252;
  std::string utf8;
  std::u16string utf16;
};

// The texts are built once, on the first call, and shared by every benchmark. Each benchmark calls
// this before its loop, so building them is never timed.
const Texts& Text() {
  static const Texts texts = [] {
    Texts t;
    while (t.cp1252.size() < (1u << 20)) t.cp1252 += kParagraph;
    // Built with ICU, so that neither side prepares the other's input.
    UErrorCode err = U_ZERO_ERROR;
    // One UTF-16 unit per input byte, plus one unit of room for a terminator.
    std::vector<UChar> wide(t.cp1252.size() + 1);
    // ucnv_convert gives its length in bytes, not units, so n / 2 below is the UTF-16 length.
    const int32_t n =
        ucnv_convert("UTF-16LE", "windows-1252", reinterpret_cast<char*>(wide.data()),
                     int32_t(wide.size() * 2), t.cp1252.data(), int32_t(t.cp1252.size()), &err);
    t.utf16.assign(reinterpret_cast<const char16_t*>(wide.data()), size_t(n / 2));
    // A UTF-16 unit in the Basic Multilingual Plane takes at most three UTF-8 bytes. Every
    // character here is such a unit, so three bytes per input byte always suffice.
    std::vector<char> utf8(t.cp1252.size() * 3);
    int32_t len = 0;
    // ICU functions do nothing when handed an error code that already holds a failure, so the code
    // is cleared before each call.
    err = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), int32_t(utf8.size()), &len, wide.data(), n / 2, &err);
    t.utf8.assign(utf8.data(), size_t(len));
    return t;
  }();
  return texts;
}

void BM_Utf8ToUtf16_Brevoran(benchmark::State& state) {
  const Texts& t = Text();
  // UTF-8 never has fewer bytes than the UTF-16 text has units, so the output is sized at one unit
  // per input byte.
  std::u16string out(t.utf8.size(), u'\0');
  for (auto _ : state) {
    // The counts are passed by address, so they are set to the full input and output lengths again
    // before every call.
    int32_t sc = int32_t(t.utf8.size()), dc = int32_t(out.size());
    if (TXT_Utf8ToUtf16(t.utf8.data(), &sc, out.data(), &dc) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf8ToUtf16_Icu(benchmark::State& state) {
  const Texts& t = Text();
  std::vector<UChar> out(t.utf8.size());
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(out.data(), int32_t(out.size()), &len, t.utf8.data(), int32_t(t.utf8.size()),
                  &err);
    if (U_FAILURE(err)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf16ToUtf8_Brevoran(benchmark::State& state) {
  const Texts& t = Text();
  std::string out(t.utf16.size() * 3, '\0');
  for (auto _ : state) {
    int32_t sc = int32_t(t.utf16.size()), dc = int32_t(out.size());
    if (TXT_Utf16ToUtf8(t.utf16.data(), &sc, out.data(), &dc) != 0) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Both UTF-16 to UTF-8 benchmarks report the UTF-8 byte count. That puts all the UTF-16 and
  // UTF-8 rows on the same measure of text, which makes their throughputs directly comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Utf16ToUtf8_Icu(benchmark::State& state) {
  const Texts& t = Text();
  std::vector<char> out(t.utf16.size() * 3);
  const UChar* src = reinterpret_cast<const UChar*>(t.utf16.data());
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(out.data(), int32_t(out.size()), &len, src, int32_t(t.utf16.size()), &err);
    if (U_FAILURE(err)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.utf8.size()));
}

void BM_Cp1252ToUtf8_Brevoran(benchmark::State& state) {
  const Texts& t = Text();
  std::string out(t.cp1252.size() * 3, '\0');
  for (auto _ : state) {
    int32_t sc = int32_t(t.cp1252.size()), dc = int32_t(out.size());
    if (TXT_Cp1252ToUtf8Run(t.cp1252.data(), &sc, out.data(), &dc) != 0)
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.cp1252.size()));
}

// ICU's converter pair, opened once, converting directly through its pivot buffer.
void BM_Cp1252ToUtf8_Icu(benchmark::State& state) {
  const Texts& t = Text();
  UErrorCode err = U_ZERO_ERROR;
  UConverter* from = ucnv_open("windows-1252", &err);
  UConverter* to = ucnv_open("UTF-8", &err);
  std::vector<char> out(t.cp1252.size() * 3);
  for (auto _ : state) {
    // err is cleared on each pass, since a failure left from the previous pass would make ICU skip
    // the call.
    err = U_ZERO_ERROR;
    char* target = out.data();
    const char* source = t.cp1252.data();
    // Passing nullptr for the pivot arguments lets ICU use its own pivot. The two trailing true
    // values reset both converters and flush at the end, so each pass starts from a clean state.
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source,
                   t.cp1252.data() + t.cp1252.size(), nullptr, nullptr, nullptr, nullptr, true,
                   true, &err);
    if (U_FAILURE(err)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  // The converters are closed only after the loop, so opening them is never timed.
  ucnv_close(from);
  ucnv_close(to);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.cp1252.size()));
}

BENCHMARK(BM_Utf8ToUtf16_Brevoran);
BENCHMARK(BM_Utf8ToUtf16_Icu);
BENCHMARK(BM_Utf16ToUtf8_Brevoran);
BENCHMARK(BM_Utf16ToUtf8_Icu);
BENCHMARK(BM_Cp1252ToUtf8_Brevoran);
BENCHMARK(BM_Cp1252ToUtf8_Icu);

}  // namespace

int main(int argc, char** argv) {
  brev_bench::MedianReporter reporter;
  if (!brev_bench::RunAll(argc, argv, &reporter)) return 1;
  for (const char* pair : {"BM_Utf8ToUtf16", "BM_Utf16ToUtf8", "BM_Cp1252ToUtf8"}) {
    // Each benchmark name is the pair's prefix plus "_Brevoran" or "_Icu".
    const double ours = reporter.Time(std::string(pair) + "_Brevoran");
    const double icu = reporter.Time(std::string(pair) + "_Icu");
    // ICU's time over ours is our throughput over ICU's. For example, 2 ms for ICU against 1 ms
    // for ours prints 2.00. A pair is skipped if either time is missing.
    if (ours > 0 && icu > 0)
      std::printf("ratio %-16s ours/ICU throughput = %.2f\n", pair + 3, icu / ours);
  }
  return 0;
}
