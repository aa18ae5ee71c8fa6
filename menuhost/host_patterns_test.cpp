/*
 * Tests ADREG_ParseHostPattern one item at a time and ADREG_AddRegistration on whole resources,
 * reading results back from the block by index. ParseOne runs the parser over one text with
 * 32-byte output arrays. It keeps every output together with the cursor left behind, so a case can
 * check both what was read and where the next item starts. Registry owns a block for one test and
 * wraps registration and lookups. Parse results are spelled 1 for read and 0 for skipped;
 * registration results are 0 for added and 1 for skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"

namespace {

// cursor holds the parser's advanced cursor, not the input.
struct Parsed {
  int32_t result;
  std::string pattern, qualifier;
  uint32_t lowest, highest, flags;
  const char* cursor;
};

Parsed ParseOne(const char* text) {
  Parsed p{};
  // 32 bytes each; the 31-byte pattern case below fills pattern up to its last byte.
  char pattern[32], qualifier[32];
  p.cursor = text;
  p.result = ADREG_ParseHostPattern(&p.cursor, pattern, qualifier, &p.lowest, &p.highest, &p.flags);
  p.pattern = pattern;
  p.qualifier = qualifier;
  return p;
}

TEST(HostPattern, VersionsAndFlags) {
  // "(-7)" reads as a bound from 0 to 0x70000; "(5-7" lacks ')', so no range is read; "(0-0)"
  // shows a zero high becoming 0xFFFFFFFF.
  struct Case {
    const char* text;
    uint32_t lowest, highest, flags;
  } cases[] = {
      {"\"a.exe\"", 0, 0, 0},  // no parenthesis: version 0 only
      {"\"a.exe\"(9-, 0x100)", 0x90000, 0xFFFFFFFF, 0x100},
      {"\"a.exe\"(1-)", 0x10000, 0xFFFFFFFF, 0},
      {"\"a.exe\"(-7)", 0, 0x70000, 0},
      {"\"a.exe\"(5.2-7.1, 0x8)", 0x50002, 0x70001, 8},
      {"\"a.exe\"(5-7,010)", 0x50000, 0x70000, 8},  // octal flags
      {"\"a.exe\" (5-7 , 12)", 0x50000, 0x70000, 12},
      {"\"a.exe\"(5-7", 0, 0, 0},  // no closing parenthesis
      {"\"a.exe\"(0-0)", 0, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    Parsed p = ParseOne(c.text);
    // Every row, including the unclosed parenthesis, still counts as a read pattern.
    EXPECT_EQ(p.result, 1) << c.text;
    EXPECT_EQ(p.pattern, "a.exe") << c.text;
    EXPECT_EQ(p.lowest, c.lowest) << c.text;
    EXPECT_EQ(p.highest, c.highest) << c.text;
    EXPECT_EQ(p.flags, c.flags) << c.text;
  }
}

TEST(HostPattern, QualifierTags) {
  Parsed p = ParseOne("\"*Outlook*.exe/InternalName:Outlook\"");
  EXPECT_EQ(p.pattern, "*Outlook*.exe");
  EXPECT_EQ(p.qualifier, "Outlook");
  // The qualifier runs to the closing quote and may hold spaces.
  p = ParseOne("\"x.exe/ProductName:Some Product\"");
  EXPECT_EQ(p.pattern, "x.exe");
  EXPECT_EQ(p.qualifier, "Some Product");
  // A tag after the closing quote belongs to nothing.
  p = ParseOne("\"x.exe\"/InternalName:X");
  EXPECT_EQ(p.pattern, "x.exe");
  EXPECT_EQ(p.qualifier, "");
}

TEST(HostPattern, RefusedPatternsStillMoveTheCursor) {
  // 32 'p's leave no room for a terminator, while 31 fit, as the end of this test shows.
  std::string tooLong = "\"" + std::string(32, 'p') + "\", \"next.exe\"";
  std::string longQualifier = "\"x.exe/InternalName:" + std::string(32, 'q') + "\", \"next.exe\"";
  // These are refused for, in turn, no opening quote, an empty pattern before the tag, an overlong
  // pattern and an overlong qualifier; each still leaves the cursor on "next.exe".
  const char* texts[] = {"noquote.exe, \"next.exe\"", "\"/InternalName:X\", \"next.exe\"",
                         tooLong.c_str(), longQualifier.c_str()};
  for (const char* t : texts) {
    Parsed p = ParseOne(t);
    EXPECT_EQ(p.result, 0) << t;
    EXPECT_EQ(p.pattern, "") << t;
    ASSERT_NE(p.cursor, nullptr) << t;
    EXPECT_STREQ(p.cursor, "\"next.exe\"") << t;
  }
  // An unclosed quote with no later item returns 0 and sets the cursor to null.
  Parsed unterminated = ParseOne("\"open.exe");
  EXPECT_EQ(unterminated.result, 0);
  EXPECT_EQ(unterminated.cursor, nullptr);
  const char* none = nullptr;
  char a[32], b[32];
  uint32_t x, y, z;
  // A null *cursor returns 0, after the outputs have been reset.
  EXPECT_EQ(ADREG_ParseHostPattern(&none, a, b, &x, &y, &z), 0);
  // Exactly 31 bytes fit.
  std::string fits = "\"" + std::string(31, 'p') + "\"";
  EXPECT_EQ(ParseOne(fits.c_str()).result, 1);
}

TEST(HostPattern, ParenthesisOfTheNextPatternIsNotTaken) {
  // The "(5-6)" lies past the next item's quote, so a.exe keeps version 0 only and the cursor
  // stops on b.exe.
  Parsed p = ParseOne("\"a.exe\", \"b.exe\"(5-6)");
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.lowest, 0u);
  EXPECT_EQ(p.highest, 0u);
  EXPECT_STREQ(p.cursor, "\"b.exe\"(5-6)");
}

// Resource data as stored: the registration text, its zero, the flags text, its zero.
std::string Resource(const std::string& text, const std::string& flags) {
  // Appends one zero byte after each string.
  return text + std::string(1, '\0') + flags + std::string(1, '\0');
}

struct Registry {
  IntegrationData* block = INTEG_NewData();
  ~Registry() { INTEG_FreeData(block); }
  int32_t Add(const std::string& file, const std::string& data) {
    return ADREG_AddRegistration(&block, file.c_str(), data.data(), data.size());
  }
  // A missing index fails the test through EXPECT_TRUE but still returns a zeroed entry.
  HostEntry Host(int i) {
    HostEntry h{};
    EXPECT_TRUE(INTEG_GetHost(block, i, &h));
    return h;
  }
  AdapterEntry Adapter(int i) {
    AdapterEntry a{};
    EXPECT_TRUE(INTEG_GetAdapter(block, i, &a));
    return a;
  }
};

TEST(AdapterRegistration, TheThreeStockResources) {
  Registry r;
  // Mail's two patterns both get adapter 0, and Standard32 becomes adapter 1 with one
  // qualifier-only host. Net's flags text 0x00000008 becomes adapterFlags 8, while its host flags
  // stay 0.
  ASSERT_EQ(r.Add("MailAdapter.dll", Resource("Internet=\"*Outlook*.exe/InternalName:Outlook\"(9-, "
                                              "0x100), \"msimn.exe\"(5-, 0x101)",
                                              "0")),
            0);
  ASSERT_EQ(r.Add("StdAdapter.dll", Resource("Standard32=*", "0")), 0);
  ASSERT_EQ(r.Add("NetAdapter.dll",
                  Resource("Thunderbird2=\"Thunderbird.exe/InternalName:Thunderbird\"(1-)",
                           "0x00000008")),
            0);

  ASSERT_EQ(INTEG_AdapterCount(r.block), 3);
  ASSERT_EQ(INTEG_HostCount(r.block), 4);
  EXPECT_STREQ(r.Adapter(0).fileName, "MailAdapter.dll");
  EXPECT_EQ(r.Adapter(0).adapterFlags, 0u);
  EXPECT_EQ(r.Adapter(2).adapterFlags, 8u);

  struct Expected {
    int32_t adapter;
    const char* pattern;
    const char* qualifier;
    uint32_t lowest, highest, flags;
  } expected[] = {
      {0, "*Outlook*.exe", "Outlook", 0x90000, 0xFFFFFFFF, 0x100},
      {0, "msimn.exe", "", 0x50000, 0xFFFFFFFF, 0x101},
      {1, "", "Standard32", 0, 0, 0},
      {2, "Thunderbird.exe", "Thunderbird", 0x10000, 0xFFFFFFFF, 0},
  };
  for (int i = 0; i < 4; ++i) {
    HostEntry h = r.Host(i);
    EXPECT_EQ(h.adapterIndex, expected[i].adapter) << i;
    EXPECT_STREQ(h.pattern, expected[i].pattern) << i;
    EXPECT_STREQ(h.qualifier, expected[i].qualifier) << i;
    EXPECT_EQ(h.lowest, expected[i].lowest) << i;
    EXPECT_EQ(h.highest, expected[i].highest) << i;
    EXPECT_EQ(h.hostFlags, expected[i].flags) << i;
  }
}

TEST(AdapterRegistration, MalformedResourcesAreSkipped) {
  Registry r;
  // These are skipped for, in turn, no '=', no quoted item, a 72-byte name, a file name too long
  // for the adapter record, and empty data, which has no '=' either.
  EXPECT_EQ(r.Add("a.dll", Resource("NoEqualsSign", "0")), 1);
  EXPECT_EQ(r.Add("b.dll", Resource("Broken=unquoted.exe, also-unquoted", "0")), 1);
  EXPECT_EQ(r.Add("c.dll", Resource(std::string(72, 'N') + "=\"x.exe\"", "0")), 1);
  EXPECT_EQ(r.Add(std::string(64, 'f') + ".dll", Resource("Fine=\"x.exe\"", "0")), 1);
  EXPECT_EQ(r.Add("d.dll", std::string()), 1);
  EXPECT_EQ(INTEG_AdapterCount(r.block), 0);
  EXPECT_EQ(INTEG_HostCount(r.block), 0);

  // A pattern that does not fit is left out; the adapter keeps its other patterns.
  std::string text = "Mixed=\"" + std::string(40, 'x') + ".exe\"(1-), \"ok.exe\"(2-)";
  // The 44-byte pattern is refused and "ok.exe" is kept; the adapter is still added once, at index
  // 0, with flags 7.
  EXPECT_EQ(r.Add("mixed.dll", Resource(text, "7")), 0);
  ASSERT_EQ(INTEG_HostCount(r.block), 1);
  EXPECT_STREQ(r.Host(0).pattern, "ok.exe");
  EXPECT_EQ(r.Adapter(0).adapterFlags, 7u);
}

TEST(AdapterRegistration, DataWithoutTerminatorsIsReadWithinItsBytes) {
  Registry r;
  // Without a zero, the first string ends at size and the flags string stays empty, hence
  // adapterFlags 0; "(3-4)" gives lowest 0x30000.
  std::string data = "Tail=\"t.exe\"(3-4)";  // no zero, no flags string
  EXPECT_EQ(r.Add("t.dll", data), 0);
  EXPECT_EQ(r.Host(0).lowest, 0x30000u);
  EXPECT_EQ(r.Adapter(0).adapterFlags, 0u);
}

}  // namespace
