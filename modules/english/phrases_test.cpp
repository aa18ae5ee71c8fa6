/*
 * Tests the phrase code on lists made by the descriptor builder. A table of form comparisons
 * checks the count and the bits written into records; the dot-entry fixture builds a list with a
 * '.' branch; the phrase fixture keys "new york" by its sound key with an entry node and two forms
 * below it. Name phrases are matched over spaces, and reported through stub error-line and append
 * functions. The dot-entry cache is reset around every fixture test so no bounds carry over from
 * another list.
 */
#include "modules/english/phrases.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interfaces/english_check.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/dot_entry_cache.h"
#include "modules/english/english_test_support.h"
#include "modules/english/module_state.h"
#include "modules/english/sound_key.h"

#include <string>
#include <vector>

namespace {

// Every record starts as {2, 0x40, 7, 0}: a match leaves byte 1 at 0x40, a match up to an
// apostrophe makes it 0xC0, and a mismatch clears it and sets 0x02 in byte 3, since byte 0 is 2
// and the record isn't kept.
TEST(PhraseForms, CountsTheFormsTheTextIsWrittenIn) {
  struct Case {
    const char* label;
    const char* forms;
    const char* text;
    char after;
    int16_t capitals;
    int16_t matching;
    std::vector<uint8_t> byte1;  // per form, after the call
    std::vector<uint8_t> byte3;
  };
  // In the accent cases the text's first byte is a capital that differs from 'e' when lower-cased,
  // so only folding, on with capitals 1, makes the form match.
  const Case cases[] = {
      {"one of two forms",
       "new york\nnew-york\n",
       "new york",
       ' ',
       0,
       1,
       {0x40, 0x00},
       {0x00, 0x02}},
      {"several spaces match one", "new york\n", "new   york", ',', 0, 1, {0x40}, {0x00}},
      {"capitals compare lower-cased", "new york\n", "New York", 0, 0, 1, {0x40}, {0x00}},
      {"a form that ends inside a word", "new york\n", "new yorker", 0, 0, 0, {0x00}, {0x02}},
      {"the word goes on after the text", "new york\n", "new york", 'e', 0, 0, {0x00}, {0x02}},
      {"an apostrophe after the form", "new york\n", "new york's", 0, 0, 1, {0xC0}, {0x00}},
      {"an apostrophe against the last letter",
       "rock and roll\n",
       "rock and rol'",
       0,
       0,
       1,
       {0xC0},
       {0x00}},
      {"two apostrophes match", "o'hara\n", "o\x92hara", 0, 0, 1, {0x40}, {0x00}},
      {"accents fold with the capitals flag",
       "ecole normale\n",
       "\xC9"
       "cole Normale",
       0,
       1,
       1,
       {0x40},
       {0x00}},
      {"... and not without it",
       "ecole normale\n",
       "\xC9"
       "cole Normale",
       0,
       0,
       0,
       {0x00},
       {0x02}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> records;
    // One record per form the case expects.
    for (size_t k = 0; k < c.byte1.size(); ++k) records.insert(records.end(), {2, 0x40, 7, 0});
    EXPECT_EQ(CHK_MatchPhraseForms(c.forms, records.data(), static_cast<int16_t>(c.byte1.size()),
                                   c.text, c.after, c.capitals),
              c.matching)
        << c.label;
    for (size_t k = 0; k < c.byte1.size(); ++k) {
      EXPECT_EQ(records[k * 4 + 1], c.byte1[k]) << c.label << " form " << k;
      EXPECT_EQ(records[k * 4 + 3], c.byte3[k]) << c.label << " form " << k;
    }
  }
}

TEST(PhraseForms, SomeRecordsKeepTheirSecondByte) {
  // Byte 0 is 1 and byte 2 reaches kPhraseKeptByte2, so a mismatch keeps byte 1 but still marks
  // byte 3.
  std::vector<uint8_t> records = {1, 0xC0, 250, 0};
  EXPECT_EQ(CHK_MatchPhraseForms("paris\n", records.data(), 1, "london", 0, 0), 0);
  EXPECT_EQ(records[1], 0xC0);
  EXPECT_EQ(records[3], kPhraseFormDiffers);
  // Fewer lines than the count: the missing forms are left alone.
  std::vector<uint8_t> two = {2, 0x40, 7, 0, 2, 0x40, 7, 0};
  EXPECT_EQ(CHK_MatchPhraseForms("paris\n", two.data(), 2, "paris", 0, 0), 1);
  // Only one line is given, so the second record's byte 3 stays 0.
  EXPECT_EQ(two[7], 0);
}

class DotEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enfix::DescriptorBuilder b(0);
    // Entries of three text codes (the last with bit 7) and four value bytes.
    const enfix::ListShape shape{0, 7, 0, 0, 31, false};
    list_ = b.MakeList(&DictDescriptor::list0x2000, shape);
    // 'a' 5, 'c' 7, 't' 24 in the fixture alphabet.
    b.Add(list_, ".acat ", {5, 7, 24 | 0x80, 0x11, 0x22, 0x33, 0x44});
    b.Add(list_, ".bdog ", {8, 19, 11 | 0x80, 1, 2, 3, 4});
    b.Add(list_, "cat ", {5, 5, 5 | 0x80, 9, 9, 9, 9});
    ASSERT_EQ(b.error(), "");
    CHK_ResetDotEntryCache();
  }
  void TearDown() override {
    CHK_ResetDotEntryCache();
    enfix::FreeFixtureTable();
  }
  WordList* list_ = nullptr;
};

