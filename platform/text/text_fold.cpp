// Windows-1252 folding table and the folded search.
#include "platform/text/text_fold.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<uint8_t, 256> MakeFoldTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[std::size_t(b)] = uint8_t(b);
  for (int b = 'a'; b <= 'z'; ++b) t[std::size_t(b)] = uint8_t(b - 0x20);
  t[0x9A] = 0x8A;  // s caron
  t[0x9C] = 0x8C;  // oe ligature
  t[0xFF] = 0x9F;  // y diaeresis
  for (int b = 0xE0; b <= 0xFE; ++b) {
    if (b != 0xF7) t[std::size_t(b)] = uint8_t(b - 0x20);  // 0xF7 is the division sign
  }
  return t;
}

constexpr std::array<uint8_t, 256> kFold = MakeFoldTable();

}  // namespace

const uint8_t* TXT_FoldTable() { return kFold.data(); }

const char* TXT_FindFolded(const char* text, const char* pattern) {
  if (!text || !pattern) return nullptr;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const auto* p = reinterpret_cast<const uint8_t*>(pattern);
  for (const uint8_t* start = t;; ++start) {
    std::size_t i = 0;
    for (;; ++i) {
      const uint8_t fp = kFold[p[i]];
      if (fp == 0) return reinterpret_cast<const char*>(start);
      const uint8_t ft = kFold[start[i]];
      if (ft == 0) return nullptr;  // the text ends before the pattern
      if (ft != fp) break;
    }
    if (*start == 0) return nullptr;
  }
}
