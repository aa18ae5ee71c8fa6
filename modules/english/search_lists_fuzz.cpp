// Arbitrary bytes as a dictionary's ending list (read with WL_ReadFile) or main list, and as
// its termination table, then searches, random words and gender forms over them. Nothing may
// crash or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modules/english/code_descriptions.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/pattern_search.h"
#include "modules/english/word_scoring.h"
#include "modules/wordlist/word_list_file.h"

namespace {
// Random source for the search code: a linear congruential step, answered as a value below
// 1,000,000.
uint32_t g_seed = 1;
int32_t Next() {
  g_seed = g_seed * 1103515245u + 12345u;
  return static_cast<int32_t>((g_seed >> 8) % 1000000u);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    entest::InstallTextBuffers();
    SRCH_SetRandomSource(Next);
    return true;
  }();
  (void)ready;
  if (size < 3) return 0;
  const uint8_t target = data[0];
  // Byte 0 picks the list slot (bit 0), the search options (the other bits) and the random seed.
  // Bytes 1 and 2 give a termination-table length of up to 2,047, clipped to the bytes left.
  size_t terms = data[1] | (data[2] & 0x07) << 8;
  data += 3;
  size -= 3;
  if (terms > size) terms = size;
  // The fixture is rebuilt for each input, so a list installed by an earlier input never carries
  // over.
  if (!enfix::BuildEnglishFixture().empty()) std::abort();
  DictDescriptor* d = DICT_Get(0);
  std::memcpy(d->terminations, data,
              terms < sizeof d->terminations ? terms : sizeof d->terminations);
  WordListMemoryStream stream(data + terms, size - terms);
  int16_t error = 0;
  WordList* list = WL_ReadFile({&stream, nullptr, 0, 0, nullptr, &error});
  if (list != nullptr) {
    // Lists read without character tables, the chained ones included, borrow the dictionary's
    // tables.
    for (WordList* l = list; l != nullptr; l = (l->flags & kWLChained) ? l->chainedList : nullptr) {
      if (l->charToCode == nullptr) {
        l->charToCode = d->charToCode;
        l->codeToChar = d->codeToChar;
      }
    }
    WordList** slot = (target & 1) ? &d->mainList : &d->list0x800;
    // The list held in the chosen slot is freed before the new one takes its place.
    DiFr(*slot);
    *slot = list;
  }
  // The seed is reset from the input, so the random words depend only on these bytes.
  g_seed = target;
  static const char* const patterns[] = {"*1wa",     "c?t",     "*6cat",
                                         "*8ats/<2", "*9ab/<5", "*<abcdefghijklmnop/:b",
                                         "*>",       "*aM-Bw@", "/:=al"};
  for (const char* p : patterns) {
    char pattern[64];
    // SpFd takes a writable pattern, so each pattern is copied into a local buffer.
    std::snprintf(pattern, sizeof pattern, "%s", p);
    entest::Buffer out[3];
    TextBuffer three[3] = {out[0].tb, out[1].tb, out[2].tb};
    SpFd(0, pattern, three, target >> 1);
    for (int i = 0; i < 3; ++i) out[i].tb = three[i];
  }
  entest::Buffer word;
  SRCH_RandomWord(d, d->mainList, &word.tb);
  int16_t kind = 0;
  for (const char* code : {"0x11 00 00", "0x41 03 80", "0x29 00 00", "0x07 00 70", "0x81 e1 00"})
    gSfG(nullptr, "cat+s", code, &word.tb, &kind, 0);
  enfix::FreeFixtureTable();
  return 0;
}
