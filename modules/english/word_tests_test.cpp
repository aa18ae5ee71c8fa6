/*
 * Runs table-driven cases over the token tests, labelling each failure with its input. Most spans
 * are copied into a vector, so no terminator follows them and a test must stop at the given end.
 * Number cases check flags, the moved token end and the block cells separately.
 */
#include "modules/english/word_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each entry, first and last, needs a '/' on both sides to be found, and the accented bytes must
// stay single bytes.
TEST(CheckLists, HoldTheirWindows1252Bytes) {
  const std::string endings = kOrdinalEndings;
  EXPECT_NE(endings.find("/\xE8r/\xE9r/"), std::string::npos);  // e grave, e acute
  EXPECT_NE(endings.find("/i\xE8mes/i\xE9me/i\xE9mes/"), std::string::npos);
  EXPECT_EQ(endings.front(), '/');
  EXPECT_EQ(endings.back(), '/');
  const std::string multipliers = kMultipliers;
  EXPECT_EQ(std::count(multipliers.begin(), multipliers.end(), '\xA0'), 2);
  // The literal is split after \xA0 because a hex escape would otherwise swallow the following
  // "000".
  EXPECT_NE(multipliers.find("/1.\xA0"
                             "000/"),
            std::string::npos);
  EXPECT_NE(multipliers.find("/10.\xA0"
                             "000/"),
            std::string::npos);
}

