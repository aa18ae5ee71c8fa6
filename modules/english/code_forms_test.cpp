#include "modules/english/code_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/english/morph_forms_test_support.h"

namespace {

using mftest::Dict;

constexpr uint8_t kStripE = 0x21, kStripY = 0x22, kNounS = 0x45, kVerb = 0x82, kWhole = 0xFD;

// A word, its codes and a base-form mode, and the base form they give.
struct BaseFormCase {
  const char* word;
  std::initializer_list<uint8_t> codes;
  int16_t mode;
  const char* base;
};

// A dictionary whose reference list holds code keys followed by endings ("icaaed": code 0x82,
// second byte 0, ending "ed"), with termination texts by code and a code text of sub-codes.
class CodeFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mftest::InstallTextBuffers();
    DictDescriptor* d = dict_.d();
    dict_.Flags(kStripE, 0x03);  // restricted, with a sub-code
    dict_.Flags(kStripY, 0x03);
    dict_.Flags(0x05, 0x02);
    WordList* reference = dict_.List(&DictDescriptor::list0x4);
    for (const char* w : {"icaaed", "icaaing", "icaas", "icably", "cbjees", "cbjeing", "ccjeies",
                          "pnaachild", "pnaaother", "ecaaings", "edaaes", "eeaa.s"})
      Dict::Add(reference, w, {0x08, 0});
    WordList* main = dict_.List(&DictDescriptor::mainList);
    Dict::Add(main, "mak", {kStripE, 0x94, 0});
    Dict::Add(main, "tak", {kStripE, 0x94, 0});
    Dict::Add(main, "tak", {kStripE, 0x95, 0});
    Dict::Add(main, "walk", {0x41, 0});
    Dict::Add(main, "kit", {0x05, 0x33, 0});
    Dict::Record(d->terminations, kStripE, "e");
    Dict::Record(d->terminations, kStripY, "y");
    Dict::Record(d->terminations, kNounS, "s");
    Dict::Record(d->terminations, kWhole, "zz");
    Dict::Record(d->table0x40, kNounS & 0x3F, "ren");
    // Code 0x30's sub-code items at offset 0x10 of the code text.
    const uint8_t reference30[7] = {0, '_', '0', '0', '1', '0', 0};
    std::memcpy(d->terminations + 7 * 0x30, reference30, 7);
    const uint8_t beyond31[7] = {0, '_', '0', '4', '0', '0', 0};
    std::memcpy(d->terminations + 7 * 0x31, beyond31, 7);
    dict_.CodeText("0123456789abcdef/05thee/06thou/0Athy");
  }
  void TearDown() override { DICT_FreeTable(); }

  template <size_t N>
  void ExpectBaseForms(const BaseFormCase (&cases)[N]) {
    for (const auto& c : cases)
      EXPECT_EQ(Base(c.word, c.codes, c.mode), c.base) << c.word << " mode " << c.mode;
  }

  std::string Base(const char* word, std::initializer_list<uint8_t> codes, int16_t mode) {
    std::vector<uint8_t> c(codes);
    c.resize(3, 0);
    char out[kMorphFormSize];
    std::memset(out, '#', sizeof out);
    MORPH_BaseFormForCode(dict_.d(), word, c.data(), mode, out);
    return out;
  }

  Dict dict_;
};

TEST_F(CodeFormsTest, CodeKeysAreLettersOfTheHexadecimalDigits) {
  const struct {
    uint8_t c0, c1;
    int letters;
    const char* key;
  } cases[] = {
      {0x3B, 0x0D, 4, "dlan"}, {0x3B, 0x0D, 3, "dla"},  {0xFD, 0x12, 4, "pnaa"},
      {0xFC, 0x12, 4, "pmbc"}, {0x00, 0xFF, 4, "aapp"},
  };
  for (const auto& c : cases) {
    char key[5];
    MORPH_CodeKey(c.c0, c.c1, c.letters, key);
    EXPECT_STREQ(key, c.key);
  }
}

