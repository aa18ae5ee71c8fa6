// Runs the text check over arbitrary bytes: the span is exactly the fuzzer's buffer (not
// zero-terminated), the options and record flags come from the input, and in grammar mode an
// in-process grammar double edits the sentence table with FWMy and grWM using indices,
// lengths and flags from the input, the table checked consistent after each edit. With
// typography spans a typography double removes bytes from the text, or inserts some when the
// input asks for room after the span, and moves its position as the input says. When the input
// asks, the exception module is the engine stand-in's address finder, bound with its ExTE: it
// reads no further than the end the check tells it, which is the allocation's end.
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
#include "standins/engine/address_finder.h"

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

// The typography double: the text's end as it moves, and the room left after it.
char* g_textEnd = nullptr;
int32_t g_room = 0;

int32_t TypoOpen(int16_t, int16_t) { return 0; }
int32_t TypoStart(CheckRecord*, const char*, const char**, const char* textEnd, int32_t*, int32_t) {
  g_textEnd = const_cast<char*>(textEnd);
  return 1;
}
int32_t TypoSpan(char*, char** position, int16_t* change) {
  *change = 0;
  char* p = *position;
  if (p == nullptr || g_textEnd == nullptr || p > g_textEnd) return 0;
  const uint8_t op = Next();
  if (op & 1) {
    char* at = p + Next() % (g_textEnd - p + 1);
    if ((op & 2) && g_room > 0) {
      const int32_t n = 1 + Next() % std::min<int32_t>(4, g_room);
      std::memmove(at + n, at, static_cast<size_t>(g_textEnd - at));
      std::memset(at, Next(), static_cast<size_t>(n));
      g_textEnd += n;
      g_room -= n;
      *change = static_cast<int16_t>(n);
    } else {
      const auto n = std::min<ptrdiff_t>(Next() % 4 + 1, g_textEnd - at);
      std::memmove(at, at + n, static_cast<size_t>(g_textEnd - at - n));
      g_textEnd -= n;
      *change = static_cast<int16_t>(-n);
    }
  }
  *position = std::min(p, g_textEnd) + Next() % (g_textEnd - std::min(p, g_textEnd) + 1);
  return (op & 0x30) == 0x30 ? 0 : 2;
}
// The exception module: the stand-in's finder within the end the check sets.
const char* g_exceptionEnd = nullptr;
void ExceptionEnd(const char* end) { g_exceptionEnd = end; }
const char* ExceptionTest(const char* position, const char* tokenStart) {
  return engine_standin::FindAddressEnd(position, tokenStart, g_exceptionEnd);
}

int32_t TypoEnd(int16_t* a, int16_t* b, int16_t* c) {
  if (a != nullptr) *a = *b = *c = 0;
  return 0;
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
    TypoBinding& ty = ENG_State().typo;
    ty.oDLL = reinterpret_cast<void*>(&TypoOpen);
    ty.TyIn = reinterpret_cast<void*>(&TypoStart);
    ty.TyVe = reinterpret_cast<void*>(&TypoSpan);
    ty.TyEn = reinterpret_cast<void*>(&TypoEnd);
    return true;
  }();
  (void)ready;
  if (size < 13) return 0;
  uint32_t options;
  std::memcpy(&options, data, 4);
  options &= ~static_cast<uint32_t>(kOptTypoPlain);
  g_script = data + 5;
  g_scriptSize = 8;
  g_scriptAt = 0;
  CheckRecord record{};
  record.version = 5;
  record.flags = static_cast<int16_t>(data[4] & (kCheckAnchorFixed | kCheckOneSentence));
  entest::NewBuffer(&record.output);
  // Room for the typography double's insertions only when the input asks for it: otherwise
  // the span ends where its allocation does.
  const size_t length = size - 13;
  g_room = (data[4] & 0x80) ? 16 : 0;
  std::vector<char> text(data + 13, data + size);
  text.resize(length + static_cast<size_t>(g_room));
  char* span = text.empty() ? nullptr : text.data();
  g_textEnd = nullptr;
  EnglishModuleState& state = ENG_State();
  const bool finder = (data[4] & 0x40) != 0;
  state.exceptions.ExIN = finder ? &ExceptionTest : nullptr;
  state.exceptions.ExTE = finder ? &ExceptionEnd : nullptr;
  state.exceptionTest = state.exceptions.ExIN;
  uint32_t cell = options;
  TeVe(span, span, static_cast<int32_t>(length), &record, &cell, 0);
  entest::FreeBuffer(&record.output);
  CHK_FreeSentenceTable();
  return 0;
}