TEST_F(DotEntryTest, FindsTheEntriesOfTheDotBranch) {
  uint8_t value[4] = {};
  char text[kDotEntryTextSize] = {};
  ASSERT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
  EXPECT_STREQ(text, "act");
  EXPECT_EQ(std::memcmp(value, "\x11\x22\x33\x44", 4), 0);
  ASSERT_EQ(CHK_FindDotEntry(list_, "bdog", value, text), 1);
  EXPECT_STREQ(text, "dog");
  // Keys outside the branch, prefixes and longer keys are not found.
  for (const char* key : {"cat", "aca", "acats", "zzz", ""})
    EXPECT_EQ(CHK_FindDotEntry(list_, key, value, text), 0) << key;
  // The cache stays set for list_ after all these searches.
  EXPECT_TRUE(CHK_DotEntryCache().searched);
  EXPECT_EQ(CHK_DotEntryCache().list, list_);
}

TEST_F(DotEntryTest, AListWithoutADotBranchFindsNothing) {
  enfix::DescriptorBuilder b(1);
  // other has no '.' branch at all.
  WordList* other = b.MakeList(&DictDescriptor::list0x2000, {0, 7, 0, 0, 31, false});
  b.Add(other, "cat ", {5, 5, 5 | 0x80, 9, 9, 9, 9});
  uint8_t value[4] = {};
  char text[kDotEntryTextSize] = {};
  EXPECT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
  // Another list is searched with its own bounds, never with the first list's.
  EXPECT_EQ(CHK_FindDotEntry(other, "acat", value, text), 0);
  EXPECT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
}

// The sound key of a text, as the compiler keys its phrases.
std::string KeyOf(const char* text) {
  char key[kSoundKeySize];
  MORPH_SoundKey(nullptr, text, key, nullptr, nullptr);
  return key;
}

class FindPhraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enfix::DescriptorBuilder b(0);
    list_ = b.MakeList(&DictDescriptor::list0x2000, {0, 4, 0, 0, 31, false});
    const std::string key = KeyOf("new york");
    // The phrase's entry (merge flag in its flag byte) and its two forms below it.
    b.Add(list_, (key + " ").c_str(), {0x41, 0x01, 0x00, 0x20 | 0x08});
    b.Add(list_, (key + " new york").c_str(), {0x41, 0x01, 0x00, 0x00});
    b.Add(list_, (key + " new-york").c_str(), {0x41, 0x01, 0x00, 0x00});
    ASSERT_EQ(b.error(), "");
    CHK_ResetDotEntryCache();
  }
  void TearDown() override {
    CHK_ResetDotEntryCache();
    enfix::FreeFixtureTable();
  }
  // A query over the words of text (separated by single spaces).
  PhraseQuery Query(const std::string& text) {
    text_ = text;
    PhraseQuery q{};
    q.runStart = text_.data();
    q.runEnd = text_.data() + text_.size();
    int words = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
      if (i == 0 || text_[i - 1] == ' ') {
        q.wordOffsets[words] = static_cast<uint8_t>(i + 1);
        q.marks[words] = 7;
        ++words;
      }
    }
    q.words = static_cast<int16_t>(words - 1);
    q.lastPossibleEnd = static_cast<int16_t>(words - 1);
    q.analysisOutput = analyses_;
    q.formsOutput = forms_;
    return q;
  }
  WordList* list_ = nullptr;
  std::string text_;
  uint8_t analyses_[kPhraseAnalysisSize] = {};
  char forms_[kPhraseFormsSize] = {};
};

TEST_F(FindPhraseTest, FindsAPhraseAtTheStartOfTheRun) {
  PhraseQuery q = Query("new york city");
  ASSERT_EQ(CHK_FindPhrase(nullptr, list_, &q), 1);
  EXPECT_EQ(q.firstFound, 0);
  EXPECT_EQ(q.lastFound, 1);
  EXPECT_EQ(q.mergeFlag, kPhraseMerge);
  EXPECT_EQ(q.value, 0);
  // One record; its flag byte keeps bits 2 to 4 and gets bit 0.
  const uint8_t expected[6] = {1, 0x41, 0x01, 0x00, 0x09, 0};
  EXPECT_EQ(std::memcmp(analyses_, expected, sizeof expected), 0);
  EXPECT_STREQ(forms_, "new york\nnew-york\n");
  // The forms pointer moves past the forms' zero.
  EXPECT_EQ(q.formsOutput, forms_ + std::strlen(forms_) + 1);
}

TEST_F(FindPhraseTest, MovesToTheNextPossibleStart) {
  PhraseQuery q = Query("in new york");
  ASSERT_EQ(CHK_FindPhrase(nullptr, list_, &q), 1);
  EXPECT_EQ(q.firstFound, 1);
  EXPECT_EQ(q.lastFound, 2);
  // A word whose mark cannot begin a phrase is passed over; none left: not found.
  q = Query("in new york");
  // Marks 6 are even and not 255, so after "in" fails no word may begin a phrase.
  q.marks[1] = 6;
  q.marks[2] = 6;
  EXPECT_EQ(CHK_FindPhrase(nullptr, list_, &q), 0);
  // No first word reaches an entry here.
  q = Query("old york city");
  EXPECT_EQ(CHK_FindPhrase(nullptr, list_, &q), 0);
}

TEST_F(FindPhraseTest, AKeyThatWouldOverflowFindsNothing) {
  std::string words;
  // Ten words of 30 letters with nine spaces make a 309-byte run, and nothing is found.
  for (int i = 0; i < 10; ++i) words += std::string(i ? " " : "") + std::string(30, 'b');
  PhraseQuery q = Query(words);
  EXPECT_EQ(CHK_FindPhrase(nullptr, list_, &q), 0);
}

