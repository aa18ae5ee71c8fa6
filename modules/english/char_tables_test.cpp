/*
 * Checks the built-in character tables and the pseudo-character loader against sample codes, each
 * test building its own CharTableSet so the set from ENG_CharTables is not touched.
 */
#include "modules/english/char_tables.h"

#include <gtest/gtest.h>

namespace {

// The code is held as an int so values above 0x7F index the table directly.
struct ClassCase {
  int character;
  int8_t expected;
};

TEST(CharTablesTest, ClassesOfTheBuiltInTable) {
  // Includes codes in the gaps between the letter ranges, such as 0xDF, 0xF0 and 0xD7, and '&' and
  // '/', which the builder leaves in kClassOther.
  const ClassCase cases[] = {
      {'a', kClassLower},        {0x9A, kClassLower},      {0x9C, kClassLower},
      {0xDF, kClassOther},       {0xE0, kClassLower},      {0xF0, kClassOther},
      {0xF7, kClassOther},       {0xFF, kClassOther},      {'Z', kClassUpper},
      {0x8A, kClassUpper},       {0xD0, kClassOther},      {0xD7, kClassOther},
      {0xDD, kClassUpper},       {0x27, kClassApostrophe}, {0x92, kClassApostrophe},
      {0xB4, kClassApostrophe},  {0xAD, kClassHyphen},     {0x7E, kClassAccent},
      {0xA8, kClassAccent},      {'7', kClassDigit},       {0xA0, kClassSpace},
      {0x8F, kClassSpace},       {'\t', kClassTab},        {0xB7, kClassFullStop},
      {0x85, kClassSentenceEnd}, {'\n', kClassLineEnd},    {'&', kClassOther},
      {'/', kClassOther}};
  CharTableSet t;
  ENG_BuildCharTables(&t);
  for (const ClassCase& c : cases)
    EXPECT_EQ(t.classes[c.character], c.expected) << std::hex << c.character;
}

// Covers identity entries, the one-way 0x92 mapping, the 0x9F/0xFF pair and folds that give a
// non-ASCII lower-case code.
TEST(CharTablesTest, CaseAndFoldingTables) {
  CharTableSet t;
  ENG_BuildCharTables(&t);
  EXPECT_EQ(t.lowerCase[0x51], 'q');
  EXPECT_EQ(t.lowerCase[0xC9], 0xE9);
  EXPECT_EQ(t.lowerCase[0xD7], 0xD7);
  EXPECT_EQ(t.lowerCase[0x9F], 0xFF);
  EXPECT_EQ(t.lowerCase[0x92], 0x27);
  EXPECT_EQ(t.upperCase[0xFF], 0x9F);
  EXPECT_EQ(t.upperCase[0xF7], 0xF7);
  EXPECT_EQ(t.upperCase[0x9C], 0x8C);
  EXPECT_EQ(t.folding[0xC5], 'a');
  EXPECT_EQ(t.folding[0xD8], 'o');
  EXPECT_EQ(t.folding[0x9F], 'y');
  EXPECT_EQ(t.folding[0x8C], 0x9C);
  EXPECT_EQ(t.folding[0xC6], 0xE6);
  EXPECT_EQ(t.folding[0xDE], 0xFE);
  EXPECT_EQ(t.folding[0xDF], 0xDF);
  EXPECT_EQ(t.folding[0x42], 'b');
}

TEST(CharTablesTest, PseudoCharacterPairsStopAtEitherZero) {
  CharTableSet t;
  ENG_BuildCharTables(&t);
  uint8_t charToCode[256] = {};
  // A nonzero value at the hyphen's code shows which entries were copied from it: an entry still 0
  // was not.
  charToCode[0x2D] = 3;
  // 0x1D "fi", 0x1E TAB (class 64), 0x1F a plain class; then a zero class byte: the byte after
  // it is not a pair.
  const uint8_t pairs[] = {0x1D, 61, 0x1E, 64, 0x1F, 4, 0x1C, 0, 0x1B, 62};
  // The loop stores 61 for 0x1D without a copy, turns 64 into kClassTab for 0x1E and copies 3,
  // stores 4 for 0x1F and copies 3, then stops at the pair (0x1C, 0), so 0x1B keeps kClassOther.
  ENG_ApplyPseudoCharacters(&t, pairs, charToCode, true);
  EXPECT_EQ(t.classes[0x1D], 61);
  EXPECT_EQ(t.classes[0x1E], kClassTab);
  EXPECT_EQ(t.classes[0x1F], kClassHyphen);
  EXPECT_EQ(t.classes[0x1B], kClassOther);
  EXPECT_EQ(charToCode[0x1D], 0);
  EXPECT_EQ(charToCode[0x1E], 3);
  EXPECT_EQ(charToCode[0x1F], 3);
  // A string that ends right after a code byte is not read further.
  const uint8_t* exact = new uint8_t[3]{0x1A, 60, 0};
  // The heap array holds exactly three bytes, so a memory checker would flag a read of a fourth;
  // the loop stops at the zero code byte.
  ENG_ApplyPseudoCharacters(&t, exact, charToCode, true);
  EXPECT_EQ(t.classes[0x1A], 60);
  delete[] exact;
  // A null string only traces; the call must simply return.
  ENG_ApplyPseudoCharacters(&t, nullptr, charToCode, true);
}

}  // namespace
