#include "standins/engine/wordnet_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standins/engine/dind_store.h"
#include "standins/engine/dind_store_test_support.h"

namespace {

using dind_store_testing::Answers;
using dind_store_testing::Lines;

// UTF-16LE record bytes back to text (the test data is ASCII).
std::string Text(const std::optional<std::string>& record) {
  std::string out;
  if (!record) return "<none>";
  for (size_t i = 0; i + 1 < record->size(); i += 2) out.push_back((*record)[i]);
  return out;
}

class WordnetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(wordnet_store::Convert(WORDNET_TESTDATA, &text_, &error)) << error;
    ASSERT_TRUE(store_.Parse(text_, &error)) << error;
  }
  std::string text_;
  dind_store::Store store_;
};

TEST_F(WordnetStoreTest, StoreOpensWithTheLicenceNotice) {
  EXPECT_EQ(
      text_.rfind("# A dictionary store converted from WordNet 3.0 (Princeton University), under "
                  "its\n# licence:\n# A licence notice, first line.\n# Second line.\n",
                  0),
      0u);
}

TEST_F(WordnetStoreTest, EachLemmaHasItsEntryWithSensesExamplesAndAntonyms) {
  const std::string n = "n";
  EXPECT_EQ(Answers(store_.Find("defs-fr", {1, "house", &n, 0, 1})),
            std::vector<std::string>{"house\tn\t0x00\thouse.n"});
  EXPECT_EQ(Text(store_.Record("defs-fr", "house.n")),
            "<entry><what>house</what><sense field=\"noun.artifact\"><def>a dwelling</def>"
            "<ex>he has a house; a big one</ex><ex>a &lt;new&gt; house &amp; more</ex>"
            "<ref kind=\"antonym\">hovel</ref></sense></entry>");
  // The antonym belongs to "house" (word 1), not to "home".
  EXPECT_EQ(Text(store_.Record("defs-fr", "home.n")).find("<ref"), std::string::npos);
  // Adjective markers are not part of the words.
  EXPECT_EQ(Text(store_.Record("syno-fr", "big.a.1")), "<syno><what>large</what></syno>");
  EXPECT_EQ(Text(store_.Record("defs-fr", "big.a")),
            "<entry><what>big</what><sense field=\"adj.pert\"><def>above average in "
            "size</def></sense></entry>");
}

TEST_F(WordnetStoreTest, SynonymsAndCompoundWordsAnswerUnderTheirLemmas) {
  EXPECT_EQ(Answers(store_.Find("syno-fr", {1, "house", nullptr, 0, 0})),
            std::vector<std::string>{"house\tn\t0x00\thouse.n.1"});
  EXPECT_EQ(Text(store_.Record("syno-fr", "house.n.1")), "<syno><what>home</what></syno>");
  EXPECT_TRUE(store_.Find("syno-fr", {1, "hovel", nullptr, 0, 0}).empty());  // no other word
  EXPECT_EQ(Answers(store_.Find("defs-fr", {1, "party", nullptr, 1, 0})),
            std::vector<std::string>{"party\tn\t0x00\thouse party.n"});
  EXPECT_EQ(Answers(store_.Find("defs-fr", {1, "house", nullptr, 1, 0})),
            (std::vector<std::string>{"house\tn\t0x00\tbritish house of commons.n",
                                      "house\tn\t0x00\thouse party.n"}));
  // A compound keeps the capitals WordNet writes it with; its key stays in lower case.
  EXPECT_EQ(Text(store_.Record("defs-fr", "british house of commons.n")),
            "<entry><what>British House of Commons</what><sense field=\"noun.group\"><def>the "
            "lower house of the British parliament</def></sense></entry>");
}

TEST_F(WordnetStoreTest, CommonRecordsDescribeTheFields) {
  EXPECT_EQ(store_.Find("common", {3, "fields", nullptr, 0, 0}).size(), 1u);
  EXPECT_EQ(store_.Find("common", {3, "registers", nullptr, 0, 0}).size(), 1u);
  const std::string fields = Text(store_.Record("common", "fields"));
  EXPECT_NE(fields.find("<field code=\"noun.artifact\">artifact</field>"), std::string::npos);
  EXPECT_EQ(Text(store_.Record("common", "registers")), "<registers/>");
  EXPECT_EQ(wordnet_store::LexicographerFile(0), "adj.all");
  EXPECT_EQ(wordnet_store::LexicographerFile(44), "adj.ppl");
  EXPECT_EQ(wordnet_store::LexicographerFile(45), "");
}

TEST_F(WordnetStoreTest, SpellingLinesFormsAndFrequencies) {
  EXPECT_EQ(Lines(store_.Section("orth")), (std::vector<std::string>{
                       "big\taadjective\t0x10\tbig",
                       "British House of Commons\tnnoun\t0x40\tbritish house of commons",
                       "home\tnnoun\t0x40\thome",
                       "house\tnnoun\t0x40\thouse",
                       "house\tvverb\t0x80\thouse",
                       "house party\tnnoun\t0x40\thouse party",
                       "hovel\tnnoun\t0x40\thovel",
                       "mouse\tnnoun\t0x40\tmouse",
                   }));
  // Regular plurals and verb forms; an exception replaces a noun's regular plural; no forms
  // for lemmas of several words or for adjectives without exceptions.
  // Each form names the parts of speech of the lemma it is a form of.
  EXPECT_EQ(Lines(store_.Section("orth forms")),
            (std::vector<std::string>{"homes\thome\tn", "housed\thouse\tv", "houses\thouse\tnv",
                                      "housing\thouse\tv", "hovels\thovel\tn", "mice\tmouse\tn"}));
  // Tagged sense counts, as hundredths; lemmas never tagged have none.
  EXPECT_EQ(Lines(store_.Section("freq")), (std::vector<std::string>{"house\t100", "mouse\t300"}));
  EXPECT_FALSE(store_.Section("hyphen").has_value());  // no patterns given
}

