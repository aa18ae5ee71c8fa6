// Bit-reversal table.
#include "platform/text/util_bit_reverse.h"

#include <array>
#include <cstddef>

namespace {

// Bit k of b becomes bit 7 − k of the result, so 0xCD (11001101) becomes 0xB3 (10110011).
constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (b & (1 << bit)) r |= 0x80 >> bit;
    }
    t[std::size_t(b)] = uint8_t(r);
  }
  return t;
}

constexpr std::array<uint8_t, 256> kReverse = MakeTable();

}  // namespace

const uint8_t* SYS_BitReverseTable() { return kReverse.data(); }

void SYS_ReverseBits(uint8_t* byte) {
  // A NULL pointer is ignored.
  if (byte) *byte = kReverse[*byte];
}

void SYS_ReverseBitsInBytes(uint16_t* value) {
  if (!value) return;
  *value = uint16_t(kReverse[*value >> 8] << 8 | kReverse[*value & 0xFF]);
}
