#include "modules/propernames/tools/xprs_lexicon.h"

#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Code bytes of one line: as many as the longest entry a list may hold.
constexpr int kMaxCodeBytes = 8;

}  // namespace

uint8_t* XPRS_CodeSourceLine(const WordList*, char* line, char* derived, int32_t) {
  if (derived != nullptr) derived[0] = 0;
  if (line == nullptr) return nullptr;
  char* tab = std::strchr(line, '\t');
  if (tab == nullptr || tab[1] != '/') return nullptr;
  *tab = 0;
  char* code = tab + 1;
  uint8_t bytes[kMaxCodeBytes];
  int count = 0;
  for (const char* p = code + 1; *p != 0;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    const int high = HexDigit(p[0]);
    const int low = high >= 0 ? HexDigit(p[1]) : -1;
    if (low < 0 || count == kMaxCodeBytes) return nullptr;
    bytes[count++] = uint8_t(high << 4 | low);
    p += 2;
  }
  if (count == 0) return nullptr;
  // The record overwrites the code text, which is at least as long ("/" and two digits a byte);
  // what the digits leave is cleared so that no text is taken for an extra byte.
  std::memset(code, 0, std::strlen(code));
  std::memcpy(code, bytes, size_t(count));
  return reinterpret_cast<uint8_t*>(code);
}

int32_t XPRS_BuildLexicon(const std::string& sourceDir, const std::string& outputPath,
                          const char dialect[2], LexiconBuildStats* stats) {
  LexiconBuildOptions options;
  std::memcpy(options.kindTag, "Xprs", 4);
  std::memcpy(options.language, dialect, 2);
  options.coder = XPRS_CodeSourceLine;
  options.referenceExtraLength = kXprsReferenceExtraLength;
  options.mainLengthMask = kXprsMainLengthMask;
  options.mainLengthIncrement = 1;
  options.headerOptions = kXprsCapitalisedWords;
  options.phraseList = true;
  return LEXB_BuildWithOptions(sourceDir, outputPath, options, stats);
}
