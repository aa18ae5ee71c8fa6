// The caller's block read across protocol versions, and the option and character
// conversions of the open.
#include "adapters/standard/em_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Its address is stored in the extension, so the callback field is checked by comparing addresses.
int16_t Callback(DocAccessRequest*) { return 0; }

// Every case builds a fresh block with the same block-side values, so the value read shows where a
// field came from. 820, 11 and 12 come from the extension, 0x300 and 21 from the block, and -5 is
// the fallback.
TEST(EmFields, ReadAcrossProtocolVersions) {
  EmCharRecord charRecord{};
  uint8_t pairs[] = {'a', '<', 0};
  EmOpenResult area{};
  EmExtension x{};
  // This differs from the block's 768, so the version case proves the extension's version is read
  // from 768 on.
  x.version = 820;
  x.hostKind = 3;
  x.options = 0x40000 | 0x1;
  x.hostWindow = 11;
  x.container = 12;
  x.callback = &Callback;
  x.noCallback = 1;

  struct Case {
    const char* label;
    uint16_t version;
    intptr_t charSpec;
    int32_t field;
    intptr_t want;
  };
  const intptr_t pairsAt = reinterpret_cast<intptr_t>(pairs);
  const intptr_t recordAt = reinterpret_cast<intptr_t>(&charRecord);
  const intptr_t areaAt = reinterpret_cast<intptr_t>(&area);
  const intptr_t xAt = reinterpret_cast<intptr_t>(&x);
  // Up to 573 the result area falls back, and 574 gives the block's area. From 577 a non-zero
  // charSpec yields the address of the record's charSpec, while 576 hands the pairs back as given.
  // At 768 with no extension, the fields carried by the extension fall back.
  const Case cases[] = {
      {"572 version", 572, pairsAt, kEmFieldVersion, 572},
      {"572 pairs as given", 572, pairsAt, kEmFieldCharSpec, pairsAt},
      {"572 no result area", 572, pairsAt, kEmFieldResultArea, -5},
      {"573 no result area", 573, 0, kEmFieldResultArea, -5},
      {"574 result area", 574, 0, kEmFieldResultArea, areaAt},
      {"576 pairs as given", 576, pairsAt, kEmFieldCharSpec, pairsAt},
      {"577 record's spec", 577, recordAt, kEmFieldCharSpec,
       reinterpret_cast<intptr_t>(&charRecord.charSpec)},
      {"577 no record", 577, 0, kEmFieldCharSpec, 0},
      {"767 callback not in block", 767, 0, kEmFieldCallback, -5},
      {"767 noCallback not in block", 767, 0, kEmFieldNoCallback, -5},
      {"767 host kind", 767, 0, kEmFieldHostKind, 0},
      {"767 options", 767, 0, kEmFieldOptions, 0x300},
      {"767 host window", 767, 0, kEmFieldHostWindow, 21},
      {"768 version from extension", 768, xAt, kEmFieldVersion, 820},
      {"768 options", 768, xAt, kEmFieldOptions, 0x40001},
      {"768 window", 768, xAt, kEmFieldHostWindow, 11},
      {"768 container", 768, xAt, kEmFieldContainer, 12},
      {"768 callback", 768, xAt, kEmFieldCallback, reinterpret_cast<intptr_t>(&Callback)},
      {"768 noCallback", 768, xAt, kEmFieldNoCallback, 1},
      {"768 spec", 768, xAt, kEmFieldCharSpec, reinterpret_cast<intptr_t>(&x.charSpec)},
      {"768 result", 768, xAt, kEmFieldResultArea, reinterpret_cast<intptr_t>(&x.openResult)},
      {"768 host kind", 768, xAt, kEmFieldHostKind, 3},
      {"768 unknown field", 768, xAt, 42, -5},
      {"768 without extension: options", 768, 0, kEmFieldOptions, -5},
      {"768 without extension: window", 768, 0, kEmFieldHostWindow, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EmBlock block{};
    block.version = c.version;
    block.options = 0x300;
    block.hostWindow = 21;
    block.container = 22;
    block.charSpec = c.charSpec;
    // A valid area is always supplied, so a -5 for the result area can only come from the version
    // rule.
    block.resultOrKey = areaAt;
    EXPECT_EQ(DOC_GetEmField(&block, c.field, -5), c.want);
  }
}

// The host kind is kept only when three things hold: the extension's version is at least 820,
// option 0x40000 is set, and the kind is at most 5. Otherwise the answer is 0, never the fallback
// 9.
TEST(EmFields, HostKindOnlyFrom820WithTheOptionAndInRange) {
  struct Case {
    uint16_t version;
    uint32_t options;
    uint16_t kind;
    intptr_t want;
  };
  const Case cases[] = {
      {820, 0x40000, 5, 5},
      {820, 0x40000, 6, 0},
      {820, 0, 4, 0},
      {819, 0x40000, 4, 0},
  };
  for (const Case& c : cases) {
    EmExtension x{};
    x.version = c.version;
    x.options = c.options;
    x.hostKind = c.kind;
    EmBlock block{};
    block.version = 768;
    block.charSpec = reinterpret_cast<intptr_t>(&x);
    EXPECT_EQ(DOC_GetEmField(&block, kEmFieldHostKind, 9), c.want)
        << c.version << " " << c.options << " " << c.kind;
  }
}

TEST(EmFields, OldOptionsRewrittenBelow576) {
  struct Case {
    uint16_t version;
    uint32_t in, want;
  };
  // Below 576, 0x100 turns into 0xA00, 0x200 into 0x1200, and 0x300 into their union 0x1A00. Other
  // bits pass through, so 0x308 at version 100 gives 0x1A08. At 576 nothing changes.
  const Case cases[] = {
      {575, 0x100 | 0x1, 0xA00 | 0x1},
      {575, 0x200, 0x1200},
      {575, 0x300, 0x1A00},
      {575, 0x0, 0x0},
      {576, 0x100, 0x100},
      {100, 0x300 | 0x8, 0x1A08},
  };
  for (const Case& c : cases) {
    EmBlock block{};
    block.version = c.version;
    block.options = c.in;
    DOC_RewriteOldOptions(&block);
    EXPECT_EQ(block.options, c.want) << c.version << " " << std::hex << c.in;
  }
}

TEST(EmFields, SessionAndFrameworkOptions) {
  struct Case {
    uint32_t options, session, framework;
  };
  // With no options the session word is 0x11020 and the framework word 0x604. Single bits add to
  // these, for example 0x1000 adds 0x100000 to the session. In the framework word, 0x8 gives
  // 0x605, and 0x400 turns 0x604 into 0x406.
  const Case cases[] = {
      {0x0, 0x11020, 0x604},          {0x1 | 0x2 | 0x4 | 0x40 | 0x80, 0x110E7, 0x604},
      {0x8, 0x11020, 0x605},          {0x100, 0x11120, 0x604},
      {0x200, 0x11320, 0x604},        {0x400, 0x11020, 0x406},
      {0x800, 0x11020, 0x614},        {0x1000, 0x111020, 0x604},
      {0x10000, 0x4011020, 0x604},    {0x80000, 0x11020, 0x4604},
      {0x80000000u, 0x211020, 0x604},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DOC_MapOptions(c.options), c.session) << std::hex << c.options;
    EXPECT_EQ(DOC_FrameworkOptions(c.options), c.framework) << std::hex << c.options;
  }
}

