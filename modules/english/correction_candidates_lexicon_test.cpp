// Correction candidates on the UK lexicon of the sample installation, built from the installed
// Debian data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "modules/english/correction_candidates.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/english/tools/lexicon_builder.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;

class RealLexiconCandidatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    mftest::InstallTextBuffers();
    DICT_FreeTable();
    d_ = DICT_Get(DICT_Add());
    d_->stateBits = kDictUserFlag | kDictKind0To3;
    SysPath* p = PATH_FromUtf8((kLexicons / "UK Lexique").c_str());
    ASSERT_EQ(LEX_ReadFile(d_, p, nullptr), 0);
    PATH_Free(p);
    d_->openCount = 1;
  }
  void TearDown() override { DICT_FreeTable(); }
  DictDescriptor* d_ = nullptr;
};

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
    EXPECT_STREQ(word, c.misspelt);
    std::vector<std::string> lines = mftest::Lines(out.Text());
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    const auto at = std::find(lines.begin(), lines.end(), c.word);
    EXPECT_TRUE(at != lines.end() && at - lines.begin() < 10)
        << c.misspelt << ": " << ::testing::PrintToString(lines);
  }
}

}  // namespace