// The converted store opens with a table of contents over sorted parts: read by binary search,
// it answers as the same store read whole.
TEST_F(WordnetStoreTest, ASortedStoreAnswersAsTheStoreReadWhole) {
  ASSERT_TRUE(store_.Sorted());
  const size_t table = text_.find("[contents]\n");
  ASSERT_NE(table, std::string::npos);
  std::string whole = text_;
  whole.erase(table, text_.find("[index defs-fr]") - table);
  dind_store::Store scanned;
  std::string error;
  ASSERT_TRUE(scanned.Parse(whole, &error)) << error;
  ASSERT_FALSE(scanned.Sorted());
  const std::string n = "n", v = "v";
  const dind_store::Lookup lookups[] = {
      {1, "house", nullptr, 0, 0}, {1, "house", &v, 0, 1}, {1, "house", nullptr, 1, 0},
      {1, "commons", nullptr, 0, 0}, {1, "home", &n, 0, 1}, {3, "mouse", nullptr, 0, 0},
      {1, "aardvark", nullptr, 0, 0}, {1, "zzz", nullptr, 0, 0}, {1, "", nullptr, 0, 0},
  };
  for (const auto& l : lookups) {
    EXPECT_EQ(Answers(store_.Find("defs-fr", l)), Answers(scanned.Find("defs-fr", l))) << l.key;
    EXPECT_EQ(Answers(store_.Find("syno-fr", l)), Answers(scanned.Find("syno-fr", l))) << l.key;
  }
  for (const char* key : {"big.a", "british house of commons.n", "home.n", "house.n", "house.v",
                          "house party.n", "hovel.n", "mouse.n", "aaa", "house.x", "zzz"}) {
    EXPECT_EQ(Text(store_.Record("defs-fr", key)), Text(scanned.Record("defs-fr", key))) << key;
  }
  EXPECT_EQ(Text(store_.Record("syno-fr", "house.n.1")), "<syno><what>home</what></syno>");
  EXPECT_EQ(Text(store_.Record("common", "registers")), "<registers/>");
  for (const char* section : {"orth", "orth forms", "freq"})
    EXPECT_EQ(Lines(store_.Section(section)), Lines(scanned.Section(section))) << section;
}

// A table of contents that does not fit the store is refused.
TEST(WordnetStore, AContentsTableThatMissesItsPartsIsRefused) {
  const std::string body = "[index defs-fr]\nhouse\th\tn\t0x00\thouse.n\n";
  const char* bad[] = {"index defs-fr\t1\t5", "index defs-fr\t0\t999999", "index defs-fr",
                       "record defs-fr\t0\t10"};
  for (const char* line : bad) {
    dind_store::Store store;
    std::string error;
    EXPECT_FALSE(store.Parse(std::string("[contents]\n") + line + "\n" + body, &error)) << line;
    EXPECT_FALSE(error.empty());
  }
}

TEST(WordnetStore, HyphenationPatternsAreNamed) {
  std::string text, error;
  ASSERT_TRUE(wordnet_store::Convert(WORDNET_TESTDATA, &text, &error, "/patterns/en.dic"));
  dind_store::Store store;
  ASSERT_TRUE(store.Parse(text, &error)) << error;
  EXPECT_EQ(Lines(store.Section("hyphen")), std::vector<std::string>{"patterns /patterns/en.dic"});
}

TEST(WordnetStore, MissingFilesAreReported) {
  std::string store, error;
  EXPECT_FALSE(wordnet_store::Convert("/nonexistent-wordnet", &store, &error));
  EXPECT_NE(error.find("data.noun"), std::string::npos);
}

// The store every build makes from the installed WordNet: with WordNet there, a build without
// the store (whose tests would skip what reads it) is a failure.
TEST(WordnetStore, BuiltStoreHoldsTheFirstGlossOfHouse) {
  if (!std::filesystem::exists(std::string(WORDNET_DIR) + "/data.noun"))
    GTEST_SKIP() << "no WordNet installed";
  ASSERT_TRUE(std::filesystem::exists(WORDNET_BUILT_STORE)) << WORDNET_BUILT_STORE;
  dind_store::Store store;
  std::string error;
  ASSERT_TRUE(store.Load(WORDNET_BUILT_STORE, &error)) << error;
  const std::string n = "n";
  auto lines = store.Find("defs-fr", {1, "house", &n, 0, 1});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Text(store.Record("defs-fr", "house.n"))
                .rfind("<entry><what>house</what><sense field=\"noun.artifact\"><def>a dwelling "
                       "that serves as living quarters for one or more families</def>",
                       0),
            0u);
  EXPECT_FALSE(store.Find("syno-fr", {1, "house", nullptr, 0, 0}).empty());
}

}  // namespace