TEST(RomanNumeral, AcceptsNumeralsAndTheirEndings) {
  struct Case {
    const char* word;
    int16_t expected;
  };
  // "IIer" fails because "er" needs 1, and "Ie" fails because "e" needs more than 1. "XL" and "CD"
  // fail because subtractive tens and hundreds are not read. "MMCIX" fails on its second M.
  const Case cases[] = {
      {"xiv", 1},   {"XIV", 1},  {"XIXe", 1}, {"Ier", 1},  {"Ire", 1},   {"IIer", 0},
      {"XX", 1},    {"XL", 0},   {"CD", 0},   {"CIX", 1},  {"MCIX", 1},  {"MMCIX", 0},
      {"IIII", 0},  {"Ie", 0},   {"IIes", 1}, {"xive", 0}, {"XIVth", 0}, {"", 0},
      {"table", 0}, {"VIII", 1}, {"IX", 1},   {"MX", 1},   {"CV", 1},    {"Ers", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CHK_IsRomanNumeral(c.word), c.expected) << c.word;
}

TEST(RomanNumeral, DigitGroupsReadBackwards) {
  struct Case {
    const char* word;
    int16_t value;
    int groupStart;
  };
  // groupStart is an offset: "xv" gives 1 because x is this group's ten, not its unit. "l" is
  // outside the group, so it gives 0 and one past the position.
  const Case cases[] = {{"iii", 3, 0}, {"viii", 8, 0}, {"iv", 4, 0}, {"ix", 9, 0},
                        {"x", 10, 0},  {"xv", 5, 1},   {"l", 0, 1}};
  for (const Case& c : cases) {
    const char* start = nullptr;
    const char* last = c.word + std::strlen(c.word) - 1;
    // Each case reads the group ending at the word's last letter.
    EXPECT_EQ(CHK_RomanDigitGroup(c.word, last, 'i', 'v', 'x', &start), c.value) << c.word;
    EXPECT_EQ(start - c.word, c.groupStart) << c.word;
  }
}

TEST(DigitLike, ClassesDigitsAndLookAlikes) {
  EXPECT_EQ(CHK_DigitLikeClass('7'), kDigitReal);
  // Iterating a std::string excludes its terminator, so byte 0 is checked on its own below.
  for (char c : std::string("oOIl")) EXPECT_EQ(CHK_DigitLikeClass(c), kDigitLookAlike) << c;
  EXPECT_EQ(CHK_DigitLikeClass('a'), kNotDigitLike);
  EXPECT_EQ(CHK_DigitLikeClass(0), kNotDigitLike);
}

TEST(HyphenRun, TellsWhetherAWordFollows) {
  // Offsets: 0 starts "--word", 7 starts "-- x" with a space after the run, and 11 starts "---"
  // reaching the end.
  const std::string text = "--word -- x---";
  const char* end = text.data() + text.size();
  const char* after = nullptr;
  EXPECT_EQ(CHK_SkipHyphenRun(text.data(), end, &after), 1);
  EXPECT_EQ(after - text.data(), 2);
  EXPECT_EQ(CHK_SkipHyphenRun(text.data() + 7, end, &after), 0);
  EXPECT_EQ(after - text.data(), 9);
  // A run reaching the text end is read no further.
  EXPECT_EQ(CHK_SkipHyphenRun(text.data() + 11, end, &after), 0);
  EXPECT_EQ(after, end);
}

TEST(ClosingQuote, FindsTheApostropheOnTheSameLine) {
  struct Case {
    const char* label;
    std::string text;
    bool test;
    int expected;  // offset of the answer, -1 for none
  };
  // Three hyphens form a dash, so "abc'---x" closes at 3. A single hyphen joins a word, so
  // "abc'-x" has no closing quote. Byte 0x92 is in the apostrophe class.
  const Case cases[] = {
      {"closed", "hello world' said", false, 11},
      {"space before the quote", "hello world ' said", false, -1},
      {"elision inside is skipped", "l'homme' x", false, 7},
      {"line break ends", "hello\nworld'", false, -1},
      {"test needs a letter first", " 12 abc'", true, -1},
      {"test skips spaces", "  ab' x", true, 4},
      {"quote at the text end", "abc'", false, 3},
      {"a dash after the quote", "Mrs. Bennet.'--My", false, 12},
      {"a dash of three hyphens", "abc'---x", false, 3},
      {"one hyphen after the quote joins", "abc'-x", false, -1},
      {"a right quote", "abc\x92 x", false, 3},
  };
  for (const Case& c : cases) {
    const char* end = c.text.data() + c.text.size();
    // The answer is turned into an offset from the text start, or -1 for null.
    const char* q = CHK_FindClosingQuote(c.text.data(), end, c.test);
    EXPECT_EQ(q == nullptr ? -1 : q - c.text.data(), c.expected) << c.label;
  }
}

TEST(Number, FlagsOfNumbersAndOrdinals) {
  struct Case {
    const char* token;
    uint16_t flags;
  };
  // "1e" gets kNumberFirstE and is still listed. "12abc", "21th", "11st" and "2rd" have letters
  // and no accepted ending, so they get no flag.
  const Case cases[] = {
      {"1er", kNumberShortOrdinal},
      {"1re", kNumberShortOrdinal},
      {"2e", kNumberShortOrdinal},
      {"2es", kNumberShortOrdinal},
      {"1e", kNumberFirstE | kNumberListedEnding},
      {"12e", kNumberListedEnding},
      {"3\xE8me", kNumberListedEnding},
      {"1O0", kNumberPlain},
      {"12", kNumberPlain},
      {"12-lO", kNumberLookAlikes},
      {"12abc", 0},
      {"1st", kNumberEnglishOrdinal},
      {"22nd", kNumberEnglishOrdinal},
      {"103rd", kNumberEnglishOrdinal},
      {"11th", kNumberEnglishOrdinal},
      {"112th", kNumberEnglishOrdinal},
      {"24th", kNumberEnglishOrdinal},
      {"21ST", kNumberEnglishOrdinal},
      {"21th", 0},
      {"11st", 0},
      {"2rd", 0},
      {"3St", 0},
      {"1sts", 0},
      {"12e/r", 0},  // a '/' in the ending matches no single entry
      // decades: digits ending in 0 and an s
      {"1990s", kNumberEnglishDecade},
      {"1800s", kNumberEnglishDecade},
      {"70s", kNumberEnglishDecade},
      {"1960S", kNumberEnglishDecade},
      {"1995s", 0},
      {"0s", 0},
      {"1990ss", 0},
  };
  for (const Case& c : cases) {
    // Not zero-terminated: the token is the whole span.
    std::vector<char> text(c.token, c.token + std::strlen(c.token));
    const char* end = text.data() + text.size();
    // The token end equals the text end, so no digit group past the token can extend it.
    const char* tokenEnd = end;
    EXPECT_EQ(CHK_AnalyseNumber(text.data(), &tokenEnd, end, nullptr), c.flags) << c.token;
  }
}

// A decade may leave its century out ('60s), never more or fewer digits.
TEST(Number, DecadesWithTheCenturyLeftOut) {
  const struct {
    const char* token;
    int16_t decade;
  } cases[] = {
      {"'60s", 1}, {"\x92" "90s", 1}, {"'60S", 1}, {"'1960s", 0}, {"'6s", 0},
      {"'65s", 0}, {"'60", 0},         {"60's", 0}, {"1960s", 1},  {"60s", 1},
  };
  // The split "\x92" "90s" keeps 9 and 0 out of the hex escape; strlen bounds each span.
  for (const auto& c : cases) {
    const size_t n = std::strlen(c.token);
    EXPECT_EQ(CHK_IsEnglishDecade(c.token, c.token + n), c.decade) << c.token;
  }
}

// A year may leave its century out ('74): an apostrophe and exactly two figures.
TEST(Number, YearsWithTheCenturyLeftOut) {
  const struct {
    const char* token;
    int16_t year;
  } cases[] = {
      {"'74", 1}, {"\x92" "99", 1}, {"'00", 1}, {"'7", 0}, {"'1974", 0},
      {"'74s", 0}, {"74", 0},       {"'7a", 0}, {"'", 0},
  };
  // The split "\x92" "99" keeps the digits out of the escape, and "'" alone fails on length.
  for (const auto& c : cases) {
    const size_t n = std::strlen(c.token);
    EXPECT_EQ(CHK_IsShortYear(c.token, c.token + n), c.year) << c.token;
  }
}

// The numbers a compound may be made of: figures, with a decimal point or a thousands comma
// between two of them, an English ordinal, a decade; nothing else.
TEST(Number, NumbersOfACompound) {
  const struct {
    const char* part;
    int16_t number;
  } cases[] = {
      {"24", 1},    {"8", 1},     {"3.5", 1},   {"1,000", 1}, {"21st", 1},  {"15th", 1},
      {"1950s", 1}, {"'60s", 1},  {"21th", 0},  {"3.", 0},    {".5", 0},    {"3..5", 0},
      {"1,", 0},    {"12a", 0},   {"a12", 0},   {"", 0},      {"1995s", 0}, {"12e", 0},
  };
  for (const auto& c : cases) {
    // Not zero-terminated: the part is read only up to its end.
    std::vector<char> text(c.part, c.part + std::strlen(c.part));
    // "12e" fails here though CHK_AnalyseNumber lists its ending; "'60s" passes through the decade
    // test.
    EXPECT_EQ(CHK_IsEnglishNumber(text.data(), text.data() + text.size()), c.number) << c.part;
  }
}

TEST(Number, DigitGroupsAndProportionsMoveTheEnd) {
  struct Case {
    const char* label;
    std::string text;
    int tokenLength;
    int expectedEnd;
    uint8_t code, byte;
  };
  // "10 pour cent." ends at 12, before the last '.'. "10 000abc" keeps its length of 2 because a
  // word is glued to the group. "3 14 x" ends its last group with two digits, which gives the
  // form-three code.
  const Case cases[] = {
      {"group after a space", "10 000 people", 2, 6, kNumberCodeOther, kNumberBytePlain},
      {"word glued to a group", "10 000abc", 2, 2, kNumberCodeOther, kNumberBytePlain},
      {"pour cent", "10 pour cent.", 2, 12, kNumberCodeOther, kNumberBytePercent},
      {"p. cent", "10 p. cent", 2, 10, kNumberCodeOther, kNumberBytePercent},
      {"p. mille is not listed", "10 p. milles", 2, 2, kNumberCodeOther, kNumberBytePlain},
      {"one digit below 2", "1 cat", 1, 1, kNumberCodeFormOne, kNumberBytePlain},
      {"a half", "1/2 cup", 3, 3, kNumberCodeHalf, kNumberBytePlain},
      {"a fraction", "3/4", 3, 3, kNumberCodeFraction, kNumberBytePlain},
      {"two fractions", "1/2/3", 5, 5, kNumberCodeTwoFractions, kNumberByteFractions},
      {"group of two digits", "3 14 x", 1, 4, kNumberCodeOther + kNumberCodeFormThreeStep,
       kNumberBytePlain},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.text.begin(), c.text.end());
    const char* end = text.data() + text.size();
    const char* tokenEnd = text.data() + c.tokenLength;
    // The block is zeroed first, so a cell the call left unwritten reads 0.
    uint8_t block[kNumberBlockSize] = {};
    const uint16_t flags = CHK_AnalyseNumber(text.data(), &tokenEnd, end, block);
    // Every case is plain, so the block comes from the plain-number branch.
    EXPECT_TRUE(flags & kNumberPlain) << c.label;
    EXPECT_EQ(tokenEnd - text.data(), c.expectedEnd) << c.label;
    EXPECT_EQ(block[0], 1) << c.label;
    EXPECT_EQ(block[1], 1) << c.label;
    EXPECT_EQ(block[2], c.code) << c.label;
    EXPECT_EQ(block[3], c.byte) << c.label;
    EXPECT_EQ(block[5], 0) << c.label;
  }
}

