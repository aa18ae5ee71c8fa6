/*
 * Tests the record functions against the fixture store and the scripted sibling calls of
 * FixtureStoreTest. Cases cover the what rewrite, the segment length limit, nested what elements,
 * labels and parse failures, category narrowing in DICO_FindEntries, record deduplication with
 * references, and mask selection in the synonym group. Between calls, TheScript's masks and
 * sibling lists are changed to steer SyFE and SyEE.
 */
#include "modules/dictionary/dico_records.h"

#include <gtest/gtest.h>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_fixture_siblings.h"
#include "modules/dictionary/dico_content_test_support.h"
#include "modules/dictionary/dico_text.h"

namespace verbomage {
namespace {

class DicoRecords : public dicotest::FixtureStoreTest {
 protected:
  // Wraps an ASCII what text in a def record and encodes it as UTF-16LE by adding a zero byte
  // after each char. It returns the appended output through dicotest::Utf8, and null term and
  // nature keep the label out.
  static std::string Rewritten(const char* what) {
    Buffer out;
    std::string bytes;  // ASCII only
    for (char c : std::string("<def><what>") + what + "</what></def>") {
      bytes.push_back(c);
      bytes.push_back(0);
    }
    EXPECT_EQ(
        DICO_AppendRecord(out.get(), bytes.data(), int32_t(bytes.size() / 2), nullptr, nullptr),
        kRecordAppended);
    return dicotest::Utf8(out);
  }
};

TEST_F(DicoRecords, WhatTextsAreRewritten) {
  // A parenthesis other than (qqn) or (qqch), or one never closed, stays as text. A trailing '/'
  // leaves no empty text, an unclosed brace drops the rest, braces alone leave an empty what, and
  // a stray '}' drops the text before it.
  struct Case {
    const char* what;
    const char* expected;
  } cases[] = {
      {"aimer (qqn) / adorer {fort}",
       "<def><what>aimer <complement>qqn</complement> <or/> adorer </what></def>"},
      {"prendre (qqch)", "<def><what>prendre <complement>qqch</complement></what></def>"},
      {"porte (de maison)", "<def><what>porte (de maison)</what></def>"},
      {"(qqn", "<def><what>(qqn</what></def>"},
      {"a/b/", "<def><what>a<or/>b<or/></what></def>"},
      {"avant {ouvert sans fin", "<def><what>avant </what></def>"},
      {"{tout}", "<def><what/></def>"},
      {"a}b", "<def><what>b</what></def>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Rewritten(c.what), c.expected) << c.what;
}

TEST_F(DicoRecords, LongSegmentsBetweenMarkersAreDroppedButNotTheLastOne) {
  // Exactly 256 bytes reaches kMaxSegment, so that segment is dropped before '/'. The same text is
  // kept as the final segment, and 255 bytes before a marker are kept too.
  const std::string longText(256, 'x');
  EXPECT_EQ(Rewritten((longText + "/fin").c_str()), "<def><what><or/>fin</what></def>");
  EXPECT_EQ(Rewritten(("a/" + longText).c_str()), "<def><what>a<or/>" + longText + "</what></def>");
  const std::string shorter(255, 'y');
  EXPECT_EQ(Rewritten((shorter + "/").c_str()), "<def><what>" + shorter + "<or/></what></def>");
}

TEST_F(DicoRecords, NestedWhatElementsAreSafe) {
  std::string bytes;
  // The inner what is rewritten first and then freed when the outer one is rebuilt from its whole
  // text.
  for (char c : std::string("<d><what>a<what>b/c</what>{x}</what></d>")) {
    bytes.push_back(c);
    bytes.push_back(0);
  }
  Buffer out;
  EXPECT_EQ(DICO_AppendRecord(out.get(), bytes.data(), int32_t(bytes.size() / 2), nullptr, nullptr),
            kRecordAppended);
  EXPECT_EQ(dicotest::Utf8(out), "<d><what>ab<or/>c</what></d>");
}

TEST_F(DicoRecords, LabelsAndFailures) {
  std::string bytes = dicotest::Utf16(u"<loc><what>x</what></loc>");
  Buffer labelled, empty, broken;
  // The expected output shows \x9C and \x80 converted to multi-byte UTF-8, and the ampersand
  // escaped when the root is dumped.
  EXPECT_EQ(DICO_AppendRecord(labelled.get(), bytes.data(), int32_t(bytes.size() / 2),
                              "c\x9Cur & \x80", "nom"),
            kRecordAppended);
  EXPECT_EQ(dicotest::Utf8(labelled),
            "<loc><what>x</what><label><term>c\xC5\x93ur &amp; \xE2\x82\xAC</term>"
            "<nature>nom</nature></label></loc>");
  // Empty strings still produce an empty label element.
  EXPECT_EQ(DICO_AppendRecord(empty.get(), bytes.data(), int32_t(bytes.size() / 2), "", ""),
            kRecordAppended);
  EXPECT_EQ(dicotest::Utf8(empty), "<loc><what>x</what><label/></loc>");
  // A bare ampersand is not well-formed XML, so parsing fails and nothing is appended; zero units
  // fail before any parsing.
  const std::string bad = dicotest::Utf16(u"<loc>a & b</loc>");
  EXPECT_EQ(DICO_AppendRecord(broken.get(), bad.data(), int32_t(bad.size() / 2), "", ""),
            kRecordNotParsed);
  EXPECT_EQ(broken.length(), 0);
  EXPECT_EQ(DICO_AppendRecord(broken.get(), bad.data(), 0, "", ""), kRecordNotParsed);
}

TEST_F(DicoRecords, FindEntriesWidensToSiblingsAndNarrowsByCategory) {
  ASSERT_TRUE(data_.opened());
  EntryRequest r = Request("livre");
  r.optionA = r.optionB = 1;
  dicotest::TestList out;
  // SyFE is given "n-f": 'n' from the word's line, '-' as separator and 'f' from the sibling's
  // line, as the recorded call shows.
  int32_t count = 300;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &r, out.get(), &count), kFindComplete);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out.list.lines,
            (std::vector<std::string>{"livre\tn\t0x00\tlivre.m", "livre~f\tf\t0x00\tlivre.f"}));
  EXPECT_EQ(dicotest::TheScript().calls.back(), "SyFE n-f 0");

