// Arbitrary words (any bytes, up to 300) through the correction candidates over every open
// dictionary of the small English fixture, with the error code and flags taken from the
// input's first bytes. The word must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modules/english/correction_candidates.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/word_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = [] {
    entest::InstallTextBuffers();
    bound::A2BP = entest::AppendWithFormat;
    if (!enfix::BuildEnglishFixture().empty()) std::abort();
    DICT_Get(0)->validator = MORPH_DefaultAnalysisFilter;
    return true;
  }();
  (void)built;
  if (size < 2) return 0;
  const int16_t errorCode = static_cast<int16_t>(data[0] % 64);
  const int32_t flagBits[] = {kFormsRunEdits,    kFormsSettle,         kFormsNoSettle,
                              kFormsNoRank,      kFormsNoSecondSplits, kFormsNoSecondPass,
                              kFormsPrefixRetry, kFormsRankSeparator};
  int32_t flags = 0;
  for (int i = 0; i < 8; ++i)
    if (data[1] & (1 << i)) flags |= flagBits[i];
  data += 2;
  size -= 2;
  if (size > 300) size = 300;
  char word[302];
  std::memcpy(word, data, size);
  word[size] = 0;
  char copy[302];
  std::memcpy(copy, word, size + 1);
  entest::Buffer out;
  int32_t count = static_cast<int32_t>(size);
  MORPH_FormsInOpenDicts(word, word, flags, errorCode, &count, &out.tb);
  if (std::memcmp(word, copy, size + 1) != 0) std::abort();
  return 0;
}
