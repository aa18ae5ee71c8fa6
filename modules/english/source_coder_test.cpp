/*
 * Checks MORPH_CodeSourceLine against two data files of lines and their records. The tests also
 * cover the in-place cut of word and code, the flag nibble, the lines adjectives derive, the
 * second code of derived entries in lists with per-code flags, and the shifted special record.
 * Code() copies the text into a padded buffer and prints the record as hex through its flag byte.
 */
#include "modules/english/source_coder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/english/english_test_support.h"

namespace {

using entest::Hex;

// Codes a line; "INVALID" or the record's bytes up to and including its flag byte.
std::string Code(const WordList* list, const std::string& text, char* derived = nullptr,
                 int32_t flags = 0) {
  std::vector<char> line(text.begin(), text.end());
  // Eight zero bytes of padding keep a record longer than a short code text, such as a special's,
  // inside the buffer.
  line.resize(text.size() + 8, 0);
  uint8_t* record = MORPH_CodeSourceLine(list, line.data(), derived, flags);
  if (record == nullptr) return "INVALID";
  // Records: code, optional second byte, flag byte; the specials end with a 0.
  int count = 2;
  // The length is read from the first byte: extended codes and specials take three bytes, the rest
  // take two.
  if (record[0] == kCodeAdjectiveExtended || record[0] == kCodeNounExtended ||
      record[0] == kCodeVerbExtended || record[0] == kCodeSpecial)
    count = 3;
  return Hex(record, count);
}

class SourceCoderTest : public ::testing::Test {
 protected:
  void SetUp() override { list_ = entest::NewList(); }
  void TearDown() override { DiFr(list_); }
  WordList* list_ = nullptr;
};

// The data files list a source line and its record: every noun and verb number, and the
// classes with their ending rules.
TEST_F(SourceCoderTest, CodesEveryLineOfTheDataFiles) {
  for (const char* file : {"coder/numbers.codes", "coder/classes.codes"}) {
    int cases = 0;
    for (const std::string& row : entest::ReadLines(entest::DataPath(file))) {
      if (row.empty() || row[0] == '#') continue;
      // The last tab is used as the split, so the source line itself may contain tabs.
      size_t tab = row.rfind('\t');
      ASSERT_NE(tab, std::string::npos) << row;
      EXPECT_EQ(Code(list_, row.substr(0, tab)), row.substr(tab + 1)) << file << ": " << row;
      ++cases;
    }
    EXPECT_GT(cases, 0) << file;
  }
}

TEST_F(SourceCoderTest, CutsTheWordAndClearsTheCodeText) {
  // The two spaces and the '/' sit at offsets 5 to 7, so the code letter, where the record begins,
  // is at 8.
  char line[32] = "happy  /a01";
  uint8_t* record = MORPH_CodeSourceLine(list_, line, nullptr, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(line, "happy");
  EXPECT_EQ(line[5], 0);
  EXPECT_EQ(line[6], 0);
  EXPECT_EQ(reinterpret_cast<char*>(record), line + 8);
}

TEST_F(SourceCoderTest, FlagByteIsTheLowNibbleTimesSixteen) {
  // Only the low nibble 3 of 0x8003 reaches the flag byte. "cat" takes the "t" noun ending.
  EXPECT_EQ(Code(list_, "cat /n", nullptr, 0x8003), "45 30");
  // 100 is an extended noun number, so it becomes the second byte 0x64.
  EXPECT_EQ(Code(list_, "x /n100", nullptr, 0x0F), "7F 64 F0");
}

struct DerivedCase {
  const char* line;
  const char* record;
  const char* derived;
};

TEST_F(SourceCoderTest, AdjectivesDeriveAdverbsAndNouns) {
  const DerivedCase cases[] = {
      {"happy /a01 /r04", "11 00",
       "happ"
       "ily\t/b"},
      {"kind /a01 /r22", "11 00",
       "kind"
       "ness\t/n002"},
      {"quick /a01 /r01", "11 00", "quickly\t/b"},
      {"happy /a01 /r23", "11 00", "happiness\t/n002"},
      {"red /a02 /r", "12 00", "red\t/r26"},
      {"red /a02 /r13", "12 00", "red\t/r27"},
      {"red /a02 /r14", "12 00", "red\t/r28"},
      {"red /a02 /r77", "12 00", "red\t/?"},
      {"red /a04 /r01", "1F 04 00", "redly\t/b"},
      {"red /a /r01", "1B 00", ""},    // no two digits: nothing derived
      {"red /a01 /x01", "11 00", ""},  // not an 'r'
  };
  for (const DerivedCase& c : cases) {
    char derived[kDerivedLineSize];
    // The 'z' fill shows that the derived buffer is emptied even when nothing is derived.
    std::memset(derived, 'z', sizeof derived);
    EXPECT_EQ(Code(list_, c.line, derived), c.record) << c.line;
    EXPECT_STREQ(derived, c.derived) << c.line;
  }
  // The derived line is itself a source line: "kindness" is a noun 002.
  EXPECT_EQ(Code(list_, "kindness\t/n002"), "61 00");
}

TEST_F(SourceCoderTest, DerivedCodeTakesASecondCodeWhenTheListHasCodeFlags) {
  WordList* flagged = entest::NewList(2, 0, 0, kWLUseCodeFlags);
  // Only the derived byte (0x20 + 26) and the second verb code are compared.
  EXPECT_EQ(Code(flagged, "x /r26\t/v002").substr(0, 5), "3A 82");
  // With per-code flags, a missing second code is invalid, and so is a letter with no class.
  EXPECT_EQ(Code(flagged, "x /r26"), "INVALID");
  EXPECT_EQ(Code(flagged, "x /r26\t/q"), "INVALID");
  DiFr(flagged);
}

TEST_F(SourceCoderTest, ShiftedSpecialRecordStartsBeforeTheLetter) {
  char line[16] = "x /sm";
  // The shifted form alone gives null; it needs kCoderSpecialAllowed as well.
  EXPECT_EQ(MORPH_CodeSourceLine(list_, line, nullptr, kCoderSpecialShifted), nullptr);
  char line2[16] = "x /sm";
  uint8_t* r =
      MORPH_CodeSourceLine(list_, line2, nullptr, kCoderSpecialShifted | kCoderSpecialAllowed);
  ASSERT_NE(r, nullptr);
  // The sub code for 'm' is 0x20. The record starts at the zeroed '/' rather than at the letter.
  EXPECT_EQ(Hex(r, 4), "03 00 20 00");
  EXPECT_EQ(reinterpret_cast<char*>(r), line2 + 2);
}

}  // namespace
