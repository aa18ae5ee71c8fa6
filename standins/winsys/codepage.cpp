// Windows-1252 conversions (see winsys_codepage.h).
#include "standins/winsys/winsys_codepage.h"

namespace winsys {
namespace {

// 0x80..0x9F; the holes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 value.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// Bytes 0x80..0x9F map through the table, and every other byte is its own code unit because
// Windows-1252 matches Latin-1 there. For example, 0x80 gives U+20AC and 0x41 gives U+0041.
char16_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

// Units below 0x80 or in 0xA0..0xFF pass through unchanged. Any other unit is looked up in the
// table, which also finds the C1 holes, so U+0081 gives 0x81. The result is -1 when no byte stands
// for the unit.
int UnicodeToCp1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == unit) return 0x80 + i;
  return -1;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    int b = UnicodeToCp1252(u);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace winsys
