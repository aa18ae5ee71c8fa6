/*
 * Tests the dictionary store against one store text, kStore, which Parsed parses afresh for each
 * test. The tests cover lookups of each kind on its index, records and plain sections, refusal of
 * malformed text, and the two UTF-8 conversions. Lookups and sections are compared as plain
 * strings through the Answers and Lines helpers.
 */
#include "standins/engine/dind_store.h"

#include <gtest/gtest.h>

#include "standins/engine/dind_store_test_support.h"

namespace {

// Lines starting with # are skipped outside records but kept inside one. A bracketed header opens
// an index, a plain section or a record, and a record's body runs to the next header. The short
// line has only three fields, and the last index line holds text Windows-1252 cannot carry, so
// lookups leave both out.
const char kStore[] =
    "# a comment\n"
    "[index defs-fr]\n"
    "maison\th\tn\t0x10\tmaison.1\n"
    "maison\tc key2=n\tn\t0x00\tmaison de campagne.1\n"
    "\xC3\xA9t\xC3\xA9\th ref=7\tn\t0x00\t\xC3\xA9t\xC3\xA9.1\n"
    "short\th\tn\n"
    "\xE4\xB8\xAD\th\tn\t0\tx\n"
    "[orth]\n"
    "maison\tnf\n"
    "[record defs-fr maison.1]\n"
    "<?xml version=\"1.0\"?>\n"
    "<defs><what>\xC3\xA9</what>\n"
    "# kept in a record\n"
    "</defs>\n"
    "\n"
    "[record defs-fr maison de campagne.1]\n"
    "<defs/>\n";

// EXPECT rather than ASSERT, since ASSERT can only return from a void function; a failed parse
// still hands back the store, so the calling test goes on.
dind_store::Store Parsed() {
  dind_store::Store s;
  std::string error;
  EXPECT_TRUE(s.Parse(kStore, &error)) << error;
  return s;
}

using dind_store_testing::Answers;
using dind_store_testing::Lines;

TEST(DindStore, LookupsMatchByKindMarksAndOptions) {
  dind_store::Store s = Parsed();
  const std::string second = "n";
  struct Case {
    const char* label;
    dind_store::Lookup lookup;
    std::vector<std::string> expected;
  } cases[] = {
      {"own entries (B 1)", {1, "maison", nullptr, 1, 1}, {"maison\tn\t0x10\tmaison.1"}},
      {"containing (A 1, B 0)",
       {1, "maison", nullptr, 1, 0},
       {"maison\tn\t0x00\tmaison de campagne.1"}},
      {"every line (0, 0)",
       {1, "maison", nullptr, 0, 0},
       {"maison\tn\t0x10\tmaison.1", "maison\tn\t0x00\tmaison de campagne.1"}},
      {"second key", {1, "maison", &second, 0, 0}, {"maison\tn\t0x00\tmaison de campagne.1"}},
      {"reference", {2, "7", nullptr, 0, 0}, {"\xE9t\xE9\tn\t0x00\t\xE9t\xE9.1"}},
      {"name", {3, "\xE9t\xE9", nullptr, 1, 0}, {"\xE9t\xE9\tn\t0x00\t\xE9t\xE9.1"}},
      {"keys are case-sensitive", {1, "Maison", nullptr, 0, 0}, {}},
      {"unknown kind", {9, "maison", nullptr, 0, 0}, {}},
  };
  // Answers come without each line's second column, and the key and answer are converted from
  // UTF-8 to Windows-1252.
  for (const Case& c : cases)
    EXPECT_EQ(Answers(s.Find("defs-fr", c.lookup)), c.expected) << c.label;
  // An index name absent from the store finds nothing.
  EXPECT_TRUE(s.Find("syno-fr", {1, "maison", nullptr, 0, 0}).empty());
}

TEST(DindStore, ShortLinesAndLinesOutsideWindows1252AreSkipped) {
  dind_store::Store s = Parsed();
  EXPECT_TRUE(s.Find("defs-fr", {1, "short", nullptr, 0, 0}).empty());
  EXPECT_TRUE(s.Find("defs-fr", {3, "\xE4\xB8\xAD", nullptr, 0, 0}).empty());
}

TEST(DindStore, RecordsAreUtf16WithoutDeclarationOrTrailingBlankLines) {
  dind_store::Store s = Parsed();
  const std::optional<std::string> r = s.Record("defs-fr", "maison.1");
  ASSERT_TRUE(r.has_value());
  std::string expected;
  // Builds the expected UTF-16LE bytes with each 16-bit unit low byte first; the record's
  // declaration line and its trailing blank line are gone.
  for (char16_t u : std::u16string(u"<defs><what>\u00E9</what>\n# kept in a record\n</defs>")) {
    expected.push_back(char(u & 0xFF));
    expected.push_back(char(u >> 8));
  }
  EXPECT_EQ(*r, expected);
  EXPECT_TRUE(s.Record("defs-fr", "maison de campagne.1").has_value());
  EXPECT_FALSE(s.Record("locs-fr", "maison.1").has_value());
  ASSERT_TRUE(s.Section("orth").has_value());
  EXPECT_EQ(Lines(s.Section("orth")), std::vector<std::string>{"maison\tnf"});
  EXPECT_FALSE(s.Section("freq").has_value());
}

TEST(DindStore, MalformedStoresAreRefused) {
  const char* bad[] = {
      "[record defs-fr]\n<a/>\n",           // a record without key
      "[index]\n",                          // an index without name
      "[index defs-fr extra]\n",            // an index line with a key
      "[record defs-fr k]\n<a>\xFF</a>\n",  // a record that is not UTF-8
      "[record defs-fr k]\n<a>\xE2\x82</a>\n",
  };
  for (const char* text : bad) {
    dind_store::Store s;
    std::string error;
    // Each text must fail and leave a message; the last one has a multi-byte sequence cut short.
    EXPECT_FALSE(s.Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(DindStore, Utf8ConversionsRefuseWhatTheyCannotCarry) {
  std::string out;
  EXPECT_TRUE(dind_store::Utf8ToCp1252("\xE2\x82\xAC\xE2\x80\x99\xC5\x93", &out));
  EXPECT_EQ(out, "\x80\x92\x9C");
  EXPECT_FALSE(dind_store::Utf8ToCp1252("\xE4\xB8\xAD", &out));
  EXPECT_FALSE(dind_store::Utf8ToCp1252("\xC0\xAF", &out));       // overlong
  EXPECT_FALSE(dind_store::Utf8ToUtf16Le("\xED\xA0\x80", &out));  // surrogate
  // A four-byte sequence becomes a surrogate pair of two units, each written low byte first.
  EXPECT_TRUE(dind_store::Utf8ToUtf16Le("\xF0\x9F\x98\x80", &out));
  EXPECT_EQ(out, std::string("\x3D\xD8\x00\xDE", 4));
}

}  // namespace
