// Correction candidates on the UK lexicon of the sample installation, built from the installed
// Debian data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/english/correction_candidates.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/word_analysis.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;

// Each test below reads the "UK Lexique" file from this directory into a single descriptor.
class RealLexiconCandidatesTest : public ::testing::Test {
 protected:
  // The table is freed before the dictionary is added, so the descriptor read here is the only one
  // MORPH_FormsInOpenDicts can walk; TearDown frees it again after each test.
  void SetUp() override {
    LEXB_InstallEngineCalls();
    mftest::InstallTextBuffers();
    DICT_FreeTable();
    d_ = DICT_Get(DICT_Add());
    d_->stateBits = kDictUserFlag | kDictKind0To3;
    SysPath* p = PATH_FromUtf8((kLexicons / "UK Lexique").c_str());
    // A failed read ends SetUp with a fatal failure, and gtest then skips the test body.
    ASSERT_EQ(LEX_ReadFile(d_, p, nullptr), 0);
    PATH_Free(p);
    d_->openCount = 1;
  }
  void TearDown() override { DICT_FreeTable(); }
  DictDescriptor* d_ = nullptr;
};

// Error code 3 with only kFormsRunEdits. "Teh" checks that the misspelling's capital is carried
// over to the candidate "The".
TEST_F(RealLexiconCandidatesTest, CommonMisspellingsGetTheirWordAmongTheFirstTen) {
  const struct {
    const char* misspelt;
    const char* word;
  } cases[] = {
      {"teh", "the"},
      {"wlak", "walk"},
      {"recieve", "receive"},
      {"seperate", "separate"},
      {"untill", "until"},
      {"leter", "letter"},
      {"shool", "school"},
      {"becuase", "because"},
      {"colur", "colour"},
      {"Teh", "The"},
      {"accomodate", "accommodate"},
  };
  for (const auto& c : cases) {
    char word[64];
    std::strcpy(word, c.misspelt);
    entest::Buffer out;
    int32_t count = 0;
    MORPH_FormsInOpenDicts(word, "", kFormsRunEdits, 3, &count, &out.tb);
    // The word passes through writable steps and must come back unchanged.
    EXPECT_STREQ(word, c.misspelt);
    std::vector<std::string> lines = mftest::Lines(out.Text());
    // Every candidate is written "\n%s", so the text starts with a line feed; dropping that empty
    // entry makes index 0 the first candidate.
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    const auto at = std::find(lines.begin(), lines.end(), c.word);
    // A distance below 10 means positions 0 to 9; on failure the whole candidate list is printed.
    EXPECT_TRUE(at != lines.end() && at - lines.begin() < 10)
        << c.misspelt << ": " << ::testing::PrintToString(lines);
  }
}

}  // namespace

namespace {

// Common misspellings of Wikipedia's list (codespell's dictionary, CC-BY-SA): pairs with one
// lower-case correction that the lexicon knows.
struct Misspelling {
  std::string wrong, right;
};
// If neither path opens, the loop reads nothing and the list is empty.
std::vector<Misspelling> CommonMisspellings(DictDescriptor* d) {
  std::vector<Misspelling> pairs;
  std::ifstream in("/usr/share/codespell/dictionary.txt");
  if (!in) in.open("/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt");
  for (std::string line; std::getline(in, line);) {
    const size_t arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    // The right side is everything after the arrow, so an entry listing several corrections
    // contains a comma and is dropped by the letter test below.
    Misspelling m{line.substr(0, arrow), line.substr(arrow + 2)};
    if (m.right.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos ||
        m.wrong.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
      continue;
    char word[128];
    // The correction must fit with its terminator, so 128 bytes or more is skipped.
    if (m.right.size() >= sizeof word) continue;
    std::strcpy(word, m.right.c_str());
    if ((MORPH_AnalyseInDict(d, word, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) !=
        kAnalysisKnown)
      continue;
    pairs.push_back(m);
  }
  return pairs;
}

TEST_F(RealLexiconCandidatesTest, CommonMisspellingsAreUnknownAndCorrected) {
  const std::vector<Misspelling> pairs = CommonMisspellings(d_);
  // An empty list means the data is absent, so the test is skipped rather than failed.
  if (pairs.empty()) GTEST_SKIP() << "codespell's dictionary is not installed (scripts/setup.sh)";
  ASSERT_GT(pairs.size(), 10000u);
  int known = 0;
  for (const Misspelling& m : pairs) {
    char word[128];
    std::strcpy(word, m.wrong.c_str());
    if ((MORPH_AnalyseInDict(d_, word, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
        kAnalysisKnown)
      ++known;
  }
  // Fewer than one misspelling in a hundred may analyse as known; with 20000 pairs, at most 199.
  EXPECT_LT(known * 100, static_cast<int>(pairs.size())) << known << " of " << pairs.size();
  // A sample of the unknown ones: the correction among the first ten candidates.
  int tried = 0, found = 0;
  // Every 300th pair is sampled; 20000 pairs give at most 67 tries, fewer after the known ones are
  // skipped.
  for (size_t i = 0; i < pairs.size(); i += 300) {
    char word[128];
    std::strcpy(word, pairs[i].wrong.c_str());
    if ((MORPH_AnalyseInDict(d_, word, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
        kAnalysisKnown)
      continue;
    entest::Buffer out;
    int32_t count = 0;
    MORPH_FormsInOpenDicts(word, "", kFormsRunEdits, 7, &count, &out.tb);
    std::vector<std::string> lines = mftest::Lines(out.Text());
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    const auto at = std::find(lines.begin(), lines.end(), pairs[i].right);
    ++tried;
    if (at != lines.end() && at - lines.begin() < 10) ++found;
  }
  ASSERT_GT(tried, 30);
  // At least 80 percent must be found; 40 tries need 32.
  EXPECT_GE(found * 100, tried * 80) << found << " of " << tried;
  // The percentage uses integer division and is truncated.
  RecordProperty("first_ten_percent", found * 100 / tried);
}

}  // namespace
