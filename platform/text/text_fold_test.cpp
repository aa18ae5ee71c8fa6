/*
 * Checks the Windows-1252 folding table entry by entry, including bytes it must leave alone (0xDF,
 * 0x9E, 0xF7, capitals, punctuation), then the folded search: accented matches, accents kept
 * apart, empty pattern, restarts, short text and NULL input.
 */
#include "platform/text/text_fold.h"

#include <gtest/gtest.h>

namespace {

TEST(FoldTest, Table) {
  const uint8_t* t = TXT_FoldTable();
  EXPECT_EQ('A', t[0x61]);
  EXPECT_EQ('Z', t[0x7A]);
  EXPECT_EQ(0x8A, t[0x9A]);
  EXPECT_EQ(0x8C, t[0x9C]);
  EXPECT_EQ(0x9F, t[0xFF]);
  EXPECT_EQ(0xC0, t[0xE0]);
  EXPECT_EQ(0xDE, t[0xFE]);
  // 0xDF lies below the 0xE0–0xFE range, 0xF7 is excluded from it, and 0x9E is never remapped, so
  // each must map to itself.
  for (int same : {0x00, 0x9E, 0xDF, 0xF7, 0xC0, 0x5B, 0x40}) EXPECT_EQ(same, t[same]) << same;
}

TEST(FoldTest, FindFolded) {
  const char* text = "en \xE9t\xE9";
  // 0xE9 folds to 0xC9 (0xE9 − 0x20), so the capital pattern matches at offset 3.
  EXPECT_EQ(text + 3, TXT_FindFolded(text, "\xC9T\xC9"));
  EXPECT_EQ(nullptr, TXT_FindFolded("b\xC0", "A"));  // accents are not removed
  EXPECT_EQ(text, TXT_FindFolded(text, ""));
  const char* repeat = "aaab";
  EXPECT_EQ(repeat + 1, TXT_FindFolded(repeat, "AAB"));  // restarts at the next candidate
  EXPECT_EQ(nullptr, TXT_FindFolded("ab", "abc"));
  EXPECT_EQ(nullptr, TXT_FindFolded("", "a"));
  EXPECT_EQ(nullptr, TXT_FindFolded(nullptr, "a"));
  EXPECT_NE(nullptr, TXT_FindFolded("C:\\PROGRAM FILES\\x", "program files"));
}

}  // namespace
