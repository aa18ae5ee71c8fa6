// Masking with a smiley table taken from the input: the first line is the table (tab
// separated), the rest the text. Masking keeps the length and writes only the filler byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapters/outlook/mail_masking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', size));
  const size_t tableSize = newline != nullptr ? static_cast<size_t>(newline - bytes) : 0;
  if (!OL_LoadSmileyTable(bytes, static_cast<int32_t>(tableSize), '\t')) return 0;
  const size_t textStart = newline != nullptr ? tableSize + 1 : 0;
  std::string text(bytes + textStart, size - textStart);
  const std::string before = text.c_str();  // up to the first zero
  OL_MaskMailText(text.data());
  const std::string after = text.c_str();
  if (after.size() != before.size()) std::abort();
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] != before[i] && after[i] != kFillerByte) std::abort();
  }
  if (std::strlen(text.c_str()) != before.size()) std::abort();
  OL_FreeSmileyTable();
  return 0;
}
