/*
 * Exercises each function of mail_masking.h through its public calls: masking with and without a
 * smiley table, the address-character test, Mac OS Roman conversion and the clipboard checksum.
 * Masked works on a copy and turns every filler byte into '#', so expected texts stay readable.
 * The fixture frees the smiley table after each of its tests, so a table loaded by one test is not
 * seen by the next. Case tables carry a label that is printed with any failing expectation.
 */
#include "adapters/outlook/mail_masking.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// '#' in an expected text stands for the filler byte.
std::string Masked(std::string text) {
  // The string copy is writable and zero-terminated, so masking can work on it in place; because
  // masking keeps the length, the loop below reaches every masked byte.
  OL_MaskMailText(text.data());
  for (char& c : text)
    if (c == kFillerByte) c = '#';
  return text;
}

class MaskingTest : public ::testing::Test {
 protected:
  // WithoutTableSmileysStay expects no table to be loaded, which holds only because every earlier
  // test of this fixture unloads its table here.
  void TearDown() override { OL_FreeSmileyTable(); }
};

struct MaskCase {
  const char* label;
  const char* text;
  const char* expected;
};

TEST_F(MaskingTest, MasksQuotesAddressesAndLinksKeepingTheLength) {
  const MaskCase cases[] = {
      {"quoted first line", ">Bonjour\nToi", "########\nToi"},
      {"quoted line after CR", "Oui\r> non\rfin", "Oui\r#####\rfin"},
      {"quoted last line without line end", "a\n> b c", "a\n#####"},
      {"'>' inside a line is no quote", "a > b", "a > b"},
      {"mail address with final stop", "Ecrire a jean.d@ex.fr. Merci",
       "Ecrire a ############# Merci"},
      {"http link up to the question mark", "Voir http://a.fr/x?y=1 ici",
       "Voir #############?y=1 ici"},
      {"secure scheme alone is not masked", "Voir https://a.fr ici", "Voir https://a.fr ici"},
      {"letter before ftp stays", "xftp://b.c d", "x######### d"},
      {"www address", "(www.ex.com)", "(##########)"},
      {"www at the very start", "www.a.b c", "####### c"},
      {"scheme marker at the start reads nothing before it", "://x", "://x"},
      {"scheme marker after two bytes", "tp://x", "tp://x"},
      {"empty text", "", ""},
  };
  for (const MaskCase& c : cases) {
    const std::string out = Masked(c.text);
    EXPECT_EQ(out, c.expected) << c.label;
    EXPECT_EQ(out.size(), std::string(c.text).size()) << c.label;
  }
}

TEST_F(MaskingTest, SmileysMatchOnlyWholeEntriesFollowedByASeparator) {
  // The last entry has no tab after it, and the cases show that such an entry never matches, while
  // the first one matches without a tab before it.
  const std::string table = ":-)\t;-)\t:(\t:-P";  // no tab before the first, none after the last
  ASSERT_TRUE(OL_LoadSmileyTable(table.data(), static_cast<int32_t>(table.size()), '\t'));
  const MaskCase cases[] = {
      {"first entry without leading tab", "Salut :-) toi", "Salut ### toi"},
      {"middle entry", "ok ;-)", "ok ###"},
      {"two-byte entry", "zut :( alors", "zut ## alors"},
      {"last entry without tab never matches", "bof :-P", "bof :-P"},
      {"prefix of an entry only", "a :- b", "a :- b"},
  };
  for (const MaskCase& c : cases) EXPECT_EQ(Masked(c.text), c.expected) << c.label;
}

TEST_F(MaskingTest, OneByteEntryNeverMatchesAndLeadingSeparatorIsSkipped) {
  // A leading tab is skipped, the one-byte entry "*" never matches, and ":)" followed by a tab
  // masks two bytes.
  const std::string table = "\t*\t:)\t";
  ASSERT_TRUE(OL_LoadSmileyTable(table.data(), static_cast<int32_t>(table.size()), '\t'));
  EXPECT_EQ(Masked("a * b :) c"), "a * b ## c");
}

