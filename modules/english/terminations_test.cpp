/*
 * Tests line cleaning against a table of lines and code lists, and reading sample terminations
 * files into a fixture's table, prefix text, flags and report. The fixture installs the text
 * buffers before any buffer is used, and frees its list after each test.
 */
#include "modules/english/terminations.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/source_coder.h"
#include "platform/system/sys_path.h"

namespace {

// code is compared only when codeList is non-null.
struct CleanCase {
  const char* line;
  const char* codeList;  // null: none
  const char* cleaned;
  int16_t code;
};

TEST(TermCleanEntryLine, CleansCommentsRemarksStemMarksAndCodeSuffixes) {
  // The codes follow the list's layout: with "+AB-CD", "AB" at item 0 gives +1, and "CD" at offset
  // 3 takes '-' and gives -2. "/AB (r)" differs from the list's "(q)", so the line empties while
  // the code stays 1.
  const CleanCase cases[] = {
      {"stem*ing [rare] // comment", nullptr, ".steming", 0},
      {"/ all comment", nullptr, "", 0},
      {"word [a] tail", nullptr, "word  tail", 0},
      {"word [unclosed", nullptr, "word", 0},
      {"word \xA0 ", nullptr, "word", 0},
      {"word (x)", nullptr, "word", 0},
      {"word /n/AB", "+AB-CD", "word /n", 1},
      {"word /n /AB", "+AB-CD", "word /n", 1},
      {"word /n/CD", "+AB-CD", "word /n/CD", -2},
      {"word /n/XY", "+AB-CD", "word /n/XY", 0},
      {"word /n/BC", "+ABC-D", "word /n/BC", 0},  // not on an item boundary
      {"word /AB(q)", "+AB(q)-CD", "word", 1},
      {"word /AB (r)", "+AB(q)-CD", "", 1},
      {"word /XY(r)", "+AB-CD", "word /XY(r)", 0},
  };
  for (const CleanCase& c : cases) {
    char line[64];
    // Cleaning works in place and may write a removed letter back, so each case gets its own
    // writable buffer.
    std::snprintf(line, sizeof line, "%s", c.line);
    // The preset 99 shows that the function writes the code, 0 included.
    int16_t code = 99;
    TERM_CleanEntryLine(line, c.codeList, &code, nullptr, 0);
    EXPECT_STREQ(line, c.cleaned) << c.line;
    if (c.codeList != nullptr) {
      EXPECT_EQ(code, c.code) << c.line;
    }
  }
}

TEST(TermCleanEntryLine, TakesTheEntryBytesAfterSlashUWithinTheBuffer) {
  char line[64] = "word /n /U12 ab 7F";
  uint8_t bytes[2] = {};
  // bytesSize 2 bounds the scan, yet the line is still cut at "/U".
  TERM_CleanEntryLine(line, nullptr, nullptr, bytes, 2);
  EXPECT_STREQ(line, "word /n");
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0xAB);  // the third pair does not fit and is not written
}

class TermReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entest::InstallTextBuffers();
    list_ = entest::NewList();
  }
  void TearDown() override { DiFr(list_); }
  // Each read builds its path from the test data folder and frees it.
  int16_t Read(const std::string& name, int32_t options = 0) {
    SysPath* path = PATH_FromUtf8(entest::DataPath(name).c_str());
    int16_t r = TERM_ReadFile(MORPH_CodeSourceLine, path, list_, table_, &prefix_, flags_, &report_,
                              options);
    PATH_Free(path);
    return r;
  }
  // strnlen is bounded by the record size, because a record need not end in a zero.
  std::string Record(uint8_t code) {
    const char* r = reinterpret_cast<const char*>(table_ + code * kLexTerminationRecord);
    return std::string(r, strnlen(r, kLexTerminationRecord));
  }
  WordList* list_ = nullptr;
  uint8_t table_[kLexTerminationsSize];
  uint8_t flags_[kLexCodeFlagsSize];
  entest::Buffer prefix_, report_;
};

