/*
 * Parses 32-bit numbers without the locale. White space and a sign are skipped, and ReadDigits
 * collects digits of the chosen base while saturating. Each parser then clamps the result the way
 * strtol or strtoul would, and sets *end back to the text when no digit was read.
 */
#include "menuhost/number_text.h"

#include "menuhost/ascii_text.h"

namespace menuhost {

namespace {

// Above every base, so that any character that is no digit ends a number.
constexpr int kNotADigit = 99;

// Letters count from 10 to 35 in either case, so in base 16 a 'g' already ends the number.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return kNotADigit;
}

// Reads digits of `base` from p; saturates at `limit`. Returns the end of the digits.
const char* ReadDigits(const char* p, int base, uint64_t limit, uint64_t* value, bool* any) {
  uint64_t v = 0;
  *any = false;
  while (DigitValue(*p) < base) {
    *any = true;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
    // Pinning v at limit + 1 keeps it small enough that later digits cannot overflow 64 bits,
    // while it still reads as too large.
    if (v > limit) v = limit + 1;
    ++p;
  }
  *value = v;
  return p;
}

}  // namespace

int32_t ParseDecimal(const char* text, const char** end) {
  const char* p = text;
  while (IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t v = 0;
  bool any = false;
  const char* stop = ReadDigits(p, 10, 0x80000000ull, &v, &any);
  if (!any) {
    if (end) *end = text;
    return 0;
  }
  if (end) *end = stop;
  // "-2147483648" reads v = 0x80000000 and gives INT32_MIN exactly; anything larger was pinned and
  // gives INT32_MIN too.
  if (negative) return v >= 0x80000000ull ? INT32_MIN : -static_cast<int32_t>(v);
  return v > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(v);
}

uint32_t ParseUnsignedAnyBase(const char* text, const char** end) {
  const char* p = text;
  while (IsAsciiSpace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  // The hex prefix counts only when a hex digit follows it: "0xg" is read as octal "0", with *end
  // at the 'x'.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  bool any = false;
  const char* stop = ReadDigits(p, base, 0xFFFFFFFFull, &v, &any);
  if (!any) {
    if (end) *end = text;
    return 0;
  }
  if (end) *end = stop;
  if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  uint32_t r = static_cast<uint32_t>(v);
  // A minus sign wraps as in strtoul: "-1" gives 0xFFFFFFFF.
  return negative ? 0u - r : r;
}

}  // namespace menuhost
