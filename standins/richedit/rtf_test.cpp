// The RTF reader and writer and the plain-text conversions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "standins/richedit/rich_text.h"

namespace richedit {
namespace {

// Reads the named file whole, in binary mode so its line ends reach the reader unchanged, from the
// folder that the BREV_TESTDATA environment variable names.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(std::getenv("BREV_TESTDATA")) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The run holding `piece` of the text.
const CharFormat& FormatOf(const RichText& t, std::u16string_view piece) {
  // Only the first occurrence of `piece` is used. When it is missing, the expectation fails and
  // position 0 is looked up instead, so the test goes on to report the remaining checks.
  size_t at = t.text().find(piece);
  EXPECT_NE(at, std::u16string::npos);
  return t.FormatAt(at == std::u16string::npos ? 0 : at);
}

TEST(RtfReader, KeepsTextAndCharacterFormatsAndDropsTheRest) {
  // Only text and character formats are compared. Paragraph ends come out as \r, and the expected
  // second line holds a literal backslash followed by a tilde as text.
  RichText t = ReadRtf(Fixture("sample.rtf"), CharFormat{});
  EXPECT_EQ(t.text(),
            u"Caf\u00E9 gras l\u2019ami\u00A0!\r"
            u"rouge \\~ fin\r"
            u"A1\tB1\r"
            u"lien\titalsoulbarre");
  const CharFormat& plain = FormatOf(t, u"Caf");
  EXPECT_EQ(plain.face, u"Times New Roman");
  EXPECT_EQ(plain.height, 240);
  EXPECT_EQ(plain.pitchFamily, 0x12);
  EXPECT_FALSE(plain.bold);
  EXPECT_TRUE(FormatOf(t, u"gras").bold);
  EXPECT_EQ(FormatOf(t, u"gras").weight, 700);
  const CharFormat& red = FormatOf(t, u"rouge");
  EXPECT_EQ(red.face, u"Arial");
  EXPECT_EQ(red.height, 200);
  // autoColor false marks an explicit color on this run. The run that follows it is expected to go
  // back to the automatic color.
  EXPECT_FALSE(red.autoColor);
  EXPECT_EQ(red.color, 0x0000FFu);
  EXPECT_TRUE(FormatOf(t, u" \\~ fin").autoColor);
  EXPECT_TRUE(FormatOf(t, u"ital").italic);
  EXPECT_TRUE(FormatOf(t, u"soul").underline);
  EXPECT_FALSE(FormatOf(t, u"soul").italic);
  EXPECT_TRUE(FormatOf(t, u"barre").strike);
}

TEST(RtfReader, ControlWordsAndMalformedInput) {
  struct Case {
    const char* label;
    std::string rtf;
    std::u16string text;
  };
  const Case cases[] = {
      {"fallback of \\uc units skipped", "{\\rtf1\\uc2\\u8217xy z}", u"\u2019 z"},
      {"no fallback with \\uc0", "{\\rtf1\\uc0\\u233 x}", u"\u00E9x"},
      {"negative \\u", "{\\rtf1\\u-257?}", u"\uFEFF"},
      {"a \\'hh counts as one fallback unit", "{\\rtf1\\u8364\\'80x}", u"\u20ACx"},
      {"fallback ends with its group", "{\\rtf1{\\uc3\\u8364}abc}", u"\u20ACabc"},
      {"\\ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251 \\'e6}", u"\u0436"},
      {"unknown code page reads as 1252", "{\\rtf1\\ansicpg99999 \\'e9}", u"\u00E9"},
      {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"},
      {"special symbols", "{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\lquote\\rdblquote}",
       u"a\u00A0b\u00ADc\u2011d\u2014\u2013\u2018\u201D"},
      {"unknown starred destination", "{\\rtf1 a{\\*\\zzz b{c}}d}", u"ad"},
      {"unknown plain word ignored", "{\\rtf1 a\\zzz b}", u"ab"},
      {"\\bin skips its bytes", "{\\rtf1 a{\\pict\\bin3 }}}}b}", u"ab"},
      {"\\bin beyond the end", "{\\rtf1 a\\bin99", u"a"},
      {"missing closing brace", "{\\rtf1 abc{\\b def", u"abcdef"},
      {"text after the last brace", "{\\rtf1 a}b", u"a"},
      {"truncated hex", "{\\rtf1 a\\'e", u"a"},
      {"line ends of the file are not text", "{\\rtf1 a\r\nb\\\r\nc}", u"ab\rc"},
      {"\\line and \\par", "{\\rtf1 a\\line b\\par c}", u"a\rb\rc"},
      {"huge numbers", "{\\rtf1\\fs99999999999999\\uc99999999999 a}", u"a"},
  };
  // The label is streamed into each failure so that a broken case can be told apart from the
  // others.
  for (const Case& c : cases) EXPECT_EQ(ReadRtf(c.rtf, CharFormat{}).text(), c.text) << c.label;
}

// Three runs differ in face, size, flags, color, offset, charset and pitch. The written RTF must
// read back to the same text, the same run boundaries and an equal format at each run start.
TEST(RtfWriter, WhatItWritesReadsBackTheSame) {
  RichText t;
  CharFormat a;
  a.face = u"Arial";
  a.height = 280;
  CharFormat b = a;
  b.bold = true;
  b.weight = 700;
  b.italic = true;
  b.underline = true;
  b.strike = true;
  b.protect = true;
  b.autoColor = false;
  b.color = 0x00336699;
  b.offset = 60;
  CharFormat c;
  c.face = u"Courier New";
  c.charset = 0;
  c.pitchFamily = 0x31;
  // Braces, a backslash, a tab, a no-break space, curly quotes, a Cyrillic letter and a character
  // outside the BMP (a surrogate pair in UTF-16) all have to be escaped by the writer.
  t.Append(u"Un {texte} \\ avec\ttab\u00A0et \u2019quote\u2019 \u0436 \U0001F600", a);
  t.Append(u"\rgras \u00E9", b);
  t.Append(u"\r", c);
  std::string rtf = WriteRtf(t);
  EXPECT_EQ(rtf.find_first_of(std::string("\x80\xFF", 2)), std::string::npos) << "7-bit output";
  RichText back = ReadRtf(rtf, CharFormat{});
  EXPECT_EQ(back.text(), t.text());
  // ASSERT rather than EXPECT, so the loop below only compares formats once the run lists match.
  ASSERT_EQ(back.Runs(), t.Runs());
  for (const auto& [start, count] : t.Runs())
    EXPECT_TRUE(back.FormatAt(start) == t.FormatAt(start)) << start;
}

TEST(PlainText, CodePagesAndLineEnds) {
  struct Case {
    const char* label;
    std::string bytes;
    uint32_t codepage;
    std::u16string text;
  };
  // In code page 1252, \r\n, \n and \r each become one \r, and byte 0x80 is the euro sign. UTF-16
  // here is little-endian, so bytes 0x36 0x04 give U+0436. The expectations show that a cut-off or
  // overlong UTF-8 sequence gives one U+FFFD per byte.
  const Case cases[] = {
      {"1252 with every line end", "a\r\nb\nc\rd\xE9\x80", 1252, u"a\rb\rc\rd\u00E9\u20AC"},
      {"UTF-8", "caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80", 65001, u"caf\u00E9 \u2019 \U0001F600"},
      {"bad UTF-8 bytes", "a\xC3(\xE2\x82", 65001, u"a\uFFFD(\uFFFD\uFFFD"},
      {"overlong UTF-8", "\xC0\xAF", 65001, u"\uFFFD\uFFFD"},
      {"UTF-16", std::string("a\0\r\0\n\0\x36\x04", 8), 1200, u"a\r\u0436"},
      {"odd UTF-16 byte dropped", std::string("a\0b", 3), 1200, u"a"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePlain(c.bytes, c.codepage), c.text) << c.label;
  // Encoding turns each \r back into \r\n in every code page. A character that 1252 cannot hold
  // becomes '?'.
  EXPECT_EQ(EncodePlain(u"a\rb\u00E9\u0436", 1252), "a\r\nb\xE9?");
  EXPECT_EQ(EncodePlain(u"a\r\u0436", 65001), "a\r\n\xD0\xB6");
  EXPECT_EQ(EncodePlain(u"a\r", 1200), std::string("a\0\r\0\n\0", 6));
}

TEST(RichTextModel, ReplaceSliceAndRuns) {
  CharFormat a, b;
  b.bold = true;
  RichText t;
  t.Append(u"hello", a);
  t.Append(u" world", b);
  // Removes "lo w" (positions 3 to 6) from "hello world". The plain "XY" then joins the plain
  // "hel", so the runs are {0,5} plain and {5,4} bold.
  t.Replace(3, 4, u"XY", a);  // "helXYorld"
  EXPECT_EQ(t.text(), u"helXYorld");
  EXPECT_EQ(t.Runs(), (std::vector<std::pair<size_t, size_t>>{{0, 5}, {5, 4}}));
  // A count past the end is cut to the end, giving positions 4 to 8.
  RichText part = t.Slice(4, 100);
  EXPECT_EQ(part.text(), u"Yorld");
  EXPECT_TRUE(part.FormatAt(1).bold);
  t.Replace(100, 5, part);  // past the end: appended
  EXPECT_EQ(t.text(), u"helXYorldYorld");
  // Reformat covers only [0,3), so position 3 stays plain, as checked below.
  t.Reformat(0, 3, [](CharFormat& f) { f.italic = true; });
  EXPECT_TRUE(t.FormatAt(2).italic);
  EXPECT_FALSE(t.FormatAt(3).italic);
}

// A replacement shorter than, as long as, or longer than what it replaces keeps the formats
// on both sides of it where they were.
TEST(RichTextModel, ReplaceOfEveryLengthKeepsTheFormatsAround) {
  CharFormat plain, bold;
  bold.bold = true;
  using Runs = std::vector<std::pair<size_t, size_t>>;
  struct Case {
    const char* label;
    size_t start, count;
    std::u16string with;
    std::u16string text;
    Runs runs;
  };
  // The base text is "aa" plain, "BBB" bold, "bb" plain, and most cases replace the bold BBB at 2
  // to 4. In "removal", the two plain runs meet and merge into {0,4}. In "at the end", the plain
  // "z" joins the trailing "bb" as {5,3}.
  const Case cases[] = {
      {"shorter", 2, 3, u"x", u"aaxbb", {{0, 2}, {2, 1}, {3, 2}}},
      {"same length", 2, 3, u"xyz", u"aaxyzbb", {{0, 2}, {2, 3}, {5, 2}}},
      {"longer", 2, 3, u"wxyz", u"aawxyzbb", {{0, 2}, {2, 4}, {6, 2}}},
      {"removal", 2, 3, u"", u"aabb", {{0, 4}}},
      {"at the end", 7, 0, u"z", u"aaBBBbbz", {{0, 2}, {2, 3}, {5, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RichText t;
    t.Append(u"aa", plain);
    t.Append(u"BBB", bold);
    t.Append(u"bb", plain);
    // Only "at the end" starts with 'a', so it alone inserts plain text. Every other case inserts
    // bold.
    t.Replace(c.start, c.count, c.with, c.label[0] == 'a' ? plain : bold);
    EXPECT_EQ(t.text(), c.text);
    EXPECT_EQ(t.Runs(), c.runs);
    EXPECT_FALSE(t.FormatAt(0).bold);
    EXPECT_FALSE(t.FormatAt(t.size() - 1).bold);
    // The same through another rich text.
    RichText u, with;
    u.Append(u"aa", plain);
    u.Append(u"BBB", bold);
    u.Append(u"bb", plain);
    with.Append(c.with, c.label[0] == 'a' ? plain : bold);
    u.Replace(c.start, c.count, with);
    EXPECT_EQ(u.text(), c.text);
    EXPECT_EQ(u.Runs(), c.runs);
  }
}

}  // namespace
}  // namespace richedit
