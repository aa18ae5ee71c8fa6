// Byte-string helpers of the menu host that must not depend on the C library's locale:
// white space and case folding are those of the "C" locale (ASCII only).
#pragma once
#include <cstddef>

namespace menuhost {

inline bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// strcmp-like comparison ignoring ASCII case.
int AsciiCompareNoCase(const char* a, const char* b);
// strncmp-like comparison ignoring ASCII case.
int AsciiCompareNoCaseN(const char* a, const char* b, size_t n);

// Copies text into a fixed field of `size` bytes (terminator included). Returns false and
// leaves the field untouched when the text does not fit.
bool CopyField(char* field, size_t size, const char* text);

}  // namespace menuhost
