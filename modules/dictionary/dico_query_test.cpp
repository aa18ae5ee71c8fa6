/*
 * Tests query resolution against a scripted spelling module: the fakes answer from the global
 * script g and record each call in g.calls. SetUp resets g and the sibling table before every
 * test, so no script or fake carries over. A data module opened on a fixture store serves the
 * multi-word and what-text tests, which first assert that it opened.
 */
#include "modules/dictionary/dico_query.h"

#include <gtest/gtest.h>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_char_tables.h"
#include "modules/dictionary/dico_content_test_support.h"

namespace verbomage {
namespace {

// The spelling module's answers for these tests: BdFLwO lines by word (the whole-text and
// candidate lookups), FAWs lines, and the random draw's answers.
struct QueryScript {
  std::map<std::string, std::string> heads;        // word -> BdFLwO lines (answer: line 1)
  std::map<std::string, std::string> baseForms;    // word -> FAWs variants buffer
  std::map<std::string, std::string> forms;        // word -> FAWs same-beginning buffer
  std::vector<std::string> draws;                  // SpFd answers in turn (then the last)
  std::map<std::string, std::string> drawHeads;    // BdFLwO 65923 answers
  std::map<std::string, std::string> frequencies;  // OwFq mode 7 answers
  // Every fake call appends its name, word and options or version, so tests can check what reached
  // the module.
  std::vector<std::string> calls;
  // Index of the next SpFd answer, which tests read as the number of draws made.
  int spfd = 0;
};
QueryScript g;

// Options 65923 select the draw table, where a missing word answers -1 and the draw is skipped;
// elsewhere a missing word answers 0, not found.
int32_t BdFLwO(int16_t, char* word, int32_t, TextBuffer* b, int32_t options, int32_t) {
  g.calls.push_back("BdFLwO " + std::string(word) + " " + std::to_string(options));
  const auto& table = options == 65923 ? g.drawHeads : g.heads;
  auto it = table.find(word);
  if (it == table.end()) return options == 65923 ? -1 : 0;
  dicotest::A2BP(b, "%s", reinterpret_cast<intptr_t>(it->second.c_str()));
  return 1;
}
// A missing base form still answers 0 with an empty variants buffer; a missing form answers -3.
int16_t FAWs(int16_t, const char* word, FormsRequest* r, int32_t, int32_t) {
  g.calls.push_back("FAWs " + std::string(word) + " " + std::to_string(r->version));
  if (r->version == 4) {
    auto it = g.baseForms.find(word);
    if (it == g.baseForms.end()) return 0;
    dicotest::A2BP(r->variants, "%s", reinterpret_cast<intptr_t>(it->second.c_str()));
  } else {
    auto it = g.forms.find(word);
    if (it == g.forms.end()) return -3;
    dicotest::A2BP(r->beginning, "%s", reinterpret_cast<intptr_t>(it->second.c_str()));
  }
  return 0;
}
// An empty scripted answer makes the draw fail with 1; past the end of the list, the last answer
// repeats.
int16_t SpFd(int16_t, char* pattern, TextBuffer* b, int32_t) {
  EXPECT_STREQ(pattern, "/::/1");
  const std::string& w = g.draws[std::min(size_t(g.spfd++), g.draws.size() - 1)];
  if (w.empty()) return 1;
  dicotest::A2BP(b, "%s", reinterpret_cast<intptr_t>(w.c_str()));
  return 0;
}
int16_t OwFq(const char* text, TextBuffer* b, int32_t mode) {
  EXPECT_EQ(mode, 7);
  auto it = g.frequencies.find(text);
  if (it == g.frequencies.end()) return 0;
  dicotest::A2BP(b, "%s", reinterpret_cast<intptr_t>(it->second.c_str()));
  return 1;
}

class DicoQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    dicotest::InstallEngine();
    g = QueryScript{};
    Siblings() = SiblingCalls{};
    Siblings().BdFLwO = BdFLwO;
    Siblings().FAWs = FAWs;
    Siblings().SpFd = SpFd;
    Siblings().OwFq = OwFq;
    Data().session = data_.session();
    XML_Init();
  }
  void TearDown() override { XML_Cleanup(); }
  std::string Resolve(const char* text, int32_t options, int16_t expected = kQueryFound) {
    // Prefilled so each test shows that out is cleared even when nothing is found.
    char out[64] = "garbage";
    EXPECT_EQ(DICO_ResolveQuery(text, out, sizeof out, options), expected) << text;
    return out;
  }
  dicotest::DataModule data_{dicotest::DataPath("fixture.store")};
};

