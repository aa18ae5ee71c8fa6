/*
 * Compares byte strings ignoring ASCII case only, and copies text into fixed fields whole or not
 * at all.
 */
#include "menuhost/ascii_text.h"

#include <cstring>

namespace menuhost {

int AsciiCompareNoCase(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    int d = AsciiLower(*x) - AsciiLower(*y);
    // Stops at the first difference or at a's terminator. When both end together, d is 0. A
    // shorter a yields a negative d, since 0 minus b's byte is negative.
    if (d != 0 || *x == 0) return d;
  }
}

int AsciiCompareNoCaseN(const char* a, const char* b, size_t n) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    int d = AsciiLower(x[i]) - AsciiLower(y[i]);
    if (d != 0 || x[i] == 0) return d;
  }
  return 0;
}

bool CopyField(char* field, size_t size, const char* text) {
  size_t len = std::strlen(text);
  if (len >= size) return false;
  std::memcpy(field, text, len + 1);
  return true;
}

}  // namespace menuhost
