// Arbitrary errors through the explanation exports on the small English fixture (with a
// prefix block): the first bytes choose the error code, geDi's flags and the dialect; the
// rest is split at zero bytes into the word, the context and the extra text (each any bytes,
// up to 300). Every field must stay terminated within its 256 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/error_explanations.h"
#include "modules/english/module_state.h"
#include "modules/english/prefix_analysis.h"
#include "modules/english/word_analysis.h"

namespace {
int32_t GetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "L%d.%d: text; more", list, item);
  return 1;
}
bool Terminated(const char* field) { return std::memchr(field, 0, kErrorItemTextSize) != nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = [] {
    entest::InstallTextBuffers();
    bound::A2BP = entest::AppendWithFormat;
    bound::myGetIndString = GetString;
    if (!enfix::BuildEnglishFixture().empty()) std::abort();
    DictDescriptor* d0 = DICT_Get(0);
    d0->validator = MORPH_DefaultAnalysisFilter;
    static const char kBlock[] = "\x01non\t\x85\x80\x81\nre\t\x82\x80\x82\n";
    d0->prefixBlock = static_cast<char*>(std::malloc(sizeof kBlock));
    std::memcpy(d0->prefixBlock, kBlock, sizeof kBlock);
    return true;
  }();
  (void)built;
  if (size < 3) return 0;
  const int16_t code = static_cast<int16_t>(data[0] % 2 == 0 ? data[0] / 2 : 96 + data[0] % 16);
  const int16_t flags = static_cast<int16_t>(data[1] & 0x1F);
  ENG_State().slots[0].dialect = static_cast<int16_t>(data[2] % 4);
  std::string parts[3];
  int part = 0;
  for (size_t i = 3; i < size && part < 3; ++i) {
    if (data[i] == 0) {
      ++part;
    } else if (parts[part].size() < 300) {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  // The engine's word buffer holds the word and what csEL writes over it.
  char word[512] = {};
  std::memcpy(word, parts[0].data(), parts[0].size());
  ErrorItem item{};
  item.errorCode = code;
  item.word = word;
  item.context = parts[1].data();
  item.extra = part >= 2 ? parts[2].data() : nullptr;
  geDi(&item, flags);
  if (!Terminated(item.explanation) || !Terminated(item.corrections) || !Terminated(item.label))
    std::abort();
  fmWo(&item);
  if (!Terminated(item.corrections)) std::abort();
  fEiC(&item);
  char* end = csEL(&item);
  if (end == nullptr || end - word >= kErrorItemTextSize) std::abort();
  fEiC(&item);
  PxFd(nullptr, nullptr, parts[0].c_str(), nullptr, nullptr, flags);
  return 0;
}
