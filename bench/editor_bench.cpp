// The editor's text paths, each against a reference in the same run:
// - RTF stream-in and stream-out of a 2 MB document through the rich edit control, against
//   `unrtf --text` on the same file (bytes per second: at least unrtf's);
// - an engine pass over a 1 MB document through ED_AppHostCallback (reads of 4,096 units,
//   1,000 replacements), against the same on a std::u16string (at most 3 times its time).
// Times are wall-clock: unrtf works in a process of its own.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"

using namespace winsys;
using namespace editor_bundle;

namespace {

// 2 << 20 is 2,097,152 bytes, the least size MakeRtf grows the RTF to; kPassUnits likewise is
// 1,048,576 UTF-16 units.
constexpr size_t kRtfBytes = 2 << 20;
constexpr size_t kPassUnits = 1 << 20;
constexpr int32_t kReadUnits = 4096;
constexpr int kReplacements = 1000;

// A hand-made letter: font and colour tables, accents, Unicode escapes, bold runs.
std::string MakeRtf() {
  // The paragraph is appended whole until the size reaches kRtfBytes, so the text ends just past 2
  // MiB, and the final brace closes the \rtf1 group opened here.
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
      "{\\colortbl;\\red200\\green0\\blue10;}\n";
  const char* para =
      "\\pard Le caf\\'e9 du {\\b march\\'e9} ouvre \\u8217?t\\'f4t, {\\cf1\\f1 la rue} est "
      "calme\\~et l'\\'e9t\\'e9 commence.\\par\n";
  while (rtf.size() < kRtfBytes) rtf += para;
  return rtf + "}";
}

// Built once per process and shared by every RTF benchmark, so the building stays out of the timed
// loops and all byte counts use one size.
const std::string& Rtf() {
  static const std::string rtf = MakeRtf();
  return rtf;
}

// mkstemps with a suffix length of 4 keeps ".rtf" and replaces only the six X's; the descriptor is
// closed and the file reopened by ofstream to write the RTF, once per process.
const std::string& RtfFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/editor-bench-XXXXXX.rtf";
    int fd = mkstemps(tmpl, 4);
    if (fd >= 0) close(fd);
    std::ofstream(tmpl, std::ios::binary) << Rtf();
    return std::string(tmpl);
  }();
  return path;
}

// Cursor over the shared RTF for stream-in; pos counts the bytes already handed to the control.
struct Reader {
  const std::string* data;
  size_t pos = 0;
};

// Hands over at most cb bytes from pos and reports the count in *pcb; once pos reaches the end it
// reports 0 bytes, which ends the stream, while the 0 return means no error.
uint32_t ReadBlock(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* r = reinterpret_cast<Reader*>(cookie);
  size_t n = std::min(static_cast<size_t>(cb), r->data->size() - r->pos);
  std::memcpy(buf, r->data->data() + r->pos, n);
  r->pos += n;
  *pcb = static_cast<int32_t>(n);
  return 0;
}

// The cookie is the caller's std::string; every byte is appended and all cb reported taken.
uint32_t WriteBlock(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(buf),
                                                 static_cast<size_t>(cb));
  *pcb = cb;
  return 0;
}

// One control per process; EM_EXLIMITTEXT with 0xFFFFFFFF lifts the text limit so the 2 MB
// document fits whole.
Window Control() {
  static Window w = [] {
    richedit::RegisterRichEditClasses();
    Window e = CreateWindow(0, richedit::kClassW, "", richedit::ES_MULTILINE, 0, 0, 600, 400, 0, 0,
                            nullptr, nullptr);
    SendMessage(e, richedit::EM_EXLIMITTEXT, 0, static_cast<LParam>(0xFFFFFFFFu));
    return e;
  }();
  return w;
}

// A fresh Reader each call restarts at byte 0, and SF_RTF makes the control parse RTF and replace
// its contents.
void StreamIn(Window e) {
  Reader r{&Rtf()};
  richedit::EditStream es{reinterpret_cast<uintptr_t>(&r), 0, ReadBlock};
  SendMessage(e, richedit::EM_STREAMIN, richedit::SF_RTF, reinterpret_cast<LParam>(&es));
}

void BM_RtfStreamIn(benchmark::State& state) {
  Window e = Control();
  for (auto _ : state) StreamIn(e);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Rtf().size()));
}
BENCHMARK(BM_RtfStreamIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// Streams in once before timing so each iteration serialises the same content; bytes processed
// count the input RTF size, matching stream-in and unrtf.
void BM_RtfStreamOut(benchmark::State& state) {
  Window e = Control();
  StreamIn(e);
  for (auto _ : state) {
    std::string out;
    richedit::EditStream es{reinterpret_cast<uintptr_t>(&out), 0, WriteBlock};
    SendMessage(e, richedit::EM_STREAMOUT, richedit::SF_RTF, reinterpret_cast<LParam>(&es));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Rtf().size()));
}
BENCHMARK(BM_RtfStreamOut)->Unit(benchmark::kMillisecond)->UseRealTime();

