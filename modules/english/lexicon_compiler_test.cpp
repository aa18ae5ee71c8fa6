/*
 * Exercises LEXC_Compile through a fixture that installs the English source-line coder as the
 * callback, gives each test a fresh word list and five capturing report buffers, and frees the
 * list afterwards. Tests pass source text directly with -M and check the stored entries (word,
 * TAB, hex code bytes), the French report text, and the result codes for a missing callback, a bad
 * or absent BUILD line, an unopenable terminations file and user words on a code-flag list. A
 * custom rule checks the derived-line depth limit, and a table checks LEXC_CaseProfile.
 */
#include "modules/english/lexicon_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/english/english_test_support.h"
#include "modules/english/source_coder.h"

namespace {

class LexiconCompilerTest : public ::testing::Test {
 protected:
  // The callback is global state, so it is set again for every test; reports_ follows the
  // LexiconReports field order, errors first and the separator listing last.
  void SetUp() override {
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    list_ = entest::NewList();
    reports_ = {&errors_.tb, &class64_.tb, &kind1_.tb, &codes_.tb, &separated_.tb};
  }
  void TearDown() override {
    DiFr(list_);
    // Restoring the coder keeps a test that cleared or replaced the callback from affecting the
    // tests after it.
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
  }
  int16_t Compile(const char* text, const char* options, int32_t mode = 0,
                  const char* terminations = nullptr) {
    // The -M prefix makes LEXC_Compile take the text itself as the source, so only terminations
    // ever come from a file.
    std::string o = std::string("-M") + options;
    return LEXC_Compile(text, terminations, list_, o.c_str(), mode, &reports_);
  }
  std::string Endings() { return entest::DataPath("compiler/endings.term"); }
  WordList* list_ = nullptr;
  entest::Buffer errors_, class64_, kind1_, codes_, separated_;
  LexiconReports reports_{};
};

TEST_F(LexiconCompilerTest, CompilesLinesAndTheirDerivedLines) {
  // The empty line adds nothing, and each /r code derives a further line (happily, kindness), so
  // three source words give five entries.
  ASSERT_EQ(Compile("happy /a01 /r04\nkind /a01 /r22\n\ndog /n\n", ""), kCompileDone);
  EXPECT_EQ(entest::ListEntries(list_),
            "dog\t/40 00 \n"
            "happily\t/08 00 \n"
            "happy\t/11 00 \n"
            "kind\t/11 00 \n"
            "kindness\t/61 00 \n");
  EXPECT_EQ(errors_.Text(), "");
}

TEST_F(LexiconCompilerTest, WithoutACallbackNothingIsRead) {
  LEXC_SetSuffixRuleCallback(nullptr, nullptr);
  EXPECT_EQ(Compile("dog /n", ""), kCompileNoCallback);
}

TEST_F(LexiconCompilerTest, BuildLineIsRequiredWithTheCopyrightOption) {
  // The BUILD line's hex digits become the list's build number (1A2B gives 0x1A2B); a zero build,
  // a missing BUILD line and an empty text all give kCompileBadBuild.
  EXPECT_EQ(Compile("BUILD:1A2B\ndog /n", "-\xA9", kCompileMainLexicon), kCompileDone);
  EXPECT_EQ(list_->ext.buildNumber, 0x1A2B);
  EXPECT_EQ(Compile("BUILD:0\ndog /n", "-\xA9", kCompileMainLexicon), kCompileBadBuild);
  EXPECT_EQ(Compile("dog /n", "-\xA9", kCompileMainLexicon), kCompileBadBuild);
  EXPECT_EQ(Compile("", "-\xA9", kCompileMainLexicon), kCompileBadBuild);
}

TEST_F(LexiconCompilerTest, StripsTheTerminationAndReportsAMismatchOnce) {
  std::string t = Endings();
  // walking and jumped end with the endings of their codes and are stored as the stems walk and
  // jump; walked does not fit /r26 and is reported once.
  ASSERT_EQ(Compile("walking /r26\nwalked /r26\njumped /r02\n", "", kCompileMainLexicon, t.c_str()),
            kCompileDone);
  EXPECT_EQ(entest::ListEntries(list_), "jump\t/22 00 \nwalk\t/3a 00 \n");
  EXPECT_EQ(errors_.Text(), "Erreur Terminaison \xAB walked /r26 \xBB\n");
}

TEST_F(LexiconCompilerTest, AFailedTerminationsFileFailsTheCompile) {
  // The terminations reader's own code, kTermOpen, is the compile's result; the message is logged
  // and no word is stored.
  EXPECT_EQ(Compile("walking /r26", "", kCompileMainLexicon, "/no/such/endings.term"), kTermOpen);
  EXPECT_EQ(list_->wordCount, 0);
  EXPECT_EQ(errors_.Text(), "erreur 2 (ouverture terminaisons)\n");
}

TEST_F(LexiconCompilerTest, DuplicatesAreReportedWithDAndE) {
  ASSERT_EQ(Compile("cat /n\ncat /n\n", "-D-E"), kCompileDone);
  EXPECT_EQ(errors_.Text(), "Doublon grammatical 'cat'\n");
  // The buffer is set back to a lone zero so the second compile's reports are checked alone; that
  // compile goes into the same list, which already holds cat.
  errors_.tb.used = 1;
  errors_.tb.data[0] = 0;
  ASSERT_EQ(Compile("cat /n\n", "-D-E-T"), kCompileDone);
  EXPECT_EQ(errors_.Text(), "");
}

TEST_F(LexiconCompilerTest, CodeListKeepsPlusItemsAndListsMinusItems) {
  // Plus items keep lines carrying their code and minus items divert matching lines to the code
  // listing, so cat reaches buffer 4 and not the list.
  ASSERT_EQ(Compile("dog /n/AB\ncat /n/CD\nbird /n\n", "-\xA3'+AB-CD'", kCompileMainLexicon),
            kCompileDone);
  EXPECT_EQ(entest::ListEntries(list_), "bird\t/4b 00 \ndog\t/40 00 \n");
  EXPECT_EQ(codes_.Text(), "cat /n/CD\n");
}

TEST_F(LexiconCompilerTest, UserWordsCarryTheirClassAndCode) {
  // -U02 gives user words the code 02; rome and Paris come out with different bytes by their case,
  // and R2D2 reaches only buffer 2.
  ASSERT_EQ(Compile("Paris\tx\tn\nrome\tx\tn\nR2D2\tx\tn\n", "-C-U02"), kCompileDone);
  EXPECT_EQ(entest::ListEntries(list_),
            "rome\t/42 02 \n"
            "Paris\t/40 82 \n");
  // A word with a digit gets no code: it is listed, and the list refuses an entry of code 0.
  EXPECT_EQ(class64_.Text(), "R2D2\n");
  WordList* flagged = entest::NewList(2, 0, 0, kWLUseCodeFlags);
  EXPECT_EQ(LEXC_Compile("x", nullptr, flagged, "-M-U02", 0, &reports_), kCompileUserOnCodeFlags);
  DiFr(flagged);
}

TEST_F(LexiconCompilerTest, IndexModeStoresLineOffsets) {
  WordList* index = entest::NewList(4);
  // -O stores each line's byte offset with kCompileNumberEntryMark set: alpha at 0, beta at 6
  // (five letters and the newline), as 4 big-endian bytes.
  ASSERT_EQ(LEXC_Compile("alpha\nbeta\n", nullptr, index, "-M-O", 0, &reports_), kCompileDone);
  EXPECT_EQ(entest::ListEntries(index), "alpha\t/80 00 00 00 \nbeta\t/80 00 00 06 \n");
  DiFr(index);
}

// A rule that always derives a further line.
uint8_t* Endless(const WordList* list, char* line, char* derived, int32_t flags) {
  // The line is coded as usual, then the line plus an x always becomes a new /n line, so
  // derivation never ends by itself.
  uint8_t* record = MORPH_CodeSourceLine(list, line, nullptr, flags);
  if (derived != nullptr) std::snprintf(derived, kDerivedLineSize, "%sx\t/n", line);
  return record;
}

TEST_F(LexiconCompilerTest, DerivedLinesStopAtTheDepthLimit) {
  LEXC_SetSuffixRuleCallback(Endless, nullptr);
  // The source line and 8 derived lines (a to axxxxxxxx) give 9 words; the ninth derived line,
  // axxxxxxxxx, is reported instead of compiled.
  ASSERT_EQ(Compile("a /n", ""), kCompileDone);
  EXPECT_EQ(list_->wordCount, kCompileMaxDerivedDepth + 1);
  EXPECT_EQ(errors_.Text(), "Derivation trop profonde : axxxxxxxxx\t/n\n");
}

struct ProfileCase {
  const char* word;
  uint8_t profile;
};

TEST(LexiconCaseProfile, ProfilesByCapitalsSeparatorsDigitsAndHyphens) {
  // Each profile joins a case class in the top two bits (mixed 64, initial only 128, all capitals
  // 192) with flags for a leading capital, a space, a digit and a hyphen; scanning stops at the
  // TAB, and digits leave R2D2 all capitals.
  const ProfileCase cases[] = {
      {"word", 0},
      {"Word", kCaseInitialOnly | kCaseCapitalStart},
      {"WORD", kCaseAllCapitals | kCaseCapitalStart},
      {"wOrd", kCaseMixed},
      {"McDonald", kCaseMixed | kCaseCapitalStart},
      {"New York", kCaseMixed | kCaseCapitalStart | kCaseSeparator},
      {"Jean-Luc\tignored", kCaseMixed | kCaseCapitalStart | kCaseHyphen},
      {"R2D2", kCaseAllCapitals | kCaseCapitalStart | kCaseDigit},
  };
  for (const ProfileCase& c : cases) EXPECT_EQ(LEXC_CaseProfile(c.word), c.profile) << c.word;
}

}  // namespace