TEST_F(MaskingTest, WithoutTableSmileysStay) {
  EXPECT_FALSE(OL_SmileyTableLoaded());
  EXPECT_EQ(Masked("a :-) b"), "a :-) b");
}

TEST(AddressCharTest, LettersDigitsAndTheSevenSigns) {
  // Checks all 256 byte values against letters, digits and the seven signs.
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string(":/@-.<>").find(char(c)) != std::string::npos;
    EXPECT_EQ(OL_IsAddressChar(static_cast<uint8_t>(c)), expected && c != 0) << c;
  }
}

TEST(CharsetTest, MacRomanToAnsiTableAndItsExceptions) {
  struct Case {
    uint8_t in, out;
  };
  // Each case converts one byte in place (no destination) and expects answer 0, so every listed
  // byte has an equivalent.
  const Case cases[] = {{'A', 'A'},   {0x0F, 0x8F}, {0x10, 0x90}, {0x11, 0x81}, {0x8E, 0xE9},
                        {0xA5, 0x95}, {0xC9, 0x85}, {0xD5, 0x92}, {0xDB, 0x80}, {0xDC, 0xB2},
                        {0xDD, 0xB3}, {0xFB, 0xB6}, {0xFC, 0x8D}, {0xFD, 0x8E}, {0xFE, 0x9D},
                        {0xFF, 0x9E}, {0xCA, 0xA0}, {0xE5, 0xC2}};
  for (const Case& c : cases) {
    char byte = static_cast<char>(c.in);
    EXPECT_EQ(OL_ConvertCharset(&byte, 1, nullptr, kCharsetMacRomanToAnsi), 0) << int(c.in);
    EXPECT_EQ(static_cast<uint8_t>(byte), c.out) << int(c.in);
  }
}

TEST(CharsetTest, MissingCharactersBecomeZeroAndAreReported) {
  char text[] =
      "a\xAD"
      "b\x7F";
  char out[5] = {};
  // With a destination given, the bytes without an equivalent become 0 in out, the answer is 1 and
  // the source keeps its bytes.
  EXPECT_EQ(OL_ConvertCharset(text, 4, out, kCharsetMacRomanToAnsi), 1);
  EXPECT_EQ(std::string(out, 4), std::string("a\0b\0", 4));
  EXPECT_EQ(std::string(text, 4), std::string("a\xAD"
                                              "b\x7F",
                                              4))
      << "source untouched";
  char whole[] = "\x8E\x8F";
  // Length -1 converts up to and including the terminating zero, in place; the call with mode 16
  // below, an unknown mode, answers 0.
  EXPECT_EQ(OL_ConvertCharset(whole, -1, nullptr, kCharsetMacRomanToAnsi), 0);
  EXPECT_STREQ(whole, "\xE9\xE8");
  EXPECT_EQ(OL_ConvertCharset(whole, -1, nullptr, 16), 0);
}

TEST(CrcTest, KnownChecksumAndTableLife) {
  // The table is process-wide, so it is forgotten first; until a table is built the checksum is 0.
  OL_ResetCrcTable();
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(OL_ComputeCrc(abc, 3), 0u) << "no table yet";
  OL_InitCrcTable(kClipboardCrcPolynomial);
  EXPECT_EQ(OL_ComputeCrc(abc, 3), 0x93C7E2BDu);
  EXPECT_EQ(OL_ComputeCrc(abc, 0), 0u);
  // Building for another polynomial replaces the table and changes the result; building again for
  // the clipboard polynomial gives back the known value.
  OL_InitCrcTable(0x04C11DB7);
  EXPECT_NE(OL_ComputeCrc(abc, 3), 0x93C7E2BDu);
  OL_InitCrcTable(kClipboardCrcPolynomial);
  EXPECT_EQ(OL_ComputeCrc(abc, 3), 0x93C7E2BDu);
}

}  // namespace