TEST_F(DicoQuery, RunsAlternateAndOverflow) {
  WordRun runs[kMaxRuns];
  int32_t count = kMaxRuns;
  EXPECT_EQ(DICO_SplitRuns(" l'\xE9t\xE9, ok", runs, &count, &DICO_IsWordChar), 0);
  ASSERT_EQ(count, 4);  // the terminator ends the last run without being one
  const int32_t expected[4][3] = {{0, 1, 0}, {1, 5, 1}, {6, 2, 0}, {8, 2, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].start, expected[i][0]) << i;
    EXPECT_EQ(runs[i].length, expected[i][1]) << i;
    EXPECT_EQ(runs[i].kind, expected[i][2]) << i;
  }
  count = kMaxRuns;
  // Nine letters and eight spaces make 17 runs, one more than the room.
  EXPECT_EQ(DICO_SplitRuns("a b c d e f g h i", runs, &count, &DICO_IsWordChar), 1);
  EXPECT_EQ(count, kMaxRuns);
  count = 0;
  // An empty text closes no run, so count stays 0 and no overflow is reported.
  EXPECT_EQ(DICO_SplitRuns("", runs, &count, &DICO_IsWordChar), 0);
}

TEST_F(DicoQuery, TextsThatResolveToNothing) {
  g.heads["a"] = "x\ta\tc\tn\n";
  // Seventeen runs end the query even though "a" is known.
  EXPECT_EQ(Resolve("a b c d e f g h i", 31, kQueryNotFound), "");
  EXPECT_EQ(Resolve("a", 0, kQueryNotFound), "");
  EXPECT_EQ(Resolve(" ,;. ", 31, kQueryNotFound), "");
  // Options 17 leave only the whole text and its forms, and neither knows "zzz".
  EXPECT_EQ(Resolve("zzz", 17, kQueryNotFound), "");
  // With the first-run bit an unknown word stands for itself.
  EXPECT_EQ(Resolve("Zzz", 31), "zzz");
}

TEST_F(DicoQuery, WholeTextIsLoweredNotFolded) {
  g.heads["l'\xE9t\xE9"] = "L'\xC9t\xE9\tl'\xE9t\xE9\tc\tn\n";
  EXPECT_EQ(Resolve("  L\x92\xC9T\xC9 !", 17), "l'\xE9t\xE9");
  // The lookup gets the trimmed, lowered tail with kWholeOptions.
  EXPECT_EQ(g.calls.front(), "BdFLwO l'\xE9t\xE9 16419");
}

TEST_F(DicoQuery, TwoWordsKnownAsAWholeMustEqualTheirEntryWithMultiWord) {
  g.heads["pomme de terre"] = "x\tpomme-de-terre\tc\tn\n";
  // Without the multi-word bit, the hyphenated entry is accepted and out holds the text itself.
  EXPECT_EQ(Resolve("Pomme de Terre", 17), "pomme de terre");
  g.calls.clear();
  // The whole text fails; the first run's text is what is left.
  EXPECT_EQ(Resolve("Pomme de Terre", 31), "pomme");
  g.heads["pomme de terre"] = "x\tpomme de terre\tc\tn\n";
  EXPECT_EQ(Resolve("Pomme de Terre", 31), "pomme de terre");
}

TEST_F(DicoQuery, MultiWordExpressionsScoreTheirEntries) {
  ASSERT_TRUE(data_.opened());
  g.heads["maison"] = "maison\tmaison\tc\tn\nmaisons\tmaison\tc\tn\n";
  g.heads["m\xE8re"] = "m\xE8re\tm\xE8re\tc\tn\n";
  g.heads["de"] = "de\tde\tc\tp\n";  // a preposition: does not count
  // Both maison lines share one key and the preposition does not count, so the two counting runs
  // must both hit one entry of the store.
  EXPECT_EQ(Resolve("Maison de m\xE8re", 31), "maison m\xE8re");
  // Without the multi-word bit, the first counting run.
  EXPECT_EQ(Resolve("de maison", 27 & ~kQueryMultiWord), "maison");
}

