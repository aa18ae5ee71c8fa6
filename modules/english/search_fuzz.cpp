// Word search on the small English fixture with an ending list: a pattern and options from the
// input through SpFd, the same bytes as code texts and records through the code describers,
// gSfG and SMfFL, and as a word through BdFLwO. Nothing may crash or read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modules/english/analysis_lines.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/pattern_search.h"
#include "modules/english/word_scoring.h"

namespace {

int32_t Pieces(intptr_t, char* buffer, int32_t, int32_t item) {
  std::snprintf(buffer, 256, "item/%d.1/%d.2/%d.3/%d.4/%d.5/%d.6/%d.7/%d.8/%d.9/%d.10/%d.11/%d.12",
                item, item, item, item, item, item, item, item, item, item, item, item);
  return 1;
}
int32_t Fixed() { return 424399; }

void BuildOnce() {
  static const bool built = [] {
    entest::InstallTextBuffers();
    bound::myGetIndString = Pieces;
    SRCH_SetRandomSource(Fixed);
    if (!enfix::BuildEnglishFixture().empty()) std::abort();
    enfix::DescriptorBuilder b(0, true);
    WordList* list = b.MakeList(&DictDescriptor::list0x800, {0, 2, 0, 0, 31, false});
    for (const char* w : {"ibaa.", "ibabs", "ibaced", "ibading", "ebaa.", "ebabs", "bbaa.",
                          "bbaber", "bbaf.", "bbajs", "ebaf.", "ebajs"})
      b.Add(list, w, {1, 0});
    if (!b.error().empty()) std::abort();
    return true;
  }();
  (void)built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BuildOnce();
  if (size < 4) return 0;
  int32_t options = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  if (size > 200) size = 200;
  char text[210] = {};
  std::memcpy(text, data, size);
  entest::Buffer out[3];
  TextBuffer three[3] = {out[0].tb, out[1].tb, out[2].tb};
  char pattern[210];
  std::memcpy(pattern, text, sizeof pattern);
  SpFd(0, pattern, three, options);
  for (int i = 0; i < 3; ++i) out[i].tb = three[i];

  entest::Buffer description;
  CODE_DescribeGrammar(DICT_Get(0), text, text, &description.tb, options & 3);
  uint8_t record[4] = {};
  std::memcpy(record, data, size < 4 ? size : 4);
  CODE_DescribeGrammar(DICT_Get(0), text, record, &description.tb, kGrammarRecordBytes);
  char form[210];
  std::memcpy(form, text, sizeof form);
  CODE_DescribeForm(DICT_Get(0), form, record, &description.tb, options & 7);
  int16_t kind = 0;
  gSfG(nullptr, "happy", text, &description.tb, &kind, options & 3);
  SMfFL(text, options & 3);
  char word[210];
  std::memcpy(word, text, sizeof word);
  BdFLwO(0, word, options << 8, &description.tb, options << 4, 0);
  return 0;
}
