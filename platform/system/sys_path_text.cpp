/*
 * Converts path texts between UTF-8 and UTF-16 through the text layer's converters, folds single
 * UTF-16 units to upper case for names compared without case, and rewrites POSIX paths in the
 * Windows model's spelling. Each function stands alone and none keeps state.
 */
#include "platform/system/sys_path_text.h"

#include "platform/text/text_convert.h"

namespace sys_path_text {

bool Utf8ToUnits(const char* text, size_t n, char16_t* out, int32_t room, int32_t* written) {
  *written = 0;
  // The converter counts in int32_t, so longer input and a negative room are refused before any
  // cast; *written stays 0 on every failure.
  if (n > static_cast<size_t>(INT32_MAX) || room < 0) return false;
  if (n == 0) return true;
  int32_t srcCount = static_cast<int32_t>(n);
  int32_t dstCount = room;
  // dstCount goes in as the room and is read back as the number of units written.
  if (TXT_Utf8ToUtf16(text, &srcCount, out, &dstCount) != kTxtDone) return false;
  *written = dstCount;
  return true;
}

bool UnitsToUtf8(const char16_t* units, int32_t n, std::string* out) {
  out->clear();
  // Zero units give an empty string and true; a negative count gives false with *out left empty.
  if (n <= 0) return n == 0;
  // Each unit takes at most 3 bytes (a surrogate pair takes 4 for its 2 units).
  std::string buffer(static_cast<size_t>(n) * 3, '\0');
  int32_t srcCount = n;
  int32_t dstCount = static_cast<int32_t>(buffer.size());
  if (TXT_Utf16ToUtf8(units, &srcCount, buffer.data(), &dstCount) != kTxtDone) return false;
  // Trims the reserve to the bytes used: a surrogate pair gets 6 bytes of room for its 2 units and
  // uses 4.
  buffer.resize(static_cast<size_t>(dstCount));
  *out = std::move(buffer);
  return true;
}

char16_t FoldUnit(char16_t u) {
  if (u < 0x80) return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char16_t>(u - 32);
  if (u == 0xFF) return 0x178;
  if (u >= 0x100 && u <= 0x17F) {
    // Latin Extended-A: upper/lower pairs, upper first, except in the two runs that start
    // on an odd unit.
    bool oddRun = (u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E);
    if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return u;
    // Example: 0x13A lies in an odd run and is even, so it folds to 0x139; outside those runs
    // 0x101 is odd and folds to 0x100.
    if (oddRun) return (u % 2 == 0) ? static_cast<char16_t>(u - 1) : u;
    return (u % 2 == 1) ? static_cast<char16_t>(u - 1) : u;
  }
  if (u >= 0x3B1 && u <= 0x3C9 && u != 0x3C2) return static_cast<char16_t>(u - 32);  // Greek
  if (u == 0x3C2) return 0x3A3;
  if (u >= 0x430 && u <= 0x44F) return static_cast<char16_t>(u - 32);  // Cyrillic
  if (u >= 0x450 && u <= 0x45F) return static_cast<char16_t>(u - 80);
  return u;
}

bool NativeToModelText(const char* s, std::string* text, bool backslashSeparates) {
  text->clear();
  // The leading slash is still copied below as a separator after the colon, so /tmp becomes
  // Z:\tmp.
  if (s[0] == '/') *text = "Z:";
  for (; *s != 0; ++s) {
    if (*s == '\\' && !backslashSeparates) return false;  // one POSIX name, read as two
    if (*s == '/') {
      // Also drops a slash right after a backslash kept when backslashSeparates is set: a\/b
      // becomes a\b.
      if (!text->empty() && text->back() == '\\') continue;  // "//" is one separator
      text->push_back('\\');
    } else {
      text->push_back(*s);
    }
  }
  return true;
}

}  // namespace sys_path_text
