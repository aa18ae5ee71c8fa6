/*
 * Classifies one token of checked text at a time, reading bytes through the module's class and
 * lower-case tables. It covers hyphen runs, the apostrophe that closes a quotation, Roman
 * numerals, English ordinals, decades, short years, and numbers with their ordinal endings. The
 * Roman test splits a word into units, tens and hundreds, and CHK_RomanDigitGroup reads each group
 * backwards. CHK_AnalyseNumber calls the English ordinal and decade tests and the slash-list
 * look-up. It may move the caller's token end over digit groups or a proportion word, and it fills
 * a fixed-size analysis block.
 */
#include "modules/english/word_tests.h"

#include <cstddef>
#include <cstring>

#include "modules/english/char_tables.h"

namespace {

// Class of a second hyphen-like character; every hyphen test below accepts it as well as
// kClassHyphen.
constexpr int8_t kClassHyphenPseudo = 63;

// The byte is taken unsigned so bytes above 0x7F index the table too; a class above zero is
// treated as a word character throughout.
int8_t Cls(const char* p) { return ENG_Class(static_cast<uint8_t>(*p)); }
uint8_t Lower(char c) { return ENG_CharTables().lowerCase[static_cast<uint8_t>(c)]; }
// Only the two letter classes count; digits and apostrophes are not letters here.
bool IsLetter(int8_t c) { return c == kClassLower || c == kClassUpper; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Ordinal endings of the number test (Windows-1252: 0xE8 e grave, 0xE9 e acute).
const char kOrdinalEndings[] =
    "/r/\xE8r/\xE9r/ier/i\xE8r/i\xE9r/rs/\xE8rs/\xE9rs/iers/i\xE8rs/i\xE9rs/e/ere/\xE8re/\xE9re/"
    "iere/i\xE8re/i\xE9re/es/eres/\xE8res/\xE9res/ieres/i\xE8rse/i\xE9res/\xE8/me/mes/eme/emes/"
    "\xE8me/\xE8mes/\xE9me/\xE9mes/ieme/iemes/i\xE8me/i\xE8mes/i\xE9me/i\xE9mes/";
// Words after "p", "p." or "pour" that make a number a proportion (two hold a no-break space,
// which no looked-up word can: its no-break spaces become spaces first).
const char kMultipliers[] =
    "/cent/100/mille/1000/1 000/1.000/1. 000/1.\xA0"
    "000/dix-mille/10000/10 000/10.000/10. 000/10.\xA0"
    "000/";

namespace {

// A "/word/" look-up; a word holding '/' would match across entries, so it is not found.
bool InSlashList(const char* list, const char* word, size_t length) {
  // The length, not a terminator, bounds the word, so a caller may pass a buffer that is not
  // zero-terminated.
  if (length == 0 || std::memchr(word, '/', length) != nullptr) return false;
  // Each '/' is tried as an entry start, and the loop ends at the final '/'. Example: "100" in
  // "/cent/100/" fails at the first slash and matches at the second.
  for (const char* p = list; (p = std::strchr(p, '/')) != nullptr && p[1] != 0; ++p) {
    // The check on p[1 + length] keeps a prefix from matching: "cen" fails because 't' follows it.
    if (std::strncmp(p + 1, word, length) == 0 && p[1 + length] == '/') return true;
  }
  return false;
}

// A word character at p, other than the first hyphen of a dash (two hyphens or more).
bool WordFollows(const char* p, const char* textEnd) {
  if (p >= textEnd || Cls(p) <= 0) return false;
  const bool hyphen = Cls(p) == kClassHyphen || Cls(p) == kClassHyphenPseudo;
  // A hyphen followed by another hyphen starts a dash, which is punctuation; a single hyphen joins
  // a word. After "abc'", "-x" gives true and "--x" gives false.
  return !(hyphen && p + 1 < textEnd &&
           (Cls(p + 1) == kClassHyphen || Cls(p + 1) == kClassHyphenPseudo));
}

}  // namespace

int16_t CHK_SkipHyphenRun(const char* position, const char* textEnd, const char** after) {
  const char* p = position;
  while (p < textEnd && (Cls(p) == kClassHyphen || Cls(p) == kClassHyphenPseudo)) ++p;
  if (after != nullptr) *after = p;
  // "--word" stops at 'w', a word class, and gives 1; a run ending at a space or at textEnd gives
  // 0.
  return p < textEnd && Cls(p) > 0 ? 1 : 0;
}

const char* CHK_FindClosingQuote(const char* position, const char* textEnd, bool test) {
  const char* p = position;
  if (test) {
    while (p < textEnd && Cls(p) == kClassSpace) ++p;
    if (p >= textEnd || !IsLetter(Cls(p))) return nullptr;
    ++p;
  }
  // spaces counts spaces since the last letter, and a quote closes only at zero. Other characters
  // such as '.' leave the count unchanged, so "Bennet.'" still closes.
  int spaces = 0;
  for (; p < textEnd; ++p) {
    const int8_t c = Cls(p);
    // A quote never closes on a later line.
    if (c == kClassLineEnd) return nullptr;
    if (IsLetter(c)) {
      spaces = 0;
    } else if (c == kClassSpace) {
      ++spaces;
    } else if (c == kClassApostrophe && spaces == 0 && !WordFollows(p + 1, textEnd)) {
      return p;
    }
  }
  return nullptr;
}

int16_t CHK_DigitLikeClass(uint8_t c) {
  if (IsDigit(static_cast<char>(c))) return kDigitReal;
  // The c != 0 test is needed because strchr also finds the terminating zero, which would make
  // byte 0 a look-alike.
  return c != 0 && std::strchr("oOIl", c) != nullptr ? kDigitLookAlike : kNotDigitLike;
}

int16_t CHK_RomanDigitGroup(const char* wordStart, const char* position, char unit, char five,
                            char ten, const char** groupStart) {
  const char* p = position;
  int units = 0;
  // At most three units are read, so a fourth is left to the caller, which then fails ("IIII").
  while (p >= wordStart && units < 3 && Lower(*p) == static_cast<uint8_t>(unit)) {
    ++units;
    --p;
  }
  int16_t value = 0;
  // A five letter before the units adds 5 ("viii" gives 8); groupStart is the leftmost letter
  // read.
  if (units > 0) {
    value = static_cast<int16_t>(units);
    if (p >= wordStart && Lower(*p) == static_cast<uint8_t>(five)) {
      value = static_cast<int16_t>(5 + units);
      --p;
    }
    *groupStart = p + 1;
    return value;
  }
  // With no units, a lone five or ten letter is read, and a unit before it subtracts 1 ("iv" gives
  // 4). In "xv" the x is not this group's unit, so the value is 5 and groupStart is the v.
  if (p >= wordStart &&
      (Lower(*p) == static_cast<uint8_t>(five) || Lower(*p) == static_cast<uint8_t>(ten))) {
    value = Lower(*p) == static_cast<uint8_t>(five) ? 5 : 10;
    if (p - 1 >= wordStart && Lower(p[-1]) == static_cast<uint8_t>(unit)) {
      --value;
      --p;
    }
  }
  *groupStart = value == 0 ? position + 1 : p;
  return value;
}

int16_t CHK_IsRomanNumeral(const char* word) {
  if (word == nullptr) return 0;
  const char* p = word;
  int lower = 0;
  // Leading Roman letters in either case; lower counts those in lower case.
  while (*p != 0 && std::strchr("ivxlcdm", Lower(*p)) != nullptr) {
    if (Cls(p) == kClassLower) ++lower;
    ++p;
  }
  if (p == word) return 0;
  const char* last = p - 1;
  enum { kNoEnding, kPluralEnding, kFirstEnding } ending = kNoEnding;
  // Trailing letters must be an ending, allowed only on an all-capital numeral: "XIXe" passes,
  // "xive" fails.
  if (*p != 0) {
    if (lower > 0) return 0;
    if (std::strcmp(p, "e") == 0 || std::strcmp(p, "es") == 0) {
      ending = kPluralEnding;
    } else if (std::strcmp(p, "er") == 0 || std::strcmp(p, "re") == 0 ||
               std::strcmp(p, "ers") == 0 || std::strcmp(p, "res") == 0) {
      ending = kFirstEnding;
    } else {
      return 0;
    }
  }
  // Each row holds the unit, five and ten letters of one group; the ten of one group is the unit
  // of the next.
  static constexpr char kGroups[3][3] = {{'i', 'v', 'x'}, {'x', 'l', 'c'}, {'c', 'd', 'm'}};
  int value = 0;
  int scale = 1;
  const char* pos = last;
  // Example "MCIX": units read "IX" as 9. Tens see only C, a lone ten, so C is read again.
  // Hundreds read 1, giving 109 with pos at M.
  for (const auto& g : kGroups) {
    if (pos < word) break;
    const char* start = nullptr;
    const int16_t v = CHK_RomanDigitGroup(word, pos, g[0], g[1], g[2], &start);
    if (v == 0) return 0;  // letters remain that this group cannot read
    if (v == 10) {
      pos = start;  // the ten letter is read again by the next group
    } else {
      value += v * scale;
      pos = start - 1;
    }
    scale *= 10;
  }
  // At most one M is left for the thousands, so "MMCIX" fails. Subtractive "XL" or "CD" already
  // fail in the group that cannot read them.
  if (pos >= word) {
    if (pos != word || Lower(*pos) != 'm') return 0;
    value += 1000;
  }
  // "e"/"es" need a value above 1 ("IIes"), and "er"/"re"/"ers"/"res" need exactly 1 ("Ier").
  switch (ending) {
    case kNoEnding: return 1;
    case kPluralEnding: return value > 1 ? 1 : 0;
    case kFirstEnding: return value == 1 ? 1 : 0;
  }
  return 0;
}

int16_t CHK_IsEnglishOrdinal(const char* tokenStart, const char* tokenEnd) {
  const char* p = tokenStart;
  while (p < tokenEnd && IsDigit(*p)) ++p;
  // Exactly two characters must follow at least one digit; "1sts" gives 0.
  if (p == tokenStart || tokenEnd - p != 2) return 0;
  const int last = p[-1] - '0';
  // With one digit the tens digit counts as 0, so "1st" takes "st".
  const int tens = p - tokenStart >= 2 ? p[-2] - '0' : 0;
  const char* ending = "th";
  // A tens digit of 1 keeps "th" for 11 to 13: "112th" passes and "11st" fails.
  if (tens != 1 && last == 1) ending = "st";
  if (tens != 1 && last == 2) ending = "nd";
  if (tens != 1 && last == 3) ending = "rd";
  const bool lower = p[0] == ending[0] && p[1] == ending[1];
  // Capitals come from subtracting 0x20 from ASCII lower case, and both letters must share a case,
  // so "3St" fails.
  const bool upper = p[0] == ending[0] - 0x20 && p[1] == ending[1] - 0x20;
  return lower || upper ? 1 : 0;
}

int16_t CHK_IsEnglishDecade(const char* tokenStart, const char* tokenEnd) {
  const char* p = tokenStart;
  const bool elided = p < tokenEnd && Cls(p) == kClassApostrophe;
  if (elided) ++p;
  const char* digits = p;
  while (p < tokenEnd && IsDigit(*p)) ++p;
  const ptrdiff_t n = p - digits;
  // At least two digits, exactly two after an apostrophe, and a final 0: "0s", "'1960s" and
  // "1995s" fail. p[-1] is read only once n reaches 2.
  if (n < 2 || (elided && n != 2) || p[-1] != '0') return 0;
  // Exactly one 's' or 'S' must follow, so "1990ss" and "60's" fail.
  return tokenEnd - p == 1 && (*p == 's' || *p == 'S') ? 1 : 0;
}

int16_t CHK_IsShortYear(const char* tokenStart, const char* tokenEnd) {
  return tokenEnd - tokenStart == 3 && Cls(tokenStart) == kClassApostrophe &&
                 IsDigit(tokenStart[1]) && IsDigit(tokenStart[2])
             ? 1
             : 0;
}

int16_t CHK_IsEnglishNumber(const char* start, const char* end) {
  if (CHK_IsEnglishOrdinal(start, end) || CHK_IsEnglishDecade(start, end)) return 1;
  // Figures, a full stop or a comma only between two of them (3.5, 1,000).
  if (start >= end || !IsDigit(*start) || !IsDigit(end[-1])) return 0;
  // The first and last characters are digits, so p[-1] and p[1] stay inside the span. "3..5" fails
  // at the first '.'.
  for (const char* p = start; p < end; ++p)
    if (!IsDigit(*p) && !((*p == '.' || *p == ',') && IsDigit(p[-1]) && IsDigit(p[1]))) return 0;
  return 1;
}

uint16_t CHK_AnalyseNumber(const char* tokenStart, const char** tokenEnd, const char* textEnd,
                           uint8_t* block) {
  const char* end = *tokenEnd;
  if (end > textEnd) end = textEnd;
  // An empty token gives no flags and leaves the block untouched.
  if (tokenStart >= end) return 0;
  uint16_t flags = 0;
  int letters = 0, lookAlikes = 0, separators = 0;
  // The initial run of digits (look-alikes read as digits) from the second character.
  const char* p = tokenStart + 1;
  while (p < end && CHK_DigitLikeClass(static_cast<uint8_t>(*p)) != kNotDigitLike) {
    if (CHK_DigitLikeClass(static_cast<uint8_t>(*p)) == kDigitLookAlike) ++lookAlikes;
    ++p;
  }
  const bool startsWithDigit = IsDigit(*tokenStart);
  // value takes the real digits among the first nine characters, which keeps it below 10^9; only
  // the ordinal block reads it.
  long value = 0;
  for (const char* q = tokenStart; q < p && q - tokenStart < 9; ++q)
    if (IsDigit(*q)) value = value * 10 + (*q - '0');
  uint8_t ordinalCode = 0;
  // Endings are tried only when a letter follows the run, the run had no look-alikes, and the
  // token starts with a real digit.
  if (p < end && IsLetter(Cls(p)) && lookAlikes == 0 && startsWithDigit) {
    char ending[kOrdinalEndingMax + 1];
    size_t n = 0;
    // The copy is zero-terminated for strcmp; an ending longer than kOrdinalEndingMax is cut and
    // matches no coded ending.
    while (p + n < end && n < kOrdinalEndingMax) {
      ending[n] = p[n];
      ++n;
    }
    ending[n] = 0;
    // Coded endings follow only a single digit. After '1', "e" and "es" set kNumberFirstE and
    // still go on to the list.
    if (p - tokenStart == 1) {
      const char d = *tokenStart;
      if (d == '1') {
        if (std::strcmp(ending, "er") == 0) ordinalCode = 5;
        if (std::strcmp(ending, "ers") == 0) ordinalCode = 9;
        if (std::strcmp(ending, "re") == 0) ordinalCode = 6;
        if (std::strcmp(ending, "res") == 0) ordinalCode = 10;
        if (std::strcmp(ending, "e") == 0 || std::strcmp(ending, "es") == 0) flags |= kNumberFirstE;
      } else {
        if (std::strcmp(ending, "e") == 0) ordinalCode = 7;
        if (std::strcmp(ending, "es") == 0) ordinalCode = 11;
      }
    }
    // Otherwise three tests apply side by side: "12e" is listed, "1st" is an English ordinal and
    // "1990s" is a decade.
    if (ordinalCode == 0) {
      if (p + n == end && InSlashList(kOrdinalEndings, ending, n)) flags |= kNumberListedEnding;
      // The text is English: its own ordinals are numbers too.
      if (CHK_IsEnglishOrdinal(tokenStart, end)) flags |= kNumberEnglishOrdinal;
      if (CHK_IsEnglishDecade(tokenStart, end)) flags |= kNumberEnglishDecade;
    } else if (p + n == end) {
      flags |= kNumberShortOrdinal;
    } else {
      ordinalCode = 0;
    }
  }
  // The rest of the token.
  int digits = 0;
  // Look-alikes before p were counted in the run, so only those at or after p are added; every
  // other non-digit is a letter or a separator.
  for (const char* q = tokenStart; q < end; ++q) {
    const int16_t like = CHK_DigitLikeClass(static_cast<uint8_t>(*q));
    if (like == kDigitReal) {
      ++digits;
    } else if (q >= p && like == kDigitLookAlike) {
      ++lookAlikes;
    } else if (like == kNotDigitLike) {
      if (IsLetter(Cls(q))) {
        ++letters;
      } else {
        ++separators;
      }
    }
  }
  // An ordinal or decade is never plain. "12-lO" has look-alikes past a run that stopped early;
  // "1O0" has a run reaching the end, so it is plain.
  if ((flags & (kNumberShortOrdinal | kNumberListedEnding | kNumberEnglishOrdinal |
                kNumberEnglishDecade)) == 0) {
    if (letters == 0 && lookAlikes > 0 && p < end) {
      flags |= kNumberLookAlikes;
    } else if (letters == 0) {
      flags |= kNumberPlain;
    }
  }
  if (flags & kNumberPlain) {
    // Digit groups, decimal commas and fractions, possibly past the token up to the text end.
    const char* limit = textEnd;
    int fractions = 0, groupDigits = 0, commas = 0;
    bool grouped = false, commaAfterFirst = false;
    const char* stop = tokenStart;
    // A second pass runs only when the first went past the token into a word glued to a digit
    // group.
    for (int round = 0; round < 2; ++round) {
      fractions = groupDigits = commas = 0;
      grouped = commaAfterFirst = false;
      const char* q = tokenStart;
      // The scan accepts digit-likes, a space or '.' before a digit, ". " before three digits, ','
      // before a digit, a leading hyphen, and '/'. groupDigits restarts at each group.
      while (q < limit) {
        const char c = *q;
        if (CHK_DigitLikeClass(static_cast<uint8_t>(c)) != kNotDigitLike) {
          ++groupDigits;
          ++q;
        } else if ((Cls(q) == kClassSpace || c == '.') && q + 1 < limit && IsDigit(q[1])) {
          grouped = true;
          groupDigits = 0;
          ++q;
        } else if (c == '.' && q + 4 < limit && q[1] == ' ' && IsDigit(q[2]) && IsDigit(q[3]) &&
                   IsDigit(q[4])) {
          grouped = true;
          groupDigits = 0;
          flags |= kNumberGroupAfterStop;
          q += 2;
        } else if (c == ',' && q + 1 < limit && IsDigit(q[1])) {
          ++commas;
          if (q == tokenStart + 1) commaAfterFirst = true;
          ++q;
        } else if (Cls(q) == kClassHyphen && q == tokenStart) {
          ++q;
        } else if (c == '/') {
          ++fractions;
          ++q;
        } else {
          break;
        }
      }
      stop = q;
      // Example "10 000abc" with token "10": pass one stops at 'a'. w backs over "000" to offset
      // 3, and pass two stops at 2.
      if (stop > end && stop < textEnd && Cls(stop) > 0 && round == 0) {
        // A word glued to a digit group past the token: the number ends before that word.
        const char* w = stop;
        while (w > end && Cls(w - 1) > 0) --w;
        limit = w;
        continue;
      }
      break;
    }
    while (stop > *tokenEnd && (Cls(stop - 1) == kClassSpace || stop[-1] == '.')) --stop;
    if (stop < *tokenEnd) stop = *tokenEnd;
    *tokenEnd = stop;
    if (block != nullptr) {
      // Form 1 means one character below '2' ("1 cat") or one comma right after it. After groups,
      // a last group of 3 digits gives form 2 and any other count gives 3 ("3 14" gives 3).
      int form = 2;
      if ((stop - tokenStart == 1 && *tokenStart < '2') ||
          (commas == 1 && commaAfterFirst && *tokenStart < '2'))
        form = 1;
      if (grouped && groupDigits != 0) form = groupDigits == 3 ? 2 : 3;
      uint8_t code, byte;
      if (fractions >= 2) {
        code = kNumberCodeTwoFractions;
        byte = kNumberByteFractions;
      } else if (fractions == 1) {
        // Any span starting with "1/2" reads as a half; another single fraction such as "3/4" does
        // not.
        code = stop - tokenStart >= 3 && std::memcmp(tokenStart, "1/2", 3) == 0
                   ? kNumberCodeHalf
                   : kNumberCodeFraction;
        byte = kNumberBytePlain;
      } else {
        code = form == 1 ? kNumberCodeFormOne : kNumberCodeOther;
        if (form == 3) code = static_cast<uint8_t>(code + kNumberCodeFormThreeStep);
        byte = kNumberBytePlain;
      }
      if (fractions == 0) {
        // "p", "p." or "pour" and a multiplier make a proportion.
        const char* q = stop;
        while (q < textEnd && Cls(q) == kClassSpace) ++q;
        const char* after = nullptr;
        // Each form needs a following character inside the text, so "pour" at the text end is not
        // read.
        if (q + 1 < textEnd && q[0] == 'p' && (q[1] == ' ' || q[1] == '.')) after = q + 2;
        if (q + 4 < textEnd && std::strncmp(q, "pour", 4) == 0 && Cls(q + 4) <= 0) after = q + 4;
        if (after != nullptr) {
          while (after < textEnd && Cls(after) == kClassSpace) ++after;
          char word[24];
          size_t n = 0;
          const char* w = after;
          // The word holds at most 23 bytes and is compared by length. A '.' or space before a
          // digit is kept, so "1 000" reads whole.
          while (w < textEnd && n + 1 < sizeof word) {
            const bool stopInGroup =
                *w == '.' && w + 1 < textEnd && (IsDigit(w[1]) || Cls(w + 1) == kClassSpace);
            if (Cls(w) > 0 || stopInGroup) {
              word[n++] = *w++;
            } else if (Cls(w) == kClassSpace && w + 1 < textEnd && IsDigit(w[1]) && n > 0) {
              word[n++] = ' ';
              ++w;
            } else {
              break;
            }
          }
          // Example "10 pour cent.": the word "cent" stops before the last '.', and the token end
          // moves to 12.
          if (InSlashList(kMultipliers, word, n)) {
            byte = kNumberBytePercent;
            *tokenEnd = w;
          }
        }
      }
      const uint8_t b[kNumberBlockSize] = {1, 1, code, byte, 0, 0};
      std::memcpy(block, b, sizeof b);
    }
  } else if (block != nullptr &&
             (ordinalCode != 0 || (flags & (kNumberListedEnding | kNumberEnglishOrdinal)))) {
    // Listed endings and English ordinals share kNumberCodeListedOrdinal.
    const uint8_t code =
        ordinalCode != 0 ? ordinalCode : static_cast<uint8_t>(kNumberCodeListedOrdinal);
    const uint8_t b[kNumberBlockSize] = {
        1, 1, code, kNumberByteOrdinal, static_cast<uint8_t>(value < 2 ? 0 : 8), 0};
    std::memcpy(block, b, sizeof b);
  } else if (block != nullptr && (flags & kNumberEnglishDecade)) {
    // A decade is a number in the plural ("the 1990s were").
    const uint8_t b[kNumberBlockSize] = {1, 1, kNumberCodeOther, kNumberBytePlain, 8, 0};
    std::memcpy(block, b, sizeof b);
  }
  return flags;
}
