// Arbitrary words (any bytes, up to 300) through the analysis of one dictionary and of all of
// them on the small English fixture, with the flags taken from the input's first bytes. The
// word must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/word_analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = [] {
    entest::InstallTextBuffers();
    if (!enfix::BuildEnglishFixture().empty()) std::abort();
    DICT_Get(0)->validator = MORPH_DefaultAnalysisFilter;
    return true;
  }();
  (void)built;
  if (size < 2) return 0;
  const uint32_t flagBits[] = {kAnalysisCollect,    kAnalysisTextMode,        kAllEveryDict,
                               kAllListKnown,       kAllListPhrase,           kAnalysisSubCodes,
                               kAnalysisNoVariants, kAnalysisAlternativeList, kAnalysisHint,
                               kAnalysisVariantList};
  uint32_t flags = 0;
  for (int i = 0; i < 10; ++i)
    if ((data[0] | data[1] << 8) & (1 << i)) flags |= flagBits[i];
  const bool all = data[1] & 0x80;
  data += 2;
  size -= 2;
  if (size > 300) size = 300;
  char word[302];
  std::memcpy(word, data, size);
  word[size] = 0;
  char copy[302];
  std::memcpy(copy, word, size + 1);
  uint8_t list[kAnalysisListSize];
  uint8_t forms[kFormBytesSize];
  int32_t consumed = 0;
  const char* limit = word + size;
  if (all) {
    MORPH_AnalyseWord(word, limit, list, forms, &consumed, flags);
  } else {
    DICT_Get(0)->textLimit = limit;
    MORPH_AnalyseInDict(DICT_Get(0), word, list, forms, &consumed, flags);
    DICT_Get(0)->textLimit = nullptr;
  }
  if (std::memcmp(word, copy, size + 1) != 0) std::abort();
  return 0;
}
