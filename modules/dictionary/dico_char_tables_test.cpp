/*
 * Checks the dictionary's four byte tables: character class, lower case, upper case and folded.
 * The first two tests pin chosen bytes, among them high bytes that are not letters and map to
 * themselves under all three mappings. The third runs over all 256 bytes and checks that each
 * letter survives a trip through the other case and back, and that no folded byte has the
 * upper-case class.
 */
#include "modules/dictionary/dico_char_tables.h"

#include <gtest/gtest.h>

namespace verbomage {
namespace {

TEST(DicoCharTables, ClassesOfLabelledBytes) {
  struct Case {
    unsigned char byte;
    CharClass expected;
  } cases[] = {
      {'a', kClassLower},       {'z', kClassLower},       {0x9A, kClassLower},
      {0x9C, kClassLower},      {0xE0, kClassLower},      {0xFD, kClassLower},
      {0xF0, kClassOther},      {0xF7, kClassOther},      {0xF8, kClassOther},
      {0xFE, kClassOther},      {0xFF, kClassOther},      {'A', kClassUpper},
      {0x8A, kClassUpper},      {0x8C, kClassUpper},      {0xC0, kClassUpper},
      {0xDD, kClassUpper},      {0xD0, kClassOther},      {0xD7, kClassOther},
      {0xD8, kClassOther},      {0xDE, kClassOther},      {0xDF, kClassOther},
      {0x27, kClassApostrophe}, {0x92, kClassApostrophe}, {0xB4, kClassApostrophe},
      {0x2D, kClassHyphen},     {0xAD, kClassHyphen},     {'^', kClassLoneAccent},
      {'`', kClassLoneAccent},  {'~', kClassLoneAccent},  {0xA8, kClassLoneAccent},
      {'0', kClassDigit},       {'9', kClassDigit},       {' ', kClassBlank},
      {0x81, kClassBlank},      {0x8F, kClassBlank},      {0x90, kClassBlank},
      {0xA0, kClassBlank},      {'\t', kClassTab},        {'.', kClassFullStop},
      {0xB7, kClassFullStop},   {'!', kClassEndMark},     {'?', kClassEndMark},
      {0x85, kClassEndMark},    {'\n', kClassLineEnd},    {'\r', kClassLineEnd},
      {0, kClassOther},         {',', kClassOther},       {0x80, kClassOther},
  };
  // The byte value is printed on failure, so a wrong table entry can be found by its index.
  for (const Case& c : cases) EXPECT_EQ(DICO_CharClass(c.byte), c.expected) << int(c.byte);
  // Word characters are classes 1 to 4: the hyphen and the byte 0x92 (class apostrophe) count,
  // while digits and lone accents do not.
  EXPECT_TRUE(DICO_IsWordChar('-'));
  EXPECT_TRUE(DICO_IsWordChar(0x92));
  EXPECT_FALSE(DICO_IsWordChar('0'));
  EXPECT_FALSE(DICO_IsWordChar('^'));
}

TEST(DicoCharTables, CaseMappingsOfLabelledBytes) {
  struct Case {
    unsigned char byte, lower, upper, folded;
  } cases[] = {
      {'A', 'a', 'A', 'a'},     {'e', 'e', 'E', 'e'},     {0xC9, 0xE9, 0xC9, 'e'},
      {0xE9, 0xE9, 0xC9, 'e'},  {0xC7, 0xE7, 0xC7, 'c'},  {0xE7, 0xE7, 0xC7, 'c'},
      {0x8A, 0x9A, 0x8A, 's'},  {0x9A, 0x9A, 0x8A, 's'},  {0x8C, 0x9C, 0x8C, 0x9C},
      {0x9C, 0x9C, 0x8C, 0x9C}, {0x9F, 0xFF, 0x9F, 'y'},  {0xFF, 0xFF, 0x9F, 'y'},
      {0xC6, 0xE6, 0xC6, 0xE6}, {0xE6, 0xE6, 0xC6, 0xE6}, {0xDE, 0xFE, 0xDE, 0xFE},
      {0xFE, 0xFE, 0xDE, 0xFE}, {0xD0, 0xF0, 0xD0, 'd'},  {0xF0, 0xF0, 0xD0, 'd'},
      {0xD7, 0xD7, 0xD7, 0xD7}, {0xF7, 0xF7, 0xF7, 0xF7}, {0xDF, 0xDF, 0xDF, 0xDF},
      {0xD8, 0xF8, 0xD8, 'o'},  {0xD1, 0xF1, 0xD1, 'n'},  {0xDD, 0xFD, 0xDD, 'y'},
      {0xC5, 0xE5, 0xC5, 'a'},  {0xDC, 0xFC, 0xDC, 'u'},  {0xCE, 0xEE, 0xCE, 'i'},
      {0x92, 0x27, 0x92, 0x27}, {0x27, 0x27, 0x27, 0x27}, {0x8E, 0x8E, 0x8E, 0x8E},
      {'1', '1', '1', '1'},     {0x80, 0x80, 0x80, 0x80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DICO_ToLower(c.byte), c.lower) << int(c.byte);
    EXPECT_EQ(DICO_ToUpper(c.byte), c.upper) << int(c.byte);
    EXPECT_EQ(DICO_Fold(c.byte), c.folded) << int(c.byte);
  }
}

TEST(DicoCharTables, LettersRoundTripThroughBothCases) {
  // An int counter, because an unsigned char one could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if (DICO_CharClass(c) == kClassLower) {
      // Taking a lower-case letter up and back down must return the same byte, so each letter of
      // either case has a partner in the other.
      EXPECT_EQ(DICO_ToLower(DICO_ToUpper(c)), c) << b;
    }
    if (DICO_CharClass(c) == kClassUpper) {
      EXPECT_EQ(DICO_ToUpper(DICO_ToLower(c)), c) << b;
    }
    // Folding never yields an upper-case letter.
    EXPECT_NE(DICO_CharClass(DICO_Fold(c)), kClassUpper) << b;
  }
}

}  // namespace
}  // namespace verbomage
