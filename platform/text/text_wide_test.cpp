/*
 * Tests the UTF-16 string functions against hand-counted results: compare is checked for the exact
 * difference and for unsigned units, copies are written over an 'x'-filled buffer so that padding
 * and a missing terminator show, and the find functions run on a string whose accented unit sits
 * at offset 3, covering an empty pattern, a pattern longer than the text, folding that keeps
 * accents, and a restart after a partial match.
 */
#include "platform/text/text_wide.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideTest, LengthCompareCopy) {
  EXPECT_EQ(0, TXT_WideLength(u""));
  EXPECT_EQ(3, TXT_WideLength(u"\u00E9t\u00E9"));
  EXPECT_EQ(0, TXT_WideCompare(u"abc", u"abc"));
  EXPECT_EQ(int(u'c') - int(u'd'), TXT_WideCompare(u"abc", u"abd"));
  EXPECT_EQ(int(u'c'), TXT_WideCompare(u"abc", u"ab"));
  EXPECT_GT(TXT_WideCompare(u"\uFFFF", u"a"), 0);  // units compare unsigned
  char16_t buf[16];
  char16_t* end = TXT_WideCopy(buf, u"abc");
  EXPECT_EQ(buf + 4, end);
  EXPECT_EQ(std::u16string(u"abc"), buf);
}

TEST(WideTest, CopyNAndAppend) {
  char16_t buf[8];
  TXT_WideFill(buf, u'x', 8);
  TXT_WideCopyN(buf, u"ab", 5);
  // CopyN with n = 5 writes 'a', 'b' and three zeros; the last three 'x' units are left as they
  // were.
  EXPECT_EQ(std::u16string(u"ab\0\0\0xxx", 8), std::u16string(buf, 8));
  TXT_WideFill(buf, u'x', 8);
  TXT_WideCopyN(buf, u"abcdef", 3);  // no terminator added
  EXPECT_EQ(std::u16string(u"abcxxxxx"), std::u16string(buf, 8));
  char16_t s[16] = u"ab";
  TXT_WideAppend(s, u"cd");
  EXPECT_EQ(std::u16string(u"abcd"), s);
  TXT_WideAppendN(s, u"efgh", 2);
  EXPECT_EQ(std::u16string(u"abcdef"), s);
  TXT_WideAppendN(s, u"g", 5);
  EXPECT_EQ(std::u16string(u"abcdefg"), s);
}

TEST(WideTest, Finding) {
  const char16_t* s = u"caf\u00E9 au lait";
  EXPECT_EQ(s + 3, TXT_WideFindUnit(s, u'\u00E9'));
  EXPECT_EQ(nullptr, TXT_WideFindUnit(s, u'z'));
  EXPECT_EQ(nullptr, TXT_WideFindUnit(s, 0));
  // The space at offset 4 comes before the first 'l' at offset 8, so the earlier position is
  // returned.
  EXPECT_EQ(s + 4, TXT_WideFindAnyOf(s, u" l"));
  EXPECT_EQ(nullptr, TXT_WideFindAnyOf(s, u"xyz"));
  EXPECT_EQ(nullptr, TXT_WideFindAnyOf(s, u""));
  EXPECT_EQ(s + 8, TXT_WideFind(s, u"lait"));
  EXPECT_EQ(s, TXT_WideFind(s, u""));
  EXPECT_EQ(nullptr, TXT_WideFind(s, u"LAIT"));
  EXPECT_EQ(nullptr, TXT_WideFind(s, u"laitx"));
  EXPECT_EQ(s + 8, TXT_WideFindFolded(s, u"LAIT"));
  EXPECT_EQ(s, TXT_WideFindFolded(s, u"CAF\u00C9"));
  EXPECT_EQ(nullptr, TXT_WideFindFolded(s, u"CAFE"));  // accents count
  const char16_t* rep = u"aaab";
  EXPECT_EQ(rep + 1, TXT_WideFind(rep, u"aab"));
}

}  // namespace
