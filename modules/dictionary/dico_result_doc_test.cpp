/*
 * Tests the result-document builder and each computed group against a fixture store whose sibling
 * modules are test doubles, driven through dicotest::TheScript(), Siblings() and Exports(). Whole
 * documents are built with the Document helper and compared as UTF-8. The group tests call each
 * group function directly and compare Windows-1252 strings, which is why é appears as \xE9 there
 * and as \xC3\xA9 in whole documents. Several tests change the script, the export table or the
 * sibling table before building, and their expectations depend on those changes taking effect.
 */
#include "modules/dictionary/dico_result_doc.h"

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_fixture_siblings.h"
#include "modules/dictionary/dico_content_test_support.h"

namespace verbomage {
namespace {

class DicoResultDoc : public dicotest::FixtureStoreTest {
 protected:
  // Builds the whole document for word on the fixture's data session. A nonzero return or an
  // option left set marks the test failed without stopping it, and the UTF-16 buffer comes back as
  // UTF-8 text.
  std::string Document(const std::string& word) {
    EntryRequest r = Request(word);
    Buffer result;
    EXPECT_EQ(DICO_BuildResultDoc(data_.session(), &r, result.get()), 0);
    EXPECT_EQ(r.optionA, 0);  // the options are restored
    EXPECT_EQ(r.optionB, 0);
    return dicotest::Utf8(result);
  }
};

TEST_F(DicoResultDoc, MaisonEqualsItsGoldenDocument) {
  ASSERT_TRUE(data_.opened());
  EntryRequest r = Request("maison");
  Buffer result;
  DICO_BuildResultDoc(data_.session(), &r, result.get());
  // UTF-16LE without byte-order mark or declaration.
  ASSERT_GE(result.length(), 4);
  // The first four bytes are '<' and 'r', each followed by a zero byte: the start of the root
  // element in little-endian UTF-16, with no byte-order mark before it.
  EXPECT_EQ(std::string(result.text(), 4), std::string("<\0r\0", 4));
  EXPECT_EQ(dicotest::Utf8(result), dicotest::ReadFile(dicotest::DataPath("maison.result.xml")));
  // The whole document parses.
  XmlTreeHandle doc = nullptr;
  // The encoding is named explicitly because the document carries neither a byte-order mark nor a
  // declaration from which the parser could detect it.
  ASSERT_EQ(XML_ReadMemory(&doc, result.text(), result.length(), "UTF-16", nullptr), kXmlOk);
  XML_FreeDoc(doc);
}

TEST_F(DicoResultDoc, TitleIsEscapedAndStripped) {
  ASSERT_TRUE(data_.opened());
  // With the script's category set to a double quote, the code attribute must come out as &quot;,
  // and the ampersand in the nature text as &amp;.
  dicotest::TheScript().category = '"';
  const std::string doc = Document("brevoran");
  EXPECT_NE(doc.find("<title>\n<term>brevoran</term>\n<nature code=\"&quot;\">nom &amp; marque"
                     "</nature>\n</title>\n"),
            std::string::npos)
      << doc;
  dicotest::TheScript().category = '&';
  EXPECT_NE(Document("maison").find("<nature code=\"&amp;\">nom f\xC3\xA9minin</nature>"),
            std::string::npos);
}

// Each case covers one shape of the group: a noun with gender and a definite singular, a noun with
// two genders and an extra indefinite singular, an adjective with four gender and number forms, a
// verb with an auxiliary and usage lines joined by <br/>, and a word with an empty nature.
TEST_F(DicoResultDoc, GramInfosByKind) {
  struct Case {
    const char* word;
    const char* expected;
  } cases[] = {
      {"maison",
       "<group id=\"gram-infos\">\n<nature>nom commun</nature>\n<gender>f\xE9minin</gender>\n"
       "<form number=\"singular\" def=\"yes\">maison</form>\n<form number=\"plural\">maisons"
       "</form>\n</group>\n"},
      {"livre",
       "<group id=\"gram-infos\">\n<nature>nom</nature>\n<gender>masculin &amp; f\xE9minin"
       "</gender>\n<form number=\"singular\" def=\"yes\">livre</form>\n<form number=\"singular\""
       " def=\"no\">un livre</form>\n<form number=\"plural\">livres</form>\n</group>\n"},
      {"beau",
       "<group id=\"gram-infos\">\n<nature>adjectif</nature>\n<form number=\"singular\" "
       "gender=\"masculine\">beau</form>\n<form number=\"plural\" gender=\"masculine\">beaux"
       "</form>\n<form number=\"singular\" gender=\"feminine\">belle</form>\n<form number="
       "\"plural\" gender=\"feminine\">belles</form>\n</group>\n"},
      {"aimer",
       "<group id=\"gram-infos\">\n<nature>verbe</nature>\n<auxiliary>avoir</auxiliary>\n"
       "<usage>transitif<br/>pronominal</usage>\n<mode>1er groupe</mode>\n</group>\n"},
      {"Paris", "<group id=\"gram-infos\">\n<nature></nature>\n</group>\n"},
  };
  for (const Case& c : cases) {
    EntryRequest r = Request(c.word);
    EXPECT_EQ(DICO_GramInfosGroup(&r), c.expected) << c.word;
  }
}

// The text is escaped before the hyphen spots are inserted, so the spot elements stay markup while
// <, > and & in the word become entities. For brevoran, a spot even follows the escaped ampersand.
TEST_F(DicoResultDoc, HyphenationEscapesBeforeMarkingSpots) {
  EntryRequest m = Request("maison");
  EXPECT_EQ(DICO_HyphenationGroup(&m),
            "<group id=\"hyphenation\">\n<hyphenation>mai<hyphen-spot/>son</hyphenation>\n"
            "</group>\n");
  EntryRequest b = Request("brevoran");
  EXPECT_EQ(DICO_HyphenationGroup(&b),
            "<group id=\"hyphenation\">\n<hyphenation>bre<hyphen-spot/>vo&lt;ran&gt;&amp;"
            "<hyphen-spot/></hyphenation>\n</group>\n");
  EntryRequest p = Request("Paris");
  // Paris yields an empty string rather than an empty group.
  EXPECT_EQ(DICO_HyphenationGroup(&p), "");
  // Once 'CzWd' is removed from the double's exports, even maison gets no hyphenation group.
  dicotest::Exports().erase("CzWd");
  EXPECT_EQ(DICO_HyphenationGroup(&m), "");
}

TEST_F(DicoResultDoc, FrequenciesSumEveryLineAndShowTwo) {
  EntryRequest r = Request("maison");
  // The total counts every answered line, while only two freq elements are shown: 123.5 + 67.9 =
  // 191.4, so the third form (maisonnette) brings the total to 191.5.
  EXPECT_EQ(DICO_FrequencyGroup(&r),
            "<group id=\"frequ-infos\">\n<total>191.5</total>\n<totalIndex>76</totalIndex>\n"
            "<freq>\n<flexion>maison</flexion>\n<value>123.5</value>\n</freq>\n"
            "<freq>\n<flexion>maisons</flexion>\n<value>67.9</value>\n</freq>\n</group>\n");
  // The last recorded call shows the request sent to OwFq: the forms on separate lines, followed
  // by " 2".
  EXPECT_EQ(dicotest::TheScript().calls.back(), "OwFq maison\nmaisons\nmaisonnette 2");
  EntryRequest other = Request("beau");
  EXPECT_EQ(DICO_FrequencyGroup(&other), "");
}

TEST_F(DicoResultDoc, FrequencyTotalsAndIndexes) {
  struct Case {
    const char* answer;
    const char* expected;  // total, index, then the freq elements' flexions
  } cases[] = {
      {"maison\t0\n", "<total>0.0</total>\n<totalIndex>0</totalIndex>\n|maison|"},
      {"a\t99800\nb\t100\n", "<total>999.0</total>\n<totalIndex>100</totalIndex>\n|a|b|"},
      {"a\t500000\n", "<total>5000.0</total>\n<totalIndex>100</totalIndex>\n|a|"},
      {"a<&\t5\nb\t1\nc\t1\n", "<total>0.1</total>\n<totalIndex>0</totalIndex>\n|a&lt;&amp;|b|"},
      {"", ""},
  };
  // Answers are word, tab, integer lines, and the totals show their sum divided by 100. For
  // example, 99800 + 100 gives 999.0, and 5 + 1 + 1 = 7 gives 0.07, printed as 0.1. The index
  // stops at 100 for both 999.0 and 5000.0, only the first two lines become freq elements, and an
  // empty answer drops the group.
  for (const Case& c : cases) {
    dicotest::TheScript().frequencies = c.answer;
    EntryRequest r = Request("maison");
    const std::string g = DICO_FrequencyGroup(&r);
    std::string seen;
    // seen takes the text from <total> up to the first <freq> (or up to </group> when there is
    // none), then each flexion followed by a bar; 9 is the length of "<flexion>".
    if (!g.empty()) {
      const size_t total = g.find("<total>");
      seen = g.substr(total, g.find("<freq>") == std::string::npos ? g.find("</group>") - total
                                                                   : g.find("<freq>") - total);
      seen += "|";
      for (size_t p = g.find("<flexion>"); p != std::string::npos; p = g.find("<flexion>", p + 1))
        seen += g.substr(p + 9, g.find("</flexion>", p) - p - 9) + "|";
    }
    EXPECT_EQ(seen, c.expected) << c.answer;
  }
}

TEST_F(DicoResultDoc, NumbersIgnoreTheLocale) {
  // The name is copied at once because the pointer setlocale returns may be overwritten by the
  // next setlocale call; it is restored at the end of the test.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // A locale with a decimal comma when one is installed (else the C locale's point).
  if (std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{0, 1, "0.0"}, {191.34, 1, "191.3"}, {0.05, 1, "0.1"},
               {76, 0, "76"}, {100, 0, "100"},      {1234567.25, 1, "1234567.2"}};
  for (const Case& c : cases) EXPECT_EQ(DICO_FormatFixed(c.value, c.decimals), c.text);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(DicoResultDoc, InflectionVariantsAndTenses) {
  EntryRequest r = Request("aimer");
  const std::string g = DICO_InflectionGroup(&r);
  // Active and pronominal variants (0xF8), no third part.
  EXPECT_EQ(g.substr(0, 24), "<group id=\"inflection\">\n");
  // Unlike the other groups, this one ends with </group> and no newline.
  EXPECT_EQ(g.substr(g.size() - 8), "</group>");
  size_t variants = 0;
  for (size_t p = g.find("<variant>"); p != std::string::npos; p = g.find("<variant>", p + 1))
    ++variants;
  EXPECT_EQ(variants, 2u);
  EXPECT_NE(g.find("<label>\n<term>aimer</term>\n<nature>verbe transitif</nature>\n</label>\n"),
            std::string::npos);
  EXPECT_NE(g.find("<label>\n<term>s'aimer</term>\n<nature>verbe pronominal</nature>\n"),
            std::string::npos);
  // Present indicative: leading "ou " dropped, the word "ou" marked, "tabou " and "you " kept,
  // persons in two rounds, empty lines left out, texts escaped.
  const std::string present =
      "<tense id=\"pre\" mood=\"ind\">\n"
      "<form person=\"1\" number=\"singular\">j'aime1</form>\n"
      "<form person=\"2\" number=\"singular\">tu aimes1 <or/> aimais1</form>\n"
      "<form person=\"3\" number=\"singular\">il aime1 tabou </form>\n"
      "<form person=\"1\" number=\"plural\">nous aimons1</form>\n"
      "<form person=\"2\" number=\"plural\">vous aimez1</form>\n"
      "<form person=\"3\" number=\"plural\">ils aiment1</form>\n"
      "<form person=\"1\" number=\"singular\">j'aime</form>\n"
      "<form person=\"1\" number=\"plural\">you </form>\n"
      "<form person=\"3\" number=\"plural\">elles aiment &amp; co</form>\n"
      "</tense>\n";
  EXPECT_NE(g.find(present), std::string::npos) << g;
  // The literals are split after \xE9 because a hex escape would otherwise swallow the following
  // "e" or "es" as hex digits. The participle tense holds present and past elements, the past
  // split into ms, mp, fs and fp, instead of form elements.
  EXPECT_NE(g.find("<tense id=\"par\" mood=\"par\">\n<present>aimant</present><past><ms>aim\xE9"
                   "</ms><mp>aim\xE9s</mp><fs>aim\xE9"
                   "e</fs><fp>aim\xE9"
                   "es</fp></past>"
                   "</tense>\n"),
            std::string::npos);
  // Sixteen tenses in the active variant, five in the pronominal one (the others failed).
  size_t tenses = 0;
  for (size_t p = g.find("<tense "); p != std::string::npos; p = g.find("<tense ", p + 1)) ++tenses;
  EXPECT_EQ(tenses, 16u + 5u);
  // A noun gets no inflection group.
  EntryRequest noun = Request("maison");
  EXPECT_EQ(DICO_InflectionGroup(&noun), "");
}

TEST_F(DicoResultDoc, VerbPartsFollowTheCodeFlags) {
  struct Case {
    int32_t flags;
    std::vector<std::string> labels;  // each variant's label nature, in order
  } cases[] = {
      {0x78, {"verbe transitif"}},
      {0x88, {"verbe pronominal"}},
      {0x0170, {"verbe transitif", "verbe (tournure)"}},
      {0x20F0, {"verbe transitif", "verbe pronominal", "verbe pronominal"}},
      {0x0100, {"verbe (tournure)"}},
      {0x0008, {}},
  };
  // The script's verb flags decide which variants are built and in what order. labels collects
  // each nature text found after a </term>, in document order; 16 is the length of the search
  // text, and 0x0008 yields no variant.
  for (const Case& c : cases) {
    dicotest::TheScript().verbFlags = c.flags;
    EntryRequest r = Request("aimer");
    const std::string g = DICO_InflectionGroup(&r);
    std::vector<std::string> labels;
    for (size_t p = g.find("</term>\n<nature>"); p != std::string::npos;
         p = g.find("</term>\n<nature>", p + 1))
      labels.push_back(g.substr(p + 16, g.find("</nature>", p) - p - 16));
    EXPECT_EQ(labels, c.labels) << c.flags;
  }
}

TEST_F(DicoResultDoc, GroupsThatCannotBeBuiltAreLeftOut) {
  ASSERT_TRUE(data_.opened());
  // Without gSfG, OwFq and every export, the gram-infos, frequency and hyphenation groups are left
  // out, while record groups such as synos still appear and the document still closes with
  // </result>.
  Siblings().gSfG = nullptr;
  Siblings().OwFq = nullptr;
  dicotest::Exports().clear();
  const std::string doc = Document("maison");
  EXPECT_EQ(doc.find("gram-infos"), std::string::npos);
  EXPECT_EQ(doc.find("frequ-infos"), std::string::npos);
  EXPECT_EQ(doc.find("id=\"hyphenation\""), std::string::npos);
  EXPECT_NE(doc.find("<group id=\"synos\">"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 10), "</result>\n");
  // Porter's record holds a bare "&": dropped alone, its group stays.
  const std::string porte = Document("porte");
  EXPECT_NE(porte.find("<group id=\"defs\">\n<def num=\"1\"><what>Ouverture"), std::string::npos);
  EXPECT_EQ(porte.find("Soutenir"), std::string::npos);
  EXPECT_NE(porte.find("<group id=\"locs\">\n<loc><what>Mettre <complement>qqn</complement>"
                       " \xC3\xA0 la porte</what><label/></loc></group>\n"),
            std::string::npos)
      << porte;
}

}  // namespace
}  // namespace verbomage
