// Reads arbitrary bytes as a lexicon file (after a test engine header) into dictionary 0 and,
// when it is accepted, asks its tolerant matching, base forms, code remap, sub-code texts and
// neighbour forms about fixed words.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "modules/english/code_forms.h"
#include "modules/english/english_fuzz_support.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/neighbour_forms.h"

namespace {
// Ignores the path and always answers kHeader, so every input is read with the same header value.
constexpr int kHeader = 16;
int32_t ReadHeader(const SysPath*) { return kHeader; }

// Includes hyphenated words (MORPH_QueryEscape escapes their '-'), '?', a leading '.', digits,
// capitals and a one-letter word.
const char* const kWords[] = {"walk", "walked", "aple",  "?a?", "sugar-plum", "well-known",
                              ".hat", "mp3",    "ECOLE", "s-",  "babies",     "x"};
const int32_t kFlags[] = {0, kFuzzyListWords, kFuzzyCapitals | kFuzzyListWords,
                          kFuzzyAlternativeList | kFuzzyListWords};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enfuzz::SetUpOnce();
  bound::A2BP = entest::AppendWithFormat;
  LEX_SetHeaderReader(ReadHeader);
  std::string path = enfuzz::Scratch("forms", data, size);
  SysPath* p = PATH_FromUtf8(path.c_str());
  DICT_FreeTable();
  DictDescriptor* d = DICT_Get(DICT_Add());
  d->stateBits = kDictUserFlag | kDictKind0To3;
  // Byte 22 picks the dialect, always 0 to 3; shorter inputs get 0.
  d->dialect = size > 22 ? static_cast<int16_t>(data[22] % 4) : 0;
  // The rest runs only on an accepted file with a main list.
  if (LEX_ReadFile(d, p, nullptr) == 0 && d->mainList != nullptr) {
    // The last two bytes become the code bytes a and b; 0 when the input is too short.
    const uint8_t a = size > 0 ? data[size - 1] : 0, b = size > 1 ? data[size - 2] : 0;
    for (const char* word : kWords) {
      for (int32_t flags : kFlags) {
        entest::Buffer out;
        MORPH_FuzzyMatch(d, word, &out.tb, flags);
      }
      // 0xFD is above kCodeLastInflected, so it takes the stored-form path; {0x45, 0x02, 0x40}
      // meets every second-table condition.
      const uint8_t codes[][3] = {{a, b, 0}, {b, a, 0x40}, {0xFD, a, 0}, {0x45, 0x02, 0x40}};
      char form[kMorphFormSize];
      for (const auto& c : codes)
        for (int16_t mode = 0; mode < 4; ++mode) MORPH_BaseFormForCode(d, word, c, mode, form);
      MORPH_RemapCode(d, word, a);
      MORPH_RemapCode(d, word, b);
      entest::Buffer out;
      MORPH_NeighbourForms(d, word, 2, &out.tb, static_cast<int16_t>(a & 1));
    }
    char text[kMorphFormSize];
    // The step is 1 to 8 from a's low three bits: a = 5 gives step 6, so codes 0, 6, 12 and so on.
    for (int code = 0; code < 256; code += 1 + (a & 7))
      MORPH_CodeSubText(d, uint8_t(code), b, text);
    entest::Buffer out;
    MORPH_FuzzyMatchAll("walk", &out.tb, kFuzzyListWords);
  }
  DICT_FreeTable();
  PATH_Free(p);
  std::remove(path.c_str());
  return 0;
}
