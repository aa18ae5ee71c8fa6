// The small tests the text check runs on one token: hyphen runs, closing quotes, Roman
// numerals, numbers and ordinal endings. Each reads the text only between the pointers it is
// given (the checked text need not be zero-terminated) and writes nothing but its out cells and
// the caller's analysis block. Engine thread; reads the module's character tables.
#pragma once
#include <cstdint>

// Answers of CHK_DigitLikeClass.
enum DigitLike : int16_t { kNotDigitLike = 0, kDigitLookAlike = 1, kDigitReal = 2 };

// Flags answered by CHK_AnalyseNumber.
enum : uint16_t {
  kNumberPlain = 0x1,              // digits and separators only
  kNumberLookAlikes = 0x2,         // letters that look like digits, no other letters
  kNumberShortOrdinal = 0x4,       // one digit with a coded ending (1er, 2e)
  kNumberListedEnding = 0x8,       // an ending of the ordinal list
  kNumberEnglishOrdinal = 0x10,    // an English ordinal (1st, 22nd, 24th)
  kNumberEnglishDecade = 0x20,     // an English decade (1990s, 70s)
  kNumberFirstE = 0x4000,          // the ordinal 1 with "e" or "es"
  kNumberGroupAfterStop = 0x8000,  // a digit group after ". "
};

// Analysis codes and bytes the number test writes into a block.
enum : uint8_t {
  kNumberCodeTwoFractions = 53,
  kNumberCodeHalf = 7,
  kNumberCodeFraction = 13,
  kNumberCodeFormOne = 7,
  kNumberCodeOther = 11,
  kNumberCodeFormThreeStep = 4,
  kNumberCodeListedOrdinal = 15,
  kNumberByteFractions = 0x83,
  kNumberBytePlain = 0x78,
  kNumberBytePercent = 0x82,
  kNumberByteOrdinal = 0x79,
};

// The room of a number's analysis block: count, one record, closing byte.
constexpr int kNumberBlockSize = 6;
// Longest ordinal ending read after the digits.
constexpr int kOrdinalEndingMax = 17;

// The ordinal endings and the proportion words, framed by '/', in Windows-1252.
extern const char kOrdinalEndings[];
extern const char kMultipliers[];

// 1 when the run of hyphens (classes 4 and 63) that starts at position is followed by a word
// character before textEnd; *after receives the first character after the run.
int16_t CHK_SkipHyphenRun(const char* position, const char* textEnd, const char** after);
// The closing apostrophe of a quotation opened before position, on the same line, or null:
// one that ends a word and that no word character follows (a dash of two hyphens or more
// is punctuation: 'There, Mrs. Bennet.'--My). With test set the first non-space character
// must be a letter and the search starts after it.
const char* CHK_FindClosingQuote(const char* position, const char* textEnd, bool test);
int16_t CHK_DigitLikeClass(uint8_t character);
// Reads one group of a Roman numeral backwards from position (its last letter): answers its
// value 0 to 10 (10: the ten letter stands alone and belongs to the next group) and the
// group's first letter in *groupStart.
int16_t CHK_RomanDigitGroup(const char* wordStart, const char* position, char unit, char five,
                            char ten, const char** groupStart);
// 1 when the zero-terminated word is a valid Roman numeral (with an optional ordinal ending).
int16_t CHK_IsRomanNumeral(const char* word);
// 1 when [tokenStart, tokenEnd) is an English ordinal: digits and the ending their last two
// digits take (1st, 22nd, 103rd, 11th, 24th), in lower case or all in capitals (21ST); else 0.
int16_t CHK_IsEnglishOrdinal(const char* tokenStart, const char* tokenEnd);
// 1 when [tokenStart, tokenEnd) is an English decade: digits ending in 0 and an "s" (1990s,
// 1800s, 70s), or an apostrophe and two such digits ('60s); in capitals too (1990S); else 0.
int16_t CHK_IsEnglishDecade(const char* tokenStart, const char* tokenEnd);
// 1 when [tokenStart, tokenEnd) is a year with its century left out: an apostrophe and two
// figures ('74); else 0.
int16_t CHK_IsShortYear(const char* tokenStart, const char* tokenEnd);
// 1 when [start, end) is a number as English writes one inside a compound (24-hour,
// 1950s-era, 21st-century, 3.5-inch): figures (a full stop or a comma between two of them),
// an English ordinal or an English decade; else 0.
int16_t CHK_IsEnglishNumber(const char* start, const char* end);
// The number test of a token that begins with a digit, a hyphen or a class 63 character:
// *tokenEnd may move (over digit groups that follow, or back before a word). block (or null)
// receives kNumberBlockSize bytes.
uint16_t CHK_AnalyseNumber(const char* tokenStart, const char** tokenEnd, const char* textEnd,
                           uint8_t* block);
