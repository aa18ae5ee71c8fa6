// UTF-16 string functions.
#include "platform/text/text_wide.h"

#include "platform/text/char_database.h"

// A NULL string counts as length 0 instead of being read.
int32_t TXT_WideLength(const char16_t* s) {
  int32_t n = 0;
  if (s) {
    while (s[n]) ++n;
  }
  return n;
}

// The loop stops at the first differing unit or where a ends; char16_t promotes to int without
// sign, so 0xFFFF minus 'a' is positive, and "abc" against "ab" gives 'c' − 0 = 99.
int32_t TXT_WideCompare(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return int32_t(*a) - int32_t(*b);
}

// Unlike strcpy, this returns one past the copied terminator: copying "abc" returns dst + 4.
char16_t* TXT_WideCopy(char16_t* dst, const char16_t* src) {
  while ((*dst++ = *src++) != 0) {
  }
  return dst;
}

char16_t* TXT_WideCopyN(char16_t* dst, const char16_t* src, int32_t n) {
  int32_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  // Pads only up to n units; when src has n units or more, this loop does nothing and no
  // terminator is written.
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* TXT_WideAppend(char16_t* dst, const char16_t* src) {
  TXT_WideCopy(dst + TXT_WideLength(dst), src);
  return dst;
}

char16_t* TXT_WideAppendN(char16_t* dst, const char16_t* src, int32_t n) {
  char16_t* d = dst + TXT_WideLength(dst);
  int32_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  // The terminator is always written, so dst needs room for its length plus min(n, length of src)
  // plus one unit.
  d[i] = 0;
  return dst;
}

const char16_t* TXT_WideFindUnit(const char16_t* s, char16_t unit) {
  if (unit == 0) return nullptr;
  for (; *s; ++s) {
    if (*s == unit) return s;
  }
  return nullptr;
}

const char16_t* TXT_WideFindAnyOf(const char16_t* s, const char16_t* set) {
  for (; *s; ++s) {
    // Searching set with TXT_WideFindUnit means an empty set matches nothing and the terminator of
    // s is never matched.
    if (TXT_WideFindUnit(set, *s)) return s;
  }
  return nullptr;
}

char16_t* TXT_WideFill(char16_t* dst, char16_t value, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = value;
  return dst;
}

namespace {

// For each start, compares while both strings have units and same holds; a full match returns the
// start, and when s runs out first no later start can fit, so the search ends with NULL.
template <typename Same>
const char16_t* Find(const char16_t* s, const char16_t* sub, Same same) {
  for (;; ++s) {
    int32_t i = 0;
    while (sub[i] && s[i] && same(s[i], sub[i])) ++i;
    if (sub[i] == 0) return s;
    if (s[i] == 0) return nullptr;  // the rest of s is shorter than sub
  }
}

}  // namespace

const char16_t* TXT_WideFind(const char16_t* s, const char16_t* sub) {
  return Find(s, sub, [](char16_t x, char16_t y) { return x == y; });
}

const char16_t* TXT_WideFindFolded(const char16_t* s, const char16_t* sub) {
  return Find(s, sub, [](char16_t x, char16_t y) { return TXT_ToLower(x) == TXT_ToLower(y); });
}
