/*
 * Tests the character database and French collation against fixed Unicode 4.1 values. It covers
 * categories at the edges of each table range, simple case maps including letters whose partners
 * stay unmapped, and decomposition with and without the recursive and extra flags, including the
 * failure codes when the output has too little room. The repertoire tests count members above 0x7F
 * and trace a mixed string through TXT_FilterToRepertoire, including truncation at the given room.
 * The collation tests check an ordered word list pair by pair and then single levels: accent
 * weights, punctuation, ligatures, NULL, letters outside the database and strings longer than the
 * working buffer.
 */
#include "platform/text/char_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text_wide.h"

namespace {

TEST(CharCategoryTest, Unicode41Values) {
  struct Case {
    char16_t unit;
    int32_t category;
  } cases[] = {
      {u'A', kCatLu},      {u'z', kCatLl},      {u'0', kCatNd},      {u' ', kCatZs},
      {0x0000, kCatCc},    {0x00AA, kCatLl},    {0x00BA, kCatLl},    {0x00A7, kCatSo},
      {0x00B6, kCatSo},    {0x00AD, kCatCf},    {0x01C5, kCatLt},    {0x0240, kCatLl},
      {0x01BB, kCatLo},    {0x0241, kCatLu},    {0x0242, kCatOther}, {0x1E9B, kCatLl},
      {0x1E9E, kCatOther}, {0x1EFA, kCatOther}, {0x1EF9, kCatLl},    {0x2013, kCatPd},
      {0x2018, kCatPi},    {0x2019, kCatPf},    {0x2028, kCatZl},    {0x2029, kCatZp},
      {0x200B, kCatCf},    {0x2044, kCatSm},    {0x2063, kCatCf},    {0x2064, kCatOther},
      {0x20AC, kCatOther}, {0x0301, kCatOther}, {0x00D7, kCatSm},    {0x00A0, kCatZs},
  };
  // The hex output names the unit that failed.
  for (const Case& c : cases)
    EXPECT_EQ(c.category, TXT_CharCategory(c.unit)) << std::hex << int(c.unit);
  EXPECT_TRUE(TXT_IsLetterClass(0x00AA));
  EXPECT_TRUE(TXT_IsLetterClass(0x01BB));
  EXPECT_FALSE(TXT_IsLetterClass(u'-'));
  // Greek alpha lies outside every table range, so it is Other and not a letter.
  EXPECT_FALSE(TXT_IsLetterClass(0x03B1));  // outside the database: other
}

// Each case gives a unit with its simple lower and upper case. A unit with no partner in a
// direction maps to itself in that direction.
TEST(CaseMapTest, Unicode41Values) {
  struct Case {
    char16_t unit, lower, upper;
  } cases[] = {
      {u'a', u'a', u'A'},
      {u'A', u'a', u'A'},
      {0x00E9, 0x00E9, 0x00C9},
      {0x00FF, 0x00FF, 0x0178},
      {0x0178, 0x00FF, 0x0178},
      {0x0130, 0x0069, 0x0130},
      {0x0131, 0x0131, 0x0049},
      {0x00DF, 0x00DF, 0x00DF},
      {0x00B5, 0x00B5, 0x039C},
      {0x01C5, 0x01C6, 0x01C4},
      {0x0153, 0x0153, 0x0152},
      {0x1E9B, 0x1E9B, 0x1E60},
      {0x1EA5, 0x1EA5, 0x1EA4},
      {0x1E9E, 0x1E9E, 0x1E9E},
      {0x019A, 0x019A, 0x023D},
      // Letters whose partner came after 4.1 map to themselves.
      {0x0180, 0x0180, 0x0180},
      {0x023A, 0x023A, 0x023A},
      {0x023F, 0x023F, 0x023F},
      {0x0241, 0x0294, 0x0241},
      {0x03B1, 0x03B1, 0x03B1},
      {0x2C65, 0x2C65, 0x2C65},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.lower, TXT_ToLower(c.unit)) << std::hex << int(c.unit);
    EXPECT_EQ(c.upper, TXT_ToUpper(c.unit)) << std::hex << int(c.unit);
  }
}

// Returns an empty string on failure and puts the raw result in *result when asked. room may be
// smaller than the 16-unit buffer so that the failures can be tested.
std::u16string Decompose(char16_t unit, int32_t flags, int32_t room = 16,
                         int32_t* result = nullptr) {
  char16_t out[16] = {};
  const int32_t r = TXT_Decompose(unit, out, room, flags);
  if (result) *result = r;
  return r > 0 ? std::u16string(out, size_t(r)) : std::u16string();
}

