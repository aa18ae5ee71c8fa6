// Runs the text check over arbitrary bytes: the span is exactly the fuzzer's buffer (not
// zero-terminated), the options and record flags come from the input, and in grammar mode an
// in-process grammar double edits the sentence table with FWMy and grWM using indices,
// lengths and flags from the input, the table checked consistent after each edit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/module_state.h"
#include "modules/english/sentence_words.h"
#include "modules/english/text_check.h"

namespace {

const uint8_t* g_script = nullptr;
size_t g_scriptSize = 0;
size_t g_scriptAt = 0;

uint8_t Next() { return g_scriptSize == 0 ? 0 : g_script[g_scriptAt++ % g_scriptSize]; }

int32_t ErrorLine(char* line, const char* word, const uint8_t*, const char*, int32_t, intptr_t) {
  if (line == nullptr || word == nullptr) return 0;
  std::strncpy(line, word, kErrorLineSize - 1);
  line[kErrorLineSize - 1] = 0;
  return 1;
}
int32_t Append(TextBuffer* b, const char* format, intptr_t argument) {
  entest::AppendWithFormat(b, format, argument);
  return kA2BPAppended;
}
int32_t Open(int16_t, int16_t) { return 0; }
int16_t Session(int32_t) { return 1; }
int32_t End() { return 0; }
int32_t Check(int32_t, uint8_t*, void*, int16_t count, const char*, const char*, int32_t,
              CheckRecord*) {
  for (int edit = 0; edit < 4; ++edit) {
    const uint8_t op = Next();
    const int16_t index = static_cast<int16_t>(Next() % (count + 2)) - 1;
    if (op & 1) {
      uint8_t data[64];
      const int32_t length = static_cast<int32_t>(Next() % 64) - 2;
      for (uint8_t& b : data) b = Next();
      data[0] = static_cast<uint8_t>(std::max(length - 1, 0) / 4);
      void* record = index >= 0 && index < CHK_SentenceTable().count
                         ? static_cast<void*>(CHK_Record(index))
                         : static_cast<void*>(CHK_SentenceTable().records);
      FWMy(record, data, length >= 0 ? data[0] * 4 + 1 : length,
           static_cast<int16_t>(Next() & 0xF));
    } else {
      void* records = nullptr;
      int16_t outCount = 0;
      grWM(index, nullptr, nullptr, 0, static_cast<int16_t>(Next() & 0xF), &records, &outCount);
      count = CHK_SentenceTable().count;
    }
    if (!CHK_TableConsistent()) std::abort();
  }
  return Next() & 0x3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    entest::InstallTextBuffers();
    enfix::BuildEnglishFixture();
    CharTableSet& t = ENG_CharTables();
    t.classes[uint8_t{'&'}] = t.classes[uint8_t{'/'}] = kClassAmpersandSlash;
    bound::mEL = reinterpret_cast<BoundFunction>(&ErrorLine);
    bound::A2BP = Append;
    GrammarBinding& g = ENG_State().grammar;
    g.oDLL = reinterpret_cast<void*>(&Open);
    g.GrIS = reinterpret_cast<void*>(&Session);
    g.GrES = reinterpret_cast<void*>(&End);
    g.GrVe = reinterpret_cast<void*>(&Check);
    g.wordRecordSize = 48;
    return true;
  }();
  (void)ready;
  if (size < 13) return 0;
  uint32_t options;
  std::memcpy(&options, data, 4);
  options &= ~static_cast<uint32_t>(kOptTypoSpans | kOptTypoPlain);
  g_script = data + 5;
  g_scriptSize = 8;
  g_scriptAt = 0;
  CheckRecord record{};
  record.version = 5;
  record.flags = static_cast<int16_t>(data[4] & (kCheckAnchorFixed | kCheckOneSentence));
  entest::NewBuffer(&record.output);
  std::vector<char> text(data + 13, data + size);
  char* span = text.empty() ? nullptr : text.data();
  uint32_t cell = options;
  TeVe(span, span, static_cast<int32_t>(text.size()), &record, &cell, 0);
  entest::FreeBuffer(&record.output);
  CHK_FreeSentenceTable();
  return 0;
}
