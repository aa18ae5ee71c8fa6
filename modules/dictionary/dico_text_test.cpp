/*
 * Checks the dictionary's text helpers against case tables: pulling one tab-separated field out of
 * a line, XML-escaping text into a bounded buffer, appending UTF-16 little-endian text, stripping
 * marker bytes, and checking that a buffer holds well-formed XML. Every test runs in the DicoText
 * fixture. The fixture installs the test engine and starts the XML library before each test, and
 * shuts the library down afterwards.
 */
#include "modules/dictionary/dico_text.h"

#include <gtest/gtest.h>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_content_test_support.h"

namespace verbomage {
namespace {

// The engine is installed before XML_Init, so each test starts with both ready. Only the XML
// library is torn down after the test.
class DicoText : public ::testing::Test {
 protected:
  void SetUp() override {
    dicotest::InstallEngine();
    XML_Init();
  }
  void TearDown() override { XML_Cleanup(); }
};

// Fields are counted from 1, so n = 0 is missing. A newline ends the line, so field 3 of
// "a\tbc\nd\te" is missing. A trailing CR LF is dropped. With size 4, "bcdef" is cut to "bcd" plus
// its terminator and kFieldCut is returned.
TEST_F(DicoText, TabFieldsOfALine) {
  struct Case {
    const char* line;
    int n;
    int size;
    uint16_t result;
    const char* out;
  } cases[] = {
      {"a\tbc\td", 1, 16, kFieldCopied, "a"},
      {"a\tbc\td", 2, 16, kFieldCopied, "bc"},
      {"a\tbc\td", 3, 16, kFieldCopied, "d"},
      {"a\tbc\td", 4, 16, kFieldMissing, ""},
      {"a\tbc\nd\te", 3, 16, kFieldMissing, ""},
      {"a\t\tc", 2, 16, kFieldCopied, ""},
      {"a\tbcdef", 2, 4, kFieldCut, "bcd"},
      {"abc\r\n", 1, 16, kFieldCopied, "abc"},
      {"", 1, 16, kFieldCopied, ""},
      {"a", 0, 16, kFieldMissing, ""},
  };
  for (const Case& c : cases) {
    // The output is pre-filled with "garbage" so that a missing field has to clear it actively to
    // an empty string.
    char out[16] = "garbage";
    EXPECT_EQ(DICO_GetTabField(c.line, c.n, out, c.size), c.result) << c.line << " " << c.n;
    EXPECT_STREQ(out, c.out) << c.line << " " << c.n;
  }
}

// The < and & characters are always escaped. Flag 1 adds >, and flags 7 also escape ' and ". The
// size argument goes in as the room including the terminator and comes back as the length written.
// The result is 1 when the text is cut, and an entity is never split. For example, "ab&c" with
// room 5 would need 2 + 5 bytes plus the terminator, so the output stops at "ab".
TEST_F(DicoText, EscapingByFlagsAndRoom) {
  struct Case {
    const char* text;
    int32_t flags;
    int32_t size;
    int32_t result;
    const char* out;
  } cases[] = {
      {"a<b&c>'\"", 0, 64, 0, "a&lt;b&amp;c>'\""},
      {"a<b&c>'\"", 1, 64, 0, "a&lt;b&amp;c&gt;'\""},
      {"a<b&c>'\"", 7, 64, 0, "a&lt;b&amp;c&gt;&apos;&quot;"},
      {"ab&c", 1, 5, 1, "ab"},  // the entity does not fit whole
      {"abcd", 1, 5, 0, "abcd"},
      {"abcde", 1, 5, 1, "abcd"},
      {"", 1, 1, 0, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    int32_t size = c.size;
    EXPECT_EQ(DICO_EscapeXml(c.text, int32_t(strlen(c.text)), out, &size, c.flags), c.result)
        << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
    EXPECT_EQ(size, int32_t(strlen(c.out))) << c.text;
  }
}

// DICO_AppendText stops at kAppendTextUnits code units, so 1500 x's give 2 * kAppendTextUnits
// bytes. DICO_AppendConverted takes an explicit length and keeps all 1500 units, giving 3000
// bytes. When 300 ampersands are escaped, nothing at all is appended.
TEST_F(DicoText, AppendsAreUtf16LittleEndianWithinTheirLimits) {
  Buffer b;
  DICO_AppendText(b.get(), "\xE9t\xE9 \x80");
  EXPECT_EQ(std::string(b.text(), size_t(b.length())), dicotest::Utf16(u"\u00E9t\u00E9 \u20AC"));
  Buffer big;
  const std::string long_text(1500, 'x');
  DICO_AppendText(big.get(), long_text.c_str());
  EXPECT_EQ(big.length(), 2 * kAppendTextUnits);
  Buffer whole;
  DICO_AppendConverted(long_text.data(), int32_t(long_text.size()), whole.get());
  EXPECT_EQ(whole.length(), 3000);
  Buffer escaped;
  DICO_AppendEscaped(escaped.get(), "a&b>", kEscapeGreater);
  EXPECT_EQ(dicotest::Utf8(escaped), "a&amp;b&gt;");
  Buffer dropped;
  DICO_AppendEscaped(dropped.get(), std::string(300, '&').c_str(), kEscapeGreater);
  EXPECT_EQ(dropped.length(), 0);
}

// The first case shows marker bytes, and the text they cover, dropped to leave "nom fem". The size
// argument counts the terminator, so size 4 keeps "abc" and size 1 keeps nothing.
TEST_F(DicoText, StripPseudoKeepsWithinItsOutput) {
  struct Case {
    const char* text;
    int32_t size;
    const char* out;
  } cases[] = {
      {"nom\x02 f\x01zem\x03 hidden", 64, "nom fem"},
      {"\x01", 64, ""},  // a sequence never runs past the end
      {"abcdef", 4, "abc"},
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    char out[80];
    // The 'Z' sentinel shows whether anything was written at or beyond out[size].
    std::memset(out, 'Z', sizeof out);
    DICO_StripPseudo(out, c.size, c.text);
    EXPECT_STREQ(out, c.out);
    EXPECT_EQ(out[c.size], 'Z') << "wrote past the output";
  }
}

// A bare & fails the check, and so does an empty buffer.
TEST_F(DicoText, WellFormedGroupsOnly) {
  Buffer good, bad, empty;
  DICO_AppendText(good.get(), "<group id=\"x\">a &amp; b</group>\n");
  DICO_AppendText(bad.get(), "<group id=\"x\">a & b</group>\n");
  EXPECT_TRUE(DICO_IsWellFormed(good.get()));
  EXPECT_FALSE(DICO_IsWellFormed(bad.get()));
  EXPECT_FALSE(DICO_IsWellFormed(empty.get()));
}

}  // namespace
}  // namespace verbomage