TEST(DecomposeTest, CanonicalAndExtra) {
  EXPECT_EQ(u"e\u0301", Decompose(0x00E9, 0));
  EXPECT_EQ(u"\u00FC\u0304", Decompose(0x01D6, 0));
  EXPECT_EQ(u"u\u0308\u0304", Decompose(0x01D6, kTxtDecomposeRecursive));
  EXPECT_EQ(u"a\u0302\u0301", Decompose(0x1EA5, kTxtDecomposeRecursive));
  // Without kTxtDecomposeExtra, æ stays whole even in recursive mode.
  EXPECT_EQ(u"\u00E6", Decompose(0x00E6, kTxtDecomposeRecursive));  // extras only on request
  EXPECT_EQ(u"ae", Decompose(0x00E6, kTxtDecomposeExtra));
  // In non-recursive mode the second unit is the ﬁ ligature itself; the next line expands it too.
  EXPECT_EQ(u"f\uFB01", Decompose(0xFB03, kTxtDecomposeExtra));
  EXPECT_EQ(u"ffi", Decompose(0xFB03, kTxtDecomposeRecursive | kTxtDecomposeExtra));
  // The extra entry for ı has no second unit, so only one unit is written.
  EXPECT_EQ(u"i", Decompose(0x0131, kTxtDecomposeRecursive | kTxtDecomposeExtra));
  EXPECT_EQ(u"L\u0337", Decompose(0x0141, kTxtDecomposeExtra));
  EXPECT_EQ(u"x", Decompose(u'x', kTxtDecomposeRecursive));
  EXPECT_EQ(u"\u1E9E", Decompose(0x1E9E, kTxtDecomposeRecursive | kTxtDecomposeExtra));
  // Every extra entry: a plain letter first.
  for (char16_t u :
       {0x00C6, 0x00D0, 0x00D8, 0x0110, 0x0126, 0x0152, 0x0166, 0xFB00, 0xFB05, 0xFB06}) {
    // Each listed unit decomposes into two units, the first of them ASCII.
    const std::u16string d = Decompose(u, kTxtDecomposeExtra);
    ASSERT_EQ(2u, d.size()) << std::hex << int(u);
    EXPECT_LT(d[0], 0x80);
  }
}

TEST(DecomposeTest, Room) {
  int32_t r = 0;
  Decompose(u'x', 0, 0, &r);
  // With room 0, not even one unit fits.
  EXPECT_EQ(-1, r);
  Decompose(0x00E9, 0, 1, &r);
  // é needs a pair, and room 1 cannot hold it.
  EXPECT_EQ(-2, r);
  Decompose(0x01D6, kTxtDecomposeRecursive, 2, &r);
  // u and 0x0308 fill the room, so 0x0304 fails.
  EXPECT_LT(r, 0);
  Decompose(0x01D6, kTxtDecomposeRecursive, 3, &r);
  EXPECT_EQ(3, r);
  Decompose(0x0131, kTxtDecomposeExtra, 1, &r);
  // ı has a single unit, so room 1 is enough.
  EXPECT_EQ(1, r);
  EXPECT_EQ(-1, TXT_Decompose(u'x', nullptr, 4, 0));
}

TEST(BaseLetterTest, FollowsTheFirstUnit) {
  EXPECT_EQ(u'e', TXT_BaseLetter(0x00E9));
  EXPECT_EQ(u'u', TXT_BaseLetter(0x01D6));
  EXPECT_EQ(u'a', TXT_BaseLetter(0x1EA5));
  EXPECT_EQ(u'A', TXT_BaseLetter(0x1EA4));
  EXPECT_EQ(0x00F8, TXT_BaseLetter(0x00F8));  // no canonical decomposition
  EXPECT_EQ(0x0153, TXT_BaseLetter(0x0153));
  EXPECT_EQ(u'q', TXT_BaseLetter(u'q'));
}

TEST(RepertoireTest, MembersAndFilter) {
  int count = 0;
  // Counts members from 0x80 to 0x1FFF, so exactly the 52 listed letters should add up.
  for (char16_t u = 0x80; u < 0x2000; ++u) count += TXT_IsFrenchRepertoire(u);
  EXPECT_EQ(52, count);
  EXPECT_TRUE(TXT_IsFrenchRepertoire(0x7F));
  EXPECT_TRUE(TXT_IsFrenchRepertoire(0x0153));
  EXPECT_FALSE(TXT_IsFrenchRepertoire(0x00D5));  // Õ is not French
  EXPECT_FALSE(TXT_IsFrenchRepertoire(0x00DF));

  // Traced through the filter: ā has base a; ø, ł and ı have no canonical decomposition and take
  // their substitutes o, l and i; é is kept; ǖ goes down to u and Õ to O; ß, 一 and x stay as they
  // are.
  const std::u16string src = u"\u0101\u00F8\u0142\u0131\u00E9\u01D6\u00D5\u00DF\u4E00x";
  char16_t out[16];
  int32_t room = 16;
  EXPECT_EQ(0, TXT_FilterToRepertoire(src.data(), int32_t(src.size()), out, &room));
  EXPECT_EQ(u"aoli\u00E9uO\u00DF\u4E00x", std::u16string(out, size_t(room)));
  room = 3;
  EXPECT_EQ(0, TXT_FilterToRepertoire(src.data(), int32_t(src.size()), out, &room));
  // Only the first three units are written, and room reports 3.
  EXPECT_EQ(3, room);
  // -4 is kSysIllegalArgument.
  EXPECT_EQ(-4, TXT_FilterToRepertoire(nullptr, 1, out, &room));
  EXPECT_EQ(-4, TXT_FilterToRepertoire(src.data(), 1, out, nullptr));
}

