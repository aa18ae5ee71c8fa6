#include "standins/htmldoc/markup.h"

#include <gtest/gtest.h>

namespace htmldoc {
namespace {

std::string TextOf(const std::string& html) {
  const std::vector<Token> tokens = ParseHtml(html);
  return Utf16ToUtf8(UnitText(tokens, ComputeUnits(tokens), 0, tokens.size()));
}

TEST(HtmlUnits, EachKindOfUnitAsTheModelSays) {
  struct Case {
    const char* html;
    const char* text;
    size_t units;
  };
  const Case cases[] = {
      {"abc", "abc", 3},
      {"<p>ab</p><p>c</p>", "ab\r\nc", 4},           // one break between two blocks
      {"<div><p>a</p></div><p>b</p>", "a\r\nb", 3},  // a run of block tags is one break
      {"a<br>b", "a\r\nb", 3},
      {"a<img src=\"x\">b", "ab", 3},   // an image: a unit without text
      {"a<b>b</b><i>c</i>", "abc", 3},  // inline tags: no unit
      {"<p>a</p>", "a", 1},             // no break before the first or after the last
      {"<p></p><p></p>", "", 0},
      {"x &amp; &lt;y&gt; &#233;&#xE9;&nbsp;", "x & <y> \xC3\xA9\xC3\xA9\xC2\xA0", 11},
      {"a\r\nb", "a  b", 4},  // line ends in text are spaces
      {"<script>no</script>a<!-- c -->b<style>x</style>", "ab", 2},
      {"<p>a<div>b</div>c</p>", "a\r\nb\r\nc", 5},  // P closes at a block
  };
  for (const Case& c : cases) {
    const std::vector<Token> tokens = ParseHtml(c.html);
    EXPECT_EQ(TextOf(c.html), c.text) << c.html;
    EXPECT_EQ(ComputeUnits(tokens).size(), c.units) << c.html;
  }
}

TEST(HtmlUnits, MovesStopAtTheEnds) {
  const std::vector<Token> tokens = ParseHtml("<p>ab</p><p>c</p>");
  const std::vector<Unit> units = ComputeUnits(tokens);
  size_t p = 0;
  EXPECT_EQ(MoveByUnits(units, &p, 2), 2);
  EXPECT_EQ(UnitText(tokens, units, 0, p), u"ab");
  EXPECT_EQ(MoveByUnits(units, &p, 0x7FFFFFFF), 2);  // the break and "c"
  EXPECT_EQ(p, tokens.size() - 1);                   // before the last end tag
  EXPECT_EQ(MoveByUnits(units, &p, 1), 0);
  EXPECT_EQ(MoveByUnits(units, &p, -0x7FFFFFFF - 1), -4);
  EXPECT_EQ(MoveByUnits(units, &p, -1), 0);
}

TEST(HtmlWriting, RoundTripsAndBalancesSlices) {
  const std::string html = "<p>a <b>bold</b></p><div>x<br>y<img src=\"i.png\"></div>";
  const std::vector<Token> tokens = ParseHtml(html);
  EXPECT_EQ(WriteHtml(tokens, 0, tokens.size()), html);
  // From inside the bold element to inside the div: the stray end tags go, the open ones close.
  const std::string slice = WriteHtml(tokens, 6, 12);
  EXPECT_EQ(slice.find("</b>"), std::string::npos) << slice;
  EXPECT_NE(slice.find("<div>x</div>"), std::string::npos) << slice;
  EXPECT_EQ(WriteHtml(ParseHtml("1 < 2 & 3"), 0, 9), "1 &lt; 2 &amp; 3");
}

TEST(HtmlFormat, WrittenOffsetsAreReadBack) {
  const std::string block = MakeHtmlFormat("<p>caf\xC3\xA9</p>");
  std::string fragment;
  ASSERT_TRUE(ReadHtmlFormat(block, &fragment));
  EXPECT_EQ(fragment, "<p>caf\xC3\xA9</p>");
  EXPECT_EQ(block.rfind("Version:0.9\r\nStartHTML:", 0), 0u);
}

TEST(HtmlFormat, BadHeadersAreRefused) {
  const char* blocks[] = {
      "",
      "<p>no header</p>",
      "StartFragment:0000000010\r\n<p>x</p>",                            // no end
      "StartFragment:0000000040\r\nEndFragment:0000000999\r\n<p>x</p>",  // end past the block
      "StartFragment:0000000050\r\nEndFragment:0000000049\r\n<p>x</p>",  // end before start
      "StartFragment:0000000002\r\nEndFragment:0000000004\r\n<p>x</p>",  // inside the header
      "StartFragment:99999999999999999999\r\nEndFragment:1\r\n<p>",
  };
  for (const char* b : blocks) {
    std::string fragment;
    EXPECT_FALSE(ReadHtmlFormat(b, &fragment)) << b;
  }
}

TEST(HtmlText, PlainTextLineEndsBecomeBreaks) {
  const std::vector<Token> tokens = TextTokens(u"a\r\nb\rc\nd");
  EXPECT_EQ(UnitText(tokens, ComputeUnits(tokens), 0, tokens.size()), u"a\r\nb\r\nc\r\nd");
  EXPECT_EQ(tokens.size(), 7u);
}

TEST(HtmlText, Utf8DecodingReplacesWhatIsBroken) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // a surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600\xD800"), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace htmldoc