TEST_F(DicoQuery, BaseFormsAndForms) {
  g.heads["cheval"] = "cheval\tcheval\tc\tn\n";
  g.baseForms["chevaux"] =
      "\x01"
      "cheval\nautre\n";
  // No candidates exist for "chevaux", so its base form is looked up and returned by the first-run
  // step.
  EXPECT_EQ(Resolve("chevaux", kQueryBaseForms | kQueryFirstRun), "cheval");
  g.baseForms["xyz"] =
      "\x01"
      "x2z\n";  // not letters only
  EXPECT_EQ(Resolve("xyz", kQueryBaseForms | kQueryFirstRun), "xyz");
  g.forms["marcha"] = "\x01marcher\n";
  EXPECT_EQ(Resolve("marcha", kQueryForms), "marcher");
  g.forms["vide"] = "\x01\n";
  EXPECT_EQ(Resolve("vide", kQueryForms, kQueryNotFound), "");
}

TEST_F(DicoQuery, CandidatesAreDistinctAndBounded) {
  g.heads["porte"] = "a\tporte\tc\tn\nb\tporter\tc\tv\nc\tporte\tc\tn\n";
  char out[kCandidatesSize];
  // The third line repeats the first key and is skipped.
  EXPECT_EQ(DICO_CollectCandidates("porte", out, kCandidatesSize), 2);
  EXPECT_STREQ(out, "porte_n\tporter_v");
  char small[10];
  // Both keys together need 16 bytes plus the terminator, more than 10, so only the first fits.
  EXPECT_EQ(DICO_CollectCandidates("porte", small, sizeof small), 1);
  EXPECT_STREQ(small, "porte_n");
}

TEST_F(DicoQuery, EntryWhatTextDropsBraces) {
  ASSERT_TRUE(data_.opened());
  char out[128];
  EXPECT_EQ(DICO_EntryWhatText("m\xE8re.1", out, sizeof out), 0);
  EXPECT_STREQ(out, "Femme qui a mis au monde  un enfant");
  EXPECT_EQ(DICO_EntryWhatText("absent", out, sizeof out), 1);
  char tiny[8];
  // Conversion stops at 7 bytes, and that cut text still counts as success.
  EXPECT_EQ(DICO_EntryWhatText("m\xE8re.1", tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "Femme q");
}

TEST_F(DicoQuery, EntriesCompareByLettersThenAccentsThenCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"cote", "Cote", 1},      // case only: third pass, bytes
      {"cote", "c\xF4te", -1},  // accents only: second pass
      {"c\xF4te", "cotf", -1},  // letters: first pass
      {"Zebre", "abeille", 1}, {"a", "ab", -1}, {"same", "same", 0},
  };
  for (const Case& c : cases) {
    const int32_t r = DICO_CompareEntries(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
}

TEST_F(DicoQuery, RandomDrawsKeepWordsOfFrequencyZero) {
  g.draws = {"", "Paris\tx", "rejet\tx", "sansTab", "bon\tx"};
  g.drawHeads = {
      {"Paris", "Paris\n"}, {"rejet", "rejet\n"}, {"sansTab", "sansTab\n"}, {"bon", "se bon\tx\n"}};
  g.frequencies = {{"rejet", "rejet\t3\n"}, {"sansTab", "sansTab\n"}, {"bon", "bon\t0\n"}};
  char out[32];
  // The draws are a failure, an upper-case head, frequency 3, no TAB, then bon, whose head loses
  // its "se " prefix.
  EXPECT_EQ(DICO_RandomWord(out, sizeof out), kQueryFound);
  EXPECT_STREQ(out, "bon");
  EXPECT_EQ(g.spfd, 5);
  char tiny[4];  // "bon" is not shorter than size - 1
  g.spfd = 0;
  EXPECT_EQ(DICO_RandomWord(tiny, sizeof tiny), kQueryNotFound);
  char five[5];
  g.spfd = 0;
  EXPECT_EQ(DICO_RandomWord(five, sizeof five), kQueryFound);
}

TEST_F(DicoQuery, RandomDrawsStopAfterTheirLimit) {
  g.draws = {"rejet\tx"};
  g.drawHeads = {{"rejet", "rejet\n"}};
  g.frequencies = {{"rejet", "rejet\t3\n"}};
  char out[32];
  EXPECT_EQ(DICO_RandomWord(out, sizeof out), kQueryNotFound);
  // Every draw is refused, so all kRandomDraws run.
  EXPECT_EQ(g.spfd, kRandomDraws);
  Siblings().OwFq = nullptr;
  g.spfd = 0;
  // Without OwFq, no draw is made.
  EXPECT_EQ(DICO_RandomWord(out, sizeof out), kQueryNotFound);
  EXPECT_EQ(g.spfd, 0);
}

}  // namespace
}  // namespace verbomage
