// Any story, any find record (flags, expected position, text, class table, scan switch), any
// conversion report and document style runs, any engine verdicts: a position the styled
// find returns holds the (converted) text, every read stays within one chunk, and every
// line the engine is shown lies inside the buffer around the candidate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/framework/styled_find.h"

namespace {

// The input, read front to back; missing bytes read as 0.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{Byte()} << (8 * i);
    return v;
  }
  std::string Bytes(size_t n) {
    std::string s;
    while (n-- > 0 && at < size) s.push_back(static_cast<char>(data[at++]));
    return s;
  }
};

std::string gStory;
std::string gConverted;  // the text after the engine's conversion
std::vector<ReportStyleRun> gReport;
int32_t gConvertAnswer = 0;
std::vector<DocumentStyleRun> gDocRuns;
int32_t gDocRunsAnswer = 0;
uint32_t gVerdicts = 0;  // bit i: the engine's verdict on the i-th line it is shown
int gValidations = 0;
int8_t gClasses[256];

int16_t Reader(intptr_t, uint32_t start, uint32_t count, char* buffer, uint32_t* read) {
  if (count > 0x80000) std::abort();
  const size_t from = start < gStory.size() ? start : gStory.size();
  const size_t n = count < gStory.size() - from ? count : gStory.size() - from;
  std::memcpy(buffer, gStory.data() + from, n);
  *read = static_cast<uint32_t>(n);
  return 0;
}

int32_t Mapper(int32_t*, int32_t position) { return position; }

int32_t Styles(int32_t code, void* request) {
  if (code != kStyleRunsFetch) return 0;
  static_cast<StyleRunRequest*>(request)->runs = gDocRuns.empty() ? nullptr : gDocRuns.data();
  return gDocRunsAnswer;
}

int32_t Convert(char* text, ReportStyleRun** report) {
  // A conversion that changes lengths: "oe" becomes one byte.
  std::string s = text;
  for (size_t at; (at = s.find("oe")) != std::string::npos;) s.replace(at, 2, "\x9C");
  std::memcpy(text, s.c_str(), s.size() + 1);
  gConverted = s;
  if (report != nullptr && !gReport.empty()) {
    auto* copy = static_cast<ReportStyleRun*>(std::malloc(gReport.size() * sizeof(ReportStyleRun)));
    std::memcpy(copy, gReport.data(), gReport.size() * sizeof(ReportStyleRun));
    *report = copy;
  }
  return gConvertAnswer;
}

void FreeReport(ReportStyleRun* report) { std::free(report); }

int32_t Validate(FindRecord* record) {
  // The match lies in the line (which may hold zero bytes of the story before it).
  if (record->match < record->lineStart) std::abort();
  return (gVerdicts >> (gValidations++ % 32)) & 1;
}

void Cursor(int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static void* validate = reinterpret_cast<void*>(&Validate);
  static void* convert = reinterpret_cast<void*>(&Convert);
  static void* freeReport = reinterpret_cast<void*>(&FreeReport);
  static void* cursor = reinterpret_cast<void*>(&Cursor);
  FindEngineSlots slots{};
  slots.vaXR = &validate;
  slots.SSTTR = &convert;
  slots.frRp = &freeReport;
  slots.mySetCursor = &cursor;
  ADAPT_SetFindEngineSlots(slots);
  ADAPT_SetStyledFindServices({&Reader, &Mapper, &Styles});

  Input in{data, size};
  const auto flags = static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
  const uint32_t expectedWord = in.Word();
  const int32_t scan = in.Byte() & 1;
  const size_t textLength = in.Byte() % 24;
  gVerdicts = in.Word();
  gValidations = 0;
  gConvertAnswer = static_cast<int8_t>(in.Byte()) % 4;
  gReport.clear();
  for (int n = in.Byte() % 4; n > 0; --n) {
    ReportStyleRun run{static_cast<int32_t>(in.Byte() % 16) - 2,
                       static_cast<int32_t>(in.Byte() % 16),
                       static_cast<int16_t>(in.Byte() | (in.Byte() << 8))};
    gReport.push_back(run);
  }
  if (gConvertAnswer > static_cast<int32_t>(gReport.size()))
    gConvertAnswer = static_cast<int32_t>(gReport.size());
  gDocRuns.clear();
  for (int n = in.Byte() % 4; n > 0; --n) {
    DocumentStyleRun run{};
    run.start = static_cast<int32_t>(in.Word() % 64);
    run.length = static_cast<int32_t>(in.Byte() % 32);
    run.style = static_cast<int32_t>(in.Word());
    gDocRuns.push_back(run);
  }
  gDocRunsAnswer = static_cast<int32_t>(in.Byte() % 6) - 1;  // -1 .. 4
  if (gDocRunsAnswer > static_cast<int32_t>(gDocRuns.size()))
    gDocRunsAnswer = static_cast<int32_t>(gDocRuns.size());
  for (int c = 0; c < 256; ++c) gClasses[c] = static_cast<int8_t>((c * 37 + in.Byte()) % 3 - 1);
  const std::string text = in.Bytes(textLength);
  gStory = in.Bytes(size);
  // Mostly near the story, sometimes anywhere.
  const int32_t expected = (expectedWord & 0x80) != 0
                               ? static_cast<int32_t>(expectedWord)
                               : static_cast<int32_t>((expectedWord >> 8) % (gStory.size() + 64));

  FindRecord record{};
  int32_t story = 1;
  int32_t position = expected;
  record.story = &story;
  record.position = &position;
  record.text = text.c_str();
  record.length = static_cast<uint16_t>(text.size());
  record.flags = flags;
  record.classes = gClasses;
  gConverted = text;
  uint16_t length = 0xFFFF;
  const int32_t found = ADAPT_StyledFind(&record, expected, scan, 0, &length);
  if (found >= 0) {
    const std::string& sought = (flags & kFindConvert) != 0 ? gConverted : text;
    if (length != sought.size()) std::abort();
    if (static_cast<size_t>(found) + length > gStory.size()) std::abort();
    if (gStory.compare(static_cast<size_t>(found), length, sought) != 0) std::abort();
  }
  return 0;
}