TEST(Number, OrdinalBlocks) {
  struct Case {
    const char* token;
    uint8_t code, last;
  };
  // "1er" has value 1 and gives 0 in the fifth byte. "12e" has no coded ending and takes the
  // listed-ordinal code.
  const Case cases[] = {{"1er", 5, 0}, {"2e", 7, 8}, {"12e", kNumberCodeListedOrdinal, 8}};
  for (const Case& c : cases) {
    std::vector<char> text(c.token, c.token + std::strlen(c.token));
    const char* end = text.data() + text.size();
    const char* tokenEnd = end;
    uint8_t block[kNumberBlockSize] = {};
    CHK_AnalyseNumber(text.data(), &tokenEnd, end, block);
    // The whole block is compared, closing zero included.
    const uint8_t expected[kNumberBlockSize] = {1, 1, c.code, kNumberByteOrdinal, c.last, 0};
    EXPECT_EQ(0, std::memcmp(block, expected, sizeof block)) << c.token;
  }
}

TEST(Number, GroupAfterAFullStopAndSpace) {
  // The token is "1"; the ". 000" group after it is taken, so the end moves to 6, before " x".
  std::string s = "1. 000 x";
  const char* end = s.data() + s.size();
  const char* tokenEnd = s.data() + 1;
  const uint16_t flags = CHK_AnalyseNumber(s.data(), &tokenEnd, end, nullptr);
  // kNumberGroupAfterStop is 0x8000, the sign bit of a 16-bit value, so the cast below is
  // negative.
  EXPECT_EQ(flags, kNumberPlain | kNumberGroupAfterStop);
  EXPECT_EQ(tokenEnd - s.data(), 6);
  EXPECT_LT(static_cast<int16_t>(flags), 0);  // drops a pending sentence end
}

}  // namespace