TEST(RepertoireTest, CombiningMarks) {
  EXPECT_TRUE(TXT_IsCombiningMark(0x0300));
  EXPECT_TRUE(TXT_IsCombiningMark(0x036F));
  EXPECT_FALSE(TXT_IsCombiningMark(0x0370));
  EXPECT_FALSE(TXT_IsCombiningMark(0x02FF));
}

// TXT_CollateCompare returns a difference, so only its sign is compared.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

// Case puts cote before Cote. Accents put côte before coté: reading from the end, coté meets its
// acute with no letter after it, while côte passes t and e before its circumflex, and the word
// whose accent comes later sorts after.
TEST(CollateTest, FrenchDictionaryOrder) {
  // Each word sorts before the next one.
  const std::vector<std::u16string> ordered = {
      u"a",
      u"A",
      u"\u00E0",
      u"ab",
      u"cote",
      u"Cote",
      u"c\u00F4te",
      u"cot\u00E9",
      u"c\u00F4t\u00E9",
      u"\u00E9l\u00E8ve",
      u"\u00E9lev\u00E9",
      u"p\u00EAche",
      u"p\u00E9ch\u00E9",
      u"p\u00E9cher",
  };
  // Checks every pair in both orders, and each word against itself.
  for (size_t i = 0; i < ordered.size(); ++i) {
    for (size_t j = 0; j < ordered.size(); ++j) {
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(expected, Sign(TXT_CollateCompare(ordered[i].c_str(), ordered[j].c_str())))
          << i << " vs " << j;
    }
  }
}

// α and β below are Other, so levels 1 to 3 skip them and only the raw units differ.
TEST(CollateTest, LevelDetails) {
  // Acute before grave before circumflex.
  EXPECT_LT(TXT_CollateCompare(u"\u00E9", u"\u00E8"), 0);
  // Acute has weight 0, grave 1 and circumflex 2 in MarkWeight.
  EXPECT_LT(TXT_CollateCompare(u"\u00E8", u"\u00EA"), 0);
  // Punctuation counts only at the last level, where the units themselves decide.
  EXPECT_EQ(TXT_WideCompare(u"ab", u"a-b"), TXT_CollateCompare(u"ab", u"a-b"));
  EXPECT_LT(TXT_CollateCompare(u"a-b", u"ac"), 0);
  // Ligatures compare as their letters.
  EXPECT_EQ(TXT_WideCompare(u"\u0153uvre", u"oeuvre"),
            TXT_CollateCompare(u"\u0153uvre", u"oeuvre"));
  // e meets f at the first level, after œ has been split into o and e.
  EXPECT_LT(TXT_CollateCompare(u"oeuvre", u"ofuvre"), 0);
  EXPECT_EQ(0, TXT_CollateCompare(u"", u""));
  EXPECT_EQ(0, TXT_CollateCompare(u"m\u00EAme", u"m\u00EAme"));
  // NULL compares as the empty string.
  EXPECT_LT(TXT_CollateCompare(nullptr, u"a"), 0);
  // Letters outside the database take part only at the last level.
  EXPECT_NE(0, TXT_CollateCompare(u"\u03B1", u"\u03B2"));
}

TEST(CollateTest, LongStringsEndAtTheWorkingBuffer) {
  // Beyond 1023 decomposed units only the last level sees a difference.
  std::u16string a(1100, u'a'), b(1100, u'a');
  // The b at index 1050 lies past the 1023 units DecomposeString keeps, so levels 1 to 3 tie.
  b[1050] = u'b';
  EXPECT_EQ(TXT_WideCompare(a.c_str(), b.c_str()), TXT_CollateCompare(a.c_str(), b.c_str()));
  // An é that no longer fits whole ends the string: it does not count as e at level 1.
  std::u16string c(1022, u'a');
  std::u16string d = c;
  c += u'\u00E9';
  d += u'e';
  EXPECT_LT(TXT_CollateCompare(c.c_str(), d.c_str()), 0);
  EXPECT_NE(0, TXT_CollateCompare(c.c_str(), d.c_str()));
}

}  // namespace
