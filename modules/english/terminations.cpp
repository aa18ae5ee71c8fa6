/*
 * Reads a terminations file into a per-code ending table, and cleans single source lines for that
 * reader and for other callers. TERM_ReadFile loads the whole file and splits it into lines in
 * place. It cleans each line with TERM_CleanEntryLine, cuts off the ending and its marker
 * characters, and hands the rest to the callback, whose record gives the code bytes. A plain
 * code's ending goes straight into its record. A two-byte code's endings go as items into
 * sub-tables appended to the prefix text, and its record names the sub-table's offset.
 */
#include "modules/english/terminations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/char_tables.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/lexicon_io.h"

namespace {

// Separators are whatever the character table classes as space, not only ' '.
bool IsSeparator(char c) { return ENG_Class(static_cast<uint8_t>(c)) == kClassSpace; }

void TrimSeparators(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && IsSeparator(line[n - 1])) line[--n] = 0;
}

// The -1 answer for a non-hex character ends the "/U" byte scan.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A remark in the middle keeps the separators on both sides ("word [a] tail" gives "word  tail").
// A remark at the end, or an unclosed one, also takes the separators before it.
void RemoveRemarks(char* line) {
  for (;;) {
    char* open = std::strchr(line, '[');
    if (open == nullptr) return;
    char* close = std::strchr(open, ']');
    if (close == nullptr) {
      *open = 0;  // an unclosed remark runs to the end
    } else {
      // The move includes the terminator.
      std::memmove(open, close + 1, std::strlen(close + 1) + 1);
    }
    if (*open == 0) {
      while (open > line && IsSeparator(open[-1])) *--open = 0;
    }
  }
}

// "stem*ing" becomes ".steming": the text before the star shifts right by one over it.
void MarkStem(char* line) {
  char* star = std::strchr(line, '*');
  if (star == nullptr) return;
  // The '*' gives its byte to the leading '.'.
  std::memmove(line + 1, line, static_cast<size_t>(star - line));
  line[0] = '.';
}

// The code of a "/XX" suffix in the code list: +n, -n, or 0.
int16_t CodeOf(const char* codeList, const char* two, int* position) {
  *position = -1;
  // A null or empty list leaves the position at -1, so the caller treats the suffix as unmatched.
  if (codeList == nullptr || codeList[0] == 0) return 0;
  // codeList[0] is the first item's sign. Item k starts at offset 3k of items, and its sign is the
  // character just before it, codeList[3k].
  const char* items = codeList + 1;
  // The first two-letter match wins, even one that is off an item boundary.
  for (const char* p = items; p[0] != 0 && p[1] != 0; ++p) {
    if (p[0] != two[0] || p[1] != two[1]) continue;
    int pos = static_cast<int>(p - items);
    *position = pos;
    // The position is still reported, so the caller sees a match whose code is 0: with "+ABC-D",
    // "BC" sits at offset 1.
    if (pos % 3 != 0) return 0;
    // With "+AB-CD", "AB" at offset 0 gives +1, and "CD" at offset 3 takes sign '-' and gives -2.
    int16_t n = static_cast<int16_t>(pos / 3 + 1);
    char sign = codeList[pos];
    return sign == '+' ? n : sign == '-' ? static_cast<int16_t>(-n) : 0;
  }
  return 0;
}

}  // namespace

bool TERM_HasSecondCodeByte(const WordList* list, uint8_t code) {
  if (list == nullptr) return false;
  if (list->codeFlags != nullptr && (list->codeFlags[code] & (kCodeExtraByte | kCodeTwoByte)))
    return true;
  return WL_CodeBitLength(list, code) != 0;
}