TEST(EmFields, PairsConvertedAndPairTextBuilt) {
  // The bytes are read two at a time as character and role. 'a' and 'b' with '<' form lessText,
  // the '=', '>' and '?' pairs fill their fields, 'x','z' sets none of them, and 7 with 254 sets
  // kind254.
  const uint8_t pairs[] = {'a', '<', 'b', '<', '=', '=', '>', '>', 'x', 'z', '?', '?', 7, 254, 0};
  EmCharSpec spec;
  char less[256];
  DOC_CharSpecFromPairs(pairs, &spec, less);
  EXPECT_STREQ(spec.lessText, "ab");
  EXPECT_EQ(spec.equal, '=');
  EXPECT_EQ(spec.greater, '>');
  EXPECT_EQ(spec.question, '?');
  EXPECT_EQ(spec.kind254, 7);
  // No pair names these two codes, so the conversion sets them by itself.
  EXPECT_EQ(spec.hostCode144, 0x80);
  EXPECT_EQ(spec.hostCode143, 0x7F);
  char text[kPairTextSize];
  ASSERT_TRUE(DOC_BuildCharSpecText(&spec, text));
  // The rebuilt text repeats each '<' character as a pair, then the other roles, and leaves out
  // 'x','z'.
  EXPECT_EQ(std::string(text), std::string("a<b<==>>??\x07\xFE"));

  EmCharSpec empty{};
  // A zeroed spec gives nothing to write, so the build reports false.
  EXPECT_FALSE(DOC_BuildCharSpecText(&empty, text));
}

TEST(EmFields, LongLessTextsStayInTheirBuffers) {
  // 300 '<' pairs: the conversion keeps 255, the pair text 123.
  std::string pairs;
  for (int i = 0; i < 300; ++i) pairs += "c<";
  EmCharSpec spec;
  char less[256];
  // Traced: the '<' text stops at 255 characters. The pair text takes 123 of them as 246 bytes,
  // plus four role pairs, for 254 bytes and a terminator inside 256.
  DOC_CharSpecFromPairs(reinterpret_cast<const uint8_t*>(pairs.c_str()), &spec, less);
  EXPECT_EQ(strlen(less), 255u);
  spec.equal = spec.greater = spec.question = spec.kind254 = 'q';
  char text[kPairTextSize + 16];
  memset(text, 0x55, sizeof text);
  ASSERT_TRUE(DOC_BuildCharSpecText(&spec, text));
  EXPECT_EQ(strlen(text), size_t(2 * 123 + 8));
  // The filler byte just past kPairTextSize is still 0x55, which shows nothing was written beyond
  // the buffer.
  EXPECT_EQ(uint8_t(text[kPairTextSize]), 0x55);
}

TEST(EmFields, KeyModifiers) {
  // Ctrl (0x200) becomes 0x1, and the low word 0x41 is kept.
  EXPECT_EQ(DOC_MapKeyModifiers(0x0200'0041), 0x0001'0041);
  EXPECT_EQ(DOC_MapKeyModifiers(0x0400'0041), 0x0002'0041);
  EXPECT_EQ(DOC_MapKeyModifiers(0x0100'0041), 0x0004'0041);
  // The high word 0x7C00 holds Shift (0x400) among other bits. Only Shift's 0x2 survives, and the
  // other bits are dropped.
  EXPECT_EQ(DOC_MapKeyModifiers(0x7C00'1234), 0x0002'1234);
}

}  // namespace