  // Only the sibling's category chosen (bit 2: the letter after '-').
  dicotest::TheScript().mask1 = 0;
  dicotest::TheScript().mask2 = 4;
  out.list.lines.clear();
  count = 300;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &r, out.get(), &count), kFindComplete);
  EXPECT_EQ(out.list.lines, std::vector<std::string>{"livre~f\tf\t0x00\tlivre.f"});

  // Both masks 0: nothing kept.
  dicotest::TheScript().mask2 = 0;
  out.list.lines.clear();
  count = 300;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &r, out.get(), &count), kFindComplete);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(out.list.lines.empty());
}

TEST_F(DicoRecords, FindEntriesCutsAndSkipsEmptyLookups) {
  ASSERT_TRUE(data_.opened());
  EntryRequest r = Request("maison");
  dicotest::TestList out;
  // With a cap of 2 the word lookup is cut, and two lines are appended.
  int32_t count = 2;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &r, out.get(), &count), kFindCut);
  EXPECT_EQ(count, 2);
  out.list.lines.clear();
  // A cap of 0 makes no lookup at all, so the result is complete and empty.
  count = 0;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &r, out.get(), &count), kFindComplete);
  EXPECT_EQ(count, 0);
  // A sibling whose lookup is cut still counts as success.
  EntryRequest p = Request("porte");
  // The script's sibling list is what SyEE yields for porte here.
  dicotest::TheScript().siblings["porte"] = {"porter", "maison"};
  out.list.lines.clear();
  count = 2;
  EXPECT_EQ(DICO_FindEntries(data_.session(), kDefsIndex, &p, out.get(), &count), kFindCut);
  EXPECT_EQ(out.list.lines.size(), 3u);
}

TEST_F(DicoRecords, RecordsOfAKindOnceEachWithTheirReferences) {
  ASSERT_TRUE(data_.opened());
  EntryRequest r = Request("maison");
  r.optionA = r.optionB = 1;
  Buffer defs;
  DICO_AppendRecords(defs.get(), data_.session(), kDefsIndex, &r, "defs");
  const std::string text = dicotest::Utf8(defs);
  // find equals rfind only when num="1" occurs at most once, so a key shared by two lines is read
  // once.
  EXPECT_EQ(text.find("num=\"1\""), text.rfind("num=\"1\"")) << "a key read twice: " << text;
  EXPECT_NE(text.find("num=\"2\""), std::string::npos);
  EXPECT_NE(text.find("<label><term>maison</term><nature>nom</nature></label>"), std::string::npos);
  Buffer prop;
  // Of the four refs only "12" yields a record, which is appended as read: "0" has no nonzero
  // digit, "x1" is not all digits, and the 33-digit value yields nothing.
  DICO_AppendRecords(prop.get(), data_.session(), kPropIndex, &r, "prop");
  EXPECT_EQ(dicotest::Utf8(prop),
            "<prop><what>Maison royale : voir aussi</what><see ref=\"12\"/><see ref=\"0\"/>"
            "<see ref=\"x1\"/><see ref=\"123456789012345678901234567890123\"/><label>"
            "<term>maison</term><nature>nom propre</nature></label></prop><refs>\n"
            "<prop><what>Paris, capitale</what></prop></refs>\n");
}

TEST_F(DicoRecords, SynonymsKeepLinesByMaskAndSkipLinesWithoutLetter) {
  ASSERT_TRUE(data_.opened());
  EntryRequest r = Request("maison");
  Buffer group;
  // With the script's default masks, both lettered synonym lines are kept, each labelled with its
  // own nature.
  DICO_AppendSynonymGroup(data_.session(), &r, group.get());
  EXPECT_EQ(dicotest::Utf8(group),
            "<group id=\"synos\">\n<syno><what>demeure <or/> logis</what><label><term>maison"
            "</term><nature>nom</nature></label></syno><syno><what>loger</what><label><term>"
            "maison</term><nature>verbe</nature></label></syno></group>\n");
  EXPECT_EQ(dicotest::TheScript().calls.back().substr(0, 5), "BTSwO");
  // Only the first line kept.
  dicotest::TheScript().mask1 = 1;
  Buffer first;
  DICO_AppendSynonymGroup(data_.session(), &r, first.get());
  EXPECT_NE(dicotest::Utf8(first).find("demeure"), std::string::npos);
  EXPECT_EQ(dicotest::Utf8(first).find("loger"), std::string::npos);
  // Nothing kept: no group at all.
  dicotest::TheScript().mask1 = 0;
  Buffer none;
  DICO_AppendSynonymGroup(data_.session(), &r, none.get());
  EXPECT_EQ(none.length(), 0);
}

}  // namespace
}  // namespace verbomage