char* TERM_CleanEntryLine(char* line, const char* codeList, int16_t* code, uint8_t* bytes,
                          int32_t bytesSize) {
  // Clearing first makes every early return answer 0.
  if (code != nullptr) *code = 0;
  if (line == nullptr) return line;
  if (line[0] == '/') {
    line[0] = 0;
    return line;
  }
  // The "//" comment is cut before remarks are read, so brackets inside it never count.
  if (char* comment = std::strstr(line, "//")) *comment = 0;
  RemoveRemarks(line);
  MarkStem(line);
  TrimSeparators(line);

  size_t n = std::strlen(line);
  char letter = 0;
  // A trailing "(x)" with a lower-case letter is removed and remembered: "word (x)" becomes
  // "word".
  if (n >= 3 && line[n - 1] == ')' && line[n - 3] == '(' &&
      ENG_Class(static_cast<uint8_t>(line[n - 2])) == kClassLower) {
    letter = line[n - 2];
    n -= 3;
    line[n] = 0;
    TrimSeparators(line);
    n = std::strlen(line);
  }

  if (codeList != nullptr) {
    int position = -1;
    int16_t found = 0;
    // The suffix must be the last three characters, "/XX", after trimming.
    if (n >= 3 && line[n - 3] == '/') found = CodeOf(codeList, line + n - 2, &position);
    if (position < 0) {
      // With no matching item, the letter goes back directly after the trimmed text, so a
      // separator before it is dropped.
      if (letter != 0) {
        n = std::strlen(line);
        line[n] = '(';
        line[n + 1] = letter;
        line[n + 2] = ')';
        line[n + 3] = 0;
      }
    } else if (found > 0) {
      // With "+AB(q)-CD", after points at "(q)".
      const char* after = codeList + 1 + position + 2;  // what follows the item in the list
      bool sameLetter = after[0] == '(' && after[1] == letter && after[2] == ')';
      // A letter that differs from the item's empties the whole line, yet the code is still
      // written: "word /AB (r)" gives "" and 1. Matches with a zero or negative code leave the
      // line unchanged.
      if (letter != 0 && !sameLetter) {
        line[0] = 0;
      } else {
        line[n - 3] = 0;
        TrimSeparators(line);
      }
    }
    if (code != nullptr) *code = found;
  }

  // Reads hex pairs after the last "/U", one separating character after each pair. It stops at a
  // non-hex pair, at the text end, or after bytesSize pairs. The count is not answered, and the
  // line is cut at the slash either way.
  if (bytes != nullptr && line[0] != 0) {
    char* slash = std::strrchr(line, '/');
    if (slash != nullptr && slash[1] == 'U') {
      const char* p = slash + 2;
      int32_t count = 0;
      while (count < bytesSize && HexDigit(p[0]) >= 0 && HexDigit(p[1]) >= 0) {
        bytes[count++] = static_cast<uint8_t>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
        if (p[2] == 0) break;
        p += 3;
      }
      *slash = 0;
      TrimSeparators(line);
    }
  }
  return line;
}