TEST_F(CodeFormsTest, BaseFormsStripTheEndingOfTheirCode) {
  const BaseFormCase cases[] = {
      {"walked", {kVerb, 0}, 0, "walk"},  // the ending the word ends with, among three
      {"walking", {kVerb, 0}, 0, "walk"},
      {"walks", {kVerb, 0}, 0, "walk"},
      {"walk", {kVerb, 0}, 0, "walk"},         // no ending fits
      {"walked", {kVerb, 0}, 1, "walk"},       // the code has no termination text
      {"making", {kStripE, 0x94}, 0, "mak"},   // the stem
      {"making", {kStripE, 0x94}, 1, "make"},  // and its termination
      {"babies", {kStripY, 0x94}, 1, "baby"},  // one line: shortened by it
      {"quickly", {kVerb, 0}, 0, "quickly"},   // "ly" is under another key
      {"quickly", {kVerb, 0}, kBaseFormThreeLetterKey, "quick"},  // ... sharing three letters
      {"children", {kWhole, 0x12}, 0, "child"},                   // the stored complete form ...
      {"children", {kWhole, 0x12}, 1, "child"},                   // ... takes no termination
      {"foxes", {0x43, 0}, 0, "fox"},          // one line: shortened by its length
      {"ing", {0x42, 0}, 0, "ing"},            // one line longer than the word: left whole
      {"oxen", {0x44, 0}, 0, "oxen"},          // one line beginning with '.': the search instead
      {"oxen", {0x46, 0}, 1, "oxen"},          // nothing under the key, no termination text
      {"child", {kNounS, 0, 0}, 1, "childs"},  // the code's termination
      {"child", {kNounS, 0x02, 0x40}, 1, "children"},  // the second table's
      {"child", {kNounS, 0x02, 0x00}, 1, "childs"},
      {"child", {kNounS, 0x00, 0x40}, 1, "childs"},
  };
  ExpectBaseForms(cases);
}

TEST_F(CodeFormsTest, BaseFormsWithoutDictionaryDataKeepTheWord) {
  char out[kMorphFormSize];
  const uint8_t codes[3] = {kVerb, 0, 0};
  MORPH_BaseFormForCode(nullptr, "walked", codes, 0, out);
  EXPECT_STREQ(out, "walked");
  MORPH_BaseFormForCode(dict_.d(), "walked", nullptr, 0, out);
  EXPECT_STREQ(out, "walked");
  DiFr(dict_.d()->list0x4);
  dict_.d()->list0x4 = nullptr;
  MORPH_BaseFormForCode(dict_.d(), "walked", codes, 0, out);
  EXPECT_STREQ(out, "walked");
  // A word longer than the output is cut to it.
  std::string longWord(2 * kMorphFormSize, 'a');
  MORPH_BaseFormForCode(dict_.d(), longWord.c_str(), codes, 0, out);
  EXPECT_EQ(std::string(out), std::string(kMorphFormSize - 1, 'a'));
}

TEST_F(CodeFormsTest, RemapCodeAnswersTheOneRecordedReplacement) {
  const struct {
    const char* word;
    uint8_t code;
    uint8_t answer;
  } cases[] = {
      {"mak", kStripE, 0x94},  // the one entry with the code: its sub-code
      {"tak", kStripE, 0},     // two entries with the code
      {"mak", kStripY, 0},     // no entry with this code
      {"walk", 0x41, 0},       // not a sub-coded code
      {"zzz", kStripE, 0},     // not in the list
      {"kit", 0x05, 0x33},     // a code below 0x10 is written with its leading zero
  };
  for (const auto& c : cases)
    EXPECT_EQ(MORPH_RemapCode(dict_.d(), c.word, c.code), c.answer) << c.word;
  EXPECT_EQ(MORPH_RemapCode(nullptr, "mak", kStripE), 0);
  EXPECT_EQ(MORPH_RemapCode(dict_.d(), nullptr, kStripE), 0);
}

