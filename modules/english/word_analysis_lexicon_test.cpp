// Word analysis on the lexicons of the sample installation, built from the installed Debian
// data: the other dialect's spellings are variants; inflected forms carry their lemma's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/english/char_tables.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/english/tools/lexicon_builder.h"
#include "modules/english/word_analysis.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;

class RealLexiconAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    mftest::InstallTextBuffers();
  }
  void TearDown() override { DICT_FreeTable(); }
  DictDescriptor* Read(const char* name) {
    DICT_FreeTable();
    DictDescriptor* d = DICT_Get(DICT_Add());
    d->stateBits = kDictUserFlag | kDictKind0To3;
    SysPath* p = PATH_FromUtf8((kLexicons / name).c_str());
    EXPECT_EQ(LEX_ReadFile(d, p, nullptr), 0) << name;
    PATH_Free(p);
    d->openCount = 1;
    return d;
  }
  static int32_t Analyse(DictDescriptor* d, const std::string& word, uint8_t* list = nullptr,
                         uint8_t* forms = nullptr) {
    char copy[256];
    if (word.size() >= sizeof copy) return -1;
    std::strcpy(copy, word.c_str());
    const int32_t r =
        MORPH_AnalyseInDict(d, copy, list, forms, nullptr, list != nullptr ? kAnalysisCollect : 0);
    EXPECT_EQ(word, copy);
    return r & kAnalysisCodeMask;
  }
};

TEST_F(RealLexiconAnalysisTest, TheOtherDialectsSpellingsAreVariants) {
  struct Case {
    const char* lexicon;
    const char* word;
  };
  const Case cases[] = {
      {"US Lexique", "colour"}, {"US Lexique", "colours"}, {"US Lexique", "centre"},
      {"UK Lexique", "color"},  {"UK Lexique", "colors"},  {"UK Lexique", "center"},
  };
  for (const Case& c : cases) {
    DictDescriptor* d = Read(c.lexicon);
    EXPECT_EQ(Analyse(d, c.word), kAnalysisVariant) << c.lexicon << " " << c.word;
  }
}

TEST_F(RealLexiconAnalysisTest, InflectedFormsCarryTheirLemmasCode) {
  DictDescriptor* d = Read("US Lexique");
  struct Case {
    const char* form;
    const char* lemma;
  };
  const Case cases[] = {{"walked", "walk"}, {"babies", "baby"}, {"happier", "happy"}};
  for (const Case& c : cases) {
    uint8_t formList[kAnalysisListSize] = {}, lemmaList[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {}, lemmaForms[kFormBytesSize] = {};
    ASSERT_EQ(Analyse(d, c.form, formList, forms), kAnalysisKnown) << c.form;
    ASSERT_EQ(Analyse(d, c.lemma, lemmaList, lemmaForms), kAnalysisKnown) << c.lemma;
    bool shared = false;
    for (int i = 0; i < formList[0]; ++i)
      for (int j = 0; j < lemmaList[0]; ++j)
        shared = shared || formList[1 + 4 * i] == lemmaList[1 + 4 * j];
    EXPECT_TRUE(shared) << c.form << ": " << entest::Hex(formList + 1, formList[0] * 4) << " / "
                        << entest::Hex(lemmaList + 1, lemmaList[0] * 4);
  }
}

}  // namespace
