// Tolerant matching and code forms on the lexicons of the sample installation, built from the
// installed Debian data (their codes are the generator's: see modules/english/lexicon).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <set>
#include <string>

#include "modules/english/analysis_lines.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/english_engine_doubles.h"
#include "modules/english/code_forms.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/english/neighbour_forms.h"
#include "modules/english/neighbour_list.h"
#include "modules/english/search_lines.h"
#include "modules/english/tools/lexicon_builder.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;

// Codes of the generated lexicons.
constexpr uint8_t kStripped = 0x21;  // a stem without its final "e" or "y"
constexpr uint8_t kVerb003 = 0x94, kVerb010 = 0x85, kNoun005 = 0x6B, kAdjective00 = 0x10;

class RealLexiconFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    mftest::InstallTextBuffers();
  }
  void TearDown() override { DICT_FreeTable(); }
  // Reads a lexicon into dictionary 0 (enabled for checking).
  DictDescriptor* Read(const char* name) {
    DICT_FreeTable();
    int16_t index = DICT_Add();
    DictDescriptor* d = DICT_Get(index);
    d->stateBits = kDictUserFlag | kDictKind0To3;
    SysPath* p = PATH_FromUtf8((kLexicons / name).c_str());
    EXPECT_EQ(LEX_ReadFile(d, p, nullptr), 0) << name;
    PATH_Free(p);
    d->openCount = 1;
    return d;
  }
  static std::vector<std::string> Found(DictDescriptor* d, const char* pattern) {
    entest::Buffer out;
    MORPH_FuzzyMatch(d, pattern, &out.tb, kFuzzyListWords);
    return mftest::Lines(out.Text());
  }
  static bool Has(const std::vector<std::string>& lines, const char* word) {
    return std::find(lines.begin(), lines.end(), word) != lines.end();
  }
};

TEST_F(RealLexiconFormsTest, MisspellingsFindTheWordTheyMiss) {
  DictDescriptor* d = Read("US Lexique");
  ASSERT_NE(d->mainList, nullptr);
  const struct {
    const char* pattern;
    const char* word;
  } cases[] = {
      {"aple", "apple"},    {"leter", "letter"},       {"sistem", "system"},
      {"ocur", "occur"},    {"necesary", "necessary"}, {"walkd", nullptr},
      {"babys", nullptr},   {"walked", "walked"},  // a stem and an ending of its code
      {"makes", "makes"},                          // a stem stored without its "e"
      {"babies", "babies"}, {"happier", "happier"},    {"?pple", "apple"},
      {"appl?", "apple"},
      {"sined", "sinned"},  // the stem's last letter doubled by its ending: both written
      {"dwel", "dwell"},    // the lemma's doubled last letter: no restricted stem in the way
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = Found(d, c.pattern);
    if (c.word != nullptr) {
      EXPECT_TRUE(Has(lines, c.word)) << c.pattern << ": " << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(MORPH_FuzzyMatch(d, c.pattern, nullptr, 0) != 0, !lines.empty()) << c.pattern;
  }
}

TEST_F(RealLexiconFormsTest, EachDialectFindsItsOwnSpelling) {
  EXPECT_TRUE(Has(Found(Read("UK Lexique"), "colour"), "colour"));
  EXPECT_FALSE(Has(Found(Read("US Lexique"), "colour"), "colour"));  // a variant there
  EXPECT_TRUE(Has(Found(DICT_Get(0), "color"), "color"));
  EXPECT_FALSE(Has(Found(Read("UK Lexique"), "color"), "color"));
}

TEST_F(RealLexiconFormsTest, InflectedFormsGiveTheirLemma) {
  DictDescriptor* d = Read("US Lexique");
  const struct {
    const char* word;
    uint8_t codes[3];
    int16_t mode;
    const char* base;
  } cases[] = {
      {"walked", {kVerb003, 0, 0}, 1, "walk"},
      {"walking", {kVerb003, 0, 0}, 1, "walk"},
      {"making", {kStripped, kVerb010, 0}, 0, "mak"},
      {"making", {kStripped, kVerb010, 0}, 1, "make"},  // the letter of its class
      {"babies", {kStripped, kNoun005, 0}, 1, "baby"},
      {"happier", {kStripped, kAdjective00, 0}, 1, "happy"},
      {"happiest", {kStripped, kAdjective00, 0}, 1, "happy"},
  };
  for (const auto& c : cases) {
    char out[kMorphFormSize];
    MORPH_BaseFormForCode(d, c.word, c.codes, c.mode, out);
    EXPECT_STREQ(out, c.base) << c.word;
  }
  EXPECT_EQ(MORPH_RemapCode(d, "mak", kStripped), kVerb010);
  EXPECT_EQ(MORPH_RemapCode(d, "walk", kVerb003), 0);  // not sub-coded
}

// The lexicons keep a neighbour index: the browse list shows the words around a word, the
// word's own line answered, stems with their termination.
TEST_F(RealLexiconFormsTest, TheBrowseListShowsTheWordsAroundAWord) {
  endbl::BindEngineLists();
  bound::kADiL = endbl::AddLine;
  const struct {
    const char* word;
    const char* near;  // a neighbour shown with it
  } cases[] = {{"walk", "walker"}, {"making", "make"}, {"parish", "parishioner"}, {"went", "wend"}};
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    Read(lexicon);
    entest::Buffer forms;
    EXPECT_GT(MORPH_NeighbourForms(DICT_Get(0), "walk", 3, &forms.tb, 0), 8) << lexicon;
    for (const auto& c : cases) {
      EngineList source, destination;
      endbl::AddLine(&source, (std::string("x\t") + c.word + "\t0x82 00 00").c_str());
      int32_t answer = 0;
      const int context = 1;
      const int32_t n = BdAL(0, &context, &source, &destination,
                             kBrowseFromItem | kBrowsePlain, 1, &answer);
      ASSERT_GT(n, 20) << lexicon << ": " << c.word;
      ASSERT_EQ(static_cast<int32_t>(destination.lines.size()), n);
      std::vector<std::string> words;
      for (const std::string& line : destination.lines) words.push_back(line.substr(0, line.find('\t')));
      ASSERT_GE(answer, 1);
      const std::string own = words[static_cast<size_t>(answer) - 1];
      EXPECT_EQ(own, c.word)
          << lexicon << ": " << ::testing::PrintToString(words);
      EXPECT_NE(std::find(words.begin(), words.end(), c.near), words.end())
          << lexicon << ": " << c.word << " " << ::testing::PrintToString(words);
    }
  }
}

