// Looks phrases and dot entries up in a phrase list whose node data are arbitrary bytes: the
// list keeps the shape and tables of a built phrase list, its data are the rest of the input
// (exactly its size), or, with bit 7 of the first byte, the built list's own data with the
// rest of the input laid over them; the query's run of words comes from the input too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/dot_entry_cache.h"
#include "modules/english/phrases.h"
#include "modules/english/sound_key.h"
#include "modules/wordlist/word_list.h"

namespace {

WordList* BuildList() {
  enfix::DescriptorBuilder b(0);
  WordList* list = b.MakeList(&DictDescriptor::list0x2000, {0, 4, 0, 0, 31, false});
  char key[kSoundKeySize];
  MORPH_SoundKey(nullptr, "new york", key, nullptr, nullptr);
  b.Add(list, (std::string(key) + " ").c_str(), {0x41, 0x01, 0x00, 0x20 | 0x08});
  b.Add(list, (std::string(key) + " new york").c_str(), {0x41, 0x01, 0x00, 0x00});
  b.Add(list, ".anew ", {0x41, 0x01, 0x00, 0x00});
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WordList* const list = BuildList();
  if (size < 2) return 0;
  // The first byte splits the input: the run of words, then the list's data.
  const size_t runLength = std::min<size_t>(data[0] % 48, size - 1);
  std::string run(reinterpret_cast<const char*>(data + 1), runLength);
  std::vector<uint8_t> nodes(data + 1 + runLength, data + size);
  uint8_t* const savedData = list->data;
  const int32_t savedSize = list->dataSize, savedCapacity = list->dataCapacity;
  if (data[0] & 0x80) {
    std::vector<uint8_t> over = nodes;
    nodes.assign(savedData, savedData + savedSize);
    for (size_t i = 0; i < over.size(); ++i) nodes[i % nodes.size()] ^= over[i];
  }
  if (nodes.empty()) return 0;

  WL_DropSearchIndex(list);
  list->data = nodes.data();
  list->dataSize = list->dataCapacity = static_cast<int32_t>(nodes.size());
  CHK_ResetDotEntryCache();

  uint8_t value[4];
  char text[kDotEntryTextSize];
  for (const char* key : {"anew", "a", "", "b/c", "new york"})
    CHK_FindDotEntry(list, key, value, text);
  // A run of words separated by spaces (at most the query's slots), read from a bounded copy.
  PhraseQuery q{};
  std::vector<char> words(run.begin(), run.end());
  if (!words.empty()) {
    int n = 0;
    for (size_t i = 0; i < words.size() && n < kPhraseMaxWords; ++i) {
      if (words[i] == 0) words[i] = ' ';
      if ((i == 0 || words[i - 1] == ' ') && words[i] != ' ' && i < 255) {
        q.wordOffsets[n] = static_cast<uint8_t>(i + 1);
        q.marks[n] = 7;
        ++n;
      }
    }
    if (n > 0) {
      uint8_t analyses[kPhraseAnalysisSize] = {};
      char forms[kPhraseFormsSize] = {};
      q.runStart = words.data();
      q.runEnd = words.data() + words.size();
      q.words = static_cast<int16_t>(n - 1);
      q.lastPossibleEnd = static_cast<int16_t>(n - 1);
      q.analysisOutput = analyses;
      q.formsOutput = forms;
      CHK_FindPhrase(nullptr, list, &q);
    }
  }

  WL_DropSearchIndex(list);
  list->data = savedData;
  list->dataSize = savedSize;
  list->dataCapacity = savedCapacity;
  CHK_ResetDotEntryCache();
  return 0;
}
