/*
 * Checks the code-page tables, the counted, zero-terminated and string converters, and the
 * reference UTF converters with gtest cases. The helpers U16, Utf8To16 and Utf16To8 wrap the
 * counted calling pattern: size a target to a given room, pass the counts in, read back what was
 * consumed and written, and trim the output to that. Several tests read the process-wide Cp1252x
 * table, so the test that changes one of its pairs puts that pair back before it ends.
 * Table-driven cases fix, for each input, the result code, the count consumed and the exact
 * output, including where a conversion stops when a whole character does not fit.
 */
#include "platform/text/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds UTF-16 text from a UTF-8 literal. strlen+1 units are enough because each UTF-8 byte
// yields at most one UTF-16 unit. The written terminator then sets the final length, and the
// expected result 0 makes every caller also check the conversion.
std::u16string U16(const char* utf8) {
  std::u16string out(std::strlen(utf8) + 1, u'\0');
  EXPECT_EQ(0, TXT_Utf8ToUtf16Z(utf8, out.data(), int32_t(out.size())));
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

// Outcome of one counted call: the result code and the two in/out counts as they came back, source
// units consumed and target units written.
struct Counted {
  int32_t result;
  int32_t consumed;
  int32_t written;
};

// Runs the counted UTF-8 to UTF-16 converter into a target of exactly room units. It then trims
// the target to the written count, so it compares directly with the expected text.
Counted Utf8To16(const std::string& in, std::u16string* out, int32_t room) {
  out->assign(size_t(room), u'\0');
  int32_t sc = int32_t(in.size()), dc = room;
  const int32_t r = TXT_Utf8ToUtf16(in.data(), &sc, out->data(), &dc);
  out->resize(size_t(dc));
  return {r, sc, dc};
}

// Same pattern for UTF-16 to UTF-8, with room counted in bytes.
Counted Utf16To8(const std::u16string& in, std::string* out, int32_t room) {
  out->assign(size_t(room), '\0');
  int32_t sc = int32_t(in.size()), dc = room;
  const int32_t r = TXT_Utf16ToUtf8(in.data(), &sc, out->data(), &dc);
  out->resize(size_t(dc));
  return {r, sc, dc};
}

// --- code pages -------------------------------------------------------------------------------

TEST(CodePageTest, Cp1252CornerBytes) {
  // Five bytes are expected to have no character, which is why the pair count is 256 - 5 = 251.
  const CodePageTable* t = TXT_Cp1252Table();
  EXPECT_EQ(0x20AC, t->forward[0x80]);
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(0xFFFD, t->forward[b]) << b;
  EXPECT_EQ(0x0178, t->forward[0x9F]);
  EXPECT_EQ(0x00A0, t->forward[0xA0]);
  EXPECT_EQ(0x00FF, t->forward[0xFF]);
  EXPECT_EQ(0x7F, t->forward[0x7F]);
  EXPECT_EQ(256 - 5, t->pairCount);
  // A built table's unmappable byte is 1, so units with no byte become 0x01 in the conversions
  // below.
  EXPECT_EQ(1, TXT_CodePageGetUnmappable(t));
  // Reverse list is sorted and every pair reads back.
  for (int i = 1; i < t->pairCount; ++i) EXPECT_LT(t->pairs[i - 1].unit, t->pairs[i].unit);
  // Each mapped byte must come back from its own unit. This fails if two bytes shared a unit,
  // because the reverse list keeps one byte per unit.
  for (int b = 0; b < 256; ++b) {
    if (t->forward[b] != 0xFFFD) {
      EXPECT_EQ(b, TXT_CodePageByteOf(t, t->forward[b]));
    }
  }
}

TEST(CodePageTest, Cp1252RoundTripAndUnmappable) {
  char16_t wide[8];
  char back[8];
  // Byte 0x81 has no character, so it reads as U+FFFD instead of stopping the conversion.
  EXPECT_EQ(0, TXT_Cp1252ToUtf16Z("\x80\x81", wide, 8));
  EXPECT_EQ(u'\u20AC', wide[0]);
  EXPECT_EQ(u'\uFFFD', wide[1]);
  EXPECT_EQ(0, wide[2]);
  const char16_t src[] = {0x20AC, 0x4E00, 0x0081, 0x00E9, 0};
  // 0x4E00 has no byte. 0x0081 has none either, because byte 0x81 is unmapped. Both become the
  // unmappable 0x01.
  EXPECT_EQ(0, TXT_Utf16ToCp1252Z(src, back, 8));
  EXPECT_STREQ("\x80\x01\x01\xE9", back);
}

TEST(CodePageTest, Cp1252xChanges) {
  const CodePageTable* x = TXT_Cp1252xTable();
  EXPECT_EQ(0x2002, x->forward[0x8F]);
  EXPECT_EQ(0x2009, x->forward[0x90]);
  EXPECT_EQ(0xFFFC, x->forward[0x01]);
  // The variant leaves bytes 0x14 to 0x1C unmapped. Cp1252xSetPairChangesTheSharedTable changes
  // 0x14 and then restores it.
  for (int b = 0x14; b <= 0x1C; ++b) EXPECT_EQ(0xFFFD, x->forward[b]);
  const char16_t src[] = {0xFB01, 0xFB02, 0x0001, 0x0010, 0x001C, 0x2011, 0x2028, 0x4E00, 0};
  char outx[16];
  int32_t sc = 8, dc = 16;
  // sc is 8, so the terminating zero is not converted. 0x0001, 0x0010, 0x001C and 0x4E00 have no
  // byte in the variant and all become 0x01. FB01, FB02, 2011 and 2028 take low bytes that the
  // variant assigns to them.
  EXPECT_EQ(0, TXT_Utf16ToCp1252x(src, &sc, outx, &dc));
  EXPECT_EQ(8, dc);
  EXPECT_EQ(std::string("\x11\x10\x01\x01\x01\x12\x13\x01", 8), std::string(outx, 8));
  // Byte 0x01 reads back as the object replacement character.
  char16_t wide[2];
  sc = 1;
  dc = 2;
  EXPECT_EQ(0, TXT_Cp1252xToUtf16("\x01", &sc, wide, &dc));
  EXPECT_EQ(u'\uFFFC', wide[0]);
  // The plain table is untouched by the variant.
  EXPECT_EQ(0x0001, TXT_Cp1252Table()->forward[0x01]);
}

TEST(CodePageTest, SetPairKeepsTheLastByteForAUnit) {
  CodePageTable t;
  // A local table starts with no pairs, so this test never touches the process-wide tables.
  TXT_CodePageInit(&t);
  EXPECT_EQ(0, t.pairCount);
  EXPECT_EQ(0, TXT_CodePageSetPair(&t, 0x41, u'A'));
  // When a unit already has a pair, the pair moves to the new byte, but forward[0x41] still names
  // 'A', so the two directions can disagree.
  EXPECT_EQ(0, TXT_CodePageSetPair(&t, 0x42, u'A'));  // same unit: reverse takes 0x42
  EXPECT_EQ(1, t.pairCount);
  EXPECT_EQ(0x42, TXT_CodePageByteOf(&t, u'A'));
  EXPECT_EQ(u'A', t.forward[0x41]);
  // Removing the byte that no longer owns the pair leaves the pair alone.
  TXT_CodePageRemoveByte(&t, 0x41);
  EXPECT_EQ(1, t.pairCount);
  EXPECT_EQ(0x42, TXT_CodePageByteOf(&t, u'A'));
  // Moving a byte to another unit drops its old pair.
  EXPECT_EQ(0, TXT_CodePageSetPair(&t, 0x42, u'B'));
  EXPECT_EQ(1, t.pairCount);
  EXPECT_EQ(1, TXT_CodePageByteOf(&t, u'A'));
  // U+FFFD unmaps, a surrogate is refused.
  EXPECT_EQ(0, TXT_CodePageSetPair(&t, 0x42, 0xFFFD));
  EXPECT_EQ(0, t.pairCount);
  EXPECT_EQ(-4, TXT_CodePageSetPair(&t, 0x42, 0xD800));
  // Units with no pair, such as 'Z', now become '?' instead of the default 1.
  TXT_CodePageSetUnmappable(&t, '?');
  EXPECT_EQ('?', TXT_CodePageByteOf(&t, u'Z'));
  int32_t at = -1;
  // With 'a' at index 0 and 'c' at index 1 in the sorted list, 'b' is absent and its insertion
  // place is 1, between them.
  TXT_CodePageSetPair(&t, 1, u'a');
  TXT_CodePageSetPair(&t, 2, u'c');
  EXPECT_FALSE(TXT_CodePageFindUnit(&t, u'b', &at));
  EXPECT_EQ(1, at);
}

TEST(CodePageTest, Cp1252xSetPairChangesTheSharedTable) {
  // This changes the process-wide table. The last call maps byte 0x14 back to U+FFFD so the table
  // stays as the other tests expect it.
  EXPECT_EQ(0, TXT_Cp1252xSetPair(0x14, 0x2012));
  char out[2];
  const char16_t src[] = {0x2012, 0};
  int32_t sc = 1, dc = 2;
  EXPECT_EQ(0, TXT_Utf16ToCp1252x(src, &sc, out, &dc));
  EXPECT_EQ(0x14, uint8_t(out[0]));
  EXPECT_EQ(0, TXT_Cp1252xSetPair(0x14, 0xFFFD));
}

// --- counted and zero-terminated converters -----------------------------------------------

// A character above U+FFFF becomes two unmappable bytes in every code-page direction, written
// whole or not at all: a target with room for one of them stops before the pair.
TEST(CodePageTest, SurrogatePairIsWrittenWholeOrNotAtAll) {
  using Wide = int32_t (*)(const char16_t*, int32_t*, char*, int32_t*);
  using Narrow = int32_t (*)(const char*, int32_t*, char*, int32_t*);
  // The emoji is two UTF-16 units and four UTF-8 bytes, so the text is 4 units or 6 bytes long.
  const std::u16string pairText = u"a\U0001F600b";  // a, D83D DE00, b
  const std::string pairUtf8 =
      "a\xF0\x9F\x98\x80"
      "b";
  struct Case {
    const char* label;
    int32_t room;
    int32_t result;
    int32_t consumed;  // units (UTF-16) or bytes (UTF-8)
    int32_t consumedUtf8;
    const char* bytes;
  };
  // Room 2: 'a' fits, but the pair needs two bytes with only one left, so 1 unit (1 UTF-8 byte) is
  // consumed. Room 3: 'a' and both unmappable bytes fit, 3 units or 5 bytes. Room 4: everything
  // fits, 4 units or 6 bytes.
  const Case cases[] = {
      {"room after one unit of the pair", 2, 1, 1, 1, "a"},
      {"room for the pair only", 3, 1, 3, 5, "a\x01\x01"},
      {"room for all", 4, 0, 4, 6,
       "a\x01\x01"
       "b"},
  };
  const struct {
    const char* name;
    Wide wide;
    Narrow narrow;
  } directions[] = {
      {"Cp1252", TXT_Utf16ToCp1252, TXT_Utf8ToCp1252Run},
      {"Cp1252x", TXT_Utf16ToCp1252x, TXT_Utf8ToCp1252x},
  };
  for (const auto& dir : directions) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dir.name) + ": " + c.label);
      // The 0x7F fill shows any byte written past the room.
      std::string out(8, '\x7F');
      int32_t sc = int32_t(pairText.size()), dc = c.room;
      EXPECT_EQ(c.result, dir.wide(pairText.data(), &sc, out.data(), &dc));
      EXPECT_EQ(c.consumed, sc);
      EXPECT_EQ(std::string(c.bytes), out.substr(0, size_t(dc)));
      // Only position room is checked, because units inside the room past the written count may be
      // used as scratch.
      EXPECT_EQ('\x7F', out[size_t(c.room)]);  // nothing past the room
      sc = int32_t(pairUtf8.size());
      dc = c.room;
      EXPECT_EQ(c.result, dir.narrow(pairUtf8.data(), &sc, out.data(), &dc));
      EXPECT_EQ(c.consumedUtf8, sc);
      EXPECT_EQ(std::string(c.bytes), out.substr(0, size_t(dc)));
    }
  }
  // The zero-terminated form ends before a pair that does not fit.
  char z[3] = {9, 9, 9};
  // dstSize 3 keeps one byte for the terminator, which leaves two for text. 'a' takes one and the
  // pair needs two, so the result is target full and the string ends after 'a'.
  EXPECT_EQ(1, TXT_Utf16ToCp1252Z(u"a\U0001F600", z, 3));
  EXPECT_STREQ("a", z);
  // A lone surrogate is no pair: one unit, one unmappable byte.
  const char16_t lone[] = {0xD83D};
  int32_t sc = 1, dc = 1;
  char one = 0;
  EXPECT_EQ(0, TXT_Utf16ToCp1252(lone, &sc, &one, &dc));
  EXPECT_EQ(1, dc);
  EXPECT_EQ('\x01', one);
}