// Output is read to its end so the time covers the whole conversion; a nonzero exit or empty
// output is taken as unrtf missing.
void BM_UnrtfText(benchmark::State& state) {
  const std::string command = "unrtf --text '" + RtfFile() + "' 2>/dev/null";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("unrtf cannot be started");
      return;
    }
    char buf[65536];
    size_t total = 0, n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) total += n;
    if (pclose(p) != 0 || total == 0) {
      state.SkipWithError("unrtf is not installed (scripts/setup.sh installs it)");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Rtf().size()));
}
BENCHMARK(BM_UnrtfText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass's text: words of five letters, every one of the first 1,000 "teste".
std::u16string PassText() {
  // "teste mots " is 11 units, so 95,326 copies are needed: 1,048,586 units.
  std::u16string text;
  while (text.size() < kPassUnits) text += u"teste mots ";
  return text;
}

// Where the replacements go: spread over the text, from the end backwards as the engine does.
std::vector<int32_t> PassPositions() {
  std::vector<int32_t> at;
  // 1,048,576 / 1,000 = 1,048, rounded down to a multiple of 11: 1,045, so each position (999 ×
  // 1,045 = 1,043,955 down to 0) starts a "teste" and five units replace exactly that word.
  const int32_t step = static_cast<int32_t>(kPassUnits / kReplacements) / 11 * 11;
  for (int i = kReplacements - 1; i >= 0; --i) at.push_back(i * step);
  return at;
}

struct EditorDocument {
  Window w = 0;
  EditorDocument() {
    if (ED_StartBundleAt(BUNDLE_STANDIN, kRequestFormat, sizeof(BundleRequest), kBundleStartFlags,
                         0, ED_AppHostCallback) != kBundleReady)
      return;
    ED_OpenDocumentWindow("", 0, &w);
    if (AppDocument* d = ED_Document(w)) {
      std::u16string text = PassText();
      SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
    }
  }
};

void BM_EnginePassThroughCallback(benchmark::State& state) {
  static EditorDocument doc;
  if (doc.w == 0) {
    state.SkipWithError("the bundle stand-in did not start");
    return;
  }
  const std::vector<int32_t> at = PassPositions();
  std::vector<char16_t> block(kReadUnits);
  bool toggle = false;
  for (auto _ : state) {
    AppHostRequest q{};
    q.type = kHostTextLength;
    q.document = doc.w;
    ED_AppHostCallback(&q);
    // The length is asked each iteration, then read in 4,096-unit steps: 1,048,586 units take 257
    // reads.
    const int32_t length = q.length;
    for (int32_t start = 0; start < length; start += kReadUnits) {
      AppHostRequest r{};
      r.type = kHostReadRange;
      r.document = doc.w;
      r.start = start;
      r.length = kReadUnits;
      r.buffer = block.data();
      ED_AppHostCallback(&r);
      benchmark::DoNotOptimize(block.data());
    }
    // Alternating "testa" and "teste" changes the text every iteration yet keeps its length, so
    // the positions stay valid and the text returns to its start every two passes.
    const char16_t* word = toggle ? u"teste" : u"testa";
    toggle = !toggle;
    for (int32_t pos : at) {
      AppHostRequest r{};
      r.type = kHostReplaceRange;
      r.document = doc.w;
      r.start = pos;
      r.length = 5;
      r.buffer = const_cast<char16_t*>(word);
      r.value = 5;
      ED_AppHostCallback(&r);
    }
  }
  // One item is one whole pass: all reads and 1,000 replacements.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EnginePassThroughCallback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnginePassOnString(benchmark::State& state) {
  std::u16string text = PassText();
  const std::vector<int32_t> at = PassPositions();
  std::vector<char16_t> block(kReadUnits);
  bool toggle = false;
  for (auto _ : state) {
    for (size_t start = 0; start < text.size(); start += kReadUnits) {
      // The last block is clamped: 1,048,586 − 256 × 4,096 leaves 10 units.
      size_t n = std::min<size_t>(kReadUnits, text.size() - start);
      std::memcpy(block.data(), text.data() + start, n * sizeof(char16_t));
      benchmark::DoNotOptimize(block.data());
    }
    const char16_t* word = toggle ? u"teste" : u"testa";
    toggle = !toggle;
    for (int32_t pos : at) text.replace(static_cast<size_t>(pos), 5, word, 5);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EnginePassOnString)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