TEST_F(CodeFormsTest, SubCodeTextsComeFromTheCodeText) {
  const struct {
    uint8_t code, subCode;
    int16_t answer;
    const char* text;
  } cases[] = {
      {0x30, 0x05, 1, "thee"},
      {0x30, 0x06, 1, "thou"},
      {0x30, 0x0A, 1, "thy"},  // the last item runs to the end of the text
      {0x30, 0x07, 0, "untouched"},
      {0x31, 0x05, 0, "untouched"},     // an offset past the code text
      {kStripE, 0x05, 0, "untouched"},  // a termination text, no reference
      {0x40, 0x05, 0, "untouched"},     // an empty record
  };
  for (const auto& c : cases) {
    char out[kMorphFormSize] = "untouched";
    EXPECT_EQ(MORPH_CodeSubText(dict_.d(), c.code, c.subCode, out), c.answer);
    EXPECT_STREQ(out, c.text) << int(c.code) << "/" << int(c.subCode);
  }
  std::free(dict_.d()->prefixText);
  dict_.d()->prefixText = nullptr;
  char out[kMorphFormSize] = "untouched";
  EXPECT_EQ(MORPH_CodeSubText(dict_.d(), 0x30, 0x05, out), 0);
}

TEST_F(CodeFormsTest, SubCodeTextsStayInsideACodeTextWithoutItsZero) {
  // The stored length ends the text before its items: nothing past it is read.
  dict_.d()->prefixTextLength = 0x12;
  char out[kMorphFormSize] = "untouched";
  EXPECT_EQ(MORPH_CodeSubText(dict_.d(), 0x30, 0x06, out), 0);
  EXPECT_STREQ(out, "untouched");
}

// Codes whose terminations are kept by sub-code: two sub-tables, each its own string as the
// terminations reader leaves them. A base form takes the termination of its sub-code; the
// second sub-table is found past the first one's zero.
TEST_F(CodeFormsTest, SubCodedCodesTakeTheTerminationOfTheirSubCode) {
  dict_.CodeText(std::string("/94e/95e/\0/94y/", 15));
  const uint8_t first[7] = {0, '_', '0', '0', '0', '0', 0};
  const uint8_t second[7] = {0, '_', '0', '0', '0', 'A', 0};
  std::memcpy(dict_.d()->terminations + 7 * kStripE, first, 7);
  std::memcpy(dict_.d()->terminations + 7 * kStripY, second, 7);
  const BaseFormCase cases[] = {
      {"making", {kStripE, 0x94}, 1, "make"},
      {"making", {kStripE, 0x94}, 0, "mak"},
      {"babies", {kStripY, 0x94}, 1, "baby"},    // the second sub-table
      {"making", {kStripE, 0x96}, 1, "making"},  // no such sub-code: no termination
  };
  ExpectBaseForms(cases);
  char out[kMorphFormSize] = "untouched";
  EXPECT_EQ(MORPH_CodeSubText(dict_.d(), kStripY, 0x94, out), 1);
  EXPECT_STREQ(out, "y");
  // The first sub-table ends at its zero: a sub-code only the second one lists is not its.
  std::strcpy(out, "untouched");
  dict_.CodeText(std::string("/94e/\0/95y/", 11));
  EXPECT_EQ(MORPH_CodeSubText(dict_.d(), kStripE, 0x95, out), 0);
  EXPECT_STREQ(out, "untouched");
}

TEST(QueryEscape, HyphensOfTheWordAreEscaped) {
  const struct {
    const char* format;
    const char* word;
    const char* query;
  } cases[] = {
      {"-GE-X0-B%s\t@-T", "well-known", "-GE-X0-Bwell\\-known\t@-T"},
      {"-B%s@", "a-b-c", "-Ba\\-b\\-c@"},
      {"-B%s@", "plain", "-Bplain@"},
      {"-B%s@", "", "-B@"},
  };
  for (const auto& c : cases) {
    char out[kMorphQuerySize];
    MORPH_QueryEscape(out, c.format, c.word);
    EXPECT_STREQ(out, c.query);
  }
  char small[8];
  MORPH_QueryEscape(small, "-B%s@", "well-known", sizeof small);
  EXPECT_STREQ(small, "-Bwell\\");
}

}  // namespace