// Room is in UTF-16 units. The four-byte character needs two, so with room 1 nothing is consumed.
// The 17-letter text with room 9 stops after 9 bytes. Bad bytes after good ones keep the good
// output and count only what came before them.
TEST(Utf8ToUtf16Test, TableOfInputs) {
  struct Case {
    std::string in;
    int32_t room;
    int32_t result;
    int32_t consumed;
    std::u16string out;
  } cases[] = {
      {"\xC3\xA9", 4, 0, 2, u"\u00E9"},
      {"\xC3", 4, 2, 0, u""},  // ends inside a sequence
      {"a\xC3", 4, 2, 1, u"a"},
      {"\xC0\x80", 4, 2, 0, u""},          // overlong
      {"\xE0\x9F\xBF", 4, 2, 0, u""},      // overlong three-byte form
      {"\xED\xA0\x80", 4, 2, 0, u""},      // encoded surrogate
      {"\xF4\x90\x80\x80", 4, 2, 0, u""},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 4, 2, 0, u""},
      {"\x80", 4, 2, 0, u""},  // lone continuation byte
      {"ab\xFF", 4, 2, 2, u"ab"},
      {"\xF0\x9F\x98\x80", 4, 0, 4, u"\U0001F600"},
      {"\xF0\x9F\x98\x80", 1, 1, 0, u""},  // pair needs two units
      {"abcdefghijklmnopq", 17, 0, 17, u"abcdefghijklmnopq"},
      {"abcdefghijklmnopq", 9, 1, 9, u"abcdefghi"},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 4, 0, 7, u"\uFFFF\U0010FFFF"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    const Counted r = Utf8To16(c.in, &out, c.room);
    EXPECT_EQ(c.result, r.result) << c.in;
    EXPECT_EQ(c.consumed, r.consumed) << c.in;
    EXPECT_EQ(c.out, out) << c.in;
  }
}

