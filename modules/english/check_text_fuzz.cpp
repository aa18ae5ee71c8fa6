// Reduces arbitrary text to its sound key (into a buffer of exactly the key's size, with word
// offsets taken from the text) and runs the address test at each '.', ':' and '@'.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "modules/english/check_exceptions.h"
#include "modules/english/sound_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pseudo = [] {
    CharTableSet& t = ENG_CharTables();
    for (int k = 0; k < 5; ++k) t.classes[0x1C + k] = static_cast<int8_t>(kClassPseudoFirst + k);
    return true;
  }();
  (void)pseudo;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::char_traits<char>::length(text.c_str()));
  // 1-based offsets of the words after spaces, at most 8, closed by 0.
  uint8_t offsets[9] = {1};
  int words = 1;
  for (size_t i = 1; i < text.size() && i < 255 && words < 8; ++i)
    if (text[i - 1] == ' ' && text[i] != ' ') offsets[words++] = static_cast<uint8_t>(i + 1);
  offsets[words] = 0;
  uint8_t positions[9] = {};
  auto key = std::make_unique<char[]>(kSoundKeySize);
  MORPH_SoundKey(nullptr, text.c_str(), key.get(), offsets, positions);
  MORPH_SoundKey(nullptr, text.c_str(), key.get(), nullptr, nullptr);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '.' || text[i] == ':' || text[i] == '@')
      CHK_DefaultExceptionTest(text.c_str() + i, text.c_str());
  return 0;
}
