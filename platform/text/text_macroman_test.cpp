#include "platform/text/text_macroman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/text_convert.h"

namespace {

TEST(MacRomanTest, TablesAgreeWithBothCodePages) {
  const uint8_t* m2w = TXT_MacToWinTable();
  const uint8_t* w2m = TXT_WinToMacTable();
  struct Case {
    uint8_t mac, win;
  } same[] = {{0x8E, 0xE9}, {0x8F, 0xE8}, {0x80, 0xC4}, {0xCE, 0x8C}, {0xCF, 0x9C},
              {0xDB, 0x80}, {0xA5, 0x95}, {0xD2, 0x93}, {'A', 'A'},   {0x00, 0x00}};
  for (const Case& c : same) {
    EXPECT_EQ(c.win, m2w[c.mac]) << std::hex << int(c.mac);
    EXPECT_EQ(c.mac, w2m[c.win]) << std::hex << int(c.win);
  }
  // The positions the files use to carry characters across.
  struct Odd {
    uint8_t from, to;
  } macOdd[] = {{0x0F, 0x8F}, {0x10, 0x90}, {0x11, 0x81}, {0x7F, 0},    {0xDC, 0xB2}, {0xDD, 0xB3},
                {0xFB, 0xB6}, {0xFC, 0x8D}, {0xFD, 0x8E}, {0xFE, 0x9D}, {0xFF, 0x9E}},
    winOdd[] = {{0x0F, 0},    {0x10, 0},    {0x11, 0},    {0x7F, 0},    {0x81, 0x11}, {0x8D, 0xFC},
                {0x8E, 0xFD}, {0x8F, 0x0F}, {0x90, 0x10}, {0x9D, 0xFE}, {0x9E, 0xFF}, {0xB2, 0xDC},
                {0xB3, 0xDD}, {0xB8, 0},    {0x8B, 0xDC}, {0xB6, 0xA6}};
  for (const Odd& o : macOdd) EXPECT_EQ(o.to, m2w[o.from]) << std::hex << int(o.from);
  for (const Odd& o : winOdd) EXPECT_EQ(o.to, w2m[o.from]) << std::hex << int(o.from);
  // Apart from the odd positions, a non-zero entry names the same character.
  const CodePageTable* cp = TXT_Cp1252Table();
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(b, m2w[b]);
  EXPECT_EQ(0x2122, cp->forward[m2w[0xAA]]);  // trade mark sign
}

TEST(MacRomanTest, TranslateBytes) {
  char text[] = "caf\x8E";
  EXPECT_EQ(0, TXT_TranslateBytes(text, -1, nullptr, 17));
  EXPECT_STREQ("caf\xE9", text);
  EXPECT_EQ(0, TXT_TranslateBytes(text, -1, nullptr, 20));
  EXPECT_STREQ("caf\x8E", text);
  // A byte without a counterpart becomes the selector's second byte.
  char out[8] = {};
  EXPECT_EQ(1, TXT_TranslateBytes(const_cast<char*>("a\x7F"
                                                    "b"),
                                  3, out, 17 | ('?' << 8)));
  EXPECT_EQ(std::string("a?b"), std::string(out, 3));
  EXPECT_EQ(1, TXT_TranslateBytes(const_cast<char*>("\xA4"), 1, out, 0 | ('#' << 8)));
  EXPECT_EQ('#', out[0]);
  // Copy selectors leave the bytes alone.
  char copy[4] = {};
  EXPECT_EQ(0, TXT_TranslateBytes(const_cast<char*>("\x7F\x8E"), 2, copy, 0x3F13));
  EXPECT_EQ(std::string("\x7F\x8E"), std::string(copy, 2));
  EXPECT_EQ(0, TXT_TranslateBytes(const_cast<char*>("\x7F"), 1, copy, 18));
  EXPECT_EQ(-4, TXT_TranslateBytes(nullptr, 1, copy, 17));
  EXPECT_EQ(-4, TXT_TranslateBytes(text, -2, copy, 17));
  EXPECT_EQ(0, TXT_TranslateBytes(text, 0, copy, 17));
}

TEST(MacRomanTest, ConvertMacTables) {
  // A buffer of Mac letters and a map from Mac codes to positions in it.
  uint8_t buffer[5] = {0x8E, 0x8E, 0x8F, 0x7F, 'a'};
  uint8_t map[256] = {};
  map[0x8E] = 1;  // é
  map[0x8F] = 2;  // è
  map[0x7F] = 3;  // has no Windows counterpart: its buffer byte becomes 0
  map[0x61] = 4;
  map[0xB8] = 9;  // outside the buffer
  TXT_ConvertMacTables(buffer, 5, map);
  EXPECT_EQ(0x8E, buffer[0]);  // index 0 is left alone
  EXPECT_EQ(0xE9, buffer[1]);
  EXPECT_EQ(0xE8, buffer[2]);
  EXPECT_EQ(0, buffer[3]);
  EXPECT_EQ(1, map[0xE9]);
  EXPECT_EQ(2, map[0xE8]);
  EXPECT_EQ(4, map[0x61]);
  EXPECT_EQ(0, map[0x7F]);
  EXPECT_EQ(0, map[0xB8]);
  EXPECT_EQ(0, map[0x8E]);  // Windows Ž maps to Mac 0xFD, whose old entry was 0
}

}  // namespace