// With room 4, é takes two bytes and the euro sign needs three more, 5 in all, so only one unit is
// consumed. The emoji needs four bytes, so room 3 writes nothing.
TEST(Utf16ToUtf8Test, TableOfInputs) {
  struct Case {
    std::u16string in;
    int32_t room;
    int32_t result;
    int32_t consumed;
    std::string out;
  } cases[] = {
      {u"\U0001F600", 8, 0, 2, "\xF0\x9F\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)), 8, 2, 0, ""},      // high surrogate at the end
      {std::u16string{u'a', char16_t(0xDE00)}, 8, 2, 1, "a"},  // lone low surrogate
      {std::u16string{char16_t(0xD83D), u'a'}, 8, 2, 0, ""},   // unpaired high
      {u"\u00E9\u20AC", 4, 1, 1, "\xC3\xA9"},                  // euro does not fit
      {u"abcdefgh\u00E9", 10, 0, 9, "abcdefgh\xC3\xA9"},
      {u"abcdefgh", 3, 1, 3, "abc"},
      {u"\U0001F600", 3, 1, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    const Counted r = Utf16To8(c.in, &out, c.room);
    EXPECT_EQ(c.result, r.result);
    EXPECT_EQ(c.consumed, r.consumed);
    EXPECT_EQ(c.out, out);
  }
}

// A NULL source or count pointer, or a negative count, is refused with -4. With zero counts
// nothing is read or written, so NULL buffers are accepted and the result is 0.
TEST(CountedTest, NullArgumentsAreRefused) {
  int32_t sc = 1, dc = 1;
  char16_t w;
  EXPECT_EQ(-4, TXT_Utf8ToUtf16(nullptr, &sc, &w, &dc));
  EXPECT_EQ(-4, TXT_Utf8ToUtf16("a", nullptr, &w, &dc));
  sc = -1;
  EXPECT_EQ(-4, TXT_Utf8ToUtf16("a", &sc, &w, &dc));
  sc = 0;
  dc = 0;
  EXPECT_EQ(0, TXT_Utf8ToUtf16(nullptr, &sc, nullptr, &dc));
  EXPECT_EQ(-4, TXT_Utf8ToUtf16Z(nullptr, &w, 1));
}

// dstSize 3 keeps one unit for the terminator, so only 'a' and 'b' fit and out[2] holds the
// terminator.
TEST(ZeroTerminatedTest, TargetFullStillTerminates) {
  char16_t out[3] = {9, 9, 9};
  EXPECT_EQ(1, TXT_Utf8ToUtf16Z("abcd", out, 3));
  EXPECT_EQ(u'a', out[0]);
  EXPECT_EQ(u'b', out[1]);
  EXPECT_EQ(0, out[2]);
  char bytes[4] = {9, 9, 9, 9};
  // Four bytes leave three for text: the first é takes two, and the second needs two more.
  EXPECT_EQ(1, TXT_Cp1252ToUtf8Z("\xE9\xE9", bytes, 4));  // the second é does not fit whole
  EXPECT_STREQ("\xC3\xA9", bytes);
  // Bad input (result 2) is also terminated, right after what converted.
  EXPECT_EQ(2, TXT_Utf8ToCp1252Z("a\xC3", bytes, 4));  // bad input: terminated after "a"
  EXPECT_STREQ("a", bytes);
  // dstSize 0 leaves no room even for the terminator, so nothing is written. bytes[3] has held its
  // fill value 9 since the start.
  EXPECT_EQ(1, TXT_Utf16ToUtf8Z(u"x", bytes, 0));  // no room at all: nothing written
  EXPECT_EQ(9, bytes[3]);
}

TEST(ZeroTerminatedTest, AllDirections) {
  char b[32];
  char16_t w[32];
  // Bytes 0x8F and 0x11 are the variant's U+2002 and U+FB01 from the checks above. Going back,
  // 0x4E00 has no byte and becomes 0x01.
  EXPECT_EQ(0, TXT_Cp1252xToUtf8Z("\x8F\x11", b, 32));
  EXPECT_STREQ("\xE2\x80\x82\xEF\xAC\x81", b);
  EXPECT_EQ(0, TXT_Utf8ToCp1252xZ("\xE2\x80\x82\xEF\xAC\x81\xE4\xB8\x80", b, 32));
  EXPECT_STREQ("\x8F\x11\x01", b);
  EXPECT_EQ(0, TXT_Utf8ToCp1252Z("\xE2\x82\xAC\xF0\x9F\x98\x80", b, 32));
  EXPECT_STREQ("\x80\x01\x01", b);  // a character above U+FFFF is two units
  EXPECT_EQ(0, TXT_Cp1252ToUtf16Z("\x9C", w, 32));
  EXPECT_EQ(u'\u0153', w[0]);
  EXPECT_EQ(0, TXT_Utf16ToUtf8Z(u"\u0153t\u00E9", b, 32));
  EXPECT_STREQ("\xC5\x93t\xC3\xA9", b);
}

TEST(StringConversionTest, Cp1252ToUtf8) {
  char out[16];
  // A size of 0 or less is refused before the source is read.
  EXPECT_EQ(-3, TXT_Cp1252ToUtf8("abc", out, 0));
  EXPECT_EQ(-3, TXT_Cp1252ToUtf8("abc", out, -5));
  EXPECT_EQ(0, TXT_Cp1252ToUtf8("", out, 1));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, TXT_Cp1252ToUtf8("\xE9t\xE9", out, 6));
  EXPECT_STREQ("\xC3\xA9t\xC3\xA9", out);
  // Five bytes hold the three characters (2+1+2) but not the terminator, so the call fails. The
  // fill gives the unterminated target known contents.
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(-1, TXT_Cp1252ToUtf8("\xE9t\xE9", out, 5));  // does not fit with its terminator
}

TEST(StringConversionTest, Utf8ToCp1252InPlace) {
  // In place works here because each UTF-8 character is at least as long as the byte it becomes,
  // so writes never overtake reads.
  char text[] = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
  EXPECT_EQ(0, TXT_Utf8ToCp1252(text, text));
  EXPECT_STREQ("\xE9t\xE9 \x80", text);
  char bad[] = "ok\xC3";
  EXPECT_EQ(-1, TXT_Utf8ToCp1252(bad, bad));
  char empty[4] = "xyz";
  EXPECT_EQ(0, TXT_Utf8ToCp1252("", empty));
  EXPECT_STREQ("", empty);
}

TEST(StringConversionTest, LongRunsCrossInternalChunks) {
  // Longer than any internal step, with accents spread through it.
  std::string cp;
  // Only ASCII letters and é occur, so two UTF-8 bytes per source byte plus a terminator is enough
  // room.
  for (int i = 0; i < 3000; ++i) cp += (i % 7 == 0) ? '\xE9' : char('a' + i % 26);
  std::string utf8(cp.size() * 2 + 1, '\0');
  ASSERT_EQ(0, TXT_Cp1252ToUtf8(cp.c_str(), utf8.data(), int32_t(utf8.size())));
  utf8.resize(std::strlen(utf8.c_str()));
  std::string back(utf8);
  ASSERT_EQ(0, TXT_Utf8ToCp1252(back.data(), back.data()));
  EXPECT_EQ(cp, std::string(back.c_str()));
  // Each character here is one UTF-16 unit, so the wide length equals the source byte count.
  std::u16string wide = U16(utf8.c_str());
  EXPECT_EQ(cp.size(), wide.size());
}

// --- reference converters ----------------------------------------------------------------

TEST(ReferenceTest, LenientAndStrictSurrogates) {
  const char16_t lone[] = {u'a', char16_t(0xDC00), u'b'};
  char out[16];
  const char16_t* s = lone;
  char* d = out;
  // Strict mode stops at the lone low surrogate. 'a' has been written and the position stays on
  // the surrogate at index 1.
  EXPECT_EQ(kTxtSourceIllegal, TXT_ConvertUtf16ToUtf8(&s, lone + 3, &d, out + 16, kTxtStrict));
  EXPECT_EQ(1, s - lone);
  EXPECT_EQ(1, d - out);
  s = lone;
  d = out;
  // Lenient mode writes the surrogate in its three-byte form and carries on to 'b'.
  EXPECT_EQ(kTxtConversionOk, TXT_ConvertUtf16ToUtf8(&s, lone + 3, &d, out + 16, kTxtLenient));
  EXPECT_EQ(std::string("a\xED\xB0\x80"
                        "b"),
            std::string(out, size_t(d - out)));
  // A high surrogate at the very end is "source exhausted" in both modes.
  const char16_t high[] = {char16_t(0xD800)};
  s = high;
  d = out;
  // The position stays at the high surrogate, and nothing past it is consumed, even in lenient
  // mode.
  EXPECT_EQ(kTxtSourceExhausted, TXT_ConvertUtf16ToUtf8(&s, high + 1, &d, out + 16, kTxtLenient));
  EXPECT_EQ(high, s);

  const char32_t u32[] = {0x41, 0xD800, 0x110000, 0x10FFFF};
  char16_t w[8];
  const char32_t* s32 = u32;
  char16_t* dw = w;
  // Strict mode stops at 0xD800, index 1. Lenient mode replaces both 0xD800 and 0x110000 with
  // U+FFFD and writes U+10FFFF as a pair.
  EXPECT_EQ(kTxtSourceIllegal, TXT_ConvertUtf32ToUtf16(&s32, u32 + 4, &dw, w + 8, kTxtStrict));
  EXPECT_EQ(1, s32 - u32);
  s32 = u32;
  dw = w;
  EXPECT_EQ(kTxtConversionOk, TXT_ConvertUtf32ToUtf16(&s32, u32 + 4, &dw, w + 8, kTxtLenient));
  EXPECT_EQ(std::u16string(u"A\uFFFD\uFFFD\U0010FFFF"), std::u16string(w, size_t(dw - w)));

  // UTF-32 to UTF-8: values above U+10FFFF become U+FFFD and the result says so.
  const char32_t big[] = {0x110000, 0x42};
  s32 = big;
  d = out;
  // A value above U+10FFFF is replaced even in strict mode, and conversion goes on to 'B', yet the
  // result reports illegal input.
  EXPECT_EQ(kTxtSourceIllegal, TXT_ConvertUtf32ToUtf8(&s32, big + 2, &d, out + 16, kTxtStrict));
  EXPECT_EQ(std::string("\xEF\xBF\xBD"
                        "B"),
            std::string(out, size_t(d - out)));
  const char32_t sur[] = {0xDFFF};
  s32 = sur;
  d = out;
  // In strict mode a surrogate writes nothing and the position stays on it. That is why the
  // lenient call that follows, without resetting s32 or d, converts the same value into U+FFFD.
  EXPECT_EQ(kTxtSourceIllegal, TXT_ConvertUtf32ToUtf8(&s32, sur + 1, &d, out + 16, kTxtStrict));
  EXPECT_EQ(out, d);
  EXPECT_EQ(kTxtConversionOk, TXT_ConvertUtf32ToUtf8(&s32, sur + 1, &d, out + 16, kTxtLenient));
  EXPECT_EQ(std::string("\xEF\xBF\xBD"), std::string(out, size_t(d - out)));
}

TEST(ReferenceTest, Utf8AndUtf32) {
  const std::string in = "a\xC3\xA9\xF0\x9F\x98\x80";
  char32_t w[4];
  const char* s = in.data();
  char32_t* d = w;
  // With room 2, 'a' and é fill the target and the four-byte character is left, so s stops at byte
  // 3 (1+2). The second call resumes from s and d with room up to 4.
  EXPECT_EQ(kTxtTargetExhausted,
            TXT_ConvertUtf8ToUtf32(&s, in.data() + in.size(), &d, w + 2, kTxtStrict));
  EXPECT_EQ(3, s - in.data());
  EXPECT_EQ(kTxtConversionOk,
            TXT_ConvertUtf8ToUtf32(&s, in.data() + in.size(), &d, w + 4, kTxtStrict));
  EXPECT_EQ(std::u32string(U"a\u00E9\U0001F600"), std::u32string(w, 3));
  const char32_t* s32 = w;
  char back[16];
  char* db = back;
  EXPECT_EQ(kTxtConversionOk, TXT_ConvertUtf32ToUtf8(&s32, w + 3, &db, back + 16, kTxtStrict));
  EXPECT_EQ(in, std::string(back, size_t(db - back)));
  const char16_t pair[] = {0xD83D, 0xDE00, 0xD83D};
  const char16_t* s16 = pair;
  d = w;
  // The first two units form U+1F600. The final high surrogate gives source exhausted, with the
  // position left at index 2.
  EXPECT_EQ(kTxtSourceExhausted, TXT_ConvertUtf16ToUtf32(&s16, pair + 3, &d, w + 4, kTxtStrict));
  EXPECT_EQ(2, s16 - pair);
  EXPECT_EQ(char32_t(0x1F600), w[0]);
  // "Ends inside" wins over "illegal" when the announced length runs past the end.
  const std::string cut = "\xE0\x80";
  s = cut.data();
  d = w;
  EXPECT_EQ(kTxtSourceExhausted, TXT_ConvertUtf8ToUtf32(&s, cut.data() + 2, &d, w + 4, kTxtStrict));
}

TEST(ReferenceTest, IsLegalUtf8Sequence) {
  struct Case {
    std::string bytes;
    bool legal;
  } cases[] = {
      {"a", true},
      {"\xC2\x80", true},
      {"\xC1\xBF", false},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},
      {"\xFE\x80\x80\x80\x80\x80", false},
      {"\xC3\x28", false},
  };
  // Each case checks one rule: an overlong two-byte form, the lower limit after E0, the surrogate
  // range after ED, the limit of U+10FFFF after F4, a six-byte lead, a cut sequence and a bad
  // continuation byte.
  for (const Case& c : cases)
    EXPECT_EQ(c.legal, TXT_IsLegalUtf8Sequence(c.bytes.data(), c.bytes.data() + c.bytes.size()))
        << c.bytes;
  EXPECT_FALSE(TXT_IsLegalUtf8Sequence("a", static_cast<const char*>("a")));
}

}  // namespace