TEST_F(TermReadFileTest, StoresEndingsAndReportsRefusedAndLongLines) {
  ASSERT_EQ(Read("terminations/basic.term"), kTermDone);
  EXPECT_EQ(Record(0x3A), "ung");  // /r26, written twice
  EXPECT_EQ(Record(0x22), "ed");   // /r02, remark and comment gone
  EXPECT_EQ(Record(0x3B), "");     // the seven-letter ending is not stored
  EXPECT_EQ(flags_[0x3A], kTermFlagPlain);
  // Reports follow the file's line order. A refused line is shown as cleaned, with its tab; the
  // others are shown as read.
  EXPECT_EQ(report_.Text(),
            "Terminaison refusee : ing\tr26\n"
            "Terminaison > MAXTERM : ementsx /r27\n"
            "Ecriture multiple non-codif16bits : ung /r26\n");
}

TEST_F(TermReadFileTest, ReversesEndingsOnRequest) {
  ASSERT_EQ(Read("terminations/basic.term", kTermReverse), kTermDone);
  // "ung" is stored reversed as "gnu".
  EXPECT_EQ(Record(0x3A), "gnu");
}

TEST_F(TermReadFileTest, TwoByteCodesShareSubTablesInThePrefixText) {
  WordList* list = entest::NewList(2, 1, 0xC0);  // codes 0x40 and up carry a second byte
  DiFr(list_);
  list_ = list;
  ASSERT_EQ(Read("terminations/two_byte.term"), kTermDone);
  // n100 -> 7F 64, n101 -> 7F 65 (one sub-table); v020 -> F8 14 (a second one).
  const std::string text(prefix_.tb.data, prefix_.tb.used - 1);
  // The second sub-table sits at 0x14 = 20: the first one takes 19 bytes, its trailing space
  // became the zero at 19, and its '/' is at 20.
  EXPECT_EQ(text, std::string("/64ly/64ily/65ness/\0/14ful/", 27));
  // Records are 7 bytes: a zero, "_0000" naming offset 0, then a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table_) + 0x7F * 7, 7),
            std::string("\0_0000\0", 7));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table_) + 0xF8 * 7, 7),
            std::string("\0_0014\0", 7));
  EXPECT_EQ(flags_[0x7F], kTermFlagPlain | kTermFlagTwoByte);
  EXPECT_EQ(report_.Text(), "");
}

TEST_F(TermReadFileTest, ASubTableBeyondWhatFourDigitsNameIsReportedNotStored) {
  WordList* list = entest::NewList(2, 1, 0xC0);
  DiFr(list_);
  list_ = list;
  std::string text;
  // One sub-table of 330 items of 203 bytes after its "/" fills 66991 bytes. The new code 0xF8
  // would start at 66992, beyond 0xFFFF.
  for (int k = 0; k < 330; ++k) text += std::string(200, 'a') + "$ /n100\n";
  text += "ful$ /v020\n";
  // The process id keeps the scratch file name apart from other runs; the file is removed after
  // the read.
  std::string path = "/tmp/brev_term_big_" + std::to_string(getpid());
  std::ofstream(path, std::ios::binary) << text;
  SysPath* p = PATH_FromUtf8(path.c_str());
  ASSERT_EQ(TERM_ReadFile(MORPH_CodeSourceLine, p, list_, table_, &prefix_, flags_, &report_, 0),
            kTermDone);
  PATH_Free(p);
  std::remove(path.c_str());
  EXPECT_EQ(report_.Text(), "Texte des prefixes trop long : ful$ /v020\n");
  // The refused sub-table leaves 0xF8's record all zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table_) + 0xF8 * 7, 7), std::string(7, '\0'));
}

TEST_F(TermReadFileTest, AMissingFileIsReportedAndAnswered) {
  // The open error's value, 2, appears in the report.
  EXPECT_EQ(Read("terminations/missing.term"), kTermOpen);
  EXPECT_EQ(report_.Text(), "erreur 2 (ouverture terminaisons)\n");
}

}  // namespace