TEST_F(FindPhraseTest, NamePhrasesAreReadOverSpacesOnly) {
  struct Case {
    const char* label;
    std::string text;
    size_t token;  // length of the first token
    int16_t answer;
    // end is the length of "New York", 8, in both found cases.
    size_t end;  // where the phrase ends, when found
  };
  const Case cases[] = {
      {"two capitalised words", "New York is big", 3, kNamePhraseFound, 8},
      {"a comma ends the run", "New, York", 3, kNamePhraseNotFound, 0},
      {"the next word must be a word", "New  ", 3, kNamePhraseNotFound, 0},
      {"the phrase at the span's end", "New York", 3, kNamePhraseFound, 8},
  };
  for (const Case& c : cases) {
    std::vector<char> text(c.text.begin(), c.text.end());
    const char* end = text.data() + text.size();
    const char* tokenEnd = text.data() + c.token;
    PhraseQuery q{};
    NamePhraseResult result{};
    result.query = &q;
    EXPECT_EQ(CHK_MatchNamePhrase(DICT_Get(0), list_, text.data(), &tokenEnd, ' ', end, &result),
              c.answer)
        << c.label;
    if (c.answer == kNamePhraseFound) {
      EXPECT_EQ(static_cast<size_t>(tokenEnd - text.data()), c.end) << c.label;
      EXPECT_STREQ(result.forms, "new york\nnew-york\n") << c.label;
    }
  }
  // An article needs a capitalised next word.
  std::string le = "Le york";
  const char* tokenEnd = le.data() + 2;
  PhraseQuery q{};
  NamePhraseResult result{};
  result.query = &q;
  EXPECT_EQ(CHK_MatchNamePhrase(DICT_Get(0), list_, le.data(), &tokenEnd, ' ',
                                le.data() + le.size(), &result),
            kNamePhraseNotFound);
}

// Writes word|code|length|offset, taking the code from signature byte 3 less 0x80.
int32_t NameErrorLine(char* line, const char* word, const uint8_t* signature, const char*,
                      int32_t length, intptr_t offset) {
  std::snprintf(line, kErrorLineSize, "%s|%d|%d|%d", word, signature[3] - 0x80, length,
                static_cast<int>(offset));
  return 1;
}
// A null format appends the text given as the argument as it is; answers kA2BPAppended.
int32_t NameAppend(TextBuffer* b, const char* format, intptr_t argument) {
  if (format == nullptr) {
    const char* text = reinterpret_cast<const char*>(argument);
    entest::AppendBytes(b, text, static_cast<int32_t>(std::strlen(text)));
  } else {
    entest::AppendWithFormat(b, format, argument);
  }
  return kA2BPAppended;
}

TEST_F(FindPhraseTest, NamePhraseReportsCarryTheirForms) {
  bound::mEL = reinterpret_cast<BoundFunction>(&NameErrorLine);
  bound::A2BP = NameAppend;
  CheckRecord record{};
  // A version above 2, so lines are appended.
  record.version = 5;
  entest::NewBuffer(&record.output);
  const char forms[] = "new york\nnew-york\n";
  const std::string text = "in nu yorc.";
  uint8_t records[8] = {2, 0x40, 7, 0, 2, 0x40, 7, 0};
  // No form matches: 45, the line then the forms with their line feeds as backslashes.
  EXPECT_EQ(CHK_ReportNamePhrase(&record, DICT_Get(0), false, forms, records, 2, text.data() + 3,
                                 text.data() + 10, text.data(), text.data() + text.size(), false),
            1);
  EXPECT_STREQ(record.output.data, "nu yorc|45|7|3\tnew york\\new-york\\\n");
  // A listed form in other capitals, in a dictionary other than the main lexicon: 46.
  entest::FreeBuffer(&record.output);
  entest::NewBuffer(&record.output);
  const std::string other = "new York";
  // "new York" matches a form when lower-cased but has lower-case letters and differs in capitals
  // outside the main lexicon: code 46, its line alone.
  EXPECT_EQ(CHK_ReportNamePhrase(&record, DICT_Get(0), false, forms, records, 2, other.data(),
                                 other.data() + other.size(), other.data(),
                                 other.data() + other.size(), false),
            1);
  EXPECT_STREQ(record.output.data, "new York|46|8|0\n");
  // Written as listed: nothing.
  entest::FreeBuffer(&record.output);
  entest::NewBuffer(&record.output);
  const std::string same = "new york";
  // Written exactly as a listed form, so code 0 and no output.
  EXPECT_EQ(CHK_ReportNamePhrase(&record, DICT_Get(0), false, forms, records, 2, same.data(),
                                 same.data() + same.size(), same.data(), same.data() + same.size(),
                                 false),
            0);
  EXPECT_STREQ(record.output.data, "");
  entest::FreeBuffer(&record.output);
  // Clears the stub so later tests don't call it.
  bound::mEL = nullptr;
}

}  // namespace