// The base-form column of the analysis list, through the analysis records themselves: the
// sub-code of a stripped stem and the bare form of codes with a single inflection.
TEST_F(RealLexiconFormsTest, AnalysisLinesGiveTheBaseFormOfEveryAnalysis) {
  Read("US Lexique");
  const struct {
    const char* word;
    std::set<std::string> bases;
  } cases[] = {
      {"house", {"house"}},            // noun, and the verb's stripped stem
      {"houses", {"house"}},           //
      {"making", {"making", "make"}},  // the noun, and the verb's -ing form
      {"happier", {"happy"}},          //
      {"happy", {"happy"}},            // the stripped stem's own letter
      {"rawness", {"rawness"}},        // a derived noun whose code has one ending
      {"children", {"children", "child"}},  // the noun's plural, and the irregular form
      {"walked", {"walk"}},            //
      {"babies", {"baby"}},            // noun and verb, both stripped of "y"
  };
  for (const auto& c : cases) {
    char word[64];
    std::snprintf(word, sizeof word, "%s", c.word);
    entest::Buffer out;
    EXPECT_GT(BdFLwO(0, word, 0, &out.tb, 0, 0), 0) << c.word;
    std::set<std::string> bases;
    for (const std::string& line : mftest::Lines(out.Text())) {
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      bases.insert(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    EXPECT_EQ(bases, c.bases) << c.word << ": " << out.Text();
  }
}

// Irregular forms reach their lemma in the analysis list's base forms, in both lexicons
// (testdata/irregular/lemmas.txt: form, TAB, lemma).
TEST_F(RealLexiconFormsTest, IrregularFormsGiveTheirLemma) {
  std::ifstream table(std::string(ENGLISH_TESTDATA) + "/irregular/lemmas.txt");
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    cases.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  ASSERT_GT(cases.size(), 30u);
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    Read(lexicon);
    for (const auto& [form, lemma] : cases) {
      char word[64];
      std::snprintf(word, sizeof word, "%s", form.c_str());
      entest::Buffer out;
      EXPECT_GT(BdFLwO(0, word, 0, &out.tb, 0, 0), 0) << lexicon << ": " << form;
      std::set<std::string> bases;
      for (const std::string& line : mftest::Lines(out.Text())) {
        const size_t tab = line.find('\t');
        bases.insert(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
      }
      EXPECT_EQ(bases.count(lemma), 1u) << lexicon << ": " << form << " gives " << out.Text();
    }
  }
}

// A form that shares no letter with its lemma (went, better) reaches it through the reference
// list: its analysis is a code-1 record whose line comes first and gives the lemma; the form's
// own lemma lines (better, the adjective) follow. Listings show the form alone.
TEST_F(RealLexiconFormsTest, SuppletiveFormsAnswerWithTheirLemma) {
  const struct {
    const char* word;
    const char* lemma;
    const char* code;
  } cases[] = {
      {"went", "go", "0x01 10 "},    {"was", "be", "0x01 10 "},   {"is", "be", "0x01 10 "},
      {"better", "good", "0x01 2d "}, {"best", "good", "0x01 30 "}, {"worst", "bad", "0x01 30 "},
      {"hid", "hide", "0x01 10 "},
  };
  for (const char* lexicon : {"US Lexique", "UK Lexique"}) {
    Read(lexicon);
    for (const auto& c : cases) {
      char word[64];
      std::snprintf(word, sizeof word, "%s", c.word);
      entest::Buffer out;
      const int32_t answer = BdFLwO(0, word, 0, &out.tb, 0, 0);
      const std::vector<std::string> lines = mftest::Lines(out.Text());
      ASSERT_GE(answer, 1) << lexicon << ": " << c.word;
      ASSERT_LE(static_cast<size_t>(answer), lines.size());
      const std::string& line = lines[static_cast<size_t>(answer) - 1];
      const size_t tab = line.find('\t');
      EXPECT_EQ(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1), c.lemma)
          << lexicon << ": " << out.Text();
      EXPECT_NE(line.find(std::string("\t") + c.code), std::string::npos) << line;
    }
    // A listing with terminations shows the form as it is written.
    EXPECT_EQ(SRCH_QueryLines(DICT_Get(0), "-GE-X0-Bwent\t@-T", DICT_Get(0)->mainList, "went"),
              std::vector<std::string>{"went\t/01 00 "});
  }
}

// The forms gSfG writes for a stem stored without its last letter: they are built on the
// stem (mak, happ) and looked up by the stem's class code, whether the code text is a
// listing's (code, class code, flag byte) or an analysis line's (code, third byte, second).
TEST_F(RealLexiconFormsTest, FormsOfAStrippedStemAreBuiltOnItsStem) {
  Read("US Lexique");
  const struct {
    const char* word;
    const char* code;
    const char* singular;  // field 3, after its article
    const char* plural;    // field 5, after "des "
  } cases[] = {
      {"make", "0x21 94 00", "making", "make"},     // the -ing form, then none (the base form)
      {"making", "0x21 00 50", "making", "make"},   //
      {"happy", "0x21 11 00", "happy", "happiest"},  // none, then the superlative
      {"carrying", "0x21 00 50", "carrying", "carry"},
  };
  for (const auto& c : cases) {
    entest::Buffer out;
    int16_t kind = 0;
    ASSERT_EQ(gSfG(nullptr, c.word, c.code, &out.tb, &kind, kGenderPlain | kGenderTabSeparator),
              kGenderDone);
    EXPECT_EQ(kind, kGenderArticles) << c.word;
    std::vector<std::string> fields;
    std::string text = out.Text();
    for (size_t at = 0, next; (next = text.find('/', at)) != std::string::npos; at = next + 1)
      fields.push_back(text.substr(at, next - at));
    ASSERT_EQ(fields.size(), 5u) << text;
    const std::string singular = fields[2].substr(fields[2].find_first_of(" \x92") + 1);
    EXPECT_EQ(singular, c.singular) << c.word << " " << c.code << ": " << text;
    EXPECT_EQ(fields[4], std::string("des ") + c.plural) << c.word << " " << c.code << ": " << text;
  }
}

}  // namespace
