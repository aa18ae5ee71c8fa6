/*
 * Checks pseudo-character conversion against the shared character tables. Four otherwise unused
 * bytes are given pseudo classes for the duration of each test. The tests cover expansion, space
 * collapsing and counting, the room limit with a sentinel byte past the output, and the
 * word-length map.
 */
#include "modules/english/pseudo_chars.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/english/char_tables.h"

namespace {

// Test pseudo-characters: 0x1C nothing, 0x1D "fi", 0x1E "fl", 0x1F '-'.
class PseudoCharsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharTableSet& t = ENG_CharTables();
    t.classes[0x1C] = kClassPseudoFirst;
    t.classes[0x1D] = kClassPseudoFirst + 1;
    t.classes[0x1E] = kClassPseudoFirst + 2;
    t.classes[0x1F] = kClassPseudoFirst + 3;
  }
  // The tables are rebuilt so that the classes assigned in SetUp do not reach later tests.
  void TearDown() override { ENG_BuildCharTables(&ENG_CharTables()); }
};

struct Case {
  const char* text;
  int32_t flags;
  const char* out;
  int16_t answer;
};

TEST_F(PseudoCharsTest, ExpandsCollapsesAndCounts) {
  const Case cases[] = {
      {"\x1D"
       "ne",
       0, "fine", 0},
      {"\x1D"
       "ne",
       kPCCountWritten, "fine", 4},
      {"\x1D"
       "e \x1E"
       "y",
       kPCCountLigatures, "fie fly", 4},
      {"a  b", 0, "a b", 0},
      {"\x01"
       "ab\x1C"
       "c",
       0, "abc", 0},
      {"co\x1Fop", 0, "co-op", 0},
      {"Word two", kPCFirstWord, "Word", 0},
      {"WoRd", kPCLowerCase, "word", 0},
      {"ab", kPCOneCharacter, "a", 0},
  };
  for (const Case& c : cases) {
    char out[kPCOutputSize];
    EXPECT_EQ(PCcvt(c.text, out, c.flags, nullptr), c.answer) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
  char out[kPCOutputSize];
  // The class value travels as the pointer itself; class kClassPseudoFirst + 2 writes "fl", and
  // kPCCountWritten counts both letters.
  EXPECT_EQ(PCcvt(reinterpret_cast<const char*>(intptr_t{kClassPseudoFirst + 2}), out,
                  kPCClassGiven | kPCCountWritten, nullptr),
            2);
  EXPECT_STREQ(out, "fl");
}

TEST_F(PseudoCharsTest, NeverWritesPastItsRoom) {
  std::string longText(300, 'a');
  char out[kPCOutputSize + 1];
  // This sentinel sits just past the 256 bytes PCcvt may use, so any write beyond the room would
  // change it.
  out[kPCOutputSize] = 'Z';
  PCcvt(longText.c_str(), out, 0, nullptr);
  // 300 input letters stop at 255 written letters, leaving the last byte for the zero.
  EXPECT_EQ(std::string(out).size(), 255u);
  EXPECT_EQ(out[kPCOutputSize], 'Z');
  // "fi" after 254 characters does not fit: it is left out whole.
  std::string ligature = std::string(254, 'a') + "\x1D";
  // 254 letters plus 2 would reach 256, past the limit of 255, so the ligature is not begun.
  PCcvt(ligature.c_str(), out, 0, nullptr);
  EXPECT_EQ(std::string(out), std::string(254, 'a'));
  EXPECT_EQ(out[kPCOutputSize], 'Z');
  char key[200];
  // With a room of 200 the limit is 199; 198 letters plus "fi" would need 200, so the key ends
  // after the letters.
  PC_Convert((std::string(198, 'b') + "\x1D").c_str(), key, sizeof key, 0, nullptr);
  EXPECT_EQ(std::string(key), std::string(198, 'b'));
}

TEST_F(PseudoCharsTest, MapsPlainWordLengthsToInputLengths) {
  uint8_t map[] = {4, 3, 0};
  char out[kPCOutputSize];
  EXPECT_EQ(PCcvt("\x1D"
                  "ne \x01two",
                  out, kPCFillMap, map),
            2);
  EXPECT_STREQ(out, "fine two");
  // "fine" came from 3 input bytes, and "two" from 4 because the dropped 0x01 is counted in.
  EXPECT_EQ(map[0], 3);
  EXPECT_EQ(map[1], 4);
}

}  // namespace