int16_t TERM_ReadFile(SuffixRuleCallback callback, const SysPath* path, const WordList* list,
                      uint8_t* table, TextBuffer* prefixText, uint8_t* codeFlags,
                      TextBuffer* report, int32_t options) {
  char* text = nullptr;
  int32_t length = 0;
  // The whole file is read into one buffer, which is freed at the end.
  int16_t r = LEX_ReadTextFile(path, &text, &length, 0,
                               static_cast<int16_t>((options & kTermUtf8) ? kTextFileUtf8 : 0));
  if (r != kTextFileDone) {
    if (r == kTextFileOpen) {
      ENG_Report(report, "erreur %d (ouverture terminaisons)\n", r);
      return kTermOpen;
    }
    if (r == kTextFileNoMemory) {
      ENG_Report(report, "erreur %d (memoire fichier terminaisons)\n", r);
      return kTermNoMemory;
    }
    ENG_Report(report, "erreur %d (lecture terminaisons)\n", r);
    return kTermRead;
  }
  // The tables are cleared only after a successful read, so a failure leaves the caller's tables
  // untouched.
  if (codeFlags != nullptr) std::memset(codeFlags, 0, kLexCodeFlagsSize);
  if (table != nullptr) std::memset(table, 0, kLexTerminationsSize);

  // -1 matches no code byte, so the first two-byte line opens a sub-table.
  int lastSubCode = -1;
  bool firstSubTable = true;
  char* next = text;
  while (next != nullptr && *next != 0) {
    char* line = next;
    char* end = std::strchr(line, '\n');
    next = end != nullptr ? end + 1 : nullptr;
    // Lines are cut in place; a last line without a newline is still read.
    if (end != nullptr) *end = 0;
    if (*line == 0) continue;
    // The raw line is kept for the reports.
    const std::string asRead = line;
    TERM_CleanEntryLine(line, nullptr, nullptr, nullptr, 0);
    if (*line == 0) continue;

    // The ending is the leading run of characters the list codes. With a null list, it is empty.
    char* p = line;
    while (*p != 0 && list != nullptr && list->charToCode[static_cast<uint8_t>(*p)] != 0) ++p;
    char* endingEnd = p;
    while (endingEnd > line && IsSeparator(endingEnd[-1])) --endingEnd;
    char* q = endingEnd;
    bool noFlag = false, twoByte = false, section = false, copyright = false;
    // Markers are recognised only in this order, and each becomes a tab. The character after them
    // also becomes a tab, so the callback sees the ending, a tab, then the rule.
    if (*q == kTermMarkNoFlag) noFlag = true, *q++ = '\t';
    if (*q == kTermMarkTwoByte) twoByte = true, *q++ = '\t';
    if (*q == kTermMarkSection) section = true, *q++ = '\t';
    if (*q == kTermMarkCopyright) copyright = true, *q++ = '\t';
    if (*q != 0) *q = '\t';
    // Only the ending's bytes are reversed, in place, before the callback encodes the line.
    if (options & kTermReverse) std::reverse(line, endingEnd);
    const std::string ending(line, endingEnd);
    const std::string cleaned = line;

    uint8_t* record =
        callback != nullptr ? callback(list, line, nullptr, kTermCallbackFlags) : nullptr;
    if (record == nullptr) {
      ENG_Report(report, "Terminaison refusee : %s\n", cleaned.c_str());
      continue;
    }
    uint8_t c = record[0];
    // A zero first code byte is skipped without a report.
    if (c == 0) continue;
    uint8_t lineFlags = static_cast<uint8_t>(
        (noFlag ? 0 : kTermFlagPlain) | (twoByte ? kTermFlagTwoByte : 0) |
        (section ? kTermFlagSection : 0) | (copyright ? kTermFlagCopyright : 0));
    // A code's flags are set once; later lines are only compared. A later plain line is reported
    // but still overwrites the table record.
    if (codeFlags != nullptr) {
      if (codeFlags[c] == 0) {
        codeFlags[c] = lineFlags;
      } else if (twoByte) {
        if (codeFlags[c] != lineFlags)
          ENG_Report(report,
                     "Codif16bits d\xE9j\xE0 codifi\xE9"
                     "e autrement : %s\n",
                     asRead.c_str());
      } else {
        ENG_Report(report, "Ecriture multiple non-codif16bits : %s\n", asRead.c_str());
      }
    }
    if (table == nullptr) continue;
    uint8_t* slot = table + c * kLexTerminationRecord;
    if (twoByte && prefixText != nullptr && TERM_HasSecondCodeByte(list, c)) {
      // Only consecutive lines with the same first code share a sub-table. Returning to a code
      // later opens a new sub-table and repoints its record.
      if (c != lastSubCode) {
        // After the first sub-table, " /" is appended, so +1 lands on the '/' past the space that
        // later becomes a zero.
        int32_t position = ENG_TextLength(prefixText) + (firstSubTable ? 0 : 1);
        if (position > 0xFFFF) {
          // "_%04hX" cannot name it: the sub-table would be found at a wrong place.
          ENG_Report(report, "Texte des prefixes trop long : %s\n", asRead.c_str());
          // lastSubCode stays unchanged, so the next line of this code is tested and reported
          // again.
          continue;
        }
        const char* opening = firstSubTable ? "/" : " /";
        ENG_AppendBytes(prefixText, opening, static_cast<int32_t>(std::strlen(opening)));
        char ref[8];
        std::snprintf(ref, sizeof ref, "_%04hX", static_cast<unsigned short>(position));
        // A zero first byte, then "_" and four hex digits; snprintf's terminator is not copied.
        slot[0] = 0;
        std::memcpy(slot + 1, ref, 5);
        lastSubCode = c;
        firstSubTable = false;
      }
      char item[300];
      // An item is the second code byte in hex, the ending, then '/': 0x64 and "ly" give "64ly/".
      // It is truncated to 299 bytes.
      int k = std::snprintf(item, sizeof item, "%02hX%s/", static_cast<unsigned short>(record[1]),
                            ending.c_str());
      ENG_AppendBytes(prefixText, item, std::min<int>(k, static_cast<int>(sizeof item) - 1));
    } else if (ending.size() <= kTermMaxEnding) {
      std::memset(slot, 0, kLexTerminationRecord);
      std::memcpy(slot, ending.data(), ending.size());
    } else {
      ENG_Report(report, "Terminaison > MAXTERM : %s\n", asRead.c_str());
    }
  }
  // Each "/ /" gets a zero in place of its space, so every later sub-table begins just after a
  // zero, at the offset its record names.
  if (prefixText != nullptr && prefixText->data != nullptr) {
    int32_t n = ENG_TextLength(prefixText);
    for (int32_t i = 1; i + 1 < n; ++i)
      if (prefixText->data[i - 1] == '/' && prefixText->data[i] == ' ' &&
          prefixText->data[i + 1] == '/')
        prefixText->data[i] = 0;
  }
  std::free(text);
  // The answer is done even when lines were reported.
  return kTermDone;
}
