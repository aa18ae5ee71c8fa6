/*
 * Decides whether the text around a '.', ':' or '@' in a token is a web or mail address and where
 * that address ends. CHK_UrlCharKind sorts each byte using the class table;
 * CHK_DefaultExceptionTest scans forward with it through a host part and then a path. The end set
 * by CHK_SetExceptionTextEnd is file-wide state read by At, so a caller sets it before the test
 * and resets it after.
 */
#include "modules/english/check_exceptions.h"

#include <cstddef>
#include <cstring>

#include "modules/english/char_tables.h"

namespace {

constexpr char kUrlSpecials[] = ":@-<>?!=&";

const char* g_textEnd = nullptr;

// The character at p, or 0 at and past the text end.
uint8_t At(const char* p) {
  // Any read at or past a set end yields 0, which CHK_UrlCharKind sorts as kUrlOther, so each scan
  // stops there as at a terminator.
  return g_textEnd != nullptr && p >= g_textEnd ? 0 : static_cast<uint8_t>(*p);
}

bool Member(uint8_t c, const char* set) {
  // The zero test keeps strchr from finding the set's own terminator.
  return c != 0 && set != nullptr && std::strchr(set, c) != nullptr;
}

bool Precedes(const char* position, const char* tokenStart, const char* word) {
  const size_t n = std::strlen(word);
  // The word must fit between tokenStart and position before memcmp reads it.
  return position - tokenStart >= static_cast<ptrdiff_t>(n) &&
         std::memcmp(position - n, word, n) == 0;
}

}  // namespace

int16_t CHK_UrlCharKind(uint8_t c, const char* extra) {
  const int8_t cls = ENG_Class(c);
  if (cls == kClassLower || cls == kClassUpper) return kUrlLetter;
  if (cls == kClassDigit) return kUrlDigit;
  if (c == '.') return kUrlFullStop;
  if (Member(c, extra)) return kUrlExtra;
  if (Member(c, kUrlSpecials)) return kUrlSpecial;
  return kUrlOther;
}

const char* CHK_DefaultExceptionTest(const char* position, const char* tokenStart) {
  if (position == nullptr || tokenStart == nullptr || position < tokenStart) return nullptr;
  const char* p = position;
  if (At(p) == ':' && At(p + 1) == '/' && At(p + 2) == '/' &&
      (Precedes(p, tokenStart, "ftp") || Precedes(p, tokenStart, "http") ||
       Precedes(p, tokenStart, "https")))
    p += 2;
  const char* lastStop = nullptr;
  const char* stopBefore = nullptr;
  const char* lastSpecial = nullptr;
  const char* q = p + 1;
  // The cap returns null before reading more than kUrlMaxHostPart bytes past p.
  for (int16_t kind; (kind = CHK_UrlCharKind(At(q), "")) != kUrlOther; ++q) {
    if (q - p > kUrlMaxHostPart) return nullptr;
    if (kind == kUrlFullStop) {
      stopBefore = lastStop;
      lastStop = q;
    } else if (kind != kUrlLetter) {
      lastSpecial = q;
    }
  }
  const char* partEnd = q;
  if (lastStop != nullptr && lastStop + 1 == q) {
    partEnd = lastStop;
    lastStop = stopBefore;
  }
  if (lastStop == nullptr) return nullptr;
  if (partEnd - (lastStop + 1) > kUrlMaxLastPart) return nullptr;
  // Digits also count here, so a digit or special after the last full stop rejects the address.
  if (lastSpecial != nullptr && lastSpecial > lastStop) return nullptr;
  while (CHK_UrlCharKind(At(q), "/") != kUrlOther) ++q;
  // The path scan also accepts '/'; a final full stop is left out of the address.
  return q[-1] == '.' ? q - 1 : q;
}

void CHK_SetExceptionTextEnd(const char* end) { g_textEnd = end; }
